/*
 * Turns queued input events into pointer, button, key, touch and text state that can be read for a
 * frame. Inject only queues an event; NewFrame clears the one-frame state and then passes the
 * queue in order to Apply, so an event shows up in the getters after the next NewFrame. Held
 * buttons and keys carry over between frames, while down and up flags, deltas and typed text last
 * for one.
 */
#include "engine/input/Input.h"

#include <algorithm>

namespace engine {

InputEvent InputEvent::Move(Vec2 p) {
    InputEvent e;
    e.type = Type::PointerMove;
    e.position = p;
    return e;
}
InputEvent InputEvent::Down(Vec2 p, MouseButton b) {
    InputEvent e;
    e.type = Type::PointerDown;
    e.position = p;
    e.button = b;
    return e;
}
InputEvent InputEvent::Up(Vec2 p, MouseButton b) {
    InputEvent e = Down(p, b);
    e.type = Type::PointerUp;
    return e;
}
InputEvent InputEvent::Scroll(Vec2 d) {
    InputEvent e;
    e.type = Type::Wheel;
    e.delta = d;
    return e;
}
InputEvent InputEvent::Touch(Type t, int64_t finger, Vec2 p) {
    InputEvent e;
    e.type = t;
    e.fingerId = finger;
    e.position = p;
    return e;
}
InputEvent InputEvent::KeyPress(Key k, bool down, KeyMods m) {
    InputEvent e;
    e.type = down ? Type::KeyDown : Type::KeyUp;
    e.key = k;
    e.mods = m;
    return e;
}
InputEvent InputEvent::Text(std::string utf8) {
    InputEvent e;
    e.type = Type::TextInput;
    e.text = std::move(utf8);
    return e;
}
InputEvent InputEvent::Editing(std::string utf8, int start, int length) {
    InputEvent e;
    e.type = Type::TextEditing;
    e.text = std::move(utf8);
    e.editStart = start;
    e.editLength = length;
    return e;
}

void Input::Inject(InputEvent event) {
    queue_.push_back(std::move(event));
}

void Input::SetScreenSize(int width, int height) {
    screenW_ = width;
    screenH_ = height;
}

void Input::NewFrame() {
    // Touches that ended last frame are gone; the rest stand still until an event moves them.
    std::erase_if(touches_, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Cancelled;
    });
    for (Touch& t : touches_) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {};
    }
    // Must come before the events are applied, or this frame's presses would be wiped. The held
    // state is left alone.
    std::fill(std::begin(down_), std::end(down_), false);
    std::fill(std::begin(up_), std::end(up_), false);
    std::fill(keyDown_.begin(), keyDown_.end(), 0);
    std::fill(keyUp_.begin(), keyUp_.end(), 0);
    pointerDelta_ = {};
    wheel_ = {};
    text_.clear();
    // Swap keeps both buffers' capacity, so steady frames do not allocate.
    frameEvents_.clear();
    std::swap(frameEvents_, queue_);
    // A press and release in the same frame set both the down and up flags and leave the button
    // not held, so a quick click is not missed.
    for (const InputEvent& e : frameEvents_) Apply(e);
}

Touch* Input::LiveTouch(int64_t fingerId) {
    // Ended and cancelled touches stay listed until the next NewFrame. Skipping them keeps a
    // finger that lifts and lands again within a frame from reviving its old entry.
    for (Touch& t : touches_)
        if (t.fingerId == fingerId && t.phase != TouchPhase::Ended &&
            t.phase != TouchPhase::Cancelled)
            return &t;
    return nullptr;
}

void Input::Apply(const InputEvent& e) {
    using T = InputEvent::Type;
    const auto button = static_cast<size_t>(e.button);
    switch (e.type) {
        case T::PointerMove:
            // Sums the steps of the frame and must run before pointer_ changes. From (10,10),
            // moves to (15,10) and (18,12) add (5,0) and (3,2), giving (8,2).
            pointerDelta_ += e.position - pointer_;
            pointer_ = e.position;
            break;
        case T::PointerDown:
            pointerDelta_ += e.position - pointer_;
            pointer_ = e.position;
            if (button < kMouseButtonCount) {
                held_[button] = true;
                down_[button] = true;
            }
            break;
        case T::PointerUp:
            pointerDelta_ += e.position - pointer_;
            pointer_ = e.position;
            // A release counts only for a held button, so a late one after ReleaseAll is not
            // reported twice.
            if (button < kMouseButtonCount && held_[button]) {
                held_[button] = false;
                up_[button] = true;
            }
            break;
        case T::Wheel:
            wheel_ += e.delta;
            break;
        case T::TouchDown:
        case T::TouchMove: {
            Touch* t = LiveTouch(e.fingerId);
            // A move from a finger without a live touch also starts one, with this position as its
            // start.
            if (!t || e.type == T::TouchDown) {
                // A down for a finger still held means SDL lost its up: start over.
                if (t) t->phase = TouchPhase::Cancelled;
                t = &touches_.emplace_back();
                t->fingerId = e.fingerId;
                t->phase = TouchPhase::Began;
                t->position = t->startPosition = e.position;
                break;
            }
            // A touch keeps Began for the frame it started in, as readers look for Began.
            if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
            // Movement adds up even while the phase stays Began: down at (0,0) and a move to (4,0)
            // in one frame still add (4,0).
            t->deltaPosition += e.position - t->position;
            t->position = e.position;
            break;
        }
        case T::TouchUp:
        case T::TouchCancel: {
            Touch* t = LiveTouch(e.fingerId);
            if (!t) break;  // an unknown finger ending carries nothing to report
            // A cancel keeps the last known position, as the event's own is not used.
            if (e.type == T::TouchUp) {
                t->deltaPosition += e.position - t->position;
                t->position = e.position;
            }
            t->phase = e.type == T::TouchUp ? TouchPhase::Ended : TouchPhase::Cancelled;
            break;
        }
        case T::ReleaseAll:
            for (size_t b = 0; b < kMouseButtonCount; ++b) {
                // Held buttons, and keys below, report an up, so code waiting for a release still
                // gets it.
                if (held_[b]) up_[b] = true;
                held_[b] = false;
            }
            for (size_t k = 0; k < keyHeld_.size(); ++k) {
                if (keyHeld_[k]) keyUp_[k] = 1;
                keyHeld_[k] = 0;
            }
            // Touches that already ended keep that phase; the others become cancelled and are
            // removed by the next NewFrame.
            for (Touch& c : touches_)
                if (c.phase != TouchPhase::Ended) c.phase = TouchPhase::Cancelled;
            mods_ = {};
            composition_.clear();
            compositionCursor_ = 0;
            break;
        case T::KeyDown: {
            const auto k = static_cast<size_t>(e.key);
            mods_ = e.mods;
            if (k < keyHeld_.size() && e.key != Key::Unknown) {
                // Repeated downs for a held key do not set the flag again, so GetKeyDown is true
                // once per press.
                if (!keyHeld_[k]) keyDown_[k] = 1;
                keyHeld_[k] = 1;
            }
            break;
        }
        case T::KeyUp: {
            const auto k = static_cast<size_t>(e.key);
            mods_ = e.mods;
            if (k < keyHeld_.size() && e.key != Key::Unknown && keyHeld_[k]) {
                keyHeld_[k] = 0;
                keyUp_[k] = 1;
            }
            break;
        }
        case T::TextInput:
            // Several text events in a frame are joined. Committed text also ends the composition,
            // which would otherwise still show beside it.
            text_ += e.text;
            composition_.clear();
            compositionCursor_ = 0;
            break;
        case T::TextEditing:
            // Replaces the previous composition instead of appending, unlike text_ above.
            composition_ = e.text;
            compositionCursor_ = e.editStart;
            break;
    }
}

bool Input::GetMouseButton(MouseButton b) const {
    // An out-of-range button reads as not held instead of indexing past the array.
    return static_cast<size_t>(b) < kMouseButtonCount && held_[static_cast<size_t>(b)];
}
bool Input::GetMouseButtonDown(MouseButton b) const {
    return static_cast<size_t>(b) < kMouseButtonCount && down_[static_cast<size_t>(b)];
}
bool Input::GetMouseButtonUp(MouseButton b) const {
    return static_cast<size_t>(b) < kMouseButtonCount && up_[static_cast<size_t>(b)];
}

const Touch* Input::FindTouch(int64_t fingerId) const {
    // Touches that ended this frame are found too, so callers need to check the phase.
    const Touch* found = nullptr;
    for (const Touch& t : touches_)
        if (t.fingerId == fingerId) found = &t;  // the newest, if a finger ended and came back
    return found;
}

bool Input::GetKey(Key k) const {
    const auto i = static_cast<size_t>(k);
    return i < keyHeld_.size() && keyHeld_[i];
}
bool Input::GetKeyDown(Key k) const {
    const auto i = static_cast<size_t>(k);
    return i < keyDown_.size() && keyDown_[i];
}
bool Input::GetKeyUp(Key k) const {
    const auto i = static_cast<size_t>(k);
    return i < keyUp_.size() && keyUp_[i];
}

void Input::StartTextInput(float x, float y, float w, float h) {
    textActive_ = true;
    // Calling this again while active passes the new rectangle on, as there is no early return
    // here.
    if (textControl_) textControl_(true, x, y, w, h);
}

void Input::StopTextInput() {
    // Repeated stops do nothing, so textControl_ is told once per active period.
    if (!textActive_) return;
    textActive_ = false;
    composition_.clear();
    compositionCursor_ = 0;
    if (textControl_) textControl_(false, 0, 0, 0, 0);
}

void Input::Reset() {
    InputEvent e;
    e.type = InputEvent::Type::ReleaseAll;
    // Queued behind events already waiting, so those apply first and are then released in the same
    // NewFrame. Until then the getters keep their old values.
    queue_.push_back(std::move(e));
}

}  // namespace engine

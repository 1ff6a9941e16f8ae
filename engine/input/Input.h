// Input state for one frame, read by the UI pointer pass and the app's input readers.
// Every source - SDL events from the window, or events injected by headless tests and
// scripted sessions - arrives as an InputEvent through Inject(); NewFrame() then ages the
// previous frame's state and applies the queued events in order, so both paths behave the
// same. Positions are screen pixels with the origin at the bottom-left, y up.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

enum class MouseButton : uint8_t { Left = 0, Right = 1, Middle = 2 };
inline constexpr int kMouseButtonCount = 3;

// Keys the engine and app look at; others arrive as Unknown (their text still arrives as
// TextInput events).
enum class Key : uint16_t {
    Unknown = 0,
    Backspace,
    Delete,
    Return,
    Escape,
    Tab,
    Space,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    PageUp,
    PageDown,
    A,
    C,
    V,
    X,
    Y,
    Z,
    LeftShift,
    RightShift,
    LeftCtrl,
    RightCtrl,
    LeftAlt,
    RightAlt,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Count
};

struct KeyMods {
    bool shift = false, ctrl = false, alt = false, gui = false;
    bool operator==(const KeyMods&) const = default;
};

struct InputEvent {
    enum class Type : uint8_t {
        PointerMove,  // position
        PointerDown,  // position, button
        PointerUp,    // position, button
        Wheel,        // delta (x right, y up/away from the user, in notches)
        TouchDown,    // fingerId, position
        TouchMove,    // fingerId, position
        TouchUp,      // fingerId, position
        TouchCancel,  // fingerId
        KeyDown,      // key, mods, repeat
        KeyUp,        // key, mods
        TextInput,    // text: committed UTF-8 (typed characters or an IME commit)
        TextEditing,  // text: IME composition, editStart/editLength: its cursor/selection
        ReleaseAll,   // focus lost or app paused: buttons and keys up, touches cancelled
    };
    Type type = Type::PointerMove;
    Vec2 position;
    Vec2 delta;
    MouseButton button = MouseButton::Left;
    int64_t fingerId = 0;
    Key key = Key::Unknown;
    KeyMods mods;
    bool repeat = false;
    std::string text;
    int editStart = 0, editLength = 0;

    static InputEvent Move(Vec2 p);
    static InputEvent Down(Vec2 p, MouseButton b = MouseButton::Left);
    static InputEvent Up(Vec2 p, MouseButton b = MouseButton::Left);
    static InputEvent Scroll(Vec2 d);
    static InputEvent Touch(Type t, int64_t finger, Vec2 p);
    static InputEvent KeyPress(Key k, bool down, KeyMods m = {});
    static InputEvent Text(std::string utf8);
    static InputEvent Editing(std::string utf8, int start = 0, int length = 0);
};

struct Touch {
    int64_t fingerId = 0;
    Vec2 position;
    Vec2 deltaPosition;  // since the previous frame
    Vec2 startPosition;
    TouchPhase phase = TouchPhase::Began;
};

class Input {
public:
    // --- feeding -----------------------------------------------------------------------
    void Inject(InputEvent event);  // queued until the next NewFrame
    // Start of the frame's event phase: ends touches that ended last frame, clears the
    // per-frame flags, then applies the queued events in order.
    void NewFrame();
    // Output height, needed to flip SDL's top-left coordinates.
    void SetScreenSize(int width, int height);
    int ScreenWidth() const { return screenW_; }
    int ScreenHeight() const { return screenH_; }

    // --- primary pointer (mouse, or the first touch as SDL reports it to the mouse) ------
    Vec2 PointerPosition() const { return pointer_; }
    Vec2 PointerDelta() const { return pointerDelta_; }
    bool GetMouseButton(MouseButton b = MouseButton::Left) const;      // held
    bool GetMouseButtonDown(MouseButton b = MouseButton::Left) const;  // pressed this frame
    bool GetMouseButtonUp(MouseButton b = MouseButton::Left) const;    // released this frame
    Vec2 Wheel() const { return wheel_; }                              // summed over the frame

    // --- touches -------------------------------------------------------------------------
    // Every finger down this frame, plus those that ended or were cancelled this frame.
    std::span<const Touch> Touches() const { return touches_; }
    int TouchCount() const { return static_cast<int>(touches_.size()); }
    const Touch* FindTouch(int64_t fingerId) const;

    // --- keys and text -------------------------------------------------------------------
    bool GetKey(Key k) const;
    bool GetKeyDown(Key k) const;
    bool GetKeyUp(Key k) const;
    KeyMods Mods() const { return mods_; }
    const std::string& TextThisFrame() const { return text_; }       // committed text
    const std::string& Composition() const { return composition_; }  // IME, still editing
    int CompositionCursor() const { return compositionCursor_; }
    // This frame's events in arrival order, for widgets that need order (typing, IME).
    std::span<const InputEvent> Events() const { return frameEvents_; }

    // Text input (IME) is turned on only while a text field has focus; the window
    // connects this to SDL_StartTextInput / SDL_StopTextInput. area: the field in screen
    // pixels (bottom-left origin), so the IME window can sit next to it.
    using TextInputControl = std::function<void(bool on, float x, float y, float w, float h)>;
    void SetTextInputControl(TextInputControl control) { textControl_ = std::move(control); }
    void StartTextInput(float x, float y, float w, float h);
    void StopTextInput();
    bool TextInputActive() const { return textActive_; }

    // --- UI ------------------------------------------------------------------------------
    // Set by the UI pointer pass each frame: the primary pointer (or a touch) is over a
    // widget that takes touches.
    bool PointerOverUI() const { return overUI_; }
    void SetPointerOverUI(bool over) { overUI_ = over; }

    // Queues a ReleaseAll event (lost focus, app paused): held buttons and keys read as
    // released and live touches as Cancelled in the next frame.
    void Reset();

private:
    void Apply(const InputEvent& e);
    Touch* LiveTouch(int64_t fingerId);

    std::vector<InputEvent> queue_;
    std::vector<InputEvent> frameEvents_;
    std::vector<Touch> touches_;
    Vec2 pointer_, pointerDelta_, wheel_;
    bool held_[kMouseButtonCount] = {};
    bool down_[kMouseButtonCount] = {};
    bool up_[kMouseButtonCount] = {};
    std::vector<uint8_t> keyHeld_ = std::vector<uint8_t>(static_cast<size_t>(Key::Count), 0);
    std::vector<uint8_t> keyDown_ = std::vector<uint8_t>(static_cast<size_t>(Key::Count), 0);
    std::vector<uint8_t> keyUp_ = std::vector<uint8_t>(static_cast<size_t>(Key::Count), 0);
    KeyMods mods_;
    std::string text_, composition_;
    int compositionCursor_ = 0;
    TextInputControl textControl_;
    bool textActive_ = false;
    bool overUI_ = false;
    int screenW_ = 450, screenH_ = 800;
};

}  // namespace engine

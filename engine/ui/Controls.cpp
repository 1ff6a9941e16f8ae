/*
 * Pointer events become pressed and hovered flags in a shared base, which turns them into a tint
 * on a target graphic late in the frame. Button, toggle and slider act on a pointer only while
 * interactable; the toggle and slider update their value and visuals before invoking listeners,
 * and the WithoutNotify setters stop short of listeners. The text field keeps committed UTF-8 in
 * text_, with caret_ and anchor_ as code point indexes into it, and unfinished IME input in
 * composition_. RefreshDisplay builds display_ from these, so it has to follow a change to text_
 * or composition_. Drawing and hit testing then measure display_.
 */
#include "engine/ui/Controls.h"

#include <algorithm>
#include <cmath>

#include "common/Utf8.h"
#include "engine/core/Engine.h"
#include "engine/core/Node.h"
#include "engine/input/Input.h"
#include "engine/platform/Platform.h"
#include "engine/ui/UISystem.h"

namespace engine {

// ---- selectable ---------------------------------------------------------------------------

void Selectable::Awake() {
    // A graphic assigned beforehand wins; the node's own is only a fallback, and with neither the
    // control works untinted.
    if (!targetGraphic) targetGraphic = node().GetComponent<Graphic>();
}

bool Selectable::IsInteractable() const {
    return interactable && GroupStateOf(node()).interactable;
}

// A press is recorded only while interactable, but release clears the flag unconditionally, so a
// control disabled in mid-press does not stay pressed.
void Selectable::OnPointerDown(PointerEventData&) {
    if (IsInteractable()) pressed_ = true;
}
void Selectable::OnPointerUp(PointerEventData&) {
    pressed_ = false;
}
void Selectable::OnPointerEnter(PointerEventData&) {
    hovered_ = true;
}
void Selectable::OnPointerExit(PointerEventData&) {
    hovered_ = false;
}

// LateUpdate no longer runs to correct the tint, so it is reset here, and clearing both flags
// keeps a re-enabled control from starting out hovered or pressed.
void Selectable::OnDisable() {
    pressed_ = hovered_ = false;
    if (Graphic* g = targetGraphic.Get()) g->tint = Color::White();
}

// The tint is rewritten every frame, so a value set on the graphic elsewhere does not last. The
// order of the tests is the priority: disabled beats pressed, and pressed beats hovered.
void Selectable::LateUpdate() {
    Graphic* g = targetGraphic.Get();
    if (!g) return;
    if (!IsInteractable())
        g->tint = disabledColor;
    else if (pressed_)
        g->tint = pressedColor;
    else if (hovered_)
        g->tint = highlightedColor;
    else
        g->tint = normalColor;
}

// ---- button -------------------------------------------------------------------------------

void Button::OnPointerClick(PointerEventData&) {
    if (IsInteractable()) onClick.Invoke();
}

UIEventBase* Button::FindEvent(std::string_view name) {
    return name == "onClick" ? &onClick : nullptr;
}

// ---- toggle -------------------------------------------------------------------------------

void Toggle::Awake() {
    // The base Awake is called explicitly because this override replaces it. Registering may
    // switch the toggle off when the group already has one on, so Apply comes last and shows the
    // state that survived.
    Selectable::Awake();
    isOn_ = startOn;
    if (ToggleGroup* g = group.Get()) g->Register(this);
    Apply();
}

void Toggle::OnDestroy() {
    if (ToggleGroup* g = group.Get()) g->Unregister(this);
}

void Toggle::Apply() {
    if (Node* n = graphic.Get()) n->SetActive(isOn_);
}

// Bypasses the group's rules: no sibling is switched off, and the last one on may be cleared.
void Toggle::SetIsOnWithoutNotify(bool on) {
    isOn_ = on;
    Apply();
}

void Toggle::SetIsOn(bool on) {
    if (on == isOn_) return;
    ToggleGroup* g = group.Get();
    // This toggle is on here, since the value differs and the request is off. If it is the group's
    // only one on and the group forbids having none, the request is dropped without an event.
    if (!on && g && !g->allowSwitchOff && g->AnyTogglesOn() && g->ActiveToggles().size() == 1)
        return;
    isOn_ = on;
    Apply();
    // Siblings go off, and their listeners hear false, before this toggle's listeners hear true.
    // By then isOn_ is already set, so a sibling's listener sees the new choice.
    if (on && g) g->NotifyToggleOn(this);
    onValueChanged.Invoke(on);
}

// Leaves the old group before joining the new one. Joining can silently turn this toggle off if
// the new group already has one on.
void Toggle::SetGroup(ToggleGroup* g) {
    if (ToggleGroup* old = group.Get()) old->Unregister(this);
    group = g;
    if (g) g->Register(this);
}

void Toggle::OnPointerClick(PointerEventData&) {
    if (IsInteractable()) SetIsOn(!isOn_);
}

UIEventBase* Toggle::FindEvent(std::string_view name) {
    return name == "onValueChanged" ? &onValueChanged : nullptr;
}

// Adding the same toggle twice has no effect. When a newcomer is on and a member is too, the
// newcomer yields, so the earlier choice stands and no listener is called.
void ToggleGroup::Register(Toggle* t) {
    for (auto& h : toggles_)
        if (h.Get() == t) return;
    toggles_.emplace_back(t);
    if (t->isOn())
        for (auto& h : toggles_)
            if (Toggle* o = h.Get(); o && o != t && o->isOn()) t->SetIsOnWithoutNotify(false);
}

void ToggleGroup::Unregister(Toggle* t) {
    // Handles whose toggle is gone are swept out in the same pass.
    std::erase_if(toggles_, [t](const Handle<Toggle>& h) { return !h || h.Get() == t; });
}

void ToggleGroup::NotifyToggleOn(Toggle* t) {
    // Iterates over a copy because the listeners called below may add or remove group members,
    // which would invalidate iterators into toggles_.
    for (auto& h : std::vector<Handle<Toggle>>(toggles_))
        if (Toggle* o = h.Get(); o && o != t && o->isOn()) {
            o->SetIsOnWithoutNotify(false);
            o->onValueChanged.Invoke(false);
        }
}

bool ToggleGroup::AnyTogglesOn() const {
    return !ActiveToggles().empty();
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
    std::vector<Toggle*> out;
    for (auto& h : toggles_)
        if (Toggle* t = h.Get(); t && t->isOn()) out.push_back(t);
    return out;
}

// ---- slider -------------------------------------------------------------------------------

void Slider::Awake() {
    Selectable::Awake();
    SetValueWithoutNotify(startValue);
}

float Slider::normalizedValue() const {
    // Equal limits would divide by zero. Reversed limits work: with min 10 and max 0, a value of
    // 2.5 gives (2.5 - 10) / (0 - 10) = 0.75.
    if (maxValue == minValue) return 0;
    return Clamp01((value_ - minValue) / (maxValue - minValue));
}

void Slider::SetValueWithoutNotify(float v) {
    // Clamp needs ordered bounds, while minValue may be the larger one for a slider that runs
    // backwards.
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = Clamp(v, lo, hi);
    if (wholeNumbers) v = std::round(v);
    value_ = v;
    UpdateVisuals();
}

void Slider::SetValue(float v) {
    float old = value_;
    SetValueWithoutNotify(v);
    // Compares the stored value after clamping and rounding, so dragging on past the end of the
    // track raises no further events.
    if (value_ != old) onValueChanged.Invoke(value_);
}

// The fill stretches from the left edge to the normalized value, while the handle gets both x
// anchors at that value and so moves without stretching with its parent. The y anchors are left as
// laid out.
void Slider::UpdateVisuals() {
    float n = normalizedValue();
    if (RectTransform* f = fillRect.Get()) {
        f->SetAnchorMin({0, f->anchorMin().y});
        f->SetAnchorMax({n, f->anchorMax().y});
    }
    if (RectTransform* h = handleRect.Get()) {
        h->SetAnchorMin({n, h->anchorMin().y});
        h->SetAnchorMax({n, h->anchorMax().y});
    }
}

void Slider::SetFromPointer(const PointerEventData& e) {
    // The handle's parent (or the fill's) is the track the value runs along.
    RectTransform* track = nullptr;
    if (RectTransform* h = handleRect.Get()) track = h->parentRect();
    if (!track)
        if (RectTransform* f = fillRect.Get()) track = f->parentRect();
    if (!track) track = node().GetComponent<RectTransform>();
    if (!track) return;
    Vec2 local = track->ScreenToLocal(e.position);
    UiRect r = track->layoutRect();
    if (r.w <= 0) return;
    // With limits 0 and 10 and a track from x = -100 with width 200, a pointer at local x = 50
    // gives 150 / 200 = 0.75, hence 7.5, which wholeNumbers rounds to 8. Points beyond the track
    // clamp to its ends.
    SetValue(minValue + (maxValue - minValue) * Clamp01((local.x - r.x) / r.w));
}

void Slider::OnPointerDown(PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (IsInteractable()) SetFromPointer(e);
}

void Slider::OnDrag(PointerEventData& e) {
    if (IsInteractable()) SetFromPointer(e);
}

UIEventBase* Slider::FindEvent(std::string_view name) {
    return name == "onValueChanged" ? &onValueChanged : nullptr;
}

// ---- input field --------------------------------------------------------------------------

namespace {
// Byte offsets of each code point start, plus the end.
std::vector<size_t> CharStarts(const std::string& s) {
    // The extra end entry lets an index equal to the character count be looked up like any other,
    // and makes an empty string yield {0}, which CountChars turns into 0.
    std::vector<size_t> out = utf8::CharStarts(s);
    out.push_back(s.size());
    return out;
}
int CountChars(const std::string& s) {
    return static_cast<int>(CharStarts(s).size()) - 1;
}
// Out-of-range indexes clamp to the start or end. For "aé" the starts are {0, 1, 3}, so index 2
// and index 9 both give byte 3.
size_t ByteOf(const std::string& s, int ch) {
    auto starts = CharStarts(s);
    ch = std::clamp(ch, 0, static_cast<int>(starts.size()) - 1);
    return starts[static_cast<size_t>(ch)];
}
}  // namespace

void InputField::Awake() {
    Selectable::Awake();
    if (UIText* t = textComponent.Get()) t->wrap = false;  // one line that the caret can follow
    // The start text passes the same filter as typed text and raises no event; the caret begins
    // after it.
    if (!startText.empty()) text_ = Filter(startText);
    caret_ = anchor_ = CharCount();
    RefreshDisplay();
}

void InputField::OnDisable() {
    Selectable::OnDisable();
    if (focused_) DeactivateInputField();
}

void InputField::OnDestroy() {
    // The text widget may outlive the field; it must not keep pointing at our buffer.
    if (UIText* t = textComponent.Get()) t->displayOverride = nullptr;
}

int InputField::CharCount() const {
    return CountChars(text_);
}

// Keeps the characters the content type admits, judging each against what has been kept so far. As
// a decimal number, "-1.2.3" becomes "-1.23": the minus is accepted because nothing precedes it,
// and the second dot is dropped because one is already there.
std::string InputField::Filter(const std::string& raw) const {
    std::string in = utf8::DropInvalid(raw);
    std::string out;
    auto starts = CharStarts(in);
    for (size_t k = 0; k + 1 < starts.size(); ++k) {
        std::string ch = in.substr(starts[k], starts[k + 1] - starts[k]);
        // Multi-byte characters become 0 here, which fails every range test below, so the numeric
        // and alphanumeric types reject them.
        char c = ch.size() == 1 ? ch[0] : 0;
        if (ch == "\n" || ch == "\r") continue;  // single-line
        bool keep = true;
        switch (contentType) {
            case ContentType::IntegerNumber:
            case ContentType::Pin:
                keep = (c >= '0' && c <= '9') ||
                       (contentType == ContentType::IntegerNumber && c == '-' && out.empty());
                break;
            case ContentType::DecimalNumber:
                keep = (c >= '0' && c <= '9') || (c == '.' && out.find('.') == std::string::npos) ||
                       (c == '-' && out.empty());
                break;
            case ContentType::Alphanumeric:
                keep = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
                break;
            default:
                break;
        }
        if (keep) out += ch;
    }
    // The limit counts code points, so the cut is made at a code point boundary and never splits a
    // UTF-8 sequence.
    if (characterLimit > 0 && CountChars(out) > characterLimit)
        out.resize(ByteOf(out, characterLimit));
    return out;
}

void InputField::SetTextWithoutNotify(const std::string& t) {
    text_ = Filter(t);
    // The old caret may lie past the end of a shorter text. Setting anchor_ with it also drops any
    // selection.
    caret_ = anchor_ = std::min(caret_, CharCount());
    RefreshDisplay();
}

void InputField::SetText(const std::string& t) {
    std::string old = text_;
    SetTextWithoutNotify(t);
    // The comparison uses filtered text, so input that differs only in rejected characters raises
    // no event.
    if (text_ != old) onValueChanged.Invoke(text_);
}

void InputField::Changed() {
    RefreshDisplay();
    blink_ = 0;
    onValueChanged.Invoke(text_);
}

void InputField::ActivateInputField() {
    if (readOnly || !IsInteractable()) return;
    // With a UI system present, focus is requested through it; the flag is set directly only when
    // there is none.
    if (auto* ui = engine().GetSubsystem<UISystem>())
        ui->SetFocus(this);
    else
        focused_ = true;
}

void InputField::DeactivateInputField() {
    if (!focused_) return;
    // Cleared before SetFocus is called, so if that leads back here the guard above returns and
    // onEndEdit is not invoked twice.
    focused_ = false;
    composition_.clear();
    RefreshDisplay();
    if (auto* ui = engine().GetSubsystem<UISystem>(); ui && ui->focused() == this)
        ui->SetFocus(nullptr);
    onEndEdit.Invoke(text_);
}

// The selection is the span between anchor_ and caret_, in either order. Extending moves only the
// caret; otherwise both meet and the selection is empty.
void InputField::SetCaret(int pos, bool extend) {
    caret_ = std::clamp(pos, 0, CharCount());
    if (!extend) anchor_ = caret_;
    blink_ = 0;
}

void InputField::SelectAll() {
    anchor_ = 0;
    caret_ = CharCount();
}

std::string InputField::SelectedText() const {
    int a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
    // A password yields nothing, which also stops copy and cut from acting on it.
    if (a == b || contentType == ContentType::Password) return {};
    size_t ba = ByteOf(text_, a), bb = ByteOf(text_, b);
    return text_.substr(ba, bb - ba);
}

void InputField::DeleteSelection() {
    int a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
    if (a == b) return;
    size_t ba = ByteOf(text_, a), bb = ByteOf(text_, b);
    text_.erase(ba, bb - ba);
    caret_ = anchor_ = a;
}

void InputField::InsertText(const std::string& utf8) {
    if (readOnly) return;
    composition_.clear();
    // The new piece is filtered alone first, then again within the whole text. In an integer field
    // holding "12" with the caret at 1, "-" passes alone, but "1-2" filters back to "12" and
    // nothing changes.
    std::string add = Filter(utf8);
    int a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
    // What the field would hold, filtered as a whole (a '-' or '.' is only valid once).
    std::string before = text_.substr(0, ByteOf(text_, a));
    std::string after = text_.substr(ByteOf(text_, b));
    std::string merged = Filter(before + add + after);
    if (characterLimit > 0 && CountChars(merged) > characterLimit) {
        int room = characterLimit - CountChars(before) - CountChars(after);
        if (room <= 0) {
            RefreshDisplay();
            return;
        }
        add = add.substr(0, ByteOf(add, room));
        merged = Filter(before + add + after);
    }
    if (merged == text_) {
        RefreshDisplay();
        return;
    }
    // Counts only characters that survive filtering. Typing ".2" after "1.5" in a decimal field
    // gives "1.52", so the caret lands at 4, not at 5.
    int newCaret = CountChars(Filter(before + add));
    text_ = merged;
    caret_ = anchor_ = std::min(newCaret, CharCount());
    Changed();
}

void InputField::SetComposition(const std::string& utf8) {
    if (readOnly) return;
    composition_ = utf8::DropInvalid(utf8);
    RefreshDisplay();
}

void InputField::Paste(const std::string& clip) {
    InsertText(clip);
}

// Edits call Changed only if something was removed, so Backspace at the start or Delete at the end
// raises no event.
void InputField::KeyPressed(int keyValue, bool shift, bool ctrl) {
    Key key = static_cast<Key>(keyValue);
    int n = CharCount();
    switch (key) {
        case Key::Backspace:
            if (readOnly) return;
            if (anchor_ != caret_)
                DeleteSelection();
            else if (caret_ > 0) {
                size_t b0 = ByteOf(text_, caret_ - 1), b1 = ByteOf(text_, caret_);
                text_.erase(b0, b1 - b0);
                caret_ = anchor_ = caret_ - 1;
            } else
                return;
            Changed();
            return;
        case Key::Delete:
            if (readOnly) return;
            if (anchor_ != caret_)
                DeleteSelection();
            else if (caret_ < n) {
                size_t b0 = ByteOf(text_, caret_), b1 = ByteOf(text_, caret_ + 1);
                text_.erase(b0, b1 - b0);
            } else
                return;
            Changed();
            return;
        case Key::Left:
            // Without shift, an arrow key collapses a selection to its edge on that side instead
            // of moving one character from the caret.
            if (!shift && anchor_ != caret_)
                SetCaret(std::min(anchor_, caret_));
            else
                SetCaret(caret_ - 1, shift);
            return;
        case Key::Right:
            if (!shift && anchor_ != caret_)
                SetCaret(std::max(anchor_, caret_));
            else
                SetCaret(caret_ + 1, shift);
            return;
        case Key::Home:
            SetCaret(0, shift);
            return;
        case Key::End:
            SetCaret(n, shift);
            return;
        case Key::Return:
        // Both keys end editing and keep the current text; neither restores the earlier one.
        case Key::Escape:
            DeactivateInputField();
            return;
        case Key::A:
            if (ctrl) SelectAll();
            return;
        case Key::C:
        case Key::X:
            if (ctrl) {
                std::string sel = SelectedText();
                if (!sel.empty()) {
                    engine().platform().clipboard().SetText(sel);
                    // On a read-only field, cut still copies but removes nothing.
                    if (key == Key::X && !readOnly) {
                        DeleteSelection();
                        Changed();
                    }
                }
            }
            return;
        case Key::V:
            if (ctrl && !readOnly) Paste(engine().platform().clipboard().GetText());
            return;
        default:
            return;
    }
}

std::string InputField::DisplayText() const {
    std::string shown;
    if (contentType == ContentType::Password)
        shown.assign(static_cast<size_t>(CharCount()), asteriskChar);
    else
        shown = text_;
    // Masked text has one byte per character, so the caret index finds the right place in either
    // form.
    if (!composition_.empty()) shown.insert(ByteOf(shown, caret_), composition_);
    return shown;
}

void InputField::RefreshDisplay() {
    display_ = DisplayText();
    if (UIText* t = textComponent.Get()) {
        // The widget holds a pointer to this field's own buffer, which is why OnDestroy clears it.
        // The widget's text gets the committed text without the composition, except for a
        // password, which gets the displayed string.
        t->displayOverride = &display_;
        t->text = contentType == ContentType::Password ? display_ : text_;
    }
    if (Graphic* p = placeholder.Get()) p->node().SetActive(display_.empty());
}

void InputField::Update() {
    if (!focused_) return;
    // Unscaled time keeps the caret blinking when the game's time scale is zero. One cycle lasts
    // twice the rate; at 0.5 the caret shows for half a second and hides for the next.
    blink_ += engine().time().unscaledDeltaTime();
    if (caretBlinkRate > 0 && blink_ >= caretBlinkRate * 2) blink_ -= caretBlinkRate * 2;
}

// Returns the screen x of the gap before a character. Drawing passes its context for scale and
// text system; pointer handling passes null and takes them from the canvas and the UI system.
float InputField::PixelXOfChar(int index, UiDrawContext* ctx) {
    UIText* t = textComponent.Get();
    UISystem* ui = engine().GetSubsystem<UISystem>();
    TextSystem* ts = ctx ? ctx->text : (ui ? ui->text() : nullptr);
    if (!t || !ts) return 0;
    RectTransform* rt = t->rectTransform();
    Canvas* canvas = rt ? rt->canvas() : nullptr;
    float scale = ctx ? ctx->scale : (canvas ? canvas->scaleFactor() : 1.f);
    int size = t->PixelSize(scale);
    // The caret counts composition characters in front of it as typed text.
    std::string shown = display_;
    int displayIndex = index;
    if (!composition_.empty() && index >= caret_) displayIndex += CountChars(composition_);
    float full = static_cast<float>(ts->MeasureWidth(shown, size));
    float prefix =
        static_cast<float>(ts->MeasureWidth(shown.substr(0, ByteOf(shown, displayIndex)), size));
    UiRect r = rt->worldRect();
    float left = r.x * scale;
    // Relies on the alignment values running in rows of three: left, centre, right. With r.x 10,
    // width 200, scale 1.5 and text 100 pixels wide, centred text starts at 15 + (300 - 100) * 0.5
    // = 115.
    int col = static_cast<int>(t->alignment) % 3;
    return left + (r.w * scale - full) * static_cast<float>(col) * 0.5f + prefix;
}

int InputField::CaretFromScreen(Vec2 screen) {
    int n = CharCount();
    int best = n;
    float bestDist = 1e30f;
    for (int i = 0; i <= n; ++i) {
        float d = std::fabs(PixelXOfChar(i, nullptr) - screen.x);
        // The strict comparison gives a tie to the lower index. All n + 1 gaps are tried, and each
        // one measures the text again.
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best;
}

void InputField::OnPointerDown(PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (!IsInteractable() || readOnly) return;
    ActivateInputField();
    composition_.clear();
    SetCaret(CaretFromScreen(e.position));
    RefreshDisplay();
}

void InputField::OnBeginDrag(PointerEventData& e) {
    // The anchor stays where the press put it, so dragging selects from there to the pointer.
    if (focused_) SetCaret(CaretFromScreen(e.position), true);
}

void InputField::OnDrag(PointerEventData& e) {
    if (focused_) SetCaret(CaretFromScreen(e.position), true);
}

void InputField::DrawOverlay(UiDrawContext& ctx) {
    if (!focused_ || !ctx.renderer) return;
    UIText* t = textComponent.Get();
    if (!t || !t->rectTransform()) return;
    RectF px = ctx.ToPixels(t->rectTransform()->worldRect());
    float lineH =
        ctx.text ? static_cast<float>(ctx.text->LineHeight(t->PixelSize(ctx.scale))) : px.h;
    // The alignment's row shifts the line by none, half or all of the spare height. Without a text
    // system the line takes the full height and the shift is zero.
    float top =
        px.y + (px.h - lineH) * static_cast<float>(static_cast<int>(t->alignment) / 3) * 0.5f;
    if (anchor_ != caret_) {
        float a = PixelXOfChar(std::min(anchor_, caret_), &ctx),
              b = PixelXOfChar(std::max(anchor_, caret_), &ctx);
        ctx.renderer->FillRect({a, top, b - a, lineH}, selectionColor.WithAlpha(ctx.alpha));
    }
    if (!composition_.empty()) {  // underline what the IME is still composing
        float a = PixelXOfChar(caret_, &ctx);
        float w =
            ctx.text
                ? static_cast<float>(ctx.text->MeasureWidth(composition_, t->PixelSize(ctx.scale)))
                : 0;
        // The caret's position already includes the composition's width, so the underline runs
        // back from it by w.
        ctx.renderer->FillRect({a - w, top + lineH - 2, w, 2}, caretColor.WithAlpha(ctx.alpha));
    }
    bool on = caretBlinkRate <= 0 || blink_ < caretBlinkRate;
    // The caret is drawn only without a selection. Its x is rounded to a whole pixel and its width
    // kept to at least one, so a width of 1 at scale 0.5 still draws one pixel.
    if (on && anchor_ == caret_) {
        float x = PixelXOfChar(caret_, &ctx);
        ctx.renderer->FillRect({std::round(x), top, std::max(1.f, caretWidth * ctx.scale), lineH},
                               caretColor.WithAlpha(ctx.alpha));
    }
}

// The returned pointer refers to a member and is valid only as long as the field exists; an
// unknown name gives null.
UIEventBase* InputField::FindEvent(std::string_view name) {
    if (name == "onValueChanged") return &onValueChanged;
    if (name == "onEndEdit") return &onEndEdit;
    return nullptr;
}

}  // namespace engine

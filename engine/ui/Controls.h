#pragma once
// Interactive widgets: button, toggle and toggle group, slider, input field, scroll view.
#include <string>
#include <vector>

#include "engine/ui/PointerEvents.h"
#include "engine/ui/UIEvent.h"
#include "engine/ui/Widgets.h"

namespace engine {

// Shared by the controls: interactable flag (and the groups above), colour tints of the
// target graphic for normal, pressed and disabled.
class Selectable : public Component,
                   public EventSource,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler {
public:
    bool interactable = true;
    Handle<Graphic> targetGraphic;  // default: the graphic on this node
    Color normalColor = Color::White();
    Color pressedColor = Color{200, 200, 200, 255};
    Color highlightedColor = Color::White();  // touch screens have no hover
    Color disabledColor = Color{200, 200, 200, 128};

    bool IsInteractable() const;  // own flag and every group above
    bool isPressed() const { return pressed_; }
    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnPointerEnter(PointerEventData& e) override;
    void OnPointerExit(PointerEventData& e) override;
    UIEventBase* FindEvent(std::string_view) override { return nullptr; }

protected:
    void Awake() override;
    void LateUpdate() override;  // applies the tint
    void OnDisable() override;
    bool pressed_ = false;
    bool hovered_ = false;
};

class Button : public Selectable, public IPointerClickHandler {
public:
    UIEvent<> onClick;
    void OnPointerClick(PointerEventData& e) override;
    UIEventBase* FindEvent(std::string_view name) override;
};

class Toggle;

// Keeps at most one member toggle on; with allowSwitchOff false, one stays on.
class ToggleGroup : public Component {
public:
    bool allowSwitchOff = false;
    void Register(Toggle* t);
    void Unregister(Toggle* t);
    void NotifyToggleOn(Toggle* t);
    bool AnyTogglesOn() const;
    std::vector<Toggle*> ActiveToggles() const;
    const std::vector<Handle<Toggle>>& toggles() const { return toggles_; }

private:
    std::vector<Handle<Toggle>> toggles_;
};

class Toggle : public Selectable, public IPointerClickHandler {
public:
    Handle<Node> graphic;  // shown while on (the check mark)
    Handle<ToggleGroup> group;
    UIEvent<bool> onValueChanged;

    bool isOn() const { return isOn_; }
    void SetIsOn(bool on);  // raises onValueChanged when it changes
    void SetIsOnWithoutNotify(bool on);
    void SetGroup(ToggleGroup* g);
    void OnPointerClick(PointerEventData& e) override;
    UIEventBase* FindEvent(std::string_view name) override;
    bool startOn = false;  // template setting

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void Apply();
    bool isOn_ = false;
};

class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
public:
    Handle<RectTransform> fillRect;
    Handle<RectTransform> handleRect;
    float minValue = 0, maxValue = 1;
    bool wholeNumbers = false;
    UIEvent<float> onValueChanged;

    float value() const { return value_; }
    void SetValue(float v);  // clamped (and rounded with wholeNumbers); notifies on change
    void SetValueWithoutNotify(float v);
    float normalizedValue() const;
    void OnPointerDown(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnInitializePotentialDrag(PointerEventData& e) override { e.used = true; }
    UIEventBase* FindEvent(std::string_view name) override;
    float startValue = 0;  // template setting

protected:
    void Awake() override;

private:
    void UpdateVisuals();
    void SetFromPointer(const PointerEventData& e);
    float value_ = 0;
};

enum class ContentType { Standard, IntegerNumber, DecimalNumber, Alphanumeric, Password, Pin };

// A single-line text field: caret, selection, password masking, clipboard, IME.
class InputField : public Selectable,
                   public IPointerClickHandler,
                   public IDragHandler,
                   public IBeginDragHandler {
public:
    Handle<UIText> textComponent;
    Handle<Graphic> placeholder;
    ContentType contentType = ContentType::Standard;
    int characterLimit = 0;  // characters (code points); 0 = none
    bool readOnly = false;
    char asteriskChar = '*';
    float caretBlinkRate = 0.85f;
    float caretWidth = 2;
    Color caretColor = Color{50, 50, 50, 255};
    Color selectionColor = Color{168, 206, 255, 192};
    UIEvent<std::string> onValueChanged;
    UIEvent<std::string> onEndEdit;

    const std::string& text() const { return text_; }
    void SetText(const std::string& t);  // filtered and limited; notifies on change
    void SetTextWithoutNotify(const std::string& t);
    bool isFocused() const { return focused_; }
    void ActivateInputField();
    void DeactivateInputField();                  // raises onEndEdit when it was focused
    int caretPosition() const { return caret_; }  // in characters
    int selectionAnchor() const { return anchor_; }
    void SetCaret(int pos, bool extendSelection = false);
    void SelectAll();
    std::string SelectedText() const;
    const std::string& composition() const { return composition_; }

    // Typing: called by the UI system while focused.
    void InsertText(const std::string& utf8);
    void SetComposition(const std::string& utf8);
    void KeyPressed(int key, bool shift, bool ctrl);  // engine::Key values
    void Paste(const std::string& clip);

    // What the text widget shows: the masked text with the composition at the caret.
    std::string DisplayText() const;

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerClick(PointerEventData&) override {}
    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    UIEventBase* FindEvent(std::string_view name) override;
    std::string startText;  // template setting

    // Drawn over the text: selection and caret.
    void DrawOverlay(UiDrawContext& ctx);

protected:
    void Awake() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class UISystem;
    std::string Filter(const std::string& in) const;
    int CharCount() const;
    void DeleteSelection();
    void Changed();
    int CaretFromScreen(Vec2 screen);
    float PixelXOfChar(int index, UiDrawContext* ctx);
    void RefreshDisplay();

    std::string text_;
    std::string composition_;
    std::string display_;
    int caret_ = 0, anchor_ = 0;
    bool focused_ = false;
    float blink_ = 0;
};

enum class MovementType { Unrestricted, Elastic, Clamped };

class ScrollRect : public Component,
                   public EventSource,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
public:
    Handle<RectTransform> content;
    Handle<RectTransform> viewport;  // default: this node
    bool horizontal = true, vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;
    bool inertia = true;
    float decelerationRate = 0.135f;  // velocity left after one second
    float scrollSensitivity = 30;
    // Rows of a picker: once released and slow, the content's anchored y settles on
    // verticalSnapOffset plus a whole number of verticalSnap steps (0: free).
    float verticalSnap = 0;
    float verticalSnapOffset = 0;
    UIEvent<Vec2> onValueChanged;

    // 0..1; 0 is the left / bottom. A content that fits reads 0 (or 1 when it sits above).
    Vec2 normalizedPosition() const;
    float horizontalNormalizedPosition() const;
    float verticalNormalizedPosition() const;
    void SetNormalizedPosition(Vec2 p);
    void SetHorizontalNormalizedPosition(float v);
    void SetVerticalNormalizedPosition(float v);
    Vec2 velocity() const { return velocity_; }
    void SetVelocity(Vec2 v) { velocity_ = v; }
    void StopMovement() { velocity_ = {}; }
    bool isDragging() const { return dragging_; }

    void OnInitializePotentialDrag(PointerEventData& e) override;
    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;
    void OnScroll(PointerEventData& e) override;
    UIEventBase* FindEvent(std::string_view name) override;

protected:
    void LateUpdate() override;

private:
    RectTransform* View() const;
    UiRect ViewBounds() const;
    UiRect ContentBounds() const;
    Vec2 CalculateOffset(Vec2 delta) const;  // how far the content is out of bounds
    void SetContentPosition(Vec2 p);
    void SetNormalizedAxis(int axis, float v);
    void NotifyIfMoved();

    Vec2 pointerStartLocal_, contentStart_, velocity_, prevPosition_;
    bool dragging_ = false;
    bool notified_ = false;
    Vec2 lastNotified_;
};

}  // namespace engine

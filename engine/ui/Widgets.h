#pragma once
// The drawable widgets (image, text) and the components that shape how a subtree draws and
// takes touches (group control, rectangle clip). Colours are straight-alpha RGBA.
#include <string>

#include "engine/assets/Asset.h"
#include "engine/core/Component.h"
#include "engine/core/Node.h"
#include "engine/render/Color.h"
#include "engine/render/Renderer.h"
#include "engine/text/Text.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class UISystem;

// What a widget needs to draw itself: canvas-to-pixel mapping, the accumulated group
// alpha and the services.
struct UiDrawContext {
    Renderer* renderer = nullptr;
    TextSystem* text = nullptr;
    UISystem* ui = nullptr;
    float scale = 1;  // pixels per canvas unit
    int screenHeight = 0;
    float alpha = 1;  // product of the group alphas above
    RectF ToPixels(const UiRect& r) const {
        return {r.x * scale, static_cast<float>(screenHeight) - (r.y + r.h) * scale, r.w * scale,
                r.h * scale};
    }
};

// Anything drawn: a colour, a touch-target flag and a tint applied by buttons.
class Graphic : public Component {
public:
    Color color = Color::White();
    bool raycastTarget = true;

    RectTransform* rectTransform() const { return node().GetComponent<RectTransform>(); }
    virtual void Draw(UiDrawContext& ctx) = 0;
    // Preferred size in canvas units for layout groups and size fitters; negative: none.
    virtual float PreferredWidth(UISystem*) { return -1; }
    virtual float PreferredHeight(UISystem*) { return -1; }

    // Multiplied into the colour when drawn (pressed / disabled looks).
    Color tint = Color::White();
    Color DrawColor(const UiDrawContext& ctx) const { return (color * tint).WithAlpha(ctx.alpha); }
};

enum class ImageType { Simple, Filled };
enum class FillMethod { Horizontal, Vertical };

class UIImage : public Graphic {
public:
    Sprite sprite;           // set in code, or by name through spriteName
    std::string spriteName;  // image or "atlas/frame" asset name, resolved when drawn
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    float fillAmount = 1;  // 0..1, Filled only
    // Canvas units: the image, solid or a picture, is cut to a rounded rectangle.
    float cornerRadius = 0;
    // A circle of the shorter side, centred; a picture shows its square middle (heads).
    bool circle = false;
    float outlineWidth = 0;
    Color outlineColor = Color::Clear();
    bool preserveAspect = false;

    void SetSprite(Sprite s) { sprite = std::move(s); }
    void Draw(UiDrawContext& ctx) override;
    float PreferredWidth(UISystem*) override {
        return sprite.Valid() ? static_cast<float>(sprite.w) : -1;
    }
    float PreferredHeight(UISystem*) override {
        return sprite.Valid() ? static_cast<float>(sprite.h) : -1;
    }

private:
    const Sprite* Resolve(UISystem* ui);
};

// Nine places of a text block in its rectangle.
enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

class UIText : public Graphic {
public:
    UIText() {
        color = Color::Black();
        raycastTarget = false;
    }
    std::string text;
    float fontSize = 28;  // canvas units
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true;       // wrap to the rectangle's width
    float lineSpacing = 1;  // times the font's line skip
    // Text that does not fit the rectangle ends in "…": the lines that fit its height (or
    // maxLines), or one line when not wrapping.
    bool ellipsis = false;
    int maxLines = 0;

    void SetText(std::string t) { text = std::move(t); }
    void Draw(UiDrawContext& ctx) override;
    // The style a draw at `scale` pixels per unit uses for a rectangle of `px` pixels.
    TextStyle StyleFor(TextSystem& text, float pixelSize, const RectF& px) const;
    float PreferredWidth(UISystem* ui) override;
    float PreferredHeight(UISystem* ui) override;

    // Shown instead of `text` when set (input fields: masking and IME composition).
    const std::string* displayOverride = nullptr;
    // The pixel rectangle the last draw used for its lines (caret placement).
    int PixelSize(float scale) const;
};

// An icon of the icon font (IconFont.h) by name, centred in its rectangle and drawn in its
// colour: `size` canvas units square, or the rectangle's shorter side when 0.
class UIIcon : public Graphic {
public:
    UIIcon() { raycastTarget = false; }
    std::string icon;
    float size = 0;
    void Draw(UiDrawContext& ctx) override;
    float PreferredWidth(UISystem*) override { return size > 0 ? size : -1; }
    float PreferredHeight(UISystem*) override { return size > 0 ? size : -1; }
};

// Alpha, interactivity and touch blocking for a whole subtree.
class CanvasGroup : public Component, public AlphaTarget {
public:
    float GetAlpha() const override { return alpha; }
    void SetAlpha(float a) override { alpha = a; }
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;
};

// Clips the drawing and the touches of its subtree to its rectangle.
class RectMask : public Component {
public:
    bool enabledClip = true;
};

// Raises pointer events that templates bind to methods.
class EventTrigger : public Component,
                     public EventSource,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public IPointerClickHandler,
                     public IBeginDragHandler,
                     public IDragHandler,
                     public IEndDragHandler,
                     public IPointerEnterHandler,
                     public IPointerExitHandler {
public:
    void OnPointerDown(PointerEventData&) override { onPointerDown.Invoke(); }
    void OnPointerUp(PointerEventData&) override { onPointerUp.Invoke(); }
    void OnPointerClick(PointerEventData&) override { onPointerClick.Invoke(); }
    void OnBeginDrag(PointerEventData&) override { onBeginDrag.Invoke(); }
    void OnDrag(PointerEventData&) override { onDrag.Invoke(); }
    void OnEndDrag(PointerEventData&) override { onEndDrag.Invoke(); }
    void OnPointerEnter(PointerEventData&) override { onPointerEnter.Invoke(); }
    void OnPointerExit(PointerEventData&) override { onPointerExit.Invoke(); }
    UIEvent<> onPointerDown, onPointerUp, onPointerClick, onBeginDrag, onDrag, onEndDrag,
        onPointerEnter, onPointerExit;
    UIEventBase* FindEvent(std::string_view name) override;
};

// Alpha and interactivity that reach a node through its groups.
struct GroupState {
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
};
GroupState GroupStateOf(const Node& node);

}  // namespace engine

#pragma once
// The layout rectangle of a UI node. Its rectangle follows from the parent's (see
// LayoutMath.h). The anchored position is the node's local x, y and the node's local scale
// scales the rectangle about its pivot, so position and scale tweens of the node move UI.
#include "engine/core/Component.h"
#include "engine/core/Node.h"
#include "engine/tween/Tween.h"
#include "engine/ui/LayoutMath.h"

namespace engine {

class Canvas;

// Canvas-space placement: p_canvas = p_layout * scale + offset (per axis).
struct UiMap {
    Vec2 scale{1, 1};
    Vec2 offset{0, 0};
    Vec2 Apply(Vec2 p) const { return {p.x * scale.x + offset.x, p.y * scale.y + offset.y}; }
    Vec2 Inverse(Vec2 p) const {
        return {scale.x != 0 ? (p.x - offset.x) / scale.x : 0,
                scale.y != 0 ? (p.y - offset.y) / scale.y : 0};
    }
    UiRect Apply(const UiRect& r) const {
        Vec2 a = Apply(r.min()), b = Apply(r.max());
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
    }
};

class RectTransform : public Component, public AnchoredPositionTarget {
public:
    Vec2 anchorMin() const { return anchorMin_; }
    Vec2 anchorMax() const { return anchorMax_; }
    Vec2 pivot() const { return pivot_; }
    Vec2 anchoredPosition() const;  // the node's local x, y
    Vec2 sizeDelta() const { return sizeDelta_; }
    void SetAnchorMin(Vec2 v) { anchorMin_ = v; }
    void SetAnchorMax(Vec2 v) { anchorMax_ = v; }
    void SetAnchors(Vec2 min, Vec2 max) {
        anchorMin_ = min;
        anchorMax_ = max;
    }
    void SetPivot(Vec2 v) { pivot_ = v; }
    void SetAnchoredPosition(Vec2 v) override;
    Vec2 GetAnchoredPosition() const override { return anchoredPosition(); }
    void SetAnchoredX(float x) { SetAnchoredPosition({x, anchoredPosition().y}); }
    void SetAnchoredY(float y) { SetAnchoredPosition({anchoredPosition().x, y}); }
    void SetSizeDelta(Vec2 v) { sizeDelta_ = v; }
    // Sets one axis' size keeping the anchors (0 = horizontal, 1 = vertical).
    void SetSizeWithCurrentAnchors(int axis, float size);

    // The rectangle in its own layout space (before its own and its ancestors' scale) and
    // in canvas units after every scale on the way up.
    UiRect rect() const;        // size only matters here: x, y are relative to the pivot
    UiRect layoutRect() const;  // in the parent's layout space
    UiRect worldRect() const;   // canvas space
    UiMap worldMap() const;     // maps this node's layout space to canvas space
    Vec2 size() const { return {layoutRect().w, layoutRect().h}; }

    // Screen pixels (bottom-left origin) to this node's layout space, and a test of a
    // screen point against the rectangle.
    Vec2 ScreenToLocal(Vec2 screen) const;
    bool ContainsScreenPoint(Vec2 screen) const;

    Canvas* canvas() const;  // nearest canvas above (or on) this node
    RectTransform* parentRect() const;

    // Unity-style shortcuts for tweens and panels.
    float anchoredX() const { return anchoredPosition().x; }
    float anchoredY() const { return anchoredPosition().y; }

private:
    UiRect ParentLayoutRect(UiMap* parentMap) const;

    Vec2 anchorMin_{0.5f, 0.5f}, anchorMax_{0.5f, 0.5f}, pivot_{0.5f, 0.5f};
    Vec2 sizeDelta_{100, 100};
};

}  // namespace engine

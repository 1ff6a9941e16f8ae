#pragma once
// Touch filters: a component on a touch target that narrows where on its rectangle the
// target takes touches. The UI raycast asks every enabled filter on a node; a point that any
// of them refuses misses that node (its children are asked on their own), so the touch goes
// on to whatever lies below.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/LayoutMath.h"
#include "engine/ui/RectTransform.h"

namespace engine {

class IRaycastFilter {
public:
    virtual ~IRaycastFilter() = default;
    // `canvasPoint`: the touch in canvas units (origin bottom-left, y up).
    virtual bool IsRaycastLocationValid(Vec2 canvasPoint) const = 0;
};

// Takes touches everywhere on its target except inside one hole: a circle, a rectangle, or
// the live rectangle of another UI node. Without a hole it takes every touch.
class RaycastHole : public Component, public IRaycastFilter {
public:
    enum class Shape { None, Circle, Rect, Node };

    void SetCircle(Vec2 center, float radius);
    void SetRect(const UiRect& rect);
    // The hole follows `target`'s rectangle as it moves; a target that goes away closes it.
    void SetNodeRect(RectTransform* target);
    void ClearHole();

    Shape shape() const { return shape_; }
    bool InHole(Vec2 canvasPoint) const;
    bool IsRaycastLocationValid(Vec2 canvasPoint) const override { return !InHole(canvasPoint); }

private:
    Shape shape_ = Shape::None;
    Vec2 center_{};
    float radius_ = 0;
    UiRect rect_{};
    Handle<RectTransform> target_;
};

// True when every enabled filter on `node` lets the point hit it.
bool PassesRaycastFilters(const Node& node, Vec2 canvasPoint);

}  // namespace engine

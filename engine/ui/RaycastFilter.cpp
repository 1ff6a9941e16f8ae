/*
 * Decides whether a touch point may hit a node. The hole's setters pick one shape at a time, and
 * the raycast check stops at the first enabled filter that refuses the point.
 */
#include "engine/ui/RaycastFilter.h"

#include "engine/core/Node.h"

namespace engine {

void RaycastHole::SetCircle(Vec2 center, float radius) {
    shape_ = Shape::Circle;
    center_ = center;
    radius_ = radius;
    target_ = nullptr;
}

void RaycastHole::SetRect(const UiRect& rect) {
    shape_ = Shape::Rect;
    rect_ = rect;
    target_ = nullptr;
}

void RaycastHole::SetNodeRect(RectTransform* target) {
    // A null target means no hole, so touches pass everywhere.
    if (!target) {
        ClearHole();
        return;
    }
    shape_ = Shape::Node;
    target_ = target;
}

void RaycastHole::ClearHole() {
    shape_ = Shape::None;
    target_ = nullptr;
}

bool RaycastHole::InHole(Vec2 p) const {
    switch (shape_) {
        case Shape::Circle: {
            const float dx = p.x - center_.x, dy = p.y - center_.y;
            // Comparing squares avoids a root; the rim counts as inside.
            return dx * dx + dy * dy <= radius_ * radius_;
        }
        case Shape::Rect:
            return rect_.Contains(p);
        case Shape::Node: {
            const RectTransform* t = target_.Get();
            // The rectangle is read afresh on each test, and an inactive target closes the hole
            // until it is active again.
            return t && t->node().activeInHierarchy() && t->worldRect().Contains(p);
        }
        case Shape::None:
            break;
    }
    return false;
}

bool PassesRaycastFilters(const Node& node, Vec2 canvasPoint) {
    for (size_t i = 0; i < node.componentCount(); ++i) {
        Component* c = node.GetComponentAt(i);
        if (!c || !c->enabled()) continue;
        if (auto* f = dynamic_cast<const IRaycastFilter*>(c);
            f && !f->IsRaycastLocationValid(canvasPoint))
            return false;
    }
    return true;
}

}  // namespace engine

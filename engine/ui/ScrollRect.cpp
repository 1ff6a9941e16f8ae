/*
 * Moves a content rectangle behind a view by drag, wheel, inertia, spring-back and snapping. Input
 * handlers set the content's position directly, while LateUpdate carries on the motion between
 * them and reports changes. CalculateOffset is the shared bounds rule: it gives the correction
 * that brings the content's edges back to the view. Velocity is measured during a drag, carried
 * into the glide after release, and cleared by a new press or a jump to a normalized position.
 */
#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/Node.h"
#include "engine/ui/Controls.h"

namespace engine {

namespace {
float RubberDelta(float over, float viewSize) {
    // Maps an overshoot of any length to less than one view size, keeping its sign: 100 past the
    // edge of a 200 view becomes about 43.
    if (viewSize <= 0) return 0;
    return (1 - 1 / (std::fabs(over) * 0.55f / viewSize + 1)) * viewSize * (over < 0 ? -1.f : 1.f);
}

// Critically damped spring towards target (as game engines' SmoothDamp).
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    // The floor keeps the division below finite when the smoothing time is zero.
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2 / smoothTime;
    float x = omega * dt;
    // A polynomial approximation of exp(-x), which keeps the step stable for long frames.
    float e = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * e;
    float out = target + (change + temp) * e;
    // True when the step reached or passed the target; it then stops there with no speed left, so
    // the spring doesn't swing.
    if ((target - current > 0) == (out > target)) {
        out = target;
        velocity = dt > 0 ? (out - target) / dt : 0;
    }
    return out;
}
}  // namespace

RectTransform* ScrollRect::View() const {
    // Without a viewport the node's own rectangle serves as the view, which may be null.
    if (RectTransform* v = viewport.Get()) return v;
    return node().GetComponent<RectTransform>();
}

UiRect ScrollRect::ViewBounds() const {
    RectTransform* v = View();
    if (!v) return {};
    UiRect r = v->layoutRect();
    // The content lives in the viewport's own space when it is its child; when the
    // viewport is this node's child, its rectangle is one level deeper but unscaled.
    return r;
}

UiRect ScrollRect::ContentBounds() const {
    RectTransform* c = content.Get();
    if (!c) return {};
    UiRect r = c->layoutRect();
    UiRect view = ViewBounds();
    // A content smaller than the view behaves as if it were view-sized around its pivot.
    if (r.w < view.w) {
        float excess = view.w - r.w;
        // The added room is split by the pivot. Content 100 high in a view of 300 with pivot y 1
        // grows 200 downwards, so it rests at the top.
        r.x -= excess * c->pivot().x;
        r.w = view.w;
    }
    if (r.h < view.h) {
        float excess = view.h - r.h;
        r.y -= excess * c->pivot().y;
        r.h = view.h;
    }
    return r;
}

Vec2 ScrollRect::CalculateOffset(Vec2 delta) const {
    Vec2 offset;
    if (movementType == MovementType::Unrestricted) return offset;
    UiRect v = ViewBounds(), c = ContentBounds();
    // The bounds are tested as if the content had already moved by delta. With a view of 0..100
    // and content of 0..300, a delta of 20 leaves a gap on the left and gives an offset of -20.
    Vec2 cmin{c.x + delta.x, c.y + delta.y}, cmax{c.x + c.w + delta.x, c.y + c.h + delta.y};
    if (horizontal) {
        if (cmin.x > v.x)
            offset.x = v.x - cmin.x;
        else if (cmax.x < v.x + v.w)
            offset.x = v.x + v.w - cmax.x;
    }
    if (vertical) {
        if (cmax.y < v.y + v.h)
            offset.y = v.y + v.h - cmax.y;
        else if (cmin.y > v.y)
            offset.y = v.y - cmin.y;
    }
    return offset;
}

void ScrollRect::SetContentPosition(Vec2 p) {
    RectTransform* c = content.Get();
    if (!c) return;
    Vec2 cur = c->anchoredPosition();
    // A disabled axis keeps its current value, so callers may compute both axes freely.
    if (!horizontal) p.x = cur.x;
    if (!vertical) p.y = cur.y;
    c->SetAnchoredPosition(p);
}

float ScrollRect::horizontalNormalizedPosition() const {
    UiRect v = ViewBounds(), c = ContentBounds();
    // Content that fits has no hidden part to divide by, so the answer is just one end or the
    // other.
    if (c.w <= v.w + 1e-4f) return v.x > c.x ? 1.f : 0.f;
    // A view at 0 and 200 wide over content at -150 and 500 wide gives 150 / 300 = 0.5.
    // Overscrolled content gives values outside 0..1.
    return (v.x - c.x) / (c.w - v.w);
}

float ScrollRect::verticalNormalizedPosition() const {
    UiRect v = ViewBounds(), c = ContentBounds();
    if (c.h <= v.h + 1e-4f) return v.y > c.y ? 1.f : 0.f;
    return (v.y - c.y) / (c.h - v.h);
}

Vec2 ScrollRect::normalizedPosition() const {
    return {horizontalNormalizedPosition(), verticalNormalizedPosition()};
}

void ScrollRect::SetNormalizedAxis(int axis, float value) {
    RectTransform* c = content.Get();
    if (!c) return;
    UiRect v = ViewBounds(), cb = ContentBounds();
    float hidden = axis == 0 ? cb.w - v.w : cb.h - v.h;
    float viewMin = axis == 0 ? v.x : v.y;
    float contentMin = axis == 0 ? cb.x : cb.y;
    // Inverts the getters: 0.5 with 300 hidden puts the content's edge 150 before the view's. Only
    // the difference from the current edge is applied, so anchors and pivot need no special care.
    float wantedMin = viewMin - value * hidden;
    Vec2 p = c->anchoredPosition();
    if (axis == 0)
        p.x += wantedMin - contentMin;
    else
        p.y += wantedMin - contentMin;
    c->SetAnchoredPosition(p);
    // Otherwise leftover inertia would carry the content away from the position just set.
    if (axis == 0)
        velocity_.x = 0;
    else
        velocity_.y = 0;
}

void ScrollRect::SetHorizontalNormalizedPosition(float v) {
    SetNormalizedAxis(0, v);
}
void ScrollRect::SetVerticalNormalizedPosition(float v) {
    SetNormalizedAxis(1, v);
}
void ScrollRect::SetNormalizedPosition(Vec2 p) {
    SetNormalizedAxis(0, p.x);
    SetNormalizedAxis(1, p.y);
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData&) {
    // Happens at the press, so a touch stops a glide even if no drag follows.
    velocity_ = {};
}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
    RectTransform* v = View();
    if (!v || !content) return;
    // From the press, so the content stays under the finger across the drag threshold.
    pointerStartLocal_ = v->ScreenToLocal(e.pressPosition);
    contentStart_ = content->anchoredPosition();
    dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& e) {
    RectTransform* v = View();
    if (!dragging_ || !v || !content) return;
    Vec2 local = v->ScreenToLocal(e.position);
    // Built from the drag's start rather than summed from deltas, so after an overshoot the
    // content comes back in step with the finger.
    Vec2 pos = contentStart_ + (local - pointerStartLocal_);
    Vec2 offset = CalculateOffset(pos - content->anchoredPosition());
    // This puts the content exactly at the edge; an elastic view then gives back a damped part.
    // Pulled 100 past a 200 view, it shows about 43.
    pos += offset;
    if (movementType == MovementType::Elastic) {
        UiRect vb = ViewBounds();
        if (offset.x != 0) pos.x -= RubberDelta(offset.x, vb.w);
        if (offset.y != 0) pos.y -= RubberDelta(offset.y, vb.h);
    }
    SetContentPosition(pos);
}

void ScrollRect::OnEndDrag(PointerEventData&) {
    dragging_ = false;
}

void ScrollRect::OnScroll(PointerEventData& e) {
    if (!content) return;
    Vec2 d = e.scrollDelta;
    d.y = -d.y;  // wheel away from the user scrolls the content up
    if (vertical && !horizontal) {
        // In a list with one axis, the stronger wheel direction drives that axis, so sideways
        // scrolling works on a vertical list too.
        if (std::fabs(d.x) > std::fabs(d.y)) d.y = d.x;
        d.x = 0;
    }
    if (horizontal && !vertical) {
        if (std::fabs(d.y) > std::fabs(d.x)) d.x = d.y;
        d.y = 0;
    }
    Vec2 pos = content->anchoredPosition() + Vec2{d.x, -d.y} * scrollSensitivity;
    // Only clamped views are corrected here; elastic ones may overshoot and are sprung back in
    // LateUpdate.
    if (movementType == MovementType::Clamped)
        pos += CalculateOffset(pos - content->anchoredPosition());
    SetContentPosition(pos);
}

// Below this speed (pixels a second) a snapping list stops gliding and settles.
constexpr float kSnapSpeed = 120;

void ScrollRect::LateUpdate() {
    RectTransform* c = content.Get();
    if (!c) return;
    float dt = engine().time().unscaledDeltaTime();
    // With no delta, this is how far the content is out of bounds right now.
    Vec2 offset = CalculateOffset({});
    Vec2 pos = c->anchoredPosition();
    if (!dragging_ && dt > 0 &&
        (offset.x != 0 || offset.y != 0 || velocity_.x != 0 || velocity_.y != 0)) {
        for (int axis = 0; axis < 2; ++axis) {
            float& p = axis == 0 ? pos.x : pos.y;
            float& vel = axis == 0 ? velocity_.x : velocity_.y;
            float off = axis == 0 ? offset.x : offset.y;
            if (movementType == MovementType::Elastic && off != 0) {
                float speed = vel;
                // The glide's speed feeds the spring, so content flung past an edge runs on a
                // little before it returns.
                p = SmoothDamp(p, p + off, speed, elasticity, dt);
                if (std::fabs(speed) < 1) speed = 0;
                vel = speed;
            } else if (inertia) {
                // The rate is the share of speed kept per second, whatever the frame rate: 0.1
                // over half a second keeps about 0.32.
                vel *= std::pow(decelerationRate, dt);
                if (std::fabs(vel) < 1) vel = 0;
                p += vel * dt;
            } else {
                vel = 0;
            }
        }
        if (movementType == MovementType::Clamped)
            pos += CalculateOffset(pos - c->anchoredPosition());
        SetContentPosition(pos);
    }
    if (dragging_ && inertia && dt > 0) {
        Vec2 now = c->anchoredPosition();
        Vec2 v = (now - prevPosition_) / dt;
        // Blends towards the latest speed, a fifth of the way in a 0.02 s frame, so one jerky
        // frame doesn't decide the fling.
        velocity_ = velocity_ + (v - velocity_) * std::min(1.f, dt * 10);
    }
    if (!dragging_ && verticalSnap > 0 && dt > 0 && offset.y == 0 &&
        std::fabs(velocity_.y) < kSnapSpeed) {
        Vec2 at = c->anchoredPosition();
        // Rounds to the nearest step counted from the offset: with steps of 50, offset 10 and y
        // 97, 1.74 rounds to 2 and the target is 110.
        const float target = std::round((at.y - verticalSnapOffset) / verticalSnap) * verticalSnap +
                             verticalSnapOffset;
        if (at.y != target) {
            velocity_.y = 0;
            at.y += (target - at.y) * std::min(1.f, dt * 15);
            // Each frame covers only a fraction of the distance left, so the last half unit is
            // jumped to finish.
            if (std::fabs(target - at.y) < 0.5f) at.y = target;
            SetContentPosition(at);
        }
    }
    // Must follow every move above, since the next frame's drag speed is measured from it.
    prevPosition_ = c->anchoredPosition();
    NotifyIfMoved();
}

void ScrollRect::NotifyIfMoved() {
    Vec2 n = normalizedPosition();
    if (notified_ && n == lastNotified_) return;
    // The first call only records the position, so listeners hear of changes and not of the
    // starting state.
    bool first = !notified_;
    notified_ = true;
    lastNotified_ = n;
    if (!first) onValueChanged.Invoke(n);
}

UIEventBase* ScrollRect::FindEvent(std::string_view name) {
    return name == "onValueChanged" ? &onValueChanged : nullptr;
}

}  // namespace engine

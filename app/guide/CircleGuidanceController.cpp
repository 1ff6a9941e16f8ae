/*
 * Works out where the mask's hole lies and how large it is, and closes it onto a target. SetTarget
 * stores the target through Begin, measures it, opens the hole to the farthest canvas corner, then
 * either starts the Shrink routine or leaves the closing to the spring in Update. MeasureTarget
 * has to run before any radius is computed, because _corners and _center come from it. SmoothDamp
 * and the base class methods also serve the rectangular mask.
 */
#include "app/guide/CircleGuidanceController.h"

#include <algorithm>
#include <cmath>

#include "app/ui/UIManager.h"
#include "engine/core/Engine.h"
#include "engine/ui/Canvas.h"

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    // The floor keeps the division below finite when the smoothing time is zero or negative.
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.f / smoothTime;
    const float x = omega * dt;
    const float exp = 1.f / (1.f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * exp;
    float out = target + (change + temp) * exp;
    // No overshoot past the target.
    if ((target - current > 0) == (out > target)) {
        out = target;
        velocity = dt > 0 ? (out - target) / dt : 0;
    }
    return out;
}

namespace {
// Null without a UIManager; MeasureTarget then keeps plain screen pixels and CanvasCorners returns
// default points.
engine::RectTransform* RootCanvas() {
    UIManager* ui = UIManager::Existing();
    return ui ? ui->CanvasRect() : nullptr;
}
float ScaleOf(engine::RectTransform* rt) {
    engine::Canvas* c = rt ? rt->canvas() : nullptr;
    return c ? c->scaleFactor() : 1.f;
}
}  // namespace

void GuidanceControllerBase::ClearTaget() {
    // Without a target the circle's Update returns at once and the hole stays put, while the
    // rectangle's Update still runs its spring.
    Target = nullptr;
}

engine::Vec2 GuidanceControllerBase::WorldToCanvasPos(engine::RectTransform* canvas,
                                                      engine::Vec2 screen) {
    return canvas ? canvas->ScreenToLocal(screen) : screen;
}

void GuidanceControllerBase::Begin(engine::RectTransform* target, bool pauseGame, float timer) {
    // MeasureTarget reads Target and _material, so both SetTarget methods call this first.
    Target = target;
    _shrinkTime = timer;
    isPauseGame = pauseGame;
    _eventPenetrate = GetComponent<GuidanceEventPenetrate>();
    if (GuidanceEventPenetrate* e = _eventPenetrate.Get()) e->SetTarget(target);
    _material = GetComponent<GuidanceMask>();
}

bool GuidanceControllerBase::MeasureTarget() {
    engine::RectTransform* target = Target.Get();
    engine::RectTransform* canvas = RootCanvas();
    if (!target) return false;
    // Canvas units to screen pixels and back through the root canvas, as a touch goes.
    const float s = ScaleOf(target);
    const engine::UiRect r = target->worldRect();
    const engine::Vec2 pts[4] = {
        {r.x, r.y}, {r.x, r.y + r.h}, {r.x + r.w, r.y + r.h}, {r.x + r.w, r.y}};
    for (int i = 0; i < 4; ++i) {
        const engine::Vec2 p = WorldToCanvasPos(canvas, {pts[i].x * s, pts[i].y * s});
        _corners[i] = {p.x, p.y, 0};
    }
    // Half way along the bottom edge in x and along the left edge in y.
    const float x = _corners[0].x + (_corners[3].x - _corners[0].x) / 2;
    const float y = _corners[0].y + (_corners[1].y - _corners[0].y) / 2;
    _center = {x, y, 0, 0};
    // Setting the centre also raises the mask's hasHole, which ends its fully dark state.
    if (GuidanceMask* m = _material.Get()) m->SetVector("_Center", _center);
    return true;
}

std::array<engine::Vec2, 4> GuidanceControllerBase::CanvasCorners() const {
    engine::RectTransform* canvas = RootCanvas();
    if (!canvas) return {};
    const float s = ScaleOf(canvas);
    const engine::UiRect r = canvas->worldRect();
    const engine::Vec2 pts[4] = {
        {r.x, r.y}, {r.x, r.y + r.h}, {r.x + r.w, r.y + r.h}, {r.x + r.w, r.y}};
    std::array<engine::Vec2, 4> out;
    for (int i = 0; i < 4; ++i) out[i] = WorldToCanvasPos(canvas, {pts[i].x * s, pts[i].y * s});
    return out;
}

void GuidanceControllerBase::StopShrink() {
    if (mShink) StopRoutine(mShink);
    mShink = {};
}

// ---- circle -------------------------------------------------------------------------------

void CircleGuidanceController::SetTarget(engine::RectTransform* target, bool pauseGame,
                                         float timer) {
    Begin(target, pauseGame, timer);
    if (!MeasureTarget()) return;
    const engine::Vec3 d = _corners[2] - _corners[0];
    // Half the diagonal, so the circle passes through the target's corners: a 60 by 80 target
    // gives 100 / 2 = 50.
    _radius = std::sqrt(d.x * d.x + d.y * d.y) / 2;
    // The hole starts at least as large as the screen.
    for (const engine::Vec2& c : CanvasCorners())
        _currentRadius = std::max(_currentRadius, std::hypot(c.x - _center.x, c.y - _center.y));
    if (GuidanceMask* m = _material.Get()) m->SetFloat("_Slider", _currentRadius);
    // An earlier shrink must end first, or two routines would write "_Slider" in turn.
    StopShrink();
    if (isPauseGame) mShink = StartRoutine(Shrink());
}

float CircleGuidanceController::shownRadius() const {
    const GuidanceMask* m = _material.Get();
    return m ? m->slider : _currentRadius;
}

engine::Routine CircleGuidanceController::Shrink() {
    const float length = _currentRadius - _radius;
    float t = 0;
    // A zero or negative _shrinkTime skips the loop, and with it the division, and goes straight
    // to the final radius. From 1000 to 50 over 0.5 seconds, t = 0.25 shows 1000 - 0.5 * 950 =
    // 525.
    while (t < _shrinkTime) {
        if (GuidanceMask* m = _material.Get())
            m->SetFloat("_Slider", _currentRadius - std::min(1.f, t / _shrinkTime) * length);
        co_await engine::NextFrame{};
        t += engine().time().unscaledDeltaTime();
    }
    if (GuidanceMask* m = _material.Get()) m->SetFloat("_Slider", _radius);
    mShink = {};
}

void CircleGuidanceController::Update() {
    if (!Target) return;
    // A target that moves takes the hole with it.
    if (MeasureTarget()) {
        const engine::Vec3 d = _corners[2] - _corners[0];
        _radius = std::sqrt(d.x * d.x + d.y * d.y) / 2;
    }
    // In timed mode Update only keeps the centre and _radius current; Shrink owns "_Slider".
    if (isPauseGame) return;
    const float next = SmoothDamp(_currentRadius, _radius, _shrinkVelocity, _shrinkTime,
                                  engine().time().deltaTime());
    // Changes too small to see are not stored or sent: at a radius of 1000 the limit is 0.01.
    if (std::fabs(next - _currentRadius) > 1e-5f * std::max(1.f, std::fabs(next))) {
        _currentRadius = next;
        if (GuidanceMask* m = _material.Get()) m->SetFloat("_Slider", _currentRadius);
    }
}

/*
 * Runs the hole's half width and half height as two separate values, each with its own start, goal
 * and spring velocity. SetTarget sets the goals from the measured corners and the starts from the
 * canvas corners; after that either Shrink or Update drives both sliders, depending on
 * isPauseGame.
 */
#include "app/guide/RectGuidanceController.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"

void RectGuidanceController::SetTarget(engine::RectTransform* target, bool pauseGame, float timer) {
    Begin(target, pauseGame, timer);
    if (!MeasureTarget()) return;
    _targetOffsetX = (_corners[3].x - _corners[0].x) / 2;
    _targetOffsetY = (_corners[1].y - _corners[0].y) / 2;
    const auto c = CanvasCorners();
    // Opposite corners cover both sides of an axis, and a corner's distance is never less than its
    // offset along that axis. On a 1000 by 600 canvas with the centre in the middle both values
    // start at about 583, beyond the 500 and 300 needed.
    for (int i : {0, 2})
        _currentOffsetX =
            std::max(_currentOffsetX, std::hypot(c[i].x - _center.x, c[i].y - _center.y));
    for (int i : {1, 3})
        _currentOffsetY =
            std::max(_currentOffsetY, std::hypot(c[i].x - _center.x, c[i].y - _center.y));
    if (GuidanceMask* m = _material.Get()) {
        m->SetFloat("_SliderX", _currentOffsetX);
        m->SetFloat("_SliderY", _currentOffsetY);
    }
    StopShrink();
    if (isPauseGame) mShink = StartRoutine(Shrink());
}

engine::Routine RectGuidanceController::Shrink() {
    // The distances are fixed here, while the last write after the loop uses the offsets as they
    // are then, so a target resized meanwhile still ends with a fitting hole.
    const float lx = _currentOffsetX - _targetOffsetX, ly = _currentOffsetY - _targetOffsetY;
    float t = 0;
    while (t < _shrinkTime) {
        const float k = std::min(1.f, t / _shrinkTime);
        if (GuidanceMask* m = _material.Get()) {
            m->SetFloat("_SliderX", _currentOffsetX - k * lx);
            m->SetFloat("_SliderY", _currentOffsetY - k * ly);
        }
        co_await engine::NextFrame{};
        t += engine().time().unscaledDeltaTime();
    }
    if (GuidanceMask* m = _material.Get()) {
        m->SetFloat("_SliderX", _targetOffsetX);
        m->SetFloat("_SliderY", _targetOffsetY);
    }
    mShink = {};
}

void RectGuidanceController::Update() {
    // Without a target the last offsets stay as the goals and the springs below go on towards
    // them.
    if (Target && MeasureTarget()) {
        _targetOffsetX = (_corners[3].x - _corners[0].x) / 2;
        _targetOffsetY = (_corners[1].y - _corners[0].y) / 2;
    }
    if (isPauseGame) return;
    const float dt = engine().time().deltaTime();
    const float x = SmoothDamp(_currentOffsetX, _targetOffsetX, _shrinkVelocityX, _shrinkTime, dt);
    const float y = SmoothDamp(_currentOffsetY, _targetOffsetY, _shrinkVelocityY, _shrinkTime, dt);
    GuidanceMask* m = _material.Get();
    if (std::fabs(x - _currentOffsetX) > 1e-5f * std::max(1.f, std::fabs(x))) {
        _currentOffsetX = x;
        if (m) m->SetFloat("_SliderX", x);
    }
    if (std::fabs(y - _currentOffsetY) > 1e-5f * std::max(1.f, std::fabs(y))) {
        _currentOffsetY = y;
        if (m) m->SetFloat("_SliderY", y);
    }
}

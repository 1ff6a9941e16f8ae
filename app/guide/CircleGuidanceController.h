// The guide's masks: they put the hole of the GuidanceMask on the same node over a target
// and shrink it from the size of the screen onto the target, either by a timed routine on
// real time (isPauseGame) or by a critically damped spring every frame. The hole follows a
// target that moves.
#pragma once

#include <array>

#include "app/guide/GuidanceMask.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/ui/RectTransform.h"

// What both masks share: the target's corners and centre in the root canvas' units.
class GuidanceControllerBase : public engine::Component {
public:
    engine::Handle<engine::RectTransform> Target;
    float _shrinkTime = 0.5f;
    bool isPauseGame = false;

    void ClearTaget();
    // A screen point (pixels, bottom-left origin) in `canvas`' own units.
    static engine::Vec2 WorldToCanvasPos(engine::RectTransform* canvas, engine::Vec2 screen);

protected:
    // Bottom-left, top-left, top-right, bottom-right.
    std::array<engine::Vec3, 4> _corners{};
    engine::Vec4 _center{};
    engine::Handle<GuidanceMask> _material;
    engine::Handle<GuidanceEventPenetrate> _eventPenetrate;
    engine::RoutineHandle mShink;

    // Common first steps of SetTarget: fields, the touch filter, the mask.
    void Begin(engine::RectTransform* target, bool pauseGame, float timer);
    // The target's corners and centre from its rectangle now; false without a target.
    bool MeasureTarget();
    // The root canvas' corners in its own units (same order as _corners).
    std::array<engine::Vec2, 4> CanvasCorners() const;
    void StopShrink();
};

class CircleGuidanceController : public GuidanceControllerBase {
public:
    float _radius = 0;
    float _currentRadius = 0;
    float _shrinkVelocity = 0;

    void SetTarget(engine::RectTransform* target, bool isPauseGame, float timer);
    // The radius the mask shows now (the timed shrink draws below _currentRadius).
    float shownRadius() const;

protected:
    void Update() override;

private:
    engine::Routine Shrink();
};

// Moves `current` towards `target` by a critically damped spring of smoothing time
// `smoothTime`; `velocity` carries the spring's state between calls.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt);

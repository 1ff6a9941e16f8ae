// One running tween of the app's own tween engine (AnimationMgr): a node's position or scale
// from its value at the start towards a target, shaped by a keyframed curve.
#pragma once

#include <functional>

#include "engine/anim/Curve.h"
#include "engine/core/Math.h"
#include "engine/core/Node.h"

enum class CurveType : int {
    Track = 0,  // the curve shapes Y only; X follows linear time
    Rate = 1,   // the curve shapes both axes (scale tweens)
};
enum class RunType : int { Position = 0, Scale = 1, Rotation = 2 };  // rotation: not animated
enum class LocalOrWorld : int { Local = 0, World = 1 };

class AniData {
public:
    using MyAction = std::function<void()>;

    engine::AnimationCurve curve = engine::AnimationCurve::Linear(0, 0, 1, 1);
    CurveType curveType = CurveType::Track;
    float duration = 0;
    float currTime = 0;
    int runTime = 1;  // negative: without end
    int alreadyRunTime = 0;
    engine::Handle<engine::Node> targetTra;
    engine::Vec3 targetStartValue;
    engine::Vec3 targetValue;
    RunType runType = RunType::Position;
    LocalOrWorld local = LocalOrWorld::World;
    bool isFixed = false;
    bool isReversal = false;
    MyAction complete;

    bool isOver() const { return runTime >= 0 && alreadyRunTime >= runTime; }
    void OnComplete(MyAction action) { complete = std::move(action); }
    void Collect();
};

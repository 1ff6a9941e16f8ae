/*
 * Clears a reused tween's old node, curve, counters and callback before PlayAni refills it.
 */
#include "app/anim/AniData.h"

void AniData::Collect() {
    targetTra = nullptr;
    curve = engine::AnimationCurve::Linear(0, 0, 1, 1);
    curveType = CurveType::Track;
    duration = 0;
    currTime = 0;
    runTime = 1;
    alreadyRunTime = 0;
    targetValue = {};
    isFixed = false;
    complete = nullptr;
}

/*
 * Runs tweens of node position and scale out of two shared lists, one of running tweens and one of
 * idle ones. The Do calls all end in PlayAni, which takes an idle tween or makes one, fills it in
 * and lists it as running. Each walk then passes its dt to RunAni for the tweens of its own kind,
 * and RunAni writes the new value to the node. A tween that has used up its runs stays listed
 * until a later walk of its kind calls its callback and pools it.
 */
#include "app/anim/AnimationMgr.h"

#include <algorithm>
#include <exception>
#include <string>

#include "app/anim/Motion.h"
#include "app/core/Log.h"
#include "engine/core/Engine.h"

namespace {
using AniPtr = AnimationMgr::AniPtr;

// Compares pointers, so two tweens with the same settings still count as different.
bool Contains(const std::vector<AniPtr>& list, const AniPtr& a) {
    return std::find(list.begin(), list.end(), a) != list.end();
}

// One walk over the tweens of one kind, newest first. Ends at the first finished tween it
// releases; says whether it released one.
bool Walk(bool fixed, float dt) {
    auto& list = AnimationMgr::runAniData;
    // Counting down means that removing the current tween only shifts those already visited. With
    // three tweens i goes 2, 1, 0, and with none the body is skipped.
    for (size_t i = list.size(); i-- > 0;) {
        if (i >= list.size()) continue;  // a removal shortened the list
        // Holds its own reference: RemoveAni erases the list's entry while this tween is still in
        // use.
        AniPtr a = list[i];
        if (a->isFixed != fixed) continue;
        if (a->isOver()) {
            if (a->complete) {
                // A copy: the callback may start a tween that reuses this one.
                AniData::MyAction done = a->complete;
                // Catching here lets the removal below still happen. Otherwise the tween would
                // stay listed as finished and the next walk would call its callback again.
                try {
                    done();
                } catch (const std::exception& e) {
                    Log::WritePlatform(Log::Level::Warning, e.what());
                }
            }
            AnimationMgr::RemoveAni(a);
            Log::WritePlatform(Log::Level::Verbose, "移除回收");
            // With A, B, C listed and B finished, this walk steps C, releases B and leaves A for
            // the next walk.
            return true;
        }
        AnimationMgr::RunAni(a, dt);
    }
    return false;
}
}  // namespace

AniPtr AnimationMgr::DoPlayMoveAni(engine::Node* node, engine::Vec3 value, float duration,
                                   Curve curve, CurveType curveType, AniData::MyAction complete,
                                   int runTime, bool isReversal) {
    return PlayAni(node, value, duration, runTime, false, LocalOrWorld::World, RunType::Position,
                   isReversal, std::move(curve), curveType, std::move(complete));
}

AniPtr AnimationMgr::DoFixedPlayMoveAni(engine::Node* node, engine::Vec3 value, float duration,
                                        Curve curve, CurveType curveType,
                                        AniData::MyAction complete, int runTime, bool isReversal) {
    return PlayAni(node, value, duration, runTime, true, LocalOrWorld::World, RunType::Position,
                   isReversal, std::move(curve), curveType, std::move(complete));
}

AniPtr AnimationMgr::DoPlayLocalMoveAni(engine::Node* node, engine::Vec3 value, float duration,
                                        Curve curve, CurveType curveType,
                                        AniData::MyAction complete, int runTime, bool isReversal) {
    return PlayAni(node, value, duration, runTime, false, LocalOrWorld::Local, RunType::Position,
                   isReversal, std::move(curve), curveType, std::move(complete));
}

AniPtr AnimationMgr::DoFixedPlayLocalMoveAni(engine::Node* node, engine::Vec3 value, float duration,
                                             Curve curve, CurveType curveType,
                                             AniData::MyAction complete, int runTime,
                                             bool isReversal) {
    return PlayAni(node, value, duration, runTime, true, LocalOrWorld::Local, RunType::Position,
                   isReversal, std::move(curve), curveType, std::move(complete));
}

// Scale tweens are put on the fixed-rate walk. RunScale works on the local scale whatever the
// local or world setting says.
AniPtr AnimationMgr::DoPlayScale(engine::Node* node, engine::Vec3 value, float duration,
                                 Curve curve, CurveType curveType, AniData::MyAction complete,
                                 int runTime, bool isReversal) {
    return PlayAni(node, value, duration, runTime, true, LocalOrWorld::Local, RunType::Scale,
                   isReversal, std::move(curve), curveType, std::move(complete));
}

AniPtr AnimationMgr::PlayAni(engine::Node* node, engine::Vec3 value, float duration, int runtime,
                             bool isFixed, LocalOrWorld local, RunType runType, bool isReversal,
                             Curve curve, CurveType curveType, AniData::MyAction complete) {
    // The idle tween is only looked at here; AddAni below takes it out of the pool.
    AniPtr a = aniDataPool.empty() ? std::make_shared<AniData>() : aniDataPool.front();
    a->Collect();
    a->targetTra = node;
    a->isFixed = isFixed;
    a->local = local;
    a->curve = curve ? std::move(*curve) : engine::AnimationCurve::Linear(0, 0, 1, 1);
    a->curveType = curveType;
    a->duration = duration;
    a->runType = runType;
    if (node) {
        // The start is read once, now, and every run interpolates from it, so a repeated tween
        // goes back to this value instead of adding up.
        if (runType == RunType::Scale)
            a->targetStartValue = node->localScale();
        else
            a->targetStartValue =
                local == LocalOrWorld::World ? node->position() : node->localPosition();
    }
    a->targetValue = value;
    a->runTime = runtime;
    a->isReversal = isReversal;
    a->complete = std::move(complete);
    // A backwards tween counts down from duration to 0: it begins at the target and ends at the
    // value the node has now.
    a->currTime = isReversal ? duration : 0;
    AddAni(a);
    return a;
}

void AnimationMgr::AddAni(const AniPtr& a) {
    if (!a || Contains(runAniData, a)) return;
    // Leaving the pool as it starts running keeps a tween in one list at a time, so PlayAni cannot
    // hand out one that is in use.
    std::erase(aniDataPool, a);
    runAniData.push_back(a);
    Instance();  // the walks need a component to run them
}

// The pointer passed in must not be an element of runAniData itself, since erasing moves the
// elements that the reference points to.
void AnimationMgr::RemoveAni(const AniPtr& a) {
    std::erase(runAniData, a);
    if (a && !Contains(aniDataPool, a)) aniDataPool.push_back(a);
}

void AnimationMgr::RunAni(const AniPtr& a, float dt) {
    engine::Node* node = a->targetTra.Get();
    // A tween whose node has gone is dropped without its callback.
    if (!node || node->destroying()) {
        RemoveAni(a);
        return;
    }
    a->currTime += a->isReversal ? -dt : dt;
    // A duration of zero would divide by zero, so the fraction stays at 0 and the run is counted
    // below.
    const float t = a->duration > 0 ? a->currTime / a->duration : 0.f;
    const float c = GetValueOfCurve(a->curve, t);
    if (a->runType == RunType::Scale)
        RunScale(*a, t, c);
    else if (a->runType == RunType::Position)
        RunTranslater(*a, t, c);
    if (a->isReversal) {
        if (a->currTime <= 0) {
            a->alreadyRunTime++;
            a->currTime = a->duration;
        }
    } else if (a->currTime >= a->duration) {
        a->currTime = 0;
        a->alreadyRunTime++;
    }
}

// From (0, 0) to (10, 4) with time 0.5 and a curve value of 0.8, the node is put at x 5 and y 3.2.
// Its z is read back and kept, so the target's z has no effect, and curveType is not consulted.
void AnimationMgr::RunTranslater(AniData& a, float time, float value) {
    engine::Node* node = a.targetTra.Get();
    if (!node) return;
    const float c = engine::Clamp01(value);
    const bool world = a.local == LocalOrWorld::World;
    const engine::Vec3 current = world ? node->position() : node->localPosition();
    const engine::Vec3 p{engine::Lerp(a.targetStartValue.x, a.targetValue.x, time),
                         engine::Lerp(a.targetStartValue.y, a.targetValue.y, c), current.z};
    if (world)
        node->SetPosition(p);
    else
        node->SetLocalPosition(p);
}

void AnimationMgr::RunScale(AniData& a, float time, float value) {
    engine::Node* node = a.targetTra.Get();
    if (!node) return;
    // Track lets x follow plain time while y follows the curve; with Rate both take the curve's
    // value and the proportions hold.
    const float xFactor = a.curveType == CurveType::Track ? time : value;
    node->SetLocalScale({engine::Lerp(a.targetStartValue.x, a.targetValue.x, xFactor),
                         engine::Lerp(a.targetStartValue.y, a.targetValue.y, value),
                         node->localScale().z});
}

void AnimationMgr::Reset() {
    runAniData.clear();
    aniDataPool.clear();
}

void AnimationMgr::UpdateWalk(float dt) {
    // Motions are stepped only on frames whose walk released no tween; after a release they wait
    // for the next frame.
    if (!Walk(false, dt)) MotionMgr::Instance().OnUpdate(dt);
}

void AnimationMgr::FixedWalk(float dt) {
    Walk(true, dt);
}

void AnimationMgr::Update() {
    UpdateWalk(engine().time().deltaTime());
}

void AnimationMgr::FixedUpdate() {
    // The fixed step's own length: a tween of one second lasts one second whatever the
    // frame rate.
    FixedWalk(engine().time().fixedDeltaTime());
}

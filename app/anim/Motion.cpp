/*
 * Moves nodes over time through motions kept in MotionMgr's list. DoParabolaMotion and AddMotion
 * list a motion once and make sure an AnimationMgr exists to drive OnUpdate, which steps each
 * motion and then clears and drops the finished ones.
 */
#include "app/anim/Motion.h"

#include <algorithm>
#include <exception>

#include "app/anim/AnimationMgr.h"
#include "app/core/AppEngine.h"
#include "app/core/Log.h"
#include "engine/core/Engine.h"

void Motion::ExecuteMotion(float) {}

void Motion::Clear() {
    duration = 0;
    targetValue = {};
    startValue = {};
    timer = 0;
    currValue = nullptr;
    isDone = false;
    complete = nullptr;
    durationAction = nullptr;
}

void ParabolaMotion::ExecuteMotion(float dt) {
    if (isDone) return;
    engine::Node* node = currValue.Get();
    if (!node || node->destroying()) {
        isDone = true;  // its node went away: dropped without a word, as tweens are
        return;
    }
    // Tested before moving, so a duration of zero completes at once and never reaches the
    // divisions below.
    if (timer >= duration) {
        // Set before the callback, which may start this motion again: DoParabolaMotion then turns
        // isDone back off and OnUpdate keeps it listed.
        isDone = true;
        timer = 0;
        if (complete) {
            MyAction done = complete;
            try {
                done();
            } catch (const std::exception& e) {
                Log::WritePlatform(Log::Level::Error, e.what());
            }
        }
        return;
    }
    const engine::Vec3 path = targetValue - startValue;
    const float d = path.Length();
    moveSpeedX = d / duration;
    // The rise is at constant speed: hight 0.6 over duration 0.4 gives 3 units a second, up for
    // 0.2 seconds and then down.
    moveSpeedY = hight / (duration / 2);
    // A target equal to the start has no direction, so the node only goes up and down.
    const engine::Vec3 dir = d > 0 ? path / d : engine::Vec3{};
    node->Translate(dir * (moveSpeedX * dt));
    const float rise = timer < duration / 2 ? moveSpeedY * dt : -moveSpeedY * dt;
    node->Translate(engine::Vec3::Up() * rise);
    timer += dt;
    if (durationAction) durationAction();
}

void ParabolaMotion::Clear() {
    Motion::Clear();
    hight = 0;
}

std::shared_ptr<ParabolaMotion> MotionMgr::DoParabolaMotion(engine::Node* node, float duration,
                                                            engine::Vec3 targetPos, float hight) {
    return DoParabolaMotion(std::make_shared<ParabolaMotion>(), node, duration, targetPos, hight);
}

std::shared_ptr<ParabolaMotion> MotionMgr::DoParabolaMotion(std::shared_ptr<ParabolaMotion> m,
                                                            engine::Node* node, float duration,
                                                            engine::Vec3 targetPos, float hight) {
    if (!m) m = std::make_shared<ParabolaMotion>();
    m->currValue = node;
    m->startValue = node ? node->position() : engine::Vec3{};
    m->hight = hight;
    m->duration = duration;
    m->targetValue = targetPos;
    // A motion given again starts over.
    m->isDone = false;
    m->timer = 0;
    if (std::find(motionList.begin(), motionList.end(), m) == motionList.end())
        motionList.push_back(m);
    AnimationMgr::Instance();  // its frame walk steps the motions
    return m;
}

// Lists the motion as it stands, without resetting its timer or isDone.
void MotionMgr::AddMotion(std::shared_ptr<Motion> motion) {
    if (!motion) return;
    if (std::find(motionList.begin(), motionList.end(), motion) == motionList.end())
        motionList.push_back(std::move(motion));
    AnimationMgr::Instance();
}

void MotionMgr::OnUpdate() {
    engine::Engine* e = AppEngine::Get();
    OnUpdate(e ? e->time().deltaTime() : 0.f);
}

void MotionMgr::OnUpdate(float dt) {
    // A snapshot: completions may start motions, which step from the next frame.
    const std::vector<std::shared_ptr<Motion>> step = motionList;
    for (const auto& m : step) {
        m->ExecuteMotion(dt);
        if (!m->IsDone()) continue;
        // Lets go of the node and callbacks even if a caller still holds the motion. It also
        // resets isDone, so the check has to come first.
        m->Clear();
        std::erase(motionList, m);
    }
}

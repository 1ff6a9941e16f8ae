// The app's tween engine: node positions and scales driven by keyframed curves, once, a number
// of times or without end, forwards or backwards, on the frame or the fixed-rate step.
// Finished tweens go back to a pool and are reused. Its frame walk also steps MotionMgr.
//
//   auto a = AnimationMgr::DoPlayLocalMoveAni(node, {0, 2, 0}, 0.5f,
//   engine::AnimationCurve::EaseOut(0, 0, 1, 1)); a->OnComplete([] { ... });  // do not keep `a`
//   past its completion: it is reused
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app/anim/AniData.h"
#include "app/core/ComponentSingleton.h"

// The component is there for its Update and FixedUpdate, which drive the two walks. The tweens
// live in static lists, so starting one needs no instance at hand; AddAni asks for the singleton
// itself. Two live instances would both walk the same lists and step the tweens twice as fast.
class AnimationMgr : public ComponentSingleton<AnimationMgr> {
public:
    using AniPtr = std::shared_ptr<AniData>;
    using Curve = std::optional<engine::AnimationCurve>;  // none: linear 0..1

    // Shared by every AnimationMgr; the walks run while one exists.
    static inline std::vector<AniPtr> runAniData;
    // Idle tweens, taken from the front and returned at the back. One of these keeps its old
    // callback, and whatever that captured, until PlayAni reuses it or Reset drops it.
    static inline std::vector<AniPtr> aniDataPool;

    // Moves a node in world space on the frame walk. The value is a target position, not an
    // offset. A runTime of 3 plays the same path three times and then calls complete once; a
    // negative one goes on until the tween is removed or its node is gone.
    static AniPtr DoPlayMoveAni(engine::Node* node, engine::Vec3 value, float duration,
                                Curve curve = {}, CurveType curveType = CurveType::Track,
                                AniData::MyAction complete = {}, int runTime = 1,
                                bool isReversal = false);
    // The world-space move on the fixed-rate walk, for motion that should advance in equal steps.
    static AniPtr DoFixedPlayMoveAni(engine::Node* node, engine::Vec3 value, float duration,
                                     Curve curve = {}, CurveType curveType = CurveType::Track,
                                     AniData::MyAction complete = {}, int runTime = 1,
                                     bool isReversal = false);
    // Start and target are in the parent's space, so the node goes along with a parent that moves
    // meanwhile. The world-space form writes x and y regardless of the parent.
    static AniPtr DoPlayLocalMoveAni(engine::Node* node, engine::Vec3 value, float duration,
                                     Curve curve = {}, CurveType curveType = CurveType::Track,
                                     AniData::MyAction complete = {}, int runTime = 1,
                                     bool isReversal = false);
    // The parent-space move on the fixed-rate walk.
    static AniPtr DoFixedPlayLocalMoveAni(engine::Node* node, engine::Vec3 value, float duration,
                                          Curve curve = {}, CurveType curveType = CurveType::Track,
                                          AniData::MyAction complete = {}, int runTime = 1,
                                          bool isReversal = false);
    // With the default Track and a curve that is not linear, x and y grow at different rates; pass
    // CurveType::Rate to keep the node's proportions. The node's z scale is left as it is.
    static AniPtr DoPlayScale(engine::Node* node, engine::Vec3 value, float duration,
                              Curve curve = {}, CurveType curveType = CurveType::Track,
                              AniData::MyAction complete = {}, int runTime = 1,
                              bool isReversal = false);
    // The common entry behind the calls above; note that runtime and the flags come before the
    // curve here. A runtime of 0 calls complete on the first walk that reaches the tween, without
    // moving the node. A null node is accepted, but its tween is dropped at its first step.
    // RunType::Rotation only counts time and leaves the node alone.
    static AniPtr PlayAni(engine::Node* node, engine::Vec3 value, float duration, int runtime,
                          bool isFixed, LocalOrWorld local, RunType runType, bool isReversal,
                          Curve curve = {}, CurveType curveType = CurveType::Track,
                          AniData::MyAction complete = {});

    // Starts stepping a tween as it stands: unlike PlayAni it resets nothing, so currTime and
    // alreadyRunTime carry on from where they were. Null or an already running tween is ignored.
    static void AddAni(const AniPtr& a);
    // Stops a tween where it is, without calling complete, and frees it for reuse, so the caller
    // should let go of its pointer too.
    static void RemoveAni(const AniPtr& a);
    // One step of a tween by dt seconds.
    static void RunAni(const AniPtr& a, float dt);
    // Here and in RunScale, time is the elapsed fraction of the duration and value is what the
    // curve gives for it.
    static void RunTranslater(AniData& a, float time, float value);
    static void RunScale(AniData& a, float time, float value);
    // The curve is read at a fraction of the duration, not at seconds, so its keys should span 0
    // to 1: a two-second tween that is half a second in reads it at 0.25.
    static float GetValueOfCurve(const engine::AnimationCurve& curve, float time) {
        return curve.Evaluate(time);
    }
    // Drops every tween, running or pooled, without callbacks (a new run, tests).
    static void Reset();

    // The two walks, public for drivers that step time themselves.
    void UpdateWalk(float dt);
    // Steps fixed-rate tweens only; MotionMgr's motions advance with UpdateWalk, so a driver that
    // wants both calls both.
    void FixedWalk(float dt);

protected:
    void Update() override;
    void FixedUpdate() override;
};

// The same calls in the form of operations on a node.
namespace AnimationExpend {
// These wrappers pass every argument on, so the defaults written here are the ones that count and
// have to be kept equal to AnimationMgr's.
inline AnimationMgr::AniPtr DoPlayMoveAni(engine::Node* node, engine::Vec3 value, float duration,
                                          AnimationMgr::Curve curve = {},
                                          CurveType curveType = CurveType::Track,
                                          AniData::MyAction complete = {}, int runTime = 1,
                                          bool isReversal = false) {
    return AnimationMgr::DoPlayMoveAni(node, value, duration, std::move(curve), curveType,
                                       std::move(complete), runTime, isReversal);
}
inline AnimationMgr::AniPtr DoFixedPlayMoveAni(engine::Node* node, engine::Vec3 value,
                                               float duration, AnimationMgr::Curve curve = {},
                                               CurveType curveType = CurveType::Track,
                                               AniData::MyAction complete = {}, int runTime = 1,
                                               bool isReversal = false) {
    return AnimationMgr::DoFixedPlayMoveAni(node, value, duration, std::move(curve), curveType,
                                            std::move(complete), runTime, isReversal);
}
inline AnimationMgr::AniPtr DoPlayLocalMoveAni(engine::Node* node, engine::Vec3 value,
                                               float duration, AnimationMgr::Curve curve = {},
                                               CurveType curveType = CurveType::Track,
                                               AniData::MyAction complete = {}, int runTime = 1,
                                               bool isReversal = false) {
    return AnimationMgr::DoPlayLocalMoveAni(node, value, duration, std::move(curve), curveType,
                                            std::move(complete), runTime, isReversal);
}
inline AnimationMgr::AniPtr DoFixedPlayLocalMoveAni(engine::Node* node, engine::Vec3 value,
                                                    float duration, AnimationMgr::Curve curve = {},
                                                    CurveType curveType = CurveType::Track,
                                                    AniData::MyAction complete = {},
                                                    int runTime = 1, bool isReversal = false) {
    return AnimationMgr::DoFixedPlayLocalMoveAni(node, value, duration, std::move(curve), curveType,
                                                 std::move(complete), runTime, isReversal);
}
// There is no separate frame-walk form of this one, as AnimationMgr::DoPlayScale picks the
// fixed-rate walk itself.
inline AnimationMgr::AniPtr DoPlayScale(engine::Node* node, engine::Vec3 value, float duration,
                                        AnimationMgr::Curve curve = {},
                                        CurveType curveType = CurveType::Track,
                                        AniData::MyAction complete = {}, int runTime = 1,
                                        bool isReversal = false) {
    return AnimationMgr::DoPlayScale(node, value, duration, std::move(curve), curveType,
                                     std::move(complete), runTime, isReversal);
}
}  // namespace AnimationExpend

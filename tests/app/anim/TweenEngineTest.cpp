// The app's tween engine: runs, repeats, reversal, curves along a track, releases and the
// motion steps that share its frame walk.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/anim/AnimationMgr.h"
#include "app/anim/Motion.h"
#include "app/core/Log.h"
#include "engine/core/Engine.h"
#include "support/AppFixture.h"

namespace {

constexpr double kDt = 0.25;  // exact in binary: run ends fall on frame ends

// The tween lists are static, so they are reset at both ends of a test; otherwise a running or
// pooled tween would carry over into the next one. Neither graphics nor the UI is needed here.
struct TweenEngine : support::AppFixture {
    TweenEngine() : support::AppFixture({.graphics = false, .ui = false}) {}
    void SetUp() override {
        support::AppFixture::SetUp();
        AnimationMgr::Reset();
        // Verbose keeps level filtering from hiding the lines that tests look for with log.Has.
        Log::SetLevel(Log::Level::Verbose);
        node = eng.CreateNode("Target");
    }
    void TearDown() override {
        AnimationMgr::Reset();
        support::AppFixture::TearDown();
    }
    // Looks for this very object in the pool; another tween with equal values does not count.
    static bool Pooled(const AnimationMgr::AniPtr& a) {
        for (const auto& p : AnimationMgr::aniDataPool)
            if (p == a) return true;
        return false;
    }
    engine::Node* node = nullptr;
};

// Four frames of 0.25 s fill the 1 s run: the node is on its target and the run is counted, yet
// the callback waits for the fifth frame, which also moves the tween to the pool.
TEST_F(TweenEngine, OneRunReachesTheEndThenCompletesAtTheNextStepAndIsPooled) {
    int done = 0;
    auto a = AnimationMgr::DoPlayLocalMoveAni(node, {4, 8, 0}, 1.f, {}, CurveType::Track,
                                              [&] { ++done; });
    Frames(4, kDt);
    EXPECT_EQ(node->localPosition(), (engine::Vec3{4, 8, 0}));
    EXPECT_EQ(done, 0);
    EXPECT_EQ(a->alreadyRunTime, 1);
    Frame(kDt);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(Pooled(a));
    EXPECT_TRUE(AnimationMgr::runAniData.empty());
    EXPECT_TRUE(log.Has("移除回收"));

    // The next tween reuses it, cleaned.
    auto b = AnimationMgr::DoPlayLocalMoveAni(node, {0, 0, 0}, 2.f);
    // The pool hands back the same object, so a handle kept after completion may come to stand for
    // somebody else's tween. The old callback and run count must be gone by then.
    EXPECT_EQ(b, a);
    EXPECT_FALSE(Pooled(b));
    EXPECT_EQ(b->alreadyRunTime, 0);
    EXPECT_FALSE(b->complete);
}

TEST_F(TweenEngine, NegativeRunTimeRepeatsWithoutEnd) {
    int done = 0;
    auto a = AnimationMgr::DoPlayLocalMoveAni(
        node, {1, 1, 0}, 0.5f, {}, CurveType::Track, [&] { ++done; }, -1);
    // 20 frames make 5 s, which is ten runs of 0.5 s. With -1 as the number of runs the count goes
    // on rising and the tween is never over.
    Frames(20, kDt);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(a->alreadyRunTime, 10);
    EXPECT_FALSE(a->isOver());
    EXPECT_EQ(AnimationMgr::runAniData.size(), 1u);
}

// Reversed time counts down from the duration to zero, so the node jumps towards the target first
// and travels back to where it stood.
TEST_F(TweenEngine, ReversedStartsAtTheEndAndCountsARunAtZero) {
    node->SetLocalPosition({0, 0, 5});
    auto a =
        AnimationMgr::DoPlayLocalMoveAni(node, {4, 4, 9}, 1.f, {}, CurveType::Track, {}, 2, true);
    EXPECT_EQ(a->currTime, 1.f);
    struct Step {
        float x;
        int runs;
    };
    // x is 4 times the remaining time: 0.75 gives 3, and 0 gives 0 and counts a run. The second
    // run starts over from the full time, so the next frame shows 3 again and x = 4 is never seen.
    const Step steps[] = {{3, 0}, {2, 0}, {1, 0}, {0, 1}, {3, 1}, {2, 1}, {1, 1}, {0, 2}};
    for (const Step& s : steps) {
        Frame(kDt);
        EXPECT_FLOAT_EQ(node->localPosition().x, s.x);
        EXPECT_FLOAT_EQ(node->localPosition().y, s.x);
        EXPECT_FLOAT_EQ(node->localPosition().z, 5);  // z is never animated
        EXPECT_EQ(a->alreadyRunTime, s.runs);
    }
}

// x follows plain time (8t) and only y goes through the curve. This ease-in squares t, so at t =
// 0.25 y is 16 * 0.0625 = 1.
TEST_F(TweenEngine, PositionFollowsATrackStraightInXEasedInY) {
    node->SetPosition({0, 0, 0});
    AnimationMgr::DoPlayMoveAni(node, {8, 16, 0}, 1.f, engine::AnimationCurve::EaseIn(0, 0, 1, 1));
    const float xs[] = {2, 4, 6, 8};
    const float ys[] = {1, 4, 9, 16};  // 16 t^2
    for (int i = 0; i < 4; ++i) {
        Frame(kDt);
        EXPECT_NEAR(node->position().x, xs[i], 1e-5f) << i;
        EXPECT_NEAR(node->position().y, ys[i], 1e-4f) << i;
    }
}

TEST_F(TweenEngine, ScaleShapesXByTimeOrByTheCurve) {
    struct Row {
        CurveType type;
        float t, c;
        engine::Vec3 scale;
    };
    // With Track, x uses the time and y the curve: 1 + 2 * 0.5 = 2 and 1 + 2 * 0.25 = 1.5. With
    // Rate both use the curve, and 1.5 is cut to 1, which gives the target 3. z keeps the node's 7
    // in all rows.
    const Row rows[] = {
        {CurveType::Track, 0.5f, 0.25f, {2, 1.5f, 7}},
        {CurveType::Rate, 0.5f, 0.25f, {1.5f, 1.5f, 7}},
        {CurveType::Rate, 0.5f, 1.5f, {3, 3, 7}},  // factors are clamped
    };
    for (const Row& r : rows) {
        node->SetLocalScale({1, 1, 7});
        AniData a;
        a.targetTra = node;
        a.curveType = r.type;
        a.targetStartValue = {1, 1, 1};
        a.targetValue = {3, 3, 3};
        AnimationMgr::RunScale(a, r.t, r.c);
        EXPECT_EQ(node->localScale(), r.scale) << static_cast<int>(r.type) << " " << r.c;
    }
}

TEST_F(TweenEngine, FixedTweensRunOnTheFixedStepForTheirDuration) {
    auto a = AnimationMgr::DoFixedPlayLocalMoveAni(node, {10, 10, 0}, 1.f);
    const float step = eng.time().fixedDeltaTime();
    ASSERT_GT(step, 0.f);
    Frames(30);  // half a second
    // The tween covers 10 units a second and moves in fixed steps, so halfway it may be off by one
    // step's distance, 10 * step.
    EXPECT_NEAR(node->localPosition().x, 5, 10 * step + 1e-3f);
    Frames(40);
    EXPECT_FLOAT_EQ(node->localPosition().x, 10);
    EXPECT_EQ(a->alreadyRunTime, 1);
}

// A walk releases one tween and then stops for that frame. Both runs end in frame 2, frame 3
// completes the newer, frame 4 the older, and only frame 5 steps the motion again, from 0.5 to
// 0.75.
TEST_F(TweenEngine, TwoEndingInOneWalkReleaseNewestFirstAndHoldTheMotionsThatFrame) {
    engine::Node* other = eng.CreateNode("Other");
    std::vector<int> order;
    AnimationMgr::DoPlayLocalMoveAni(node, {1, 0, 0}, 0.5f, {}, CurveType::Track,
                                     [&] { order.push_back(1); });
    AnimationMgr::DoPlayLocalMoveAni(other, {1, 0, 0}, 0.5f, {}, CurveType::Track,
                                     [&] { order.push_back(2); });
    engine::Node* hopper = eng.CreateNode("Hopper");
    auto hop = MotionMgr::Instance().DoParabolaMotion(hopper, 10.f, {10, 0, 0}, 1.f);
    Frames(2, kDt);  // both runs end in the second frame
    EXPECT_FLOAT_EQ(hop->timer, 0.5f);
    Frame(kDt);
    EXPECT_EQ(order, (std::vector<int>{2}));
    EXPECT_FLOAT_EQ(hop->timer, 0.5f);  // no motion step in a frame that released a tween
    Frame(kDt);
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
    EXPECT_FLOAT_EQ(hop->timer, 0.5f);
    Frame(kDt);
    EXPECT_FLOAT_EQ(hop->timer, 0.75f);
    EXPECT_TRUE(AnimationMgr::runAniData.empty());
}

TEST_F(TweenEngine, AGoneNodeDropsItsTweenSilently) {
    int done = 0;
    auto a = AnimationMgr::DoPlayLocalMoveAni(node, {1, 0, 0}, 1.f, {}, CurveType::Track,
                                              [&] { ++done; });
    Frame(kDt);
    eng.Destroy(node);
    // Eight frames last 2 s, well past the 1 s run, so a completion would have shown up by now.
    // The tween goes to the pool without calling back.
    Frames(8, kDt);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(Pooled(a));
}

// The run ends in the first frame and the callback throws in the second. The exception must not
// leave the frame; its text goes to the log, and a new tween still runs.
TEST_F(TweenEngine, AThrowingCompletionIsAWarningAndTheEngineGoesOn) {
    AnimationMgr::DoPlayLocalMoveAni(node, {1, 0, 0}, 0.25f, {}, CurveType::Track,
                                     [] { throw std::runtime_error("broken callback"); });
    Frames(2, kDt);
    EXPECT_TRUE(log.Has("broken callback"));
    auto next = AnimationMgr::DoPlayLocalMoveAni(node, {2, 0, 0}, 0.25f);
    Frame(kDt);
    EXPECT_FLOAT_EQ(node->localPosition().x, 2);
}

TEST_F(TweenEngine, RotationTweensAreAcceptedButMoveNothing) {
    node->SetLocalPosition({1, 2, 3});
    int done = 0;
    AnimationMgr::PlayAni(node, {9, 9, 9}, 0.5f, 1, false, LocalOrWorld::Local, RunType::Rotation,
                          false, {}, CurveType::Track, [&] { ++done; });
    // Two frames fill the 0.5 s and the third completes. A rotation tween thus keeps time and
    // calls back like the others, while position and scale stay as they were.
    Frames(3, kDt);
    EXPECT_EQ(node->localPosition(), (engine::Vec3{1, 2, 3}));
    EXPECT_EQ(node->localScale(), engine::Vec3::One());
    EXPECT_EQ(done, 1);
}

}  // namespace

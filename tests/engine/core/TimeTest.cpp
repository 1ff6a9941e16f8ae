// Frame clocks and the fixed-step accumulator.

#include <gtest/gtest.h>

#include <thread>

#include "engine/core/Engine.h"

using namespace engine;

namespace {

class StepCounter : public Component {
public:
    int steps = 0;
    // The delta time seen inside the latest fixed step; it stays 0 until a step has run.
    float deltaInFixed = 0;

protected:
    void FixedUpdate() override {
        ++steps;
        deltaInFixed = engine().time().deltaTime();
    }
};

struct StepCase {
    const char* name;
    std::vector<double> frames;
    float timeScale;
    int maxSteps;
    // Needs one entry per entry of frames, since the two are compared as whole lists.
    std::vector<int> stepsPerFrame;
};

TEST(EngineCoreFixedStep, AccumulatesOverUnevenFrames) {
    // With a step of 0.02, the first row goes: 0.016 is too short for a step, 0.066 gives three
    // and leaves 0.006, and 0.007 gives none. In the stall row 0.5 would be 25 steps; 8 run, and
    // the next 0.02 gives just 1 because the rest was dropped.
    const std::vector<StepCase> cases = {
        {"uneven frames", {0.016, 0.05, 0.001}, 1, 8, {0, 3, 0}},
        {"exact multiples", {0.02, 0.04, 0.02}, 1, 8, {1, 2, 1}},
        {"many small frames add up exactly", {0.01, 0.01, 0.01, 0.01, 0.01}, 1, 8, {0, 1, 0, 1, 0}},
        {"remainders carry", {0.019, 0.002, 0.019, 0.0}, 1, 8, {0, 1, 1, 0}},
        {"scaled time", {0.04, 0.04}, 0.5f, 8, {1, 1}},
        {"paused time", {0.1, 0.1}, 0, 8, {0, 0}},
        {"a stall is capped and its excess dropped", {0.5, 0.02}, 1, 8, {8, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineOptions o;
        o.maxFixedStepsPerFrame = c.maxSteps;
        // A new engine for each case, so no leftover time or time scale carries into the next one.
        Engine e(o);
        e.time().SetTimeScale(c.timeScale);
        auto* counter = e.CreateNode("n")->AddComponent<StepCounter>();
        std::vector<int> got;
        for (double dt : c.frames) {
            // The counter is a running total, so the difference is what this frame ran.
            int before = counter->steps;
            e.RunFrame(dt);
            got.push_back(counter->steps - before);
        }
        EXPECT_EQ(got, c.stepsPerFrame);
        // The paused case runs no step, so it has no delta to check. Elsewhere a fixed step must
        // see 0.02, not the length of the frame.
        if (counter->steps > 0) {
            EXPECT_FLOAT_EQ(counter->deltaInFixed, 0.02f);
        }
    }
}

TEST(EngineCoreClock, ScaledAndUnscaledTimesFollowTheFrames) {
    Engine e;
    e.RunFrame(0.25);
    e.time().SetTimeScale(0.5f);
    e.RunFrame(0.5);
    // A reference, so the check after the third frame reads the updated clock.
    const Time& t = e.time();
    EXPECT_EQ(t.frameCount(), 2u);
    EXPECT_FLOAT_EQ(t.deltaTime(), 0.25f);
    EXPECT_FLOAT_EQ(t.unscaledDeltaTime(), 0.5f);
    // Scaled time is 0.25 * 1 + 0.5 * 0.5 = 0.5, while unscaled time adds the raw lengths to 0.75.
    EXPECT_DOUBLE_EQ(t.time(), 0.5);
    EXPECT_DOUBLE_EQ(t.unscaledTime(), 0.75);
    // Under RunFrame this clock also follows the lengths passed in, not the wall clock.
    EXPECT_DOUBLE_EQ(t.realtimeSinceStartup(), 0.75);
    e.RunFrame(-1);
    EXPECT_FLOAT_EQ(t.deltaTime(), 0.0f) << "a negative frame counts as empty";
}

}  // namespace

namespace {

class QuitAfter : public engine::Component {
public:
    int frames = 0;

protected:
    void Update() override {
        // Asked for in the middle of the third frame; Run must return without starting a fourth
        // Update.
        if (++frames == 3) engine().Quit();
    }
};

TEST(EngineCoreRealTime, RunMeasuresFramesUntilQuit) {
    engine::EngineOptions o;
    o.targetFrameRate = 0;
    engine::Engine e(o);
    auto* q = e.CreateNode("q")->AddComponent<QuitAfter>();
    e.Run();
    EXPECT_EQ(q->frames, 3);
    EXPECT_TRUE(e.quitRequested());
    // Run measures real time, so no exact value can be expected here.
    EXPECT_GE(e.time().realtimeSinceStartup(), 0.0);
}

TEST(EngineCoreRealTime, PostedWorkRunsOnTheMainThreadAtTheNextFrame) {
    engine::Engine e;
    std::thread::id ran;
    engine::FramePhase phase = engine::FramePhase::Idle;
    std::thread t([&] {
        e.Post([&] {
            ran = std::this_thread::get_id();
            phase = e.phase();
        });
    });
    // The join guarantees that Post has returned before ran is read. A default id stands for no
    // thread, so the next check shows that Post did not run the work on the spot.
    t.join();
    EXPECT_EQ(ran, std::thread::id());
    e.RunFrame(0.016);
    EXPECT_EQ(ran, std::this_thread::get_id());
    EXPECT_EQ(phase, engine::FramePhase::Events);
}

}  // namespace

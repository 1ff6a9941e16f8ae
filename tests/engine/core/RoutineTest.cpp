// Routines: waits, stopping, hosts that die mid-wait, child routines, errors.

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/Engine.h"

using namespace engine;

namespace {

// Counts live instances so tests can see a stopped routine's frame was destroyed.
struct Sentinel {
    // A Sentinel is a local of the routine, so it is destroyed both when the body ends and when a
    // suspended frame is thrown away. The counter must outlive the routine.
    int* live;
    explicit Sentinel(int* l) : live(l) { ++*live; }
    ~Sentinel() { --*live; }
};

// Adds nothing to Component; it only gives routines an owner whose lifetime the tests can end.
class Host : public Component {};

struct EngineCoreRoutines : ::testing::Test {
    Engine e;
    Host* host = e.CreateNode("host")->AddComponent<Host>();
    std::vector<std::uint64_t> resumedAt;  // frame numbers
    int live = 0;

    void Frames(int n, double dt = 0.02) {
        for (int i = 0; i < n; ++i) e.RunFrame(dt);
    }
};

// Leaves two marks, the frame it started in and the frame it resumed in. The wait is taken by
// value and so lives in the coroutine frame, but out and live point to the caller's variables,
// which must outlive the routine.
template <class Await>
Routine WaitThenMark(Engine& e, std::vector<std::uint64_t>& out, int* live, Await wait) {
    Sentinel s(live);
    out.push_back(e.time().frameCount());
    co_await wait;
    out.push_back(e.time().frameCount());
}

TEST(EngineCoreRoutineWaits, ResumeInTheRightFrame) {
    using Maker = std::function<Routine(Engine&, std::vector<std::uint64_t>&, int*)>;
    // Each wait has its own type, so this hides it behind one function type that the table can
    // hold. The inner lambda keeps a copy of the wait and builds a new routine from it when
    // called.
    auto with = [](auto wait) -> Maker {
        return [wait](Engine& e, std::vector<std::uint64_t>& out, int* live) {
            return WaitThenMark(e, out, live, wait);
        };
    };
    struct Case {
        const char* name;
        Maker make;
        float timeScale;
        std::uint64_t resumeFrame;  // started before frame 1; frames are 0.02 s
    };
    // At 0.02 s a frame, 0.05 s has passed by frame 3, at 0.06 s. Half speed counts 0.01 s a frame
    // and needs 5, while real seconds ignore the scale and stay at 3. The last row has no maker
    // because its condition reads a flag local to the loop.
    const std::vector<Case> cases = {
        {"next frame", with(NextFrame{}), 1, 1},
        {"three frames", with(WaitFrames{3}), 1, 3},
        {"0.05 s", with(WaitSeconds{0.05}), 1, 3},
        {"0.05 s at half speed", with(WaitSeconds{0.05}), 0.5f, 5},
        {"0.05 real s at half speed", with(WaitRealSeconds{0.05}), 0.5f, 3},
        {"zero seconds is the next frame", with(WaitSeconds{0}), 1, 1},
        {"until a flag set in frame 4", nullptr, 1, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        e.time().SetTimeScale(c.timeScale);
        auto* host = e.CreateNode("host")->AddComponent<Host>();
        std::vector<std::uint64_t> at;
        int live = 0;
        bool flag = false;
        Routine r = c.make ? c.make(e, at, &live)
                           : WaitThenMark(e, at, &live, WaitUntil{[&flag] { return flag; }});
        host->StartRoutine(std::move(r));
        for (int i = 1; i <= 6; ++i) {
            // The flag is set before frame 4 runs, so that is the first frame in which the
            // condition can hold.
            if (i == 4) flag = true;
            e.RunFrame(0.02);
        }
        // The leading 0 shows that starting a routine runs its body up to the first co_await at
        // once, before any frame.
        EXPECT_EQ(at, (std::vector<std::uint64_t>{0, c.resumeFrame}));
        EXPECT_EQ(live, 0);
    }
}

// Has no end of its own, so live returns to 0 only if something outside destroys the frame.
Routine Forever(std::vector<std::uint64_t>& out, Engine& e, int* live) {
    Sentinel s(live);
    for (;;) {
        co_await NextFrame{};
        out.push_back(e.time().frameCount());
    }
}

TEST_F(EngineCoreRoutines, StoppingEndsTheRoutineAndFreesItsFrame) {
    struct Case {
        const char* name;
        std::function<void(EngineCoreRoutines&, RoutineHandle)> stop;
    };
    // Every way of stopping must behave the same, so the rows differ only in the call, which is
    // made between frames.
    const std::vector<Case> cases = {
        {"Stop(handle)", [](EngineCoreRoutines& f, RoutineHandle h) { f.e.routines().Stop(h); }},
        {"host StopRoutine",
         [](EngineCoreRoutines& f, RoutineHandle h) { f.host->StopRoutine(h); }},
        {"host StopAllRoutines",
         [](EngineCoreRoutines& f, RoutineHandle) { f.host->StopAllRoutines(); }},
        {"scheduler StopAll",
         [](EngineCoreRoutines& f, RoutineHandle) { f.e.routines().StopAll(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one fixture, so marks from the previous row must be cleared.
        resumedAt.clear();
        RoutineHandle h = host->StartRoutine(Forever(resumedAt, e, &live));
        Frames(2);
        EXPECT_TRUE(e.routines().IsRunning(h));
        EXPECT_EQ(live, 1);
        c.stop(*this, h);
        EXPECT_FALSE(e.routines().IsRunning(h));
        // The frame is freed inside the stop call, not at the next update.
        EXPECT_EQ(live, 0);
        Frames(2);
        // Only the two frames before the stop left a mark; the two after it add nothing.
        EXPECT_EQ(resumedAt.size(), 2u);
    }
}

TEST_F(EngineCoreRoutines, HostDestroyedMidWaitIsNeverResumed) {
    struct Case {
        const char* name;
        bool destroyNode;
    };
    for (const Case& c : {Case{"component destroyed", false}, Case{"node destroyed", true}}) {
        SCOPED_TRACE(c.name);
        // Each row needs its own host because the row destroys it.
        auto* h = e.CreateNode("h")->AddComponent<Host>();
        resumedAt.clear();
        // The wait lasts five frames, so the host goes while the routine is still suspended.
        e.routines().Start(WaitThenMark(e, resumedAt, &live, WaitSeconds{0.1}), h);
        Frames(1);
        // The cast gives both branches of the conditional the common type Object*.
        e.Destroy(c.destroyNode ? static_cast<Object*>(&h->node()) : h);
        // Destroy only schedules the removal, so the routine's frame is still there until the next
        // engine frame.
        EXPECT_EQ(live, 1);
        Frames(1);
        EXPECT_EQ(live, 0) << "the frame goes with its host";
        // Ten more frames take 0.2 s, well past the 0.1 s wait, yet only the starting mark
        // remains.
        Frames(10);
        EXPECT_EQ(resumedAt.size(), 1u);
    }
}

TEST_F(EngineCoreRoutines, StartOnADyingHostIsRefused) {
    // The host is marked but not yet freed, so its pointer can still be passed to Start, which
    // answers with an empty handle.
    e.Destroy(host);
    RoutineHandle h = e.routines().Start(Forever(resumedAt, e, &live), host);
    EXPECT_FALSE(h);
    EXPECT_EQ(live, 0);
}

Routine Child(std::vector<std::string>& log) {
    log.push_back("child start");
    co_await WaitFrames{2};
    log.push_back("child end");
}

Routine Parent(std::vector<std::string>& log) {
    log.push_back("parent start");
    co_await Child(log);
    log.push_back("parent after child");
}

TEST_F(EngineCoreRoutines, AwaitingARoutineWaitsForItsEnd) {
    std::vector<std::string> log;
    host->StartRoutine(Parent(log));
    // The child runs to its own first wait inside the same StartRoutine call, before any frame
    // passes.
    EXPECT_EQ(log, (std::vector<std::string>{"parent start", "child start"}));
    Frames(4);
    EXPECT_EQ(log, (std::vector<std::string>{"parent start", "child start", "child end",
                                             "parent after child"}));
    EXPECT_EQ(e.routines().count(), 0u);
}

Routine Throws(int* live) {
    Sentinel s(live);
    // Waiting first makes the exception surface inside RunFrame rather than in StartRoutine.
    co_await NextFrame{};
    throw std::runtime_error("boom");
}

Routine StopsItself(Engine& e, RoutineHandle* self, int* steps) {
    for (;;) {
        ++*steps;
        // The first step runs inside StartRoutine, before the caller has stored the handle, so the
        // earliest step that can use it is the second. The body still goes on to its co_await,
        // from which it is not resumed.
        if (*steps == 2) e.routines().Stop(*self);
        co_await NextFrame{};
    }
}

TEST_F(EngineCoreRoutines, ErrorsAndSelfStopEndTheRoutineCleanly) {
    LogCapture log(e.log());
    host->StartRoutine(Throws(&live));
    // The exception ends only the routine: its text goes to the log and RunFrame returns normally.
    Frames(2);
    EXPECT_EQ(live, 0);
    EXPECT_TRUE(log.ContainsSubstring("boom"));

    int steps = 0;
    RoutineHandle self;
    self = host->StartRoutine(StopsItself(e, &self, &steps));
    Frames(5);
    EXPECT_EQ(steps, 2);
    EXPECT_FALSE(e.routines().IsRunning(self));
}

TEST_F(EngineCoreRoutines, RoutinesStartedDuringTheRoutinePhaseWaitTheirTurn) {
    std::vector<std::uint64_t> inner;
    // Values come in as parameters because a lambda coroutine's captures live in the lambda
    // object, not in the coroutine frame.
    auto starter = [](EngineCoreRoutines& f, std::vector<std::uint64_t>& out) -> Routine {
        co_await NextFrame{};
        f.e.routines().Start(WaitThenMark(f.e, out, &f.live, NextFrame{}), f.host);
    };
    host->StartRoutine(starter(*this, inner));
    Frames(3);
    // The inner routine starts in frame 1 and resumes in frame 2. Resuming it in the pass that
    // started it would give 1 twice.
    EXPECT_EQ(inner, (std::vector<std::uint64_t>{1, 2}));
}

}  // namespace

/*
 * Fixes the scheduler's timing step by step: when a task fires, when it leaves the running list,
 * and when its object is used again. Each Step() is one fixed step of 0.02 s, so results are
 * compared as step numbers and not as measured times. The expected numbers come from StepsFor,
 * which repeats the scheduler's float additions, because dividing the delay by 0.02 could be off
 * by one step. The callbacks change local counters that StepsFiring watches from outside.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "AppFixture.h"
#include "app/core/TaskMgr.h"

namespace {

class TaskMgrTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        tasks = TaskMgr::Instance();
        ASSERT_NE(tasks, nullptr);
        Step();  // let the scheduler's node start; steps below are counted from here
    }
    // Runs one fixed step per frame and records at which step (1-based) each firing came.
    std::vector<int> StepsFiring(int steps, const int& counter) {
        std::vector<int> at;
        // counter refers to the variable the callback changes, so each read sees the current
        // value. Two firings within one step would give a single entry.
        int last = counter;
        for (int i = 1; i <= steps; ++i) {
            Step();
            if (counter != last) at.push_back(i);
            last = counter;
        }
        return at;
    }
    // Steps until a float timer of 0.02 s steps reaches delay, as the scheduler counts.
    static int StepsFor(float delay) {
        float t = 0.0f;
        int n = 0;
        // The test comes after the addition, so even a delay of zero takes one step.
        do {
            t += 0.02f;
            ++n;
        } while (t < delay);
        return n;
    }

    TaskMgr* tasks = nullptr;
};

TEST_F(TaskMgrTest, OneShotFiresOnceThenIsReleasedAtTheNextStep) {
    int runs = 0;
    auto task = tasks->AddTask([&] { ++runs; }, 0.3f, true);
    EXPECT_FALSE(task->isUnScaleTime);  // isUnScale is accepted but not used
    const int due = StepsFor(0.3f);
    // Three steps beyond the due one show that there is no second firing and leave time for the
    // release, which moves the task to the pool.
    EXPECT_EQ(StepsFiring(due + 3, runs), std::vector<int>{due});
    EXPECT_FALSE(tasks->ContainsTask(task));
    EXPECT_EQ(tasks->taskPool.size(), 1u);
}

TEST_F(TaskMgrTest, EndlessRepeatFiresFirstStepThenEveryDelay) {
    int runs = 0;
    // A count of -1 means no limit, and a first delay of 0 makes the task due at step 1; from
    // there on the full delay applies between firings.
    tasks->AddTask([&] { ++runs; }, 0.1f, -1, 0.0f, false);
    const int gap = StepsFor(0.1f);
    const std::vector<int> at = StepsFiring(1 + 3 * gap, runs);
    EXPECT_EQ(at, (std::vector<int>{1, 1 + gap, 1 + 2 * gap, 1 + 3 * gap}));
}

TEST_F(TaskMgrTest, CompletionRunsAfterTheActionAtEachFiring) {
    std::vector<char> order;
    tasks->AddTask([&] { order.push_back('a'); }, 0.02f, 2, false, [&] { order.push_back('c'); });
    // Two firings need only two steps; the remaining four would reveal a third.
    Step(6);
    EXPECT_EQ(order, (std::vector<char>{'a', 'c', 'a', 'c'}));
}

TEST_F(TaskMgrTest, AFailingTaskIsNotCountedAndKeepsFiring) {
    int runs = 0;
    bool completed = false;
    auto task = tasks->AddTask(
        [&] {
            ++runs;
            throw std::runtime_error("boom");
        },
        0.04f, true, [&] { completed = true; });
    Step(20);
    // A delay of 0.04 s is two steps, so 20 steps give 10 attempts. The throw skips the counting,
    // so requestCount never reaches the total of 1 and the task is never released, though its
    // timer starts again each time.
    EXPECT_EQ(runs, 10);
    EXPECT_FALSE(completed);  // the completion belongs to a firing that returned normally
    EXPECT_TRUE(tasks->ContainsTask(task));
    EXPECT_EQ(task->requestCount, 0);
    EXPECT_EQ(log.Count(Log::Level::Warning), 10u);
    EXPECT_TRUE(log.Has("boom"));
}

TEST_F(TaskMgrTest, FailuresAreLoggedEvenWhenLoggingIsOff) {
    Log::IsLog = false;
    tasks->AddTask([] { throw std::runtime_error("still heard"); }, 0.02f, true);
    Step(2);
    EXPECT_TRUE(log.Has("still heard"));
}

TEST_F(TaskMgrTest, AReleaseEndsTheWalkForThatStep) {
    int early = 0, late = 0;
    tasks->AddTask([&] { ++early; }, 0.04f, true);  // due at step 2
    tasks->AddTask([&] { ++late; }, 0.02f, true);   // fires at step 1, released at step 2
    // At step 1 only late fires. At step 2 the walk, which visits the later-added task first,
    // releases late and ends there, so early gets no time in that step and reaches its 0.04 s at
    // step 3.
    EXPECT_EQ(StepsFiring(4, early), std::vector<int>{3});
    EXPECT_EQ(late, 1);
}

TEST_F(TaskMgrTest, AReleasedPlainTaskIsReusedWithItsFieldsReset) {
    auto first = tasks->AddTask([] {}, 0.02f, 1, 0.5f, false, [] {});
    first->id = "kept";
    // Forty steps are 0.8 s, enough for the first delay of 0.5 s, the single firing and the
    // release that follows.
    Step(40);
    ASSERT_FALSE(tasks->ContainsTask(first));
    int runs = 0;
    auto second = tasks->AddTask([&] { ++runs; }, 0.2f, true);
    EXPECT_EQ(second, first);
    EXPECT_TRUE(tasks->taskPool.empty());
    // The pooled object is handed out again with its old id, so code that uses ids must set one
    // itself.
    EXPECT_EQ(second->id, "kept");
    EXPECT_EQ(second->requestCount, 0);
    EXPECT_EQ(second->totalCount, 1);
    EXPECT_FLOAT_EQ(second->dealyTimer, 0.0f);
    // This form of AddTask takes no separate first delay, so the 0.2 s delay also holds back the
    // first firing.
    EXPECT_FLOAT_EQ(second->firstDeilyTime, 0.2f);
    EXPECT_FALSE(second->isFirst);
    EXPECT_FALSE(second->complete);
    EXPECT_EQ(StepsFiring(StepsFor(0.2f), runs).size(), 1u);
}

TEST_F(TaskMgrTest, CountdownTicksEveryStepAndCompletesOnce) {
    int ticks = 0, done = 0;
    auto cd = tasks->AddCDTask([&] { ++done; }, 0.1f, [&] { ++ticks; });
    const int due = StepsFor(0.1f);
    EXPECT_EQ(StepsFiring(due + 3, done), std::vector<int>{due});
    // Three more steps ran after the completion, so equal counts show that the tick callback stops
    // with the countdown.
    EXPECT_EQ(ticks, due);  // ticks while running, also on the completing step
    EXPECT_FALSE(tasks->ContainsTask(cd));
    EXPECT_TRUE(tasks->taskPool.empty());  // countdowns are never pooled
}

TEST_F(TaskMgrTest, RestartClearsTheDelayToo) {
    int runs = 0;
    auto task = tasks->AddTask([&] { ++runs; }, 1.0f, 1, 1.0f, false);
    Step(3);
    tasks->ReStartTask(task);
    EXPECT_TRUE(tasks->ContainsTask(task));
    EXPECT_FLOAT_EQ(task->dealyTime, 0.0f);
    // firstDeilyTime stays, so the first firing still waits for it.
    EXPECT_EQ(StepsFiring(StepsFor(1.0f), runs).size(), 1u);
}

TEST_F(TaskMgrTest, AddingARunningTaskAgainChangesNothing) {
    auto task = tasks->AddTask([] {}, 1.0f, true);
    tasks->AddTask(task);
    EXPECT_EQ(std::count(tasks->aRunTasks.begin(), tasks->aRunTasks.end(), task), 1);
    // This call gives null and adds nothing, so the running list still holds only the first task.
    EXPECT_EQ(tasks->AddTrimTask([] {}, "daily", 8, 0, 0, 1), nullptr);
    EXPECT_EQ(tasks->aRunTasks.size(), 1u);
}

TEST_F(TaskMgrTest, TasksAddedByACallbackWaitForTheNextStep) {
    int inner = 0;
    // The inner task has no delay and would be due at once, but the walk that is under way does
    // not reach it. The outer task fires at step 1 and the inner one at step 2.
    tasks->AddTask([&] { tasks->AddTask([&] { ++inner; }, 0.0f, true); }, 0.02f, true);
    Step(1);
    EXPECT_EQ(inner, 0);
    Step(1);
    EXPECT_EQ(inner, 1);
}

}  // namespace

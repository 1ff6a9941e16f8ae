// TaskMgr: callbacks after a delay, repeated, or as a countdown, counted step by step on the
// engine's fixed-rate step. Plain tasks are recycled through a pool once released, so a
// returned task must not be kept by the caller. Errors raised by callbacks are logged as
// warnings straight to the platform log and never leave the scheduler.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/ComponentSingleton.h"
#include "app/util/DateTime.h"

using MyAction = std::function<void()>;

class ATask {
public:
    virtual ~ATask() = default;

    std::string id;  // for the caller; never read here
    MyAction mTask;
    int requestCount = 0;
    int totalCount = 0;  // negative: without end
    float dealyTime = 0.0f;
    float dealyTimer = 0.0f;
    bool isUnScaleTime = false;  // real time, on the per-frame walk
    float firstDeilyTime = 0.0f;
    bool isFirst = false;
    MyAction complete;

    bool CanRelease() const { return totalCount >= 0 && requestCount >= totalCount; }

    // One step; elapsed is the step's length in seconds.
    virtual void Run(float elapsed);
    virtual void RequestTask(float elapsed);
    virtual void ReStart();
    virtual void Dispose();
    void Complete(MyAction action) { complete = std::move(action); }

protected:
    // Runs fn; false (and a warning line) when it raised an error.
    static bool Guard(const MyAction& fn);
};

// Countdown: fires complete once dealyTime has passed, and ticks mTask on every step.
class ACDTask : public ATask {
public:
    float SpacingTime() const { return dealyTime - dealyTimer; }
    float ConSumeTime() const { return dealyTimer; }
    void RequestTask(float elapsed) override;
};

// Daily task on the server clock; no part of the app schedules one.
class ATrimTask : public ATask {
public:
    DateTime nextUpdateTime;
    double spacingTime() const;
    void RequestTask(float elapsed) override;
};

class AOfflineTask : public ACDTask {
public:
    DateTime startTime;
    DateTime RecoderTime() const { return startTime; }
};

struct OfflineTaskData {
    std::string id;
    DateTime nextUpdateTime;
    std::string type;
};

class TaskMgr : public ComponentSingleton<TaskMgr> {
public:
    using TaskPtr = std::shared_ptr<ATask>;

    std::vector<TaskPtr> taskPool;   // released plain tasks waiting for reuse
    std::vector<TaskPtr> aRunTasks;  // running, in the order added

    void Init() {}

    // isUnScale is accepted for callers and not used: these tasks count game time.
    TaskPtr AddTask(MyAction action, float dealyTime, bool isUnScale, MyAction complete = {});
    TaskPtr AddTask(MyAction action, float dealyTime, int totalCount, bool isUnScale,
                    MyAction complete = {});
    TaskPtr AddTask(MyAction action, float dealyTime, int totalCount, float firstDealyTime,
                    bool isUnScale, MyAction complete = {});
    void AddTask(const TaskPtr& aTask);
    void ReStartTask(const TaskPtr& aTask);
    std::shared_ptr<ACDTask> AddCDTask(MyAction complete, float time, MyAction action = {});
    // Daily tasks are not scheduled by the app: both forms create nothing.
    std::shared_ptr<ATrimTask> AddTrimTask(MyAction action, const std::string& id,
                                           DateTime triggerTime, int totalCount);
    std::shared_ptr<ATrimTask> AddTrimTask(MyAction action, const std::string& id, int hour,
                                           int minute, int second, int totalCount);
    bool ContainsTask(const TaskPtr& aTask) const;
    void RemoveAtask(const TaskPtr& aTask);
    void SaveTask() {}

protected:
    void Awake() override { StoreInstance(); }  // lives and dies with its scene
    void Update() override;
    void FixedUpdate() override;

private:
    void Walk(bool unscaled, float elapsed);
};

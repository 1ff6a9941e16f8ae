/*
 * Schedules callbacks and runs them step by step. The AddTask forms that take a callback fill a
 * pooled or new ATask and append it to aRunTasks; Walk visits that list from the back, and
 * RequestTask adds up elapsed time until the callback is due. A firing without errors raises
 * requestCount, and once that reaches totalCount a later walk takes the task out. Plain tasks then
 * wait in taskPool, and a task put back to run must leave the pool first.
 */
#include "app/core/TaskMgr.h"

#include <algorithm>
#include <exception>

#include "app/core/Log.h"
#include "app/core/SeverTime.h"
#include "engine/core/Time.h"

namespace {

template <typename List, typename T>
bool Contains(const List& list, const T& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

template <typename List, typename T>
bool Erase(List& list, const T& item) {
    const auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

}  // namespace

bool ATask::Guard(const MyAction& fn) {
    // An empty function counts as a success, so a task without mTask or complete still uses up its
    // count.
    if (!fn) return true;
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        Log::WritePlatform(Log::Level::Warning, e.what());
    } catch (...) {
        Log::WritePlatform(Log::Level::Warning, "unknown error");
    }
    return false;
}

void ATask::Run(float elapsed) {
    if (!CanRelease()) RequestTask(elapsed);
}

void ATask::RequestTask(float elapsed) {
    dealyTimer += elapsed;
    // isFirst turns true once the first delay has passed. With firstDeilyTime 1 and dealyTime 3
    // the task fires after about 1 s, then about every 3 s. An error leaves requestCount alone, so
    // even a one-shot task is tried again after dealyTime.
    if ((!isFirst && dealyTimer >= firstDeilyTime) || (isFirst && dealyTimer >= dealyTime)) {
        // complete runs only when mTask returned normally.
        if (Guard(mTask) && Guard(complete)) ++requestCount;
        dealyTimer = 0.0f;  // restarts from 0, dropping the overshoot
        isFirst = true;
    }
}

void ATask::ReStart() {
    requestCount = 0;
    dealyTime = 0.0f;
    dealyTimer = 0.0f;
    isFirst = false;
}

void ATask::Dispose() {
    // Clearing both functions also releases whatever they captured.
    mTask = nullptr;
    complete = nullptr;
    requestCount = 0;
    totalCount = 0;
    dealyTime = 0.0f;
    dealyTimer = 0.0f;
    firstDeilyTime = 0.0f;
    isUnScaleTime = false;
    isFirst = false;
}

void ACDTask::RequestTask(float elapsed) {
    dealyTimer += elapsed;
    // The timer is not reset here; the raised count is what makes Run stop calling, given the
    // totalCount of 1 from AddCDTask. If complete raises an error, it is tried again at the next
    // step. An error in mTask does not affect the count.
    if (dealyTimer >= dealyTime && Guard(complete)) ++requestCount;
    Guard(mTask);
}

double ATrimTask::spacingTime() const {
    return (nextUpdateTime - SeverTime::Instance()->CurrTime()).TotalSeconds();
}

void ATrimTask::RequestTask(float) {
    if (SeverTime::Instance()->CurrTime() < nextUpdateTime) return;
    if (Guard(mTask) && Guard(complete)) ++requestCount;
    // Moves on from the planned time, not from now, so the time of day stays fixed. This happens
    // after an error too, so the next try is a day later.
    nextUpdateTime = nextUpdateTime.AddDays(1);
}

TaskMgr::TaskPtr TaskMgr::AddTask(MyAction action, float dealyTime, bool isUnScale,
                                  MyAction complete) {
    return AddTask(std::move(action), dealyTime, 1, dealyTime, isUnScale, std::move(complete));
}

TaskMgr::TaskPtr TaskMgr::AddTask(MyAction action, float dealyTime, int totalCount, bool isUnScale,
                                  MyAction complete) {
    return AddTask(std::move(action), dealyTime, totalCount, dealyTime, isUnScale,
                   std::move(complete));
}

TaskMgr::TaskPtr TaskMgr::AddTask(MyAction action, float dealyTime, int totalCount,
                                  float firstDealyTime, bool /*isUnScale*/, MyAction complete) {
    TaskPtr task;
    if (!taskPool.empty()) {
        task = taskPool.front();
        // RemoveAtask pools a task as it stands, so its old counters, timer and isFirst must be
        // cleared before the new values go in.
        task->Dispose();
        taskPool.erase(taskPool.begin());
    } else {
        task = std::make_shared<ATask>();
    }
    task->complete = std::move(complete);
    task->dealyTime = dealyTime;
    task->firstDeilyTime = firstDealyTime;
    task->totalCount = totalCount;
    task->isUnScaleTime = false;
    task->mTask = std::move(action);
    aRunTasks.push_back(task);
    return task;
}

void TaskMgr::AddTask(const TaskPtr& aTask) {
    if (!aTask || ContainsTask(aTask)) return;
    // Left in the pool, a running task could be handed out by AddTask and overwritten for another
    // caller.
    Erase(taskPool, aTask);
    aRunTasks.push_back(aTask);
}

void TaskMgr::ReStartTask(const TaskPtr& aTask) {
    if (!aTask) return;
    // RemoveAtask may put the task in the pool, which is why the Erase below has to follow it. The
    // task ends up last in the list and so is visited first.
    if (ContainsTask(aTask)) RemoveAtask(aTask);
    aTask->ReStart();
    Erase(taskPool, aTask);
    aRunTasks.push_back(aTask);
}

std::shared_ptr<ACDTask> TaskMgr::AddCDTask(MyAction complete, float time, MyAction action) {
    // Always a new object, since the pool holds only plain ATask objects.
    auto task = std::make_shared<ACDTask>();
    task->complete = std::move(complete);
    task->mTask = std::move(action);
    task->totalCount = 1;
    task->dealyTime = time;
    aRunTasks.push_back(task);
    return task;
}

std::shared_ptr<ATrimTask> TaskMgr::AddTrimTask(MyAction, const std::string&, DateTime, int) {
    return nullptr;
}
std::shared_ptr<ATrimTask> TaskMgr::AddTrimTask(MyAction, const std::string&, int, int, int, int) {
    return nullptr;
}

bool TaskMgr::ContainsTask(const TaskPtr& aTask) const {
    return Contains(aRunTasks, aTask);
}

void TaskMgr::RemoveAtask(const TaskPtr& aTask) {
    if (!aTask) return;
    Erase(aRunTasks, aTask);
    // Only plain tasks are recycled; derived kinds are left to whoever holds them.
    if (typeid(*aTask) == typeid(ATask) && !Contains(taskPool, aTask)) taskPool.push_back(aTask);
}

void TaskMgr::Update() {
    Walk(true, engine().time().unscaledDeltaTime());
}

void TaskMgr::FixedUpdate() {
    Walk(false, engine().time().deltaTime());
}

void TaskMgr::Walk(bool unscaled, float elapsed) {
    // A snapshot: tasks added by callbacks wait for the next step, removed ones are skipped.
    const std::vector<TaskPtr> tasks = aRunTasks;
    for (auto it = tasks.rbegin(); it != tasks.rend(); ++it) {
        const TaskPtr& task = *it;
        // Each task belongs to one of the two walks, by its time kind. The copied pointers keep a
        // task alive even when a callback removes it during the walk.
        if (task->isUnScaleTime != unscaled || !ContainsTask(task)) continue;
        // The count is checked before Run, so a task is taken out on a walk after its last firing,
        // not in the same one.
        if (task->CanRelease()) {
            RemoveAtask(task);
            return;  // tasks nearer the front run at the next step
        }
        task->Run(elapsed);
    }
}

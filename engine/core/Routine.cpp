/*
 * Runs coroutines cooperatively from a frame loop. An awaitable records in the promise's wait what
 * it is waiting for; ResumeDue later tests that record with Due and resumes the coroutine through
 * Run. Run destroys the frame once the body has finished or a stop was requested while it ran.
 * Resumed or destroyed routines may call back into the scheduler, so walks over the entries set
 * walking_, and Compact removes ended entries only when no walk is under way.
 */
#include "engine/core/Routine.h"

#include <cmath>

#include "engine/core/Engine.h"

namespace engine {

namespace {
using Kind = detail::RoutineWait::Kind;

// Rounds to the nearest nanosecond: 0.5 becomes 500000000. Zero, negative and NaN input give 0.
std::int64_t ToNs(double seconds) {
    return seconds > 0 ? static_cast<std::int64_t>(std::llround(seconds * 1e9)) : 0;
}
}  // namespace

// Runs while the escaped exception is being handled, so the bare throw raises it again to reach
// its message. Returning normally leads to final_suspend, after which Run sees done() and destroys
// the frame.
void Routine::promise_type::unhandled_exception() {
    std::string what = "unknown exception";
    try {
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    if (scheduler) scheduler->engine().log().Error("Routine ended by an exception: " + what);
}

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (h_) h_.destroy();
        h_ = std::exchange(o.h_, {});
    }
    return *this;
}

Routine::~Routine() {
    if (h_) h_.destroy();
}

bool Routine::ChildAwaiter::await_suspend(Handle parent) {
    auto& p = parent.promise();
    // Runs the child up to its first wait inside this call. If it has ended by then, or was
    // refused because its host is going away, returning false lets the parent continue without
    // suspending.
    RoutineHandle c = p.scheduler->StartChild(std::move(child), p.id);
    if (!p.scheduler->IsRunning(c)) return false;  // ended during its first run
    p.wait.kind = Kind::Child;
    p.wait.child = c.id;
    return true;
}

void NextFrame::await_suspend(Routine::Handle h) const {
    h.promise().wait.kind = Kind::Frame;
}

void WaitFrames::await_suspend(Routine::Handle h) const {
    auto& w = h.promise().wait;
    w.kind = Kind::Frame;
    // Run has set frame to the current count. With count 3 in frame 10 it becomes 12, and Due
    // first passes in frame 13.
    if (count > 1) w.frame += static_cast<std::uint64_t>(count - 1);
}

void WaitSeconds::await_suspend(Routine::Handle h) const {
    auto& p = h.promise();
    p.wait.kind = Kind::ScaledTime;
    p.wait.untilNs = p.scheduler->engine().time().timeNs() + ToNs(seconds);
}

void WaitRealSeconds::await_suspend(Routine::Handle h) const {
    auto& p = h.promise();
    p.wait.kind = Kind::RealTime;
    p.wait.untilNs = p.scheduler->engine().time().unscaledTimeNs() + ToNs(seconds);
}

void WaitUntil::await_suspend(Routine::Handle h) {
    auto& w = h.promise().wait;
    w.kind = Kind::Predicate;
    w.predicate = std::move(predicate);
}

void WaitSignal::await_suspend(Routine::Handle h) {
    auto& p = h.promise();
    // The kind and the cleared flag are set before onSuspend, so a Wake made from inside it is not
    // lost.
    p.wait.kind = Kind::Signal;
    p.wait.signaled = false;
    if (onSuspend) onSuspend(*p.scheduler, p.id);
}

RoutineScheduler::RoutineScheduler(Engine& engine) : engine_(engine) {}

RoutineScheduler::~RoutineScheduler() {
    StopAll();
}

RoutineHandle RoutineScheduler::Start(Routine routine, Object* host) {
    if (!routine) return {};
    if (host && host->destroying()) {
        engine_.log().Warning("StartRoutine refused: its host is being destroyed");
        return {};
    }
    auto e = std::make_unique<Entry>();
    e->id = nextId_++;
    e->h = routine.release();
    // Tells a routine that never had a host from one whose host is gone, as host.Get() is null for
    // both.
    e->hasHost = host != nullptr;
    e->host = Handle<Object>(host);
    e->h.promise().scheduler = this;
    e->h.promise().id = e->id;
    Entry& ref = *e;
    entries_.push_back(std::move(e));
    // Copied before Run: the routine may end there, and destructors in its frame may cause a
    // Compact that frees the entry.
    RoutineHandle handle{ref.id};
    Run(ref);
    return handle;
}

RoutineHandle RoutineScheduler::StartChild(Routine child, std::uint64_t parentId) {
    Entry* parent = FindEntry(parentId);
    Object* host = parent && parent->hasHost ? parent->host.Get() : nullptr;
    // Passing null on would start the child as a hostless routine, with no host whose end could
    // stop it.
    if (parent && parent->hasHost && !host) return {};
    return Start(std::move(child), host);
}

void RoutineScheduler::Run(Entry& e) {
    auto& w = e.h.promise().wait;
    // Drops the previous wait, including its predicate and signal. This must come before resume(),
    // during which the next awaitable fills the record.
    w = detail::RoutineWait{};
    w.frame = engine_.time().frameCount();
    e.running = true;
    e.h.resume();
    e.running = false;
    // stopRequested is set by Kill when a routine is stopped during its own resume(); its frame
    // can only be destroyed now that it has suspended.
    if (e.h.done() || e.stopRequested) {
        auto h = std::exchange(e.h, {});
        h.destroy();
    }
}

bool RoutineScheduler::Due(const Entry& e) const {
    const auto& w = e.h.promise().wait;
    const Time& t = engine_.time();
    // Keeps a wait that is already over, such as WaitSeconds{0}, from resuming in the frame it
    // began.
    bool nextFrame = t.frameCount() > w.frame;
    switch (w.kind) {
        case Kind::None:
        case Kind::Frame:
            return nextFrame;
        case Kind::ScaledTime:
            return nextFrame && t.timeNs() >= w.untilNs;
        case Kind::RealTime:
            return nextFrame && t.unscaledTimeNs() >= w.untilNs;
        case Kind::Predicate:
            return nextFrame && (!w.predicate || w.predicate());
        // Needs no new frame: a routine woken before this frame's walk reaches it resumes in the
        // same frame.
        case Kind::Signal:
            return w.signaled;
        // A child is listed after its parent, so when it ends during a walk the parent notices in
        // the next one.
        case Kind::Child:
            return !IsRunning(RoutineHandle{w.child});
    }
    return false;
}

void RoutineScheduler::ResumeDue() {
    bool outer = !walking_;
    walking_ = true;
    // Routines started during the walk land beyond n. They have already run to their first wait
    // and are first tested in the next walk.
    std::size_t n = entries_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Entry* e = entries_[i].get();
        if (!e->h || e->running) continue;
        if (e->hasHost && !e->host.Alive()) {
            Kill(i);
            continue;
        }
        bool due = false;
        try {
            due = Due(*e);
        } catch (const std::exception& ex) {
            // A predicate that throws a std::exception ends its own routine, and the walk goes on
            // with the others.
            engine_.log().Error(std::string("Routine wait condition threw: ") + ex.what());
            Kill(i);
            continue;
        }
        if (due) Run(*e);
    }
    if (outer) {
        walking_ = false;
        Compact();
    }
}

void RoutineScheduler::Kill(std::size_t index) {
    Entry& e = *entries_[index];
    if (!e.h) return;
    if (e.running) {
        e.stopRequested = true;  // destroyed once it suspends
        return;
    }
    // Clear first: the frame's destructors may call back into the scheduler.
    auto h = std::exchange(e.h, {});
    h.destroy();
}

void RoutineScheduler::Compact() {
    if (walking_) return;
    std::erase_if(entries_, [](const auto& e) { return !e->h && !e->running; });
}

// May return an entry that has ended but is not yet compacted, so callers check h as well.
RoutineScheduler::Entry* RoutineScheduler::FindEntry(std::uint64_t id) const {
    for (const auto& e : entries_)
        if (e->id == id) return e.get();
    return nullptr;
}

void RoutineScheduler::Stop(RoutineHandle handle) {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i]->id == handle.id) {
            Kill(i);
            // Kill may have run destructors that changed the list, so the loop must not go on with
            // this index.
            break;
        }
    Compact();
}

void RoutineScheduler::StopAll(const Object* host) {
    if (!host) return;
    bool outer = !walking_;
    // Keeps indices valid while Kill runs destructors that may stop other routines; a nested walk
    // leaves the flag and the compacting to the outermost one.
    walking_ = true;
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i]->hasHost && entries_[i]->host.Get() == host) Kill(i);
    if (outer) {
        walking_ = false;
        Compact();
    }
}

void RoutineScheduler::StopAll() {
    bool outer = !walking_;
    walking_ = true;
    // The size is read on each pass, so routines started by a destroyed frame are stopped too.
    for (std::size_t i = 0; i < entries_.size(); ++i) Kill(i);
    if (outer) {
        walking_ = false;
        Compact();
    }
}

void RoutineScheduler::EndRoutinesOfDeadHosts() {
    bool outer = !walking_;
    walking_ = true;
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i]->hasHost && !entries_[i]->host.Alive()) Kill(i);
    if (outer) {
        walking_ = false;
        Compact();
    }
}

bool RoutineScheduler::IsRunning(RoutineHandle handle) const {
    if (!handle) return false;
    Entry* e = FindEntry(handle.id);
    return e && e->h && !e->stopRequested;
}

std::size_t RoutineScheduler::count() const {
    std::size_t n = 0;
    for (const auto& e : entries_) n += e->h && !e->stopRequested;
    return n;
}

// Only sets a flag, and ResumeDue does the resuming. A wake that arrives while the routine waits
// for something else is ignored.
void RoutineScheduler::Wake(std::uint64_t id) {
    Entry* e = FindEntry(id);
    if (e && e->h && e->h.promise().wait.kind == Kind::Signal) e->h.promise().wait.signaled = true;
}

}  // namespace engine

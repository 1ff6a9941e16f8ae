#pragma once
// Routines: C++20 coroutines that wait across frames.
//
//   engine::Routine Blink(Node* n) {
//       for (;;) { n->SetActive(!n->activeSelf()); co_await engine::WaitSeconds{0.5}; }
//   }
//   component->StartRoutine(Blink(node));
//
// A started routine runs at once up to its first wait; later it is resumed in the frame's
// routine phase (after Update and the HTTP poll). It ends when its body returns, when it
// is stopped, or when its host object is destroyed; a stopped routine's frame is
// destroyed and never resumed again. An exception leaving the body is logged as an error
// and ends the routine.

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

class Engine;
class RoutineScheduler;

struct RoutineHandle {
    std::uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const RoutineHandle&) const = default;
};

namespace detail {
struct RoutineWait {
    enum class Kind { None, Frame, ScaledTime, RealTime, Predicate, Signal, Child };
    Kind kind = Kind::None;
    std::uint64_t frame = 0;   // Frame: resume once the frame count passes this
    std::int64_t untilNs = 0;  // ScaledTime / RealTime: resume once the clock reaches this
    std::function<bool()> predicate;
    bool signaled = false;    // Signal: set by RoutineScheduler::Wake
    std::uint64_t child = 0;  // Child: resume once this routine has ended
};
}  // namespace detail

class Routine {
public:
    struct promise_type {
        RoutineScheduler* scheduler = nullptr;
        std::uint64_t id = 0;
        detail::RoutineWait wait;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();  // a routine never started is simply dropped

    explicit operator bool() const { return static_cast<bool>(h_); }
    Handle release() { return std::exchange(h_, {}); }

    // co_await child: runs the child on the same host and resumes when it has ended.
    struct ChildAwaiter;
    ChildAwaiter operator co_await() &&;

private:
    Handle h_;
};

struct Routine::ChildAwaiter {
    Routine child;
    bool await_ready() const noexcept { return !child; }
    bool await_suspend(Handle parent);
    void await_resume() const noexcept {}
};
inline Routine::ChildAwaiter Routine::operator co_await() && {
    return ChildAwaiter{std::move(*this)};
}

// Resume in the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};
// Resume after n frames (n <= 1 is the next frame).
struct WaitFrames {
    int count = 1;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};
// Resume in the first frame in which this much scaled time has passed (<= 0: next frame).
struct WaitSeconds {
    double seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};
// As WaitSeconds, on the unscaled clock.
struct WaitRealSeconds {
    double seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};
// Resume in the first routine phase (from the next frame on) in which predicate() holds.
struct WaitUntil {
    std::function<bool()> predicate;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};
// Building block for awaitables of other subsystems: suspend until someone calls
// RoutineScheduler::Wake(id) with the id handed to onSuspend (the wake is delivered in
// the next routine phase; waking a stopped routine does nothing).
struct WaitSignal {
    std::function<void(RoutineScheduler&, std::uint64_t id)> onSuspend;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};

class RoutineScheduler {
public:
    explicit RoutineScheduler(Engine& engine);
    ~RoutineScheduler();  // destroys every routine still running
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    // host may be null (the routine then lives until stopped or the engine goes away).
    // An empty routine gives an empty handle.
    RoutineHandle Start(Routine routine, Object* host = nullptr);
    void Stop(RoutineHandle handle);
    void StopAll(const Object* host);
    void StopAll();
    bool IsRunning(RoutineHandle handle) const;
    std::size_t count() const;
    void Wake(std::uint64_t id);
    // Used by co_await of a routine: runs child on parentId's host.
    RoutineHandle StartChild(Routine child, std::uint64_t parentId);

    Engine& engine() const { return engine_; }

    // Called by the engine's frame loop.
    void ResumeDue();
    void EndRoutinesOfDeadHosts();

private:
    struct Entry {
        std::uint64_t id = 0;
        Routine::Handle h;
        Handle<Object> host;
        bool hasHost = false;
        bool running = false;  // inside resume()
        bool stopRequested = false;
    };
    void Run(Entry& e);
    bool Due(const Entry& e) const;
    void Kill(std::size_t index);
    void Compact();
    Entry* FindEntry(std::uint64_t id) const;

    Engine& engine_;
    std::vector<std::unique_ptr<Entry>> entries_;
    std::uint64_t nextId_ = 1;
    bool walking_ = false;
};

}  // namespace engine

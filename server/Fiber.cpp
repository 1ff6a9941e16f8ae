/*
 * Runs callbacks on stacks of their own, so that code on an event loop can stop halfway and go on
 * later. FiberLoop::start() launches a callback, posts it or queues it behind the limit; launch()
 * builds the Fiber, and control then passes between resume() on the loop's side and suspend() on
 * the fiber's. When the callback is done, resume() finds its context empty and calls ended(),
 * which deletes the fiber and moves the next waiting callback on. Nothing here is locked, so apart
 * from the per-thread pointer the state belongs to the loop's thread.
 */
#include "server/Fiber.h"

#include <boost/asio/post.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>
#include <cstdio>
#include <exception>
#include <memory>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace server {

namespace ctx = boost::context;
namespace asio = boost::asio;

namespace {
thread_local Fiber* running = nullptr;
}  // namespace

// Hands the loop's pooled stacks to Boost.Context, which gives them back when a fiber ends.
struct FiberLoop::Stacks {
    FiberLoop* loop;
    Fiber* fiber;
    ctx::stack_context allocate() {
        // Kept in the fiber as well, since resume() tells AddressSanitizer the bounds of the stack
        // it switches to.
        fiber->stack_ = loop->takeStack();
        return fiber->stack_;
    }
    void deallocate(ctx::stack_context& sc) noexcept { loop->giveStack(sc); }
};

asio::io_context::id FiberLoop::id;

Fiber* Fiber::current() {
    return running;
}

asio::io_context& Fiber::loop() const {
    return owner_.get_io_context();
}

Fiber::Fiber(FiberLoop& owner, std::function<void()> fn) : owner_(owner), fn_(std::move(fn)) {
    FiberLoop::Stacks stacks{&owner, this};
    // This only prepares the stack; entry() starts with the first resume().
    self_ = ctx::fiber(std::allocator_arg, stacks,
                       [this](ctx::fiber&& back) { return entry(std::move(back)); });
#if defined(__SANITIZE_THREAD__)
    tsanFiber_ = __tsan_create_fiber(0);
#endif
}

Fiber::~Fiber() {
#if defined(__SANITIZE_THREAD__)
    __tsan_destroy_fiber(tsanFiber_);
#endif
}

ctx::fiber Fiber::entry(ctx::fiber&& back) {
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_finish_switch_fiber(nullptr, &backBottom_, &backSize_);
#endif
    back_ = std::move(back);
    try {
        fn_();
    } catch (const ctx::detail::forced_unwind&) {
        // Boost.Context unwinds a destroyed fiber's stack with this exception and must get it
        // back, so it may not be swallowed like the others.
        throw;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fiber ended by an error: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "fiber ended by an error\n");
    }
    fn_ = nullptr;  // what it holds goes on this thread's terms, before the stack does
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_start_switch_fiber(nullptr, backBottom_, backSize_);
#endif
#if defined(__SANITIZE_THREAD__)
    __tsan_switch_to_fiber(tsanBack_, 0);
#endif
    // Switches to the resumer for good; its self_ comes out empty, which is how resume() knows the
    // fiber has ended.
    return std::move(back_);
}

void Fiber::suspend() {
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_start_switch_fiber(&fakeStack_, backBottom_, backSize_);
#endif
#if defined(__SANITIZE_THREAD__)
    __tsan_switch_to_fiber(tsanBack_, 0);
#endif
    running = nullptr;
    // Comes back only at the next resume(), with the context of that caller, which may differ from
    // the previous one.
    back_ = std::move(back_).resume();
    running = this;
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_finish_switch_fiber(fakeStack_, &backBottom_, &backSize_);
#endif
}

void Fiber::resume() {
    Fiber* outer = running;
    running = this;
#if defined(__SANITIZE_ADDRESS__)
    void* fake = nullptr;
    __sanitizer_start_switch_fiber(&fake, static_cast<char*>(stack_.sp) - stack_.size, stack_.size);
#endif
#if defined(__SANITIZE_THREAD__)
    tsanBack_ = __tsan_get_current_fiber();
    __tsan_switch_to_fiber(tsanFiber_, 0);
#endif
    self_ = std::move(self_).resume();
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_finish_switch_fiber(fake, nullptr, nullptr);
#endif
    // Restored before ended(), which asks Fiber::current() whether it can launch the next fiber
    // directly.
    running = outer;
    // ended() deletes this object, so no member may be touched after it.
    if (!self_) owner_.ended(this);
}

void Fiber::wake() {
    // The handler holds a bare pointer: the fiber must still exist and be suspended when it runs,
    // so each suspend() gets one wake().
    asio::post(loop(), [this] { resume(); });
}

FiberLoop::FiberLoop(asio::io_context& loop) : asio::io_context::service(loop) {}

FiberLoop::~FiberLoop() {
    ctx::protected_fixedsize_stack alloc(kStackBytes);
    for (auto& sc : stacks_) alloc.deallocate(sc);
}

FiberLoop& FiberLoop::of(asio::io_context& loop) {
    return asio::use_service<FiberLoop>(loop);
}

void FiberLoop::shutdown() {
    // Fibers still suspended now wait for handlers the loop drops unrun; they are left as
    // they are (the process is ending), since unwinding them could run arbitrary code.
    closing_ = true;
    waiting_.clear();
}

void FiberLoop::start(std::function<void()> fn) {
    if (closing_) return;
    if (alive_ >= limit_) {
        waiting_.push_back(std::move(fn));
        return;
    }
    // Launching here would run the new fiber on top of the current one and hold that up; the
    // posted start() checks the limit again.
    if (Fiber::current()) {
        asio::post(get_io_context(),
                   [this, fn = std::move(fn)]() mutable { start(std::move(fn)); });
        return;
    }
    launch(std::move(fn));
}

void FiberLoop::launch(std::function<void()> fn) {
    Fiber* f = nullptr;
    try {
        f = new Fiber(*this, std::move(fn));
    } catch (const std::exception& e) {
        // Out of memory for a stack: the request is dropped (its connection closes with it)
        // rather than the loop.
        std::fprintf(stderr, "cannot start a fiber: %s\n", e.what());
        return;
    }
    // Counted before resume(), because a callback that never suspends reaches ended() inside that
    // call, and alive_ would wrap below 0.
    ++alive_;
    f->resume();
}

void FiberLoop::ended(Fiber* f) {
    delete f;
    --alive_;
    if (!waiting_.empty() && !closing_) {
        auto next = std::move(waiting_.front());
        waiting_.pop_front();
        if (Fiber::current())
            asio::post(get_io_context(),
                       [this, next = std::move(next)]() mutable { start(std::move(next)); });
        else
            launch(std::move(next));
    }
}

ctx::stack_context FiberLoop::takeStack() {
    if (!stacks_.empty()) {
        ctx::stack_context sc = stacks_.back();
        stacks_.pop_back();
        return sc;
    }
    return ctx::protected_fixedsize_stack(kStackBytes).allocate();
}

void FiberLoop::giveStack(ctx::stack_context& sc) {
    // The pool holds at most limit_ free stacks; beyond that, or once closing, a stack is
    // unmapped.
    if (stacks_.size() < limit_ && !closing_) {
        stacks_.push_back(sc);
        return;
    }
    ctx::protected_fixedsize_stack(kStackBytes).deallocate(sc);
}

}  // namespace server

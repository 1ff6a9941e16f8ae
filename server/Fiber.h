// Stackful coroutines on an I/O thread's event loop: a handler written as plain blocking code
// suspends where it would wait for a socket, and the loop serves other connections meanwhile.
// A fiber only ever runs on its loop's thread, so what it touches needs no lock.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/context/fiber.hpp>
#include <boost/context/stack_context.hpp>
#include <cstddef>
#include <deque>
#include <functional>
#include <vector>

namespace server {

class FiberLoop;

class Fiber {
public:
    // The fiber running on this thread, or null outside every fiber.
    static Fiber* current();
    boost::asio::io_context& loop() const;
    // From inside the fiber: back to whoever resumed it, until the next resume().
    void suspend();
    // From the loop's thread outside every fiber (a completion handler): runs the fiber until
    // it suspends or ends. An ended fiber is gone when this returns.
    void resume();
    // Resumes the fiber from the loop's queue; safe from inside another fiber.
    void wake();

private:
    friend class FiberLoop;
    Fiber(FiberLoop& owner, std::function<void()> fn);
    ~Fiber();
    boost::context::fiber entry(boost::context::fiber&& back);

    FiberLoop& owner_;
    std::function<void()> fn_;
    boost::context::fiber self_;  // where resume() goes on
    boost::context::fiber back_;  // where suspend() goes back to
    boost::context::stack_context stack_{};
#if defined(__SANITIZE_ADDRESS__)
    void* fakeStack_ = nullptr;
    const void* backBottom_ = nullptr;
    size_t backSize_ = 0;
#endif
#if defined(__SANITIZE_THREAD__)
    void* tsanFiber_ = nullptr;
    void* tsanBack_ = nullptr;
#endif
};

// The fibers of one event loop: at most `limit` alive at once, each on a stack of its own
// from a pool the loop keeps; more wait in order for one to end.
class FiberLoop : public boost::asio::io_context::service {
public:
    static boost::asio::io_context::id id;
    explicit FiberLoop(boost::asio::io_context& loop);
    ~FiberLoop() override;
    static FiberLoop& of(boost::asio::io_context& loop);

    void setLimit(size_t fibers) { limit_ = fibers ? fibers : 1; }
    // Runs fn in a fiber: at once when called from the loop's thread outside a fiber and under
    // the limit, else from the loop's queue.
    void start(std::function<void()> fn);
    size_t alive() const { return alive_; }
    size_t waiting() const { return waiting_.size(); }

    static constexpr size_t kStackBytes = 256 * 1024;

private:
    friend class Fiber;
    struct Stacks;
    void shutdown() override;
    void launch(std::function<void()> fn);
    void ended(Fiber* f);
    boost::context::stack_context takeStack();
    void giveStack(boost::context::stack_context& sc);

    size_t limit_ = 256;
    size_t alive_ = 0;
    bool closing_ = false;
    std::deque<std::function<void()>> waiting_;
    std::vector<boost::context::stack_context> stacks_;  // free ones, for reuse
};

}  // namespace server

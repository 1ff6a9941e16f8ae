/*
 * The part of database access that both backends share: cell conversion, connection pooling and
 * choosing a backend from the URL. acquire() hands out a Lease whose destructor returns the
 * connection through release(); readers sit in a separate list with its own mutex. Inside a
 * QuickScope, acquire() throws WouldWait instead of risking a wait.
 */
#include "server/Db.h"

#include "server/PollStates.h"

#include <charconv>
#include <chrono>
#include <random>
#include <thread>

namespace server {

// An integer's text is made on first use and kept in the cell, so the returned reference lives as
// long as the row.
const std::string& Row::text(size_t c) const {
    const Cell& v = cols.at(c);
    if (v.kind == Cell::Kind::Int && v.s.empty()) v.s = std::to_string(v.i);
    return v.s;
}

std::int64_t Row::integer(size_t c) const {
    const Cell& v = cols.at(c);
    if (v.kind == Cell::Kind::Int) return v.i;
    if (v.kind == Cell::Kind::Null) return 0;
    std::int64_t n = 0;
    const char* end = v.s.data() + v.s.size();
    auto [at, ec] = std::from_chars(v.s.data(), end, n);
    // A leading number is enough, so "12ab" gives 12; text without one, or out of range, gives 0.
    return ec == std::errc() ? n : 0;
}

namespace {

// Borrows the row without copying, so it must not outlive the callback it is passed to.
class RowRef final : public RowView {
public:
    explicit RowRef(const Row& r) : r_(r) {}
    bool isNull(size_t c) const override { return r_.isNull(c); }
    std::string_view text(size_t c) const override { return r_.text(c); }
    std::int64_t integer(size_t c) const override { return r_.integer(c); }

private:
    const Row& r_;
};

}  // namespace

void Connection::each(const std::string& sql, const std::vector<Param>& params,
                      const std::function<void(const RowView&)>& row) {
    for (const Row& r : query(sql, params)) row(RowRef(r));
}

namespace {
// Counted per thread, so scopes can nest and one thread's scope doesn't affect another.
thread_local int quickDepth = 0;
}  // namespace

Database::QuickScope::QuickScope() {
    ++quickDepth;
}

Database::QuickScope::~QuickScope() {
    --quickDepth;
}

Database::QuickScope::Pause::Pause() : depth_(quickDepth) {
    quickDepth = 0;
}

Database::QuickScope::Pause::~Pause() {
    quickDepth = depth_;
}

bool Database::inQuickScope() {
    return quickDepth > 0;
}

Database::Lease::~Lease() {
    if (db_) db_->release(std::move(conn_), reader_);
}

Database::Lease Database::acquireReader() {
    try {
        return Lease(this, takeReader(), true);
    } catch (const DbError& e) {
        // A retryable failure becomes WouldWait, the same signal acquire() gives in a quick scope;
        // other errors pass through.
        if (e.retryable) throw WouldWait{};
        throw;
    }
}

std::unique_ptr<Connection> Database::takeReader() {
    {
        std::lock_guard lock(readersMutex_);
        if (!readers_.empty()) {
            auto c = std::move(readers_.back());
            readers_.pop_back();
            return c;
        }
    }
    // Opens after the lock is released, so a slow open doesn't hold up other readers.
    return openReader();
}

void Database::giveBackReader(std::unique_ptr<Connection> c) {
    if (!c || !c->healthy()) return;
    std::lock_guard lock(readersMutex_);
    readers_.push_back(std::move(c));
}

Database::Lease Database::acquire() {
    if (inQuickScope()) throw WouldWait{};
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!idle_.empty()) {
            auto c = std::move(idle_.back());
            idle_.pop_back();
            return Lease(this, std::move(c));
        }
        if (opened_ < size_) {
            // The place is reserved before unlocking, so threads opening at the same time can't
            // exceed size_. If open() fails, it is given back and a waiter is woken to try.
            ++opened_;
            lock.unlock();
            try {
                return Lease(this, open());
            } catch (...) {
                lock.lock();
                --opened_;
                freed_.notify_one();
                throw;
            }
        }
        freed_.wait(lock);
    }
}

void Database::release(std::unique_ptr<Connection> c, bool reader) {
    if (reader) {
        giveBackReader(std::move(c));
        return;
    }
    std::lock_guard lock(mutex_);
    // A broken connection is dropped and its place freed, which lets the woken waiter open a new
    // one.
    if (c && c->healthy())
        idle_.push_back(std::move(c));
    else
        --opened_;
    freed_.notify_one();
}

size_t Database::openCount() {
    std::lock_guard lock(mutex_);
    return opened_;
}

void Database::forgetPollStates(Connection& c) {
    auto& changed = c.pollStateChanges();
    if (pollStates_)
        for (std::int64_t account : changed) pollStates_->forget(account);
    // Cleared even without a cache, or the list would grow on a pooled connection.
    changed.clear();
}

void Database::dropIdle() {
    // Declared outside the locked block so the connections close after the mutex is released.
    // Leased ones are untouched.
    std::vector<std::unique_ptr<Connection>> stale;
    {
        std::lock_guard lock(mutex_);
        stale.swap(idle_);
        opened_ -= stale.size();
        freed_.notify_all();
    }
}

void retryPause(int attempt) {
    // Jitter keeps competing transactions from colliding again in lockstep.
    thread_local std::minstd_rand rng(std::random_device{}());
    // The upper limit doubles up to 64: attempt 0 sleeps 1 ms, attempt 3 between 1 and 8 ms,
    // attempt 6 and later between 1 and 64 ms.
    int cap = 1 << std::min(attempt, 6);
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + rng() % cap));
}

std::unique_ptr<Database> openSqlite(const std::string& path, size_t poolSize);
std::unique_ptr<Database> openPostgres(const std::string& url, size_t poolSize);

std::unique_ptr<Database> openDatabase(const std::string& url, size_t poolSize) {
    // Drops the seven characters of "sqlite:" and passes the path, while PostgreSQL gets its URL
    // whole.
    if (url.rfind("sqlite:", 0) == 0) return openSqlite(url.substr(7), poolSize);
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
        return openPostgres(url, poolSize);
    throw std::runtime_error("unknown database URL (use sqlite:PATH or postgresql://...)");
}

}  // namespace server

// Storage interface shared by the SQLite and PostgreSQL backends.
// SQL is written once with $1..$N placeholders; each backend adapts it. Every value is bound
// as a parameter and read back as text, so the callers stay backend-neutral.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace boost::asio {
class io_context;
}  // namespace boost::asio

namespace server {

class PollStates;

enum class Dialect { Sqlite, Postgres };

// A bound value: null, integer or text.
struct Param {
    enum class Kind { Null, Int, Text } kind = Kind::Null;
    std::int64_t i = 0;
    std::string s;
    Param() = default;
    Param(std::nullptr_t) {}
    Param(int v) : kind(Kind::Int), i(v) {}
    Param(long v) : kind(Kind::Int), i(v) {}
    Param(long long v) : kind(Kind::Int), i(v) {}
    Param(bool v) : kind(Kind::Int), i(v ? 1 : 0) {}
    Param(std::string v) : kind(Kind::Text), s(std::move(v)) {}
    Param(const char* v) : kind(Kind::Text), s(v) {}
    Param(const std::optional<std::string>& v) {
        if (v) {
            kind = Kind::Text;
            s = *v;
        }
    }
};

// One value read back: null, an integer (SQLite hands those over as numbers, so they are
// never printed and parsed again) or text.
struct Cell {
    enum class Kind { Null, Int, Text } kind = Kind::Null;
    std::int64_t i = 0;
    mutable std::string s;  // the text; for an integer, its digits once asked for
};

struct Row {
    std::vector<Cell> cols;
    bool isNull(size_t c) const { return cols.at(c).kind == Cell::Kind::Null; }
    const std::string& text(size_t c) const;  // empty text for null
    std::int64_t integer(size_t c) const;     // 0 for null or text that is no number
    bool boolean(size_t c) const { return integer(c) != 0; }
};

using Rows = std::vector<Row>;

// A row as the driver holds it, valid only inside the callback that is given it: read in
// place, with no copy of its values. The same readings as Row's.
class RowView {
public:
    virtual bool isNull(size_t c) const = 0;
    virtual std::string_view text(size_t c) const = 0;
    virtual std::int64_t integer(size_t c) const = 0;
    bool boolean(size_t c) const { return integer(c) != 0; }

protected:
    ~RowView() = default;
};

// Raised for every database failure; `retryable` marks conflicts that a new attempt of the
// whole transaction may resolve (PostgreSQL serialization failures and deadlocks).
struct DbError : std::runtime_error {
    bool retryable = false;
    bool uniqueViolation = false;
    bool connectionLost = false;  // the server went away (restart, network): reconnect
    DbError(const std::string& what, bool retry = false, bool unique = false, bool lost = false)
        : std::runtime_error(what),
          retryable(retry),
          uniqueViolation(unique),
          connectionLost(lost) {}
};

// Thrown inside a Database::QuickScope where the work would have to wait (for a lock, a
// pooled connection or a write); nothing has been written, and the caller runs it again
// outside the scope.
struct WouldWait {};

class Connection {
public:
    Connection() = default;
    virtual ~Connection() = default;
    // Each one owns a driver handle: a copy would close it twice.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    virtual Rows query(const std::string& sql, const std::vector<Param>& params = {}) = 0;
    // query() handing each row to `row` as it is read, for answers written straight from the
    // rows; by default over query(). A retried read calls `row` again from the first row.
    virtual void each(const std::string& sql, const std::vector<Param>& params,
                      const std::function<void(const RowView&)>& row);
    // Runs a script of several statements without parameters (schema migrations).
    virtual void script(const std::string& sql) = 0;
    virtual void begin(bool write) = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual Dialect dialect() const = 0;
    // False once the connection is broken or left inside a transaction; the pool drops it.
    virtual bool healthy() const { return true; }

    // The transaction changes the account's token generation or change counter: what this
    // process remembers of them is forgotten once it commits.
    void pollStateChanged(std::int64_t account) { pollStateChanges_.push_back(account); }
    std::vector<std::int64_t>& pollStateChanges() { return pollStateChanges_; }

private:
    std::vector<std::int64_t> pollStateChanges_;
};

// A fixed set of connections shared by the request threads.
class Database {
public:
    virtual ~Database() = default;
    virtual Dialect dialect() const = 0;
    // Whether reads can be made in a QuickScope: they answer from local files, never waiting
    // for another thread or a network round trip.
    virtual bool quickReads() const { return false; }
    // Whether reads can be made in a QuickScope inside a fiber on an I/O loop: they wait for
    // the database by suspending the fiber, on connections of that loop (server/Fiber.h).
    virtual bool fiberReads() const { return false; }

    // While one is alive on a thread, read() runs on a reader connection of its own that
    // never waits for a lock, and transact() and acquire() throw WouldWait. For threads that
    // serve many clients and must not block.
    class QuickScope {
    public:
        QuickScope();
        ~QuickScope();
        QuickScope(const QuickScope&) = delete;
        QuickScope& operator=(const QuickScope&) = delete;
        // Leaves the thread's scopes while a fiber inside one is suspended: the thread serves
        // others meanwhile, and their code must not count as being in this fiber's scope.
        class Pause {
        public:
            Pause();
            ~Pause();
            Pause(const Pause&) = delete;
            Pause& operator=(const Pause&) = delete;

        private:
            int depth_;
        };
    };
    static bool inQuickScope();

    class Lease {
    public:
        Lease(Database* db, std::unique_ptr<Connection> c, bool reader = false)
            : db_(db), conn_(std::move(c)), reader_(reader) {}
        // The moved-from lease gives nothing back, so the pool counts each connection once.
        Lease(Lease&& o) noexcept : db_(o.db_), conn_(std::move(o.conn_)), reader_(o.reader_) {
            o.db_ = nullptr;
        }
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        Connection& operator*() { return *conn_; }
        Connection* operator->() { return conn_.get(); }
        void discard() { conn_.reset(); }  // broken connection: the pool opens a new one

    private:
        Database* db_;
        std::unique_ptr<Connection> conn_;
        bool reader_;
    };

    Lease acquire();

    // Runs fn in one transaction, retrying the whole of it on retryable conflicts, and once
    // on a fresh connection when the database connection was lost.
    template <class F>
    auto transact(bool write, F&& fn) -> decltype(fn(std::declval<Connection&>()));
    // Runs fn on a connection without a transaction (single reads), retried once on a fresh
    // connection when the connection was lost.
    template <class F>
    auto read(F&& fn) -> decltype(fn(std::declval<Connection&>()));

    // Connections the pool has opened and not yet closed.
    size_t openCount();
    // Connections each I/O loop may open for the reads of its fibers (fiberReads()), outside
    // the pool's bound; 0 sends those reads to the workers.
    void setLoopConnections(size_t n) { loopConnections_ = n; }
    size_t loopConnections() const { return loopConnections_; }
    // Closes the idle connections: after one was found lost, the rest are likely stale too.
    void dropIdle();

    // Remembers up to `capacity` accounts' poll states where the backend can hear of every
    // change to them (PostgreSQL); elsewhere, or with 0, pollStates() stays null. Before any
    // request is served.
    virtual void keepPollStates(size_t capacity) { (void)capacity; }
    PollStates* pollStates() const { return pollStates_.get(); }
    // Starts hearing of the changes on this loop; the states are used only while it does.
    virtual void hearPollStates(boost::asio::io_context& loop) { (void)loop; }

protected:
    explicit Database(size_t size) : size_(size) {}
    std::shared_ptr<PollStates> pollStates_;
    virtual std::unique_ptr<Connection> open() = 0;
    // A connection for quick reads, failing at once with a retryable DbError where it would
    // wait; a backend without quick reads throws WouldWait.
    virtual std::unique_ptr<Connection> openReader() { throw WouldWait{}; }
    // Where reader connections come from and go back to: by default one list shared by every
    // thread, filled by openReader(). A broken one given back is closed.
    virtual std::unique_ptr<Connection> takeReader();
    virtual void giveBackReader(std::unique_ptr<Connection> c);
    // A reader connection was found lost: the idle ones beside it are likely stale too.
    virtual void readerLost() {}

private:
    // Reader connections are outside the pool's bound: there are only as many as threads
    // reading in a QuickScope at once.
    Lease acquireReader();
    // After a write transaction's commit (or its failure, when it may have committed).
    void forgetPollStates(Connection& c);
    void release(std::unique_ptr<Connection> c, bool reader);
    size_t size_;
    size_t loopConnections_ = 4;
    size_t opened_ = 0;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::mutex readersMutex_;
    std::vector<std::unique_ptr<Connection>> readers_;
};

// The application_name of the PostgreSQL connections of the I/O loops (the pool's are
// "street-server"), unless the URL names one.
constexpr const char* kLoopApplicationName = "street-server loop";
// The application_name of a process's one connection listening for poll state changes.
constexpr const char* kListenerApplicationName = "street-server listen";

// "sqlite:PATH" or "postgresql://..." (also "postgres://...").
std::unique_ptr<Database> openDatabase(const std::string& url, size_t poolSize);

void retryPause(int attempt);

template <class F>
auto Database::transact(bool write, F&& fn) -> decltype(fn(std::declval<Connection&>())) {
    if (inQuickScope()) throw WouldWait{};
    bool reconnected = false;
    for (int attempt = 0;; ++attempt) {
        Lease c = acquire();
        c->pollStateChanges().clear();
        try {
            c->begin(write);
            if constexpr (std::is_void_v<decltype(fn(*c))>) {
                fn(*c);
                c->commit();
                forgetPollStates(*c);
                return;
            } else {
                auto result = fn(*c);
                c->commit();
                forgetPollStates(*c);
                return result;
            }
        } catch (const DbError& e) {
            // A commit whose answer was lost may have gone through.
            forgetPollStates(*c);
            try {
                c->rollback();
            } catch (...) {
                c.discard();
            }
            if (e.connectionLost && !reconnected) {
                // Nothing was committed; the whole transaction runs again on a new connection.
                c.discard();
                dropIdle();
                reconnected = true;
                continue;
            }
            if (!e.retryable || attempt >= 20) throw;
        } catch (...) {
            try {
                c->rollback();
            } catch (...) {
                c.discard();
            }
            throw;
        }
        retryPause(attempt);
    }
}

template <class F>
auto Database::read(F&& fn) -> decltype(fn(std::declval<Connection&>())) {
    if (inQuickScope()) {
        for (bool reconnected = false;; reconnected = true) {
            Lease c = acquireReader();
            try {
                return fn(*c);
            } catch (const DbError& e) {
                if (e.retryable) throw WouldWait{};
                if (!e.connectionLost || reconnected) throw;
                c.discard();
                readerLost();
            }
        }
    }
    for (bool reconnected = false;; reconnected = true) {
        Lease c = acquire();
        try {
            return fn(*c);
        } catch (const DbError& e) {
            if (!e.connectionLost || reconnected) throw;
            c.discard();
            dropIdle();
        }
    }
}

}  // namespace server

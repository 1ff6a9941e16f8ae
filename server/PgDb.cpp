// PostgreSQL backend over libpq. Write transactions are SERIALIZABLE, so concurrent
// instances cannot interleave a check and the write that depends on it; conflicts surface
// as retryable errors and Database::transact runs the transaction again.
#include <fcntl.h>
#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <deque>
#include <unordered_map>

#include "server/Db.h"
#include "server/Fiber.h"

namespace server {
namespace {

namespace asio = boost::asio;

// The values as libpq takes them: text, with integers printed.
struct PgParams {
    std::vector<std::string> ints;
    std::vector<const char*> values;
    std::vector<int> lengths;
    explicit PgParams(const std::vector<Param>& params)
        : ints(params.size()), values(params.size()), lengths(params.size()) {
        for (size_t i = 0; i < params.size(); ++i) {
            const Param& p = params[i];
            if (p.kind == Param::Kind::Null) {
                values[i] = nullptr;
            } else if (p.kind == Param::Kind::Int) {
                ints[i] = std::to_string(p.i);
                values[i] = ints[i].c_str();
                lengths[i] = static_cast<int>(ints[i].size());
            } else {
                values[i] = p.s.c_str();
                lengths[i] = static_cast<int>(p.s.size());
            }
        }
    }
    int count() const { return static_cast<int>(values.size()); }
};

// The rows of a result, or its error as a DbError; clears the result either way.
Rows take(PGconn* conn, PGresult* res) {
    ExecStatusType st = PQresultStatus(res);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
        std::string code = state ? state : "";
        // The primary message only: DETAIL lines can quote stored values.
        const char* primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
        std::string msg = primary ? primary : PQerrorMessage(conn);
        PQclear(res);
        bool retry = code == "40001" || code == "40P01";
        // A broken socket, or the server shutting down or ending this session (57P01..3).
        bool lost = PQstatus(conn) != CONNECTION_OK || code.rfind("57P0", 0) == 0 ||
                    code.rfind("08", 0) == 0;
        throw DbError("PostgreSQL " + code + ": " + msg, retry, code == "23505", lost);
    }
    Rows rows;
    int n = PQntuples(res), cols = PQnfields(res);
    rows.reserve(static_cast<size_t>(n));
    for (int r = 0; r < n; ++r) {
        Row& row = rows.emplace_back();
        row.cols.resize(static_cast<size_t>(cols));
        for (int c = 0; c < cols; ++c) {
            if (PQgetisnull(res, r, c)) continue;
            Cell& cell = row.cols[static_cast<size_t>(c)];
            cell.kind = Cell::Kind::Text;
            cell.s.assign(PQgetvalue(res, r, c), static_cast<size_t>(PQgetlength(res, r, c)));
        }
    }
    PQclear(res);
    return rows;
}

// The URL's own application_name, if it names one, wins over the name given here, which lets
// an operator tell the pool's connections from the loops' in pg_stat_activity.
PGconn* connectParams(const std::string& url, const char* name, bool start) {
    const char* keys[] = {"fallback_application_name", "dbname", nullptr};
    const char* values[] = {name, url.c_str(), nullptr};
    return start ? PQconnectStartParams(keys, values, 1) : PQconnectdbParams(keys, values, 1);
}

class PgConnection final : public Connection {
public:
    explicit PgConnection(const std::string& url) {
        conn_ = connectParams(url, "street-server", false);
        if (PQstatus(conn_) != CONNECTION_OK) {
            std::string msg = PQerrorMessage(conn_);
            PQfinish(conn_);
            throw DbError("cannot connect to PostgreSQL: " + msg);
        }
        exec("SET client_min_messages TO warning");
    }
    ~PgConnection() override { PQfinish(conn_); }

    Rows query(const std::string& sql, const std::vector<Param>& params) override {
        const std::string& name = prepare(sql);
        PgParams p(params);
        return take(conn_, PQexecPrepared(conn_, name.c_str(), p.count(), p.values.data(),
                                          p.lengths.data(), nullptr, 0));
    }

    void script(const std::string& sql) override { take(conn_, PQexec(conn_, sql.c_str())); }
    void begin(bool write) override {
        exec(write ? "BEGIN ISOLATION LEVEL SERIALIZABLE"
                   : "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    }
    void commit() override { exec("COMMIT"); }
    void rollback() override {
        if (PQstatus(conn_) != CONNECTION_OK) throw DbError("connection lost", false, false, true);
        if (PQtransactionStatus(conn_) != PQTRANS_IDLE) exec("ROLLBACK");
    }
    Dialect dialect() const override { return Dialect::Postgres; }
    bool healthy() const override {
        return PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) == PQTRANS_IDLE;
    }

private:
    void exec(const char* sql) { take(conn_, PQexec(conn_, sql)); }

    const std::string& prepare(const std::string& sql) {
        auto it = cache_.find(sql);
        if (it != cache_.end()) return it->second;
        std::string name = "s" + std::to_string(cache_.size());
        take(conn_, PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr));
        return cache_.emplace(sql, name).first->second;
    }

    PGconn* conn_ = nullptr;
    std::unordered_map<std::string, std::string> cache_;
};

// A connection of one I/O loop for the reads of the fibers there: libpq in non-blocking mode,
// its socket watched by the loop, and every wait a suspension of the calling fiber. Single
// reads only; anything else belongs on a worker.
class PgLoopConnection final : public Connection {
public:
    PgLoopConnection(asio::io_context& loop, const std::string& url) : socket_(loop) {
        conn_ = connectParams(url, kLoopApplicationName, true);
        if (!conn_) throw std::bad_alloc();
        try {
            connect();
        } catch (...) {
            PQfinish(conn_);
            throw;
        }
    }
    ~PgLoopConnection() override { PQfinish(conn_); }

    Rows query(const std::string& sql, const std::vector<Param>& params) override {
        const std::string& name = prepare(sql);
        PgParams p(params);
        if (!PQsendQueryPrepared(conn_, name.c_str(), p.count(), p.values.data(), p.lengths.data(),
                                 nullptr, 0))
            throw lost();
        return take(conn_, result());
    }
    void script(const std::string&) override { throw WouldWait{}; }
    void begin(bool) override { throw WouldWait{}; }
    void commit() override { throw WouldWait{}; }
    void rollback() override {}
    Dialect dialect() const override { return Dialect::Postgres; }
    bool healthy() const override {
        return PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) == PQTRANS_IDLE;
    }

private:
    void connect() {
        if (PQstatus(conn_) == CONNECTION_BAD)
            throw DbError(std::string("cannot connect to PostgreSQL: ") + PQerrorMessage(conn_));
        // libpq may open another socket on the way (another address, no TLS after all).
        for (PostgresPollingStatusType st = PGRES_POLLING_WRITING; st != PGRES_POLLING_OK;
             st = PQconnectPoll(conn_)) {
            if (st == PGRES_POLLING_FAILED)
                throw DbError(std::string("cannot connect to PostgreSQL: ") +
                              PQerrorMessage(conn_));
            watch();
            wait(st == PGRES_POLLING_READING ? asio::posix::descriptor_base::wait_read
                                             : asio::posix::descriptor_base::wait_write);
        }
        watch();
        if (PQsetnonblocking(conn_, 1) != 0) throw lost();
        if (!PQsendQuery(conn_, "SET client_min_messages TO warning")) throw lost();
        take(conn_, result());
    }

    // The loop watches a duplicate of libpq's socket, so libpq closing its own on a failure
    // can never leave the loop watching a number the process has since given to another file.
    void watch() {
        int fd = PQsocket(conn_);
        struct stat st {};
        if (fd < 0 || fstat(fd, &st) != 0) throw lost();
        if (socket_.is_open() && st.st_ino == watched_) return;
        boost::system::error_code ec;
        socket_.close(ec);
        int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0) throw DbError("cannot watch the PostgreSQL socket");
        socket_.assign(copy, ec);
        if (ec) {
            ::close(copy);
            throw DbError("cannot watch the PostgreSQL socket: " + ec.message());
        }
        watched_ = st.st_ino;
    }

    void wait(asio::posix::descriptor_base::wait_type what) {
        Fiber* f = Fiber::current();
        if (!f) throw WouldWait{};
        socket_.async_wait(what, [f](const boost::system::error_code&) { f->resume(); });
        Database::QuickScope::Pause pause;
        f->suspend();
    }

    // The one result of the query sent, once all of it is in.
    PGresult* result() {
        for (;;) {
            int r = PQflush(conn_);
            if (r < 0) throw lost();
            if (r == 0) break;
            wait(asio::posix::descriptor_base::wait_write);
        }
        PGresult* first = nullptr;
        for (;;) {
            while (PQisBusy(conn_)) {
                wait(asio::posix::descriptor_base::wait_read);
                if (!PQconsumeInput(conn_)) {
                    PQclear(first);
                    throw lost();
                }
            }
            PGresult* res = PQgetResult(conn_);
            if (!res) break;
            if (first)
                PQclear(res);
            else
                first = res;
        }
        if (!first) throw lost();
        return first;
    }

    DbError lost() const {
        return DbError(std::string("PostgreSQL connection lost: ") + PQerrorMessage(conn_), false,
                       false, true);
    }

    const std::string& prepare(const std::string& sql) {
        auto it = cache_.find(sql);
        if (it != cache_.end()) return it->second;
        std::string name = "s" + std::to_string(cache_.size());
        if (!PQsendPrepare(conn_, name.c_str(), sql.c_str(), 0, nullptr)) throw lost();
        take(conn_, result());
        return cache_.emplace(sql, name).first->second;
    }

    PGconn* conn_ = nullptr;
    asio::posix::stream_descriptor socket_;
    ino_t watched_ = 0;
    std::unordered_map<std::string, std::string> cache_;
};

// The connections each I/O loop keeps for its fibers, per database: at most `limit`, handed
// to waiting fibers in the order they asked.
class PgLoopPools final : public asio::io_context::service {
public:
    static asio::io_context::id id;
    explicit PgLoopPools(asio::io_context& loop) : asio::io_context::service(loop) {}

    class Pool {
    public:
        Pool(asio::io_context& loop, std::string url, size_t limit)
            : loop_(loop), url_(std::move(url)), limit_(limit) {}

        std::unique_ptr<Connection> take(Fiber& f) {
            for (;;) {
                if (!idle_.empty()) {
                    auto c = std::move(idle_.back());
                    idle_.pop_back();
                    return c;
                }
                if (opened_ < limit_) {
                    ++opened_;
                    try {
                        return std::make_unique<PgLoopConnection>(loop_, url_);
                    } catch (...) {
                        --opened_;
                        wakeOne(nullptr);
                        throw;
                    }
                }
                Waiter w{&f, nullptr};
                waiting_.push_back(&w);
                {
                    Database::QuickScope::Pause pause;
                    f.suspend();
                }
                if (w.handed) return std::move(w.handed);
            }
        }

        void giveBack(std::unique_ptr<Connection> c) {
            if (c && c->healthy()) {
                if (!wakeOne(&c)) idle_.push_back(std::move(c));
                return;
            }
            --opened_;
            wakeOne(nullptr);
        }

        void dropIdle() {
            size_t n = idle_.size();
            opened_ -= n;
            idle_.clear();
            for (size_t i = 0; i < n; ++i) wakeOne(nullptr);
        }

        size_t opened() const { return opened_; }

    private:
        struct Waiter {
            Fiber* fiber;
            std::unique_ptr<Connection> handed;
        };
        // Hands `c` (when given) to the longest waiting fiber; false when none waits.
        bool wakeOne(std::unique_ptr<Connection>* c) {
            if (waiting_.empty()) return false;
            Waiter* w = waiting_.front();
            waiting_.pop_front();
            if (c) w->handed = std::move(*c);
            w->fiber->wake();
            return true;
        }

        asio::io_context& loop_;
        std::string url_;
        size_t limit_;
        size_t opened_ = 0;
        std::vector<std::unique_ptr<Connection>> idle_;
        std::deque<Waiter*> waiting_;
    };

    Pool& of(const void* db, const std::string& url, size_t limit) {
        auto& p = pools_[db];
        if (!p) p = std::make_unique<Pool>(get_io_context(), url, limit);
        return *p;
    }

private:
    // Idle connections close with the loop; those held by suspended fibers stay with them.
    void shutdown() override { pools_.clear(); }
    std::unordered_map<const void*, std::unique_ptr<Pool>> pools_;
};

asio::io_context::id PgLoopPools::id;

class PgDatabase final : public Database {
public:
    PgDatabase(std::string url, size_t size) : Database(size), url_(std::move(url)) {}
    Dialect dialect() const override { return Dialect::Postgres; }
    bool fiberReads() const override { return loopConnections() > 0; }

protected:
    std::unique_ptr<Connection> open() override { return std::make_unique<PgConnection>(url_); }
    std::unique_ptr<Connection> takeReader() override {
        Fiber* f = Fiber::current();
        if (!f || loopConnections() == 0) throw WouldWait{};
        return pool(*f).take(*f);
    }
    void giveBackReader(std::unique_ptr<Connection> c) override {
        if (Fiber* f = Fiber::current()) pool(*f).giveBack(std::move(c));
    }
    void readerLost() override {
        if (Fiber* f = Fiber::current()) pool(*f).dropIdle();
    }

private:
    PgLoopPools::Pool& pool(Fiber& f) {
        return asio::use_service<PgLoopPools>(f.loop()).of(this, url_, loopConnections());
    }
    std::string url_;
};

}  // namespace

std::unique_ptr<Database> openPostgres(const std::string& url, size_t poolSize) {
    auto db = std::make_unique<PgDatabase>(url, poolSize);
    db->acquire();
    return db;
}

}  // namespace server

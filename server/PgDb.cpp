// PostgreSQL backend over libpq. Write transactions are SERIALIZABLE, so concurrent
// instances cannot interleave a check and the write that depends on it; conflicts surface
// as retryable errors and Database::transact runs the transaction again.
#include <fcntl.h>
#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <unordered_map>

#include "server/Db.h"
#include "server/Fiber.h"
#include "server/PollStates.h"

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

// Points `socket` at a duplicate of libpq's socket unless it watches that one already (by
// inode: libpq may open another socket while connecting). libpq closing its own on a failure
// then never leaves the loop watching a number the process has since given to another file.
bool watchSocket(PGconn* conn, asio::posix::stream_descriptor& socket, ino_t& watched) {
    int fd = PQsocket(conn);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) return false;
    if (socket.is_open() && st.st_ino == watched) return true;
    boost::system::error_code ec;
    socket.close(ec);
    int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return false;
    socket.assign(copy, ec);
    if (ec) {
        ::close(copy);
        return false;
    }
    watched = st.st_ino;
    return true;
}

// A connection of one I/O loop, shared by the reads of the fibers there: libpq in non-blocking
// pipeline mode, its socket watched by the loop. The queries sent in one turn of the loop go
// out in one write ending in one sync, and their results come back in that order; each fiber
// sleeps until its own has come in. Single reads only: anything else belongs on a worker.
class PgPipe final : public std::enable_shared_from_this<PgPipe> {
public:
    // Connects from inside a fiber, suspending it while libpq waits.
    PgPipe(asio::io_context& loop, const std::string& url) : loop_(loop), socket_(loop) {
        conn_ = connectParams(url, kLoopApplicationName, true);
        if (!conn_) throw std::bad_alloc();
        try {
            connect();
        } catch (...) {
            PQfinish(conn_);
            throw;
        }
    }
    ~PgPipe() {
        for (Pending* p : pending_)
            if (p->kind == Pending::Kind::Prepare) delete p;
        PQfinish(conn_);
    }
    PgPipe(const PgPipe&) = delete;
    PgPipe& operator=(const PgPipe&) = delete;

    Rows query(const std::string& sql, const std::vector<Param>& params) {
        // A query is aborted only for an earlier one's failure in the same batch: it runs
        // again in a batch of its own.
        Fiber* f = Fiber::current();
        if (!f) throw WouldWait{};
        for (int attempt = 0;; ++attempt) {
            if (broken_) throw lost();
            const std::string& name = prepare(sql);
            PgParams p(params);
            if (!PQsendQueryPrepared(conn_, name.c_str(), p.count(), p.values.data(),
                                     p.lengths.data(), nullptr, 0)) {
                fail();
                throw lost();
            }
            Pending mine{Pending::Kind::Query, f, nullptr};
            await(mine);
            if (mine.status == Pending::Status::Aborted && attempt < 3) continue;
            if (mine.status != Pending::Status::Done) {
                PQclear(mine.result);
                throw lost();
            }
            return take(conn_, mine.result);
        }
    }

    bool healthy() const { return !broken_ && PQstatus(conn_) == CONNECTION_OK; }
    size_t inFlight() const { return inFlight_; }

private:
    struct Pending {
        enum class Kind { Query, Prepare, Sync } kind;
        Fiber* fiber;  // null for a statement prepared on the way
        PGresult* result;
        enum class Status { Waiting, Done, Aborted, Lost } status = Status::Waiting;
        std::string sql;  // of a statement being prepared
    };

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
            waitSocket(st == PGRES_POLLING_READING ? asio::posix::descriptor_base::wait_read
                                                   : asio::posix::descriptor_base::wait_write);
        }
        watch();
        if (PQsetnonblocking(conn_, 1) != 0) throw lost();
        // Before the pipeline: a plain query, its result read here.
        if (!PQsendQuery(conn_, "SET client_min_messages TO warning")) throw lost();
        for (;;) {
            int r = PQflush(conn_);
            if (r < 0) throw lost();
            if (r == 0) break;
            waitSocket(asio::posix::descriptor_base::wait_write);
        }
        PGresult* first = nullptr;
        for (;;) {
            while (PQisBusy(conn_)) {
                waitSocket(asio::posix::descriptor_base::wait_read);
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
        take(conn_, first);
        if (!PQenterPipelineMode(conn_)) throw lost();
    }

    void watch() {
        if (!watchSocket(conn_, socket_, watched_)) throw lost();
    }

    // While connecting only: the fiber waits for the socket itself.
    void waitSocket(asio::posix::descriptor_base::wait_type what) {
        Fiber* f = Fiber::current();
        if (!f) throw WouldWait{};
        socket_.async_wait(what, [f](const boost::system::error_code&) { f->resume(); });
        Database::QuickScope::Pause pause;
        f->suspend();
    }

    // Queues the item, has the batch sent at the end of this turn of the loop, and sleeps
    // until the reader has filled the item in.
    void await(Pending& item) {
        queue(&item);
        while (item.status == Pending::Status::Waiting) {
            Database::QuickScope::Pause pause;
            item.fiber->suspend();
        }
    }

    void queue(Pending* item) {
        pending_.push_back(item);
        if (item->kind == Pending::Kind::Query) ++inFlight_;
        if (syncPosted_) return;
        syncPosted_ = true;
        asio::post(loop_, [self = shared_from_this()] { self->sendBatch(); });
    }

    void sendBatch() {
        syncPosted_ = false;
        if (broken_) return;
        pending_.push_back(&syncMark_);  // one reader of marks: they carry nothing
        if (!PQpipelineSync(conn_)) return fail();
        flush();
        startReading();
    }

    void flush() {
        int r = PQflush(conn_);
        if (r < 0) return fail();
        if (r == 0 || writing_) return;
        writing_ = true;
        socket_.async_wait(asio::posix::descriptor_base::wait_write,
                           [self = shared_from_this()](const boost::system::error_code& ec) {
                               self->writing_ = false;
                               if (ec) return self->fail();
                               self->flush();
                           });
    }

    void startReading() {
        if (reading_ || broken_ || pending_.empty()) return;
        reading_ = true;
        socket_.async_wait(asio::posix::descriptor_base::wait_read,
                           [self = shared_from_this()](const boost::system::error_code& ec) {
                               self->reading_ = false;
                               if (ec) return self->fail();
                               self->readResults();
                           });
    }

    // Hands each complete result to its item in order; the fibers run once all that came in
    // is sorted, so none of them changes the queue while it is read.
    void readResults() {
        if (!PQconsumeInput(conn_)) return fail();
        std::vector<Fiber*> ready;
        bool lostCount = false;
        while (!pending_.empty() && !PQisBusy(conn_)) {
            Pending* front = pending_.front();
            PGresult* res = PQgetResult(conn_);
            if (front->kind == Pending::Kind::Sync) {
                // A sync's result comes alone, with no null after it; anything else means
                // this side lost count.
                if (!res || PQresultStatus(res) != PGRES_PIPELINE_SYNC) {
                    PQclear(res);
                    lostCount = true;
                    break;
                }
                PQclear(res);
                pending_.pop_front();
                continue;
            }
            if (res) {
                ExecStatusType st = PQresultStatus(res);
                if (front->result || front->kind == Pending::Kind::Prepare ||
                    st == PGRES_PIPELINE_ABORTED) {
                    if (st == PGRES_PIPELINE_ABORTED) front->status = Pending::Status::Aborted;
                    if (front->kind == Pending::Kind::Prepare && st != PGRES_COMMAND_OK)
                        prepareFailed(*front, res);
                    PQclear(res);
                } else {
                    front->result = res;
                }
                continue;
            }
            // The null after a query's results: that query is complete.
            pending_.pop_front();
            if (front->kind == Pending::Kind::Query) {
                --inFlight_;
                if (front->status == Pending::Status::Waiting)
                    front->status = Pending::Status::Done;
                ready.push_back(front->fiber);
            } else {
                delete front;
            }
        }
        // The queries answered in full keep their answers even when the connection goes now.
        if (lostCount || PQstatus(conn_) != CONNECTION_OK)
            fail();
        else
            startReading();
        for (Fiber* f : ready) f->resume();
    }

    // The connection is gone: every query waiting on it learns so, and retries elsewhere.
    void fail() {
        if (broken_) return;
        broken_ = true;
        std::vector<Fiber*> ready;
        for (Pending* p : pending_) {
            if (p->kind == Pending::Kind::Query) {
                p->status = Pending::Status::Lost;
                ready.push_back(p->fiber);
            } else if (p->kind == Pending::Kind::Prepare) {
                delete p;
            }
        }
        pending_.clear();
        inFlight_ = 0;
        for (Fiber* f : ready) f->wake();
    }

    DbError lost() const {
        return DbError(std::string("PostgreSQL connection lost: ") + PQerrorMessage(conn_), false,
                       false, true);
    }

    // The statement's name; a new one is prepared in the same batch, ahead of its first use.
    const std::string& prepare(const std::string& sql) {
        auto it = cache_.find(sql);
        if (it != cache_.end()) return it->second;
        std::string name = "s" + std::to_string(named_++);
        if (!PQsendPrepare(conn_, name.c_str(), sql.c_str(), 0, nullptr)) {
            fail();
            throw lost();
        }
        queue(new Pending{Pending::Kind::Prepare, nullptr, nullptr, Pending::Status::Waiting, sql});
        return cache_.emplace(sql, name).first->second;
    }

    // Failed, or aborted by an earlier query's failure in its batch: the statement does not
    // exist, and the next query that needs it prepares it again under a new name.
    void prepareFailed(const Pending& item, PGresult* res) {
        if (PQresultStatus(res) != PGRES_PIPELINE_ABORTED) {
            const char* primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
            std::fprintf(stderr, "database error: PostgreSQL prepare: %s\n",
                         primary ? primary : "");
        }
        cache_.erase(item.sql);
    }

    asio::io_context& loop_;
    PGconn* conn_ = nullptr;
    asio::posix::stream_descriptor socket_;
    ino_t watched_ = 0;
    std::unordered_map<std::string, std::string> cache_;
    size_t named_ = 0;
    std::deque<Pending*> pending_;  // sent, in the order their results come
    Pending syncMark_{Pending::Kind::Sync, nullptr, nullptr};
    size_t inFlight_ = 0;
    bool syncPosted_ = false, reading_ = false, writing_ = false, broken_ = false;
};

// What a fiber holds while it reads: a share of one of its loop's pipes.
class PgPipeLease final : public Connection {
public:
    explicit PgPipeLease(std::shared_ptr<PgPipe> pipe) : pipe_(std::move(pipe)) {}
    Rows query(const std::string& sql, const std::vector<Param>& params) override {
        return pipe_->query(sql, params);
    }
    void script(const std::string&) override { throw WouldWait{}; }
    void begin(bool) override { throw WouldWait{}; }
    void commit() override { throw WouldWait{}; }
    void rollback() override {}
    Dialect dialect() const override { return Dialect::Postgres; }
    bool healthy() const override { return pipe_->healthy(); }

private:
    std::shared_ptr<PgPipe> pipe_;
};

// The pipes each I/O loop keeps for its fibers, per database: at most `limit`; a new one is
// opened only while every open one has queries in flight.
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
                std::erase_if(pipes_, [](const auto& p) { return !p->healthy(); });
                std::shared_ptr<PgPipe> best;
                for (auto& p : pipes_)
                    if (!best || p->inFlight() < best->inFlight()) best = p;
                if ((!best || best->inFlight() > 0) && pipes_.size() + opening_ < limit_) {
                    ++opening_;
                    try {
                        auto opened = std::make_shared<PgPipe>(loop_, url_);
                        --opening_;
                        pipes_.push_back(opened);
                        wakeAll();
                        return std::make_unique<PgPipeLease>(std::move(opened));
                    } catch (...) {
                        --opening_;
                        wakeAll();
                        if (!best || !best->healthy()) throw;
                    }
                }
                if (best) return std::make_unique<PgPipeLease>(std::move(best));
                // Every pipe this loop may have is being opened: wait for one.
                waiting_.push_back(&f);
                Database::QuickScope::Pause pause;
                f.suspend();
            }
        }

        // After a lost connection the idle ones are likely stale too (a server restart).
        void dropIdle() {
            std::erase_if(pipes_, [](const auto& p) { return !p->healthy() || !p->inFlight(); });
        }

    private:
        void wakeAll() {
            for (Fiber* w : waiting_) w->wake();
            waiting_.clear();
        }

        asio::io_context& loop_;
        std::string url_;
        size_t limit_;
        size_t opening_ = 0;
        std::vector<std::shared_ptr<PgPipe>> pipes_;
        std::vector<Fiber*> waiting_;
    };

    Pool& of(const void* db, const std::string& url, size_t limit) {
        auto& p = pools_[db];
        if (!p) p = std::make_unique<Pool>(get_io_context(), url, limit);
        return *p;
    }

private:
    // The pipes close with the loop.
    void shutdown() override { pools_.clear(); }
    std::unordered_map<const void*, std::unique_ptr<Pool>> pools_;
};

asio::io_context::id PgLoopPools::id;

// The one connection of a process that listens for the accounts' poll state changes (the
// schema's trigger announces them on kChannel), driven by an I/O loop: each one heard is
// forgotten. The states are used only while it listens; lost, it is opened again with
// a growing pause, and the states start over empty.
class PgListener final : public std::enable_shared_from_this<PgListener> {
public:
    PgListener(asio::io_context& loop, std::string url, std::shared_ptr<PollStates> states)
        : url_(std::move(url)), states_(std::move(states)), socket_(loop), retry_(loop) {}
    ~PgListener() {
        if (conn_) PQfinish(conn_);
    }
    PgListener(const PgListener&) = delete;
    PgListener& operator=(const PgListener&) = delete;

    void start() { connect(); }

    static constexpr const char* kChannel = "street_poll_state";

private:
    using Wait = asio::posix::descriptor_base::wait_type;

    void connect() {
        // Keepalives find a peer gone silent (a network cut) in seconds, not hours: until
        // then changes would go unheard.
        const char* keys[] = {"fallback_application_name",
                              "keepalives",
                              "keepalives_idle",
                              "keepalives_interval",
                              "keepalives_count",
                              "tcp_user_timeout",
                              "dbname",
                              nullptr};
        const char* values[] = {
            kListenerApplicationName, "1", "5", "2", "3", "10000", url_.c_str(), nullptr};
        conn_ = PQconnectStartParams(keys, values, 1);
        if (!conn_) return lost("out of memory");
        if (PQstatus(conn_) == CONNECTION_BAD) return lost(PQerrorMessage(conn_));
        poll(PGRES_POLLING_WRITING);
    }

    void poll(PostgresPollingStatusType st) {
        if (st == PGRES_POLLING_FAILED) return lost(PQerrorMessage(conn_));
        if (!watchSocket(conn_, socket_, watched_)) return lost("cannot watch the socket");
        if (st == PGRES_POLLING_OK) return listen();
        wait(st == PGRES_POLLING_READING ? Wait::wait_read : Wait::wait_write,
             [](PgListener& self) { self.poll(PQconnectPoll(self.conn_)); });
    }

    void listen() {
        if (PQsetnonblocking(conn_, 1) != 0) return lost(PQerrorMessage(conn_));
        if (!PQsendQuery(conn_, (std::string("LISTEN ") + kChannel).c_str()))
            return lost(PQerrorMessage(conn_));
        flush();
    }

    // What is left of LISTEN goes out; then its answer is awaited.
    void flush() {
        int r = PQflush(conn_);
        if (r < 0) return lost(PQerrorMessage(conn_));
        if (r > 0) return wait(Wait::wait_write, [](PgListener& self) { self.flush(); });
        wait(Wait::wait_read, [](PgListener& self) { self.listened(); });
    }

    void listened() {
        if (!PQconsumeInput(conn_)) return lost(PQerrorMessage(conn_));
        if (PQisBusy(conn_))
            return wait(Wait::wait_read, [](PgListener& self) { self.listened(); });
        bool ok = false;
        while (PGresult* res = PQgetResult(conn_)) {
            ok = PQresultStatus(res) == PGRES_COMMAND_OK;
            PQclear(res);
        }
        if (!ok) return lost(PQerrorMessage(conn_));
        // Every commit after LISTEN's is heard, and a read begun from now on sees every one
        // before it.
        pause_ = kFirstPause;
        states_->hearing(true);
        std::fprintf(stderr, "PostgreSQL listener: poll states remembered\n");
        heard();
    }

    void heard() {
        if (!PQconsumeInput(conn_)) return lost(PQerrorMessage(conn_));
        while (PGnotify* n = PQnotifies(conn_)) {
            std::int64_t account = 0;
            const char* end = n->extra + std::strlen(n->extra);
            auto [at, ec] = std::from_chars(n->extra, end, account);
            if (ec != std::errc() || at != end)
                states_->hearing(true);  // not an account id: forget them all
            else
                states_->forget(account);
            PQfreemem(n);
        }
        // Nothing else is ever sent on this connection; whatever comes is read and dropped.
        while (!PQisBusy(conn_)) {
            PGresult* res = PQgetResult(conn_);
            if (!res) break;
            PQclear(res);
        }
        if (PQstatus(conn_) != CONNECTION_OK) return lost(PQerrorMessage(conn_));
        wait(Wait::wait_read, [](PgListener& self) { self.heard(); });
    }

    template <class Next>
    void wait(Wait what, Next next) {
        socket_.async_wait(what,
                           [self = shared_from_this(), next](const boost::system::error_code& ec) {
                               if (ec == asio::error::operation_aborted) return;
                               if (ec) return self->lost(ec.message());
                               next(*self);
                           });
    }

    void lost(const std::string& why) {
        states_->hearing(false);
        std::string reason = why;
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' '))
            reason.pop_back();
        std::fprintf(stderr, "database error: PostgreSQL listener: %s; again in %d ms\n",
                     reason.c_str(), static_cast<int>(pause_.count()));
        boost::system::error_code ignored;
        socket_.close(ignored);
        watched_ = 0;
        if (conn_) PQfinish(conn_);
        conn_ = nullptr;
        retry_.expires_after(pause_);
        pause_ = std::min(pause_ * 2, kLongestPause);
        retry_.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
            if (!ec) self->connect();
        });
    }

    static constexpr std::chrono::milliseconds kFirstPause{50}, kLongestPause{5000};
    std::string url_;
    std::shared_ptr<PollStates> states_;
    PGconn* conn_ = nullptr;
    asio::posix::stream_descriptor socket_;
    ino_t watched_ = 0;
    asio::steady_timer retry_;
    std::chrono::milliseconds pause_ = kFirstPause;
};

class PgDatabase final : public Database {
public:
    PgDatabase(std::string url, size_t size) : Database(size), url_(std::move(url)) {}
    Dialect dialect() const override { return Dialect::Postgres; }
    bool fiberReads() const override { return loopConnections() > 0; }
    void keepPollStates(size_t capacity) override {
        if (capacity > 0) pollStates_ = std::make_shared<PollStates>(capacity);
    }
    void hearPollStates(asio::io_context& loop) override {
        if (pollStates_) std::make_shared<PgListener>(loop, url_, pollStates_)->start();
    }

protected:
    std::unique_ptr<Connection> open() override { return std::make_unique<PgConnection>(url_); }
    std::unique_ptr<Connection> takeReader() override {
        Fiber* f = Fiber::current();
        if (!f || loopConnections() == 0) throw WouldWait{};
        return pool(*f).take(*f);
    }
    // A lease is a share of a pipe that stays open in the loop's pool.
    void giveBackReader(std::unique_ptr<Connection>) override {}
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

// SQLite backend: WAL journal so readers never wait for the writer; write transactions take
// the write lock up front (BEGIN IMMEDIATE) so they cannot deadlock on a lock upgrade.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "server/Db.h"

namespace server {
namespace {

// "$12" -> "?12": SQLite numbers "?NNN" parameters the way PostgreSQL numbers "$NNN".
std::string adapt(const std::string& sql) {
    std::string out = sql;
    for (size_t i = 0; i + 1 < out.size(); ++i)
        if (out[i] == '$' && out[i + 1] >= '0' && out[i + 1] <= '9') out[i] = '?';
    return out;
}

struct HeldReader;

// What the connections of one database share: the write lock, a count of the commits made
// through them, and the readers that keep a read transaction open between polls.
struct Shared {
    std::mutex writeLock;
    std::atomic<std::uint64_t> commits{0};
    std::mutex readersMutex;
    std::vector<HeldReader*> readers;
    std::uint64_t serial = 0;  // tells databases apart in each thread's list of readers
    void committed();
};

class SqliteConnection final : public Connection {
public:
    // A reader never waits for a lock (it reports busy at once) and cannot write.
    SqliteConnection(const std::string& path, std::shared_ptr<Shared> shared, bool reader = false)
        : shared_(std::move(shared)), writeLock_(shared_->writeLock) {
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw DbError("cannot open SQLite database " + path + ": " + msg);
        }
        if (reader) {
            // Polls of many accounts touch pages all over the file: a larger cache saves
            // most of their reads.
            script("PRAGMA query_only=1; PRAGMA cache_size=-16384;");
            return;
        }
        sqlite3_busy_timeout(db_, 10000);
        script("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
    }
    ~SqliteConnection() override {
        for (auto& [sql, st] : cache_) sqlite3_finalize(st);
        sqlite3_close(db_);
        unlock();
    }

    Rows query(const std::string& sql, const std::vector<Param>& params) override {
        Rows rows;
        run(sql, params, [&rows](sqlite3_stmt* st) {
            const int cols = sqlite3_column_count(st);
            if (rows.empty()) rows.reserve(8);
            Row& r = rows.emplace_back();
            r.cols.resize(static_cast<size_t>(cols));
            for (int c = 0; c < cols; ++c) {
                Cell& cell = r.cols[static_cast<size_t>(c)];
                switch (sqlite3_column_type(st, c)) {
                    case SQLITE_NULL:
                        break;
                    case SQLITE_INTEGER:
                        cell.kind = Cell::Kind::Int;
                        cell.i = sqlite3_column_int64(st, c);
                        break;
                    default: {
                        auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                        cell.kind = Cell::Kind::Text;
                        cell.s.assign(t, static_cast<size_t>(sqlite3_column_bytes(st, c)));
                    }
                }
            }
        });
        return rows;
    }

    void each(const std::string& sql, const std::vector<Param>& params,
              const std::function<void(const RowView&)>& row) override {
        run(sql, params, [&row](sqlite3_stmt* st) { row(StatementRow(st)); });
    }

    void script(const std::string& sql) override {
        char* err = nullptr;
        int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
        if (rc != SQLITE_OK) {
            std::string msg = err ? err : "error";
            sqlite3_free(err);
            throw DbError("SQLite: " + msg, rc == SQLITE_BUSY || rc == SQLITE_LOCKED,
                          rc == SQLITE_CONSTRAINT);
        }
    }
    // Writers of this process queue on a mutex: SQLite's busy handler would make them sleep
    // and poll instead. The file lock still guards against other processes.
    void begin(bool write) override {
        if (write) {
            writeLock_.lock();
            holding_ = true;
        }
        changesAtBegin_ = sqlite3_total_changes64(db_);
        try {
            script(write ? "BEGIN IMMEDIATE" : "BEGIN");
        } catch (...) {
            unlock();
            throw;
        }
    }
    void commit() override {
        const bool wrote = holding_ || sqlite3_total_changes64(db_) != changesAtBegin_;
        script("COMMIT");
        unlock();
        if (wrote) shared_->committed();
    }
    void rollback() override {
        if (!sqlite3_get_autocommit(db_)) {
            try {
                script("ROLLBACK");
            } catch (...) {
                unlock();
                throw;
            }
        }
        unlock();
    }
    Dialect dialect() const override { return Dialect::Sqlite; }
    bool healthy() const override { return sqlite3_get_autocommit(db_) != 0; }

private:
    // The current row of a statement, read where SQLite holds it.
    class StatementRow final : public RowView {
    public:
        explicit StatementRow(sqlite3_stmt* st) : st_(st) {}
        bool isNull(size_t c) const override {
            return sqlite3_column_type(st_, static_cast<int>(c)) == SQLITE_NULL;
        }
        std::string_view text(size_t c) const override {
            const int i = static_cast<int>(c);
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
            if (!t) return {};
            return {t, static_cast<size_t>(sqlite3_column_bytes(st_, i))};
        }
        std::int64_t integer(size_t c) const override {
            const int i = static_cast<int>(c);
            switch (sqlite3_column_type(st_, i)) {
                case SQLITE_INTEGER:
                    return sqlite3_column_int64(st_, i);
                case SQLITE_NULL:
                    return 0;
                default: {
                    std::string_view t = text(c);
                    std::int64_t n = 0;
                    auto [at, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
                    return ec == std::errc() ? n : 0;
                }
            }
        }

    private:
        sqlite3_stmt* st_;
    };

    // Binds the parameters and calls onRow for each row of the result.
    template <class OnRow>
    void run(const std::string& sql, const std::vector<Param>& params, OnRow&& onRow) {
        sqlite3_stmt* st = prepare(sql);
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        for (size_t i = 0; i < params.size(); ++i) {
            const Param& p = params[i];
            int idx = static_cast<int>(i + 1), rc = SQLITE_OK;
            switch (p.kind) {
                case Param::Kind::Null:
                    rc = sqlite3_bind_null(st, idx);
                    break;
                case Param::Kind::Int:
                    rc = sqlite3_bind_int64(st, idx, p.i);
                    break;
                case Param::Kind::Text:
                    rc = sqlite3_bind_text(st, idx, p.s.data(), static_cast<int>(p.s.size()),
                                           SQLITE_TRANSIENT);
                    break;
            }
            if (rc != SQLITE_OK) fail("bind");
        }
        for (;;) {
            int rc = sqlite3_step(st);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) {
                sqlite3_reset(st);
                fail("step", rc);
            }
            try {
                onRow(st);
            } catch (...) {
                sqlite3_reset(st);
                throw;
            }
        }
        sqlite3_reset(st);
        // A change made outside a transaction is committed now.
        if (!sqlite3_stmt_readonly(st) && sqlite3_get_autocommit(db_)) shared_->committed();
    }

    sqlite3_stmt* prepare(const std::string& sql) {
        auto it = cache_.find(sql);
        if (it != cache_.end()) return it->second;
        sqlite3_stmt* st = nullptr;
        std::string text = adapt(sql);
        if (sqlite3_prepare_v3(db_, text.c_str(), static_cast<int>(text.size()),
                               SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
            fail("prepare");
        cache_.emplace(sql, st);
        return st;
    }
    [[noreturn]] void fail(const char* what, int rc = 0) {
        if (rc == 0) rc = sqlite3_errcode(db_);
        int primary = rc & 0xff;
        throw DbError(std::string("SQLite ") + what + ": " + sqlite3_errmsg(db_),
                      primary == SQLITE_BUSY || primary == SQLITE_LOCKED,
                      primary == SQLITE_CONSTRAINT);
    }

    void unlock() {
        if (holding_) {
            holding_ = false;
            writeLock_.unlock();
        }
    }

    std::shared_ptr<Shared> shared_;
    std::mutex& writeLock_;
    bool holding_ = false;
    sqlite3_int64 changesAtBegin_ = 0;
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

// A reader connection of one thread that keeps its read transaction across a burst of polls:
// each transaction's file and shared-memory locks cost more than a poll's own reads, and
// take mutexes every thread shares. The transaction ends before a read when a commit was
// made through this database since it began, or when it is older than kHoldFor (commits of
// other processes); a writer also ends it after its commit while the reader is not reading,
// so an idle reader never holds the checkpoint back.
struct HeldReader {
    static constexpr std::chrono::milliseconds kHoldFor{2};

    HeldReader(const std::string& path, std::shared_ptr<Shared> s)
        : shared(std::move(s)), conn(path, shared, true) {
        std::lock_guard lock(shared->readersMutex);
        shared->readers.push_back(this);
    }
    ~HeldReader() {
        {
            std::lock_guard lock(shared->readersMutex);
            std::erase(shared->readers, this);
        }
        end();
    }
    HeldReader(const HeldReader&) = delete;
    HeldReader& operator=(const HeldReader&) = delete;

    Rows query(const std::string& sql, const std::vector<Param>& params) {
        return read([&] { return conn.query(sql, params); });
    }
    void each(const std::string& sql, const std::vector<Param>& params,
              const std::function<void(const RowView&)>& row) {
        read([&] { conn.each(sql, params, row); });
    }
    template <class F>
    auto read(F&& fn) -> decltype(fn()) {
        std::lock_guard lock(use);
        // Read before the snapshot is taken: a commit in between only costs a new one.
        const std::uint64_t commits = shared->commits.load();
        const auto now = std::chrono::steady_clock::now();
        if (open && (commits != seen || now - since > kHoldFor)) end();
        try {
            if (!open) {
                conn.script("BEGIN");
                open = true;
                seen = commits;
                since = now;
            }
            return fn();
        } catch (...) {
            end();
            throw;
        }
    }
    void endIfIdle() {
        std::unique_lock lock(use, std::try_to_lock);
        if (lock) end();
    }

    std::shared_ptr<Shared> shared;
    std::mutex use;  // held while reading, and by a writer ending the transaction
    SqliteConnection conn;
    bool open = false;
    std::uint64_t seen = 0;  // commits when the transaction began
    std::chrono::steady_clock::time_point since;

private:
    void end() {
        if (!open) return;
        open = false;
        try {
            conn.rollback();  // a read transaction: nothing to keep
        } catch (...) {
        }
    }
};

void Shared::committed() {
    commits.fetch_add(1);
    std::lock_guard lock(readersMutex);
    for (HeldReader* r : readers) r->endIfIdle();
}

// This thread's reader of the database, opened on first use. Readers of databases that are
// gone are closed when another is opened.
HeldReader& threadReader(const std::string& path, const std::shared_ptr<Shared>& shared) {
    thread_local std::vector<std::unique_ptr<HeldReader>> mine;
    for (auto& r : mine)
        if (r->shared->serial == shared->serial) return *r;
    std::erase_if(mine, [](const auto& r) { return r->shared.use_count() == 1; });
    mine.push_back(std::make_unique<HeldReader>(path, shared));
    return *mine.back();
}

// What the pool hands out for quick reads: whichever thread leases it reads on its own
// reader, so each thread's page cache and statements stay its own.
class ThreadReader final : public Connection {
public:
    ThreadReader(std::string path, std::shared_ptr<Shared> shared)
        : path_(std::move(path)), shared_(std::move(shared)) {}
    Rows query(const std::string& sql, const std::vector<Param>& params) override {
        return threadReader(path_, shared_).query(sql, params);
    }
    void each(const std::string& sql, const std::vector<Param>& params,
              const std::function<void(const RowView&)>& row) override {
        threadReader(path_, shared_).each(sql, params, row);
    }
    void script(const std::string&) override { throw DbError("SQLite: a reader runs no script"); }
    void begin(bool) override { throw DbError("SQLite: a reader makes no transaction"); }
    void commit() override {}
    void rollback() override {}
    Dialect dialect() const override { return Dialect::Sqlite; }

private:
    std::string path_;
    std::shared_ptr<Shared> shared_;
};

std::atomic<std::uint64_t> databases{0};

class SqliteDatabase final : public Database {
public:
    SqliteDatabase(std::string path, size_t size)
        : Database(size), path_(std::move(path)), shared_(std::make_shared<Shared>()) {
        shared_->serial = ++databases;
    }
    Dialect dialect() const override { return Dialect::Sqlite; }
    bool quickReads() const override { return true; }

protected:
    std::unique_ptr<Connection> open() override {
        return std::make_unique<SqliteConnection>(path_, shared_);
    }
    std::unique_ptr<Connection> openReader() override {
        return std::make_unique<ThreadReader>(path_, shared_);
    }

private:
    std::string path_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace

std::unique_ptr<Database> openSqlite(const std::string& path, size_t poolSize) {
    if (path.empty()) throw std::runtime_error("sqlite: needs a file path");
    // Before SQLite starts: its allocation counters take a mutex every thread shares.
    static std::once_flag configured;
    std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    // The file holds password hashes: owner only. SQLite gives its -wal and -shm files the
    // mode of the database file.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot open SQLite database " + path);
    ::fchmod(fd, 0600);
    ::close(fd);
    for (const char* suffix : {"-wal", "-shm"}) ::chmod((path + suffix).c_str(), 0600);
    auto db = std::make_unique<SqliteDatabase>(path, poolSize);
    db->acquire();  // fail at start, not at the first request
    return db;
}

}  // namespace server

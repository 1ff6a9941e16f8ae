// SQLite backend: WAL journal so readers never wait for the writer; write transactions take
// the write lock up front (BEGIN IMMEDIATE) so they cannot deadlock on a lock upgrade.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <unordered_map>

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

class SqliteConnection final : public Connection {
public:
    // A reader never waits for a lock (it reports busy at once) and cannot write.
    SqliteConnection(const std::string& path, std::mutex& writeLock, bool reader = false)
        : writeLock_(writeLock) {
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
        Rows rows;
        int cols = sqlite3_column_count(st);
        for (;;) {
            int rc = sqlite3_step(st);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) {
                sqlite3_reset(st);
                fail("step", rc);
            }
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
        }
        sqlite3_reset(st);
        return rows;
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
        try {
            script(write ? "BEGIN IMMEDIATE" : "BEGIN");
        } catch (...) {
            unlock();
            throw;
        }
    }
    void commit() override {
        script("COMMIT");
        unlock();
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

    std::mutex& writeLock_;
    bool holding_ = false;
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

class SqliteDatabase final : public Database {
public:
    SqliteDatabase(std::string path, size_t size) : Database(size), path_(std::move(path)) {}
    Dialect dialect() const override { return Dialect::Sqlite; }
    bool quickReads() const override { return true; }

protected:
    std::unique_ptr<Connection> open() override {
        return std::make_unique<SqliteConnection>(path_, writeLock_);
    }
    std::unique_ptr<Connection> openReader() override {
        return std::make_unique<SqliteConnection>(path_, writeLock_, true);
    }

private:
    std::string path_;
    std::mutex writeLock_;
};

}  // namespace

std::unique_ptr<Database> openSqlite(const std::string& path, size_t poolSize) {
    if (path.empty()) throw std::runtime_error("sqlite: needs a file path");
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

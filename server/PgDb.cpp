// PostgreSQL backend over libpq. Write transactions are SERIALIZABLE, so concurrent
// instances cannot interleave a check and the write that depends on it; conflicts surface
// as retryable errors and Database::transact runs the transaction again.
#include <libpq-fe.h>

#include <unordered_map>

#include "server/Db.h"

namespace server {
namespace {

class PgConnection final : public Connection {
public:
    explicit PgConnection(const std::string& url) {
        conn_ = PQconnectdb(url.c_str());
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
        std::vector<std::string> ints(params.size());
        std::vector<const char*> values(params.size());
        std::vector<int> lengths(params.size());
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
        PGresult* res = PQexecPrepared(conn_, name.c_str(), static_cast<int>(params.size()),
                                       values.data(), lengths.data(), nullptr, 0);
        return take(res);
    }

    void script(const std::string& sql) override { take(PQexec(conn_, sql.c_str())); }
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
    void exec(const char* sql) { take(PQexec(conn_, sql)); }

    const std::string& prepare(const std::string& sql) {
        auto it = cache_.find(sql);
        if (it != cache_.end()) return it->second;
        std::string name = "s" + std::to_string(cache_.size());
        take(PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr));
        return cache_.emplace(sql, name).first->second;
    }

    Rows take(PGresult* res) {
        ExecStatusType st = PQresultStatus(res);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
            const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
            std::string code = state ? state : "";
            // The primary message only: DETAIL lines can quote stored values.
            const char* primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
            std::string msg = primary ? primary : PQerrorMessage(conn_);
            PQclear(res);
            bool retry = code == "40001" || code == "40P01";
            // A broken socket, or the server shutting down or ending this session (57P01..3).
            bool lost = PQstatus(conn_) != CONNECTION_OK || code.rfind("57P0", 0) == 0 ||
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

    PGconn* conn_ = nullptr;
    std::unordered_map<std::string, std::string> cache_;
};

class PgDatabase final : public Database {
public:
    PgDatabase(std::string url, size_t size) : Database(size), url_(std::move(url)) {}
    Dialect dialect() const override { return Dialect::Postgres; }

protected:
    std::unique_ptr<Connection> open() override { return std::make_unique<PgConnection>(url_); }

private:
    std::string url_;
};

}  // namespace

std::unique_ptr<Database> openPostgres(const std::string& url, size_t poolSize) {
    auto db = std::make_unique<PgDatabase>(url, poolSize);
    db->acquire();
    return db;
}

}  // namespace server

// Load benchmark: seeds accounts with friends and inbox messages straight into a fresh
// database, starts street-server on it, and lets keep-alive clients poll the friend list and
// the inbox the way the app does. Prints sustained requests per second and p50/p99 latency,
// on SQLite and, when STREET_TEST_PG_URL is set, on PostgreSQL.
//
//   street_server_load [--accounts N] [--clients N] [--seconds S] [--server-cpus 0,1]
#include <libpq-fe.h>
#include <unistd.h>

#include <httplib.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "server/Crypto.h"
#include "server/Db.h"
#include "server/Schema.h"
#include "support/StreetServer.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    int accounts = 10000;
    int clients = 32;
    double seconds = 10;
    std::string serverCpus;
};

constexpr int kFriendsEach = 5;

void pgAdmin(const std::string& url, const std::string& sql) {
    PGconn* c = PQconnectdb(url.c_str());
    PGresult* r = PQexec(c, sql.c_str());
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    std::string msg = PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
    if (!ok) throw std::runtime_error(msg);
}

// Multi-row inserts in batches keep seeding a few seconds even on PostgreSQL.
void insertRows(server::Connection& c, const std::string& head, int columns,
                const std::vector<server::Param>& values) {
    const size_t batch = 400;
    size_t rows = values.size() / static_cast<size_t>(columns);
    for (size_t start = 0; start < rows; start += batch) {
        size_t n = std::min(batch, rows - start);
        std::string sql = head + " VALUES ";
        std::vector<server::Param> params;
        for (size_t r = 0; r < n; ++r) {
            sql += r ? ",(" : "(";
            for (int k = 0; k < columns; ++k) {
                sql += (k ? ",$" : "$") + std::to_string(params.size() + 1);
                params.push_back(
                    values[(start + r) * static_cast<size_t>(columns) + static_cast<size_t>(k)]);
            }
            sql += ")";
        }
        c.query(sql, params);
    }
}

std::vector<std::int64_t> seed(const std::string& dbUrl, int accounts) {
    auto db = server::openDatabase(dbUrl, 1);
    server::migrate(*db);
    std::vector<std::int64_t> ids;
    db->transact(true, [&](server::Connection& c) {
        std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
        std::vector<server::Param> acc;
        for (int i = 0; i < accounts; ++i) {
            acc.emplace_back(static_cast<long long>(100001 + i));
            acc.emplace_back("13" + std::to_string(100000000 + i));
            acc.emplace_back("user" + std::to_string(i));
            acc.emplace_back(static_cast<long long>(now));
            ids.push_back(100001 + i);
        }
        insertRows(c, "INSERT INTO accounts (id, phone, user_name, created_at)", 4, acc);
        std::vector<server::Param> fr, msg;
        for (int i = 0; i < accounts; ++i)
            for (int k = 1; k <= kFriendsEach; ++k) {
                std::int64_t a = ids[static_cast<size_t>(i)],
                             b = ids[static_cast<size_t>((i + k) % accounts)];
                for (auto [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
                    fr.insert(fr.end(), {static_cast<long long>(x), static_cast<long long>(y),
                                         static_cast<long long>(now)});
                    // The accepted request and one chat line in each inbox.
                    msg.insert(msg.end(), {static_cast<long long>(y), static_cast<long long>(x), "",
                                           1, 1, static_cast<long long>(now)});
                    msg.insert(msg.end(), {static_cast<long long>(y), static_cast<long long>(x),
                                           "你好，一起逛街吧", 0, -1, static_cast<long long>(now)});
                }
            }
        insertRows(c, "INSERT INTO friends (account_id, friend_id, created_at)", 3, fr);
        insertRows(c,
                   "INSERT INTO messages (sender_id, receiver_id, content, message_type, agreed, "
                   "created_at)",
                   6, msg);
        if (c.dialect() == server::Dialect::Postgres)
            c.query("SELECT setval(pg_get_serial_sequence('accounts', 'id'), $1)",
                    {static_cast<long long>(100001 + accounts)});
        else
            c.query("UPDATE sqlite_sequence SET seq = $1 WHERE name = 'accounts'",
                    {static_cast<long long>(100001 + accounts)});
    });
    if (db->dialect() == server::Dialect::Postgres)
        db->transact(true, [](server::Connection& c) { c.script("ANALYZE"); });
    return ids;
}

std::unique_ptr<support::StreetServer> startServer(const std::string& dir,
                                                  const std::string& dbUrl, const Options& o) {
    support::ServerOptions so{.dir = dir,
                              .db = dbUrl,
                              .devAccounts = false,
                              .extra = {"--threads", std::to_string(o.clients + 16), "--db-pool",
                                        "16"}};
    if (!o.serverCpus.empty()) so.launcher = {"/usr/bin/taskset", "-c", o.serverCpus};
    return std::make_unique<support::StreetServer>(std::move(so));
}

void run(const std::string& label, const std::string& dbUrl, const Options& o) {
    namespace fs = std::filesystem;
    std::string dir =
        (fs::temp_directory_path() / ("street-load-" + std::to_string(getpid()) + "-" + label))
            .string();
    fs::remove_all(dir);
    fs::create_directories(dir);
    auto t0 = Clock::now();
    std::vector<std::int64_t> ids =
        seed(dbUrl.empty() ? "sqlite:" + dir + "/street.db" : dbUrl, o.accounts);
    double seedSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    std::string secret = server::loadOrCreateSecret(dir + "/secret");
    server::Keys keys(secret);
    std::int64_t exp = std::time(nullptr) + 3600;
    std::vector<std::string> tokens;
    for (auto id : ids) tokens.push_back(server::issueToken(keys, {id, 0, exp}));

    auto srv = startServer(dir, dbUrl.empty() ? "sqlite:" + dir + "/street.db" : dbUrl, o);
    std::atomic<bool> stop{false};
    std::atomic<long> errors{0};
    std::vector<std::vector<double>> lat(static_cast<size_t>(o.clients));
    std::vector<std::thread> threads;
    auto start = Clock::now();
    for (int t = 0; t < o.clients; ++t)
        threads.emplace_back([&, t] {
            httplib::Client cl(srv->url());
            cl.set_keep_alive(true);
            cl.set_tcp_nodelay(true);
            std::minstd_rand rng(static_cast<unsigned>(t + 1));
            auto& mine = lat[static_cast<size_t>(t)];
            mine.reserve(200000);
            while (!stop.load(std::memory_order_relaxed)) {
                size_t u = rng() % ids.size();
                httplib::Headers h{{"Authorization", "Bearer " + tokens[u]}};
                std::string q = "?accountId=" + std::to_string(ids[u]);
                for (const char* p : {"/friend/getFriends", "/friend/getMesaage"}) {
                    auto a = Clock::now();
                    auto r = cl.Get(std::string(p) + q, h);
                    mine.push_back(
                        std::chrono::duration<double, std::milli>(Clock::now() - a).count());
                    if (!r || r->status != 200 || r->body.find("\"code\":200") == std::string::npos)
                        ++errors;
                }
            }
        });
    std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
    stop = true;
    for (auto& th : threads) th.join();
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    srv->stop();

    std::vector<double> all;
    for (auto& v : lat) all.insert(all.end(), v.begin(), v.end());
    std::sort(all.begin(), all.end());
    auto pct = [&](double p) {
        return all.empty() ? 0.0
                           : all[static_cast<size_t>(p * static_cast<double>(all.size() - 1))];
    };
    std::printf(
        "%-10s accounts %d (seeded in %.1f s), clients %d, server cpus %s: %.0f requests/s, p50 "
        "%.2f ms, "
        "p99 %.2f ms, errors %ld\n",
        label.c_str(), o.accounts, seedSeconds, o.clients,
        o.serverCpus.empty() ? "all" : o.serverCpus.c_str(),
        static_cast<double>(all.size()) / elapsed, pct(0.50), pct(0.99), errors.load());
    std::fflush(stdout);
    fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i], v = argv[i + 1];
        if (a == "--accounts")
            o.accounts = std::stoi(v);
        else if (a == "--clients")
            o.clients = std::stoi(v);
        else if (a == "--seconds")
            o.seconds = std::stod(v);
        else if (a == "--server-cpus")
            o.serverCpus = v;
        else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
    }
    try {
        run("sqlite", "", o);
        if (const char* pg = std::getenv("STREET_TEST_PG_URL"); pg && *pg) {
            std::string admin = pg, name = "street_load_" + std::to_string(getpid());
            pgAdmin(admin, "CREATE DATABASE " + name);
            std::string url = admin.substr(0, admin.rfind('/') + 1) + name;
            try {
                run("postgresql", url, o);
            } catch (...) {
                pgAdmin(admin, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
                throw;
            }
            pgAdmin(admin, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
        } else {
            std::printf(
                "postgresql: skipped (STREET_TEST_PG_URL is not set; run under "
                "scripts/with-postgres)\n");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "street_server_load: %s\n", e.what());
        return 1;
    }
    return 0;
}

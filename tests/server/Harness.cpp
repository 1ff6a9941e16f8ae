/*
 * Gives each server test a database and a server process of its own, with calls to drive that
 * server over HTTP. SetUp makes a random folder, then the database, then the server that runs on
 * both, and TearDown releases them in reverse order. Requests pass through ServerProcess to the
 * API client, which is built from the URL of the server started just before it. PostgreSQL
 * databases are created and dropped through an admin connection, and a test is skipped when none
 * is configured.
 */
#include "Harness.h"

#include <libpq-fe.h>

#include <filesystem>
#include <random>
#include <sstream>

namespace streettest {
namespace {

// Two random words in lowercase hex, so the result can stand unquoted in a PostgreSQL database
// name.
std::string randomName() {
    std::random_device rd;
    std::ostringstream s;
    s << std::hex << rd() << rd();
    return s.str();
}

// Opens a connection for this one statement and throws on failure. Only PGRES_COMMAND_OK passes,
// so a statement that returns rows throws too.
void pgExec(const std::string& url, const std::string& sql) {
    PGconn* c = PQconnectdb(url.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        std::string msg = PQerrorMessage(c);
        PQfinish(c);
        throw std::runtime_error(msg);
    }
    PGresult* r = PQexec(c, sql.c_str());
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    // Copied before PQclear, which frees the text it points to.
    std::string msg = PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
    if (!ok) throw std::runtime_error(msg);
}

}  // namespace

// A NULL reads as an empty string. A failed statement is a non-fatal failure and returns no rows.
std::vector<std::vector<std::string>> pgRows(PGconn* c, const std::string& sql) {
    PGresult* r = PQexec(c, sql.c_str());
    std::vector<std::vector<std::string>> rows;
    EXPECT_TRUE(PQresultStatus(r) == PGRES_TUPLES_OK || PQresultStatus(r) == PGRES_COMMAND_OK)
        << sql << ": " << PQerrorMessage(c);
    for (int i = 0; i < PQntuples(r); ++i) {
        auto& row = rows.emplace_back();
        for (int j = 0; j < PQnfields(r); ++j) row.emplace_back(PQgetvalue(r, i, j));
    }
    PQclear(r);
    return rows;
}

std::string backendName(const testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

TestDatabase::TestDatabase(Backend backend, const std::string& dir) {
    if (backend == Backend::Sqlite) {
        url_ = "sqlite:" + dir + "/street.db";
        return;
    }
    const char* pg = std::getenv("STREET_TEST_PG_URL");
    // Leaves url_ empty, which is what makes available() false.
    if (!pg || !*pg) return;
    adminUrl_ = pg;
    name_ = "street_test_" + randomName();
    pgExec(adminUrl_, "CREATE DATABASE " + name_);
    size_t slash = adminUrl_.rfind('/');
    size_t q = adminUrl_.find('?', slash);
    url_ = adminUrl_.substr(0, slash + 1) + name_ +
           (q == std::string::npos ? "" : adminUrl_.substr(q));
}

TestDatabase::~TestDatabase() {
    // name_ is set only for PostgreSQL. FORCE ends sessions still open on the database, and errors
    // are swallowed because an exception leaving a destructor would end the test run.
    if (!name_.empty()) {
        try {
            pgExec(adminUrl_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        } catch (...) {
        }
    }
}

ServerProcess::ServerProcess(const std::string& dir, const std::string& dbUrl,
                             std::vector<std::string> extra)
    : server_([&] {
          std::vector<std::string> options = {"--threads", "16", "--db-pool", "4"};
          options.insert(options.end(), extra.begin(), extra.end());
          return support::ServerOptions{
              .dir = dir, .db = dbUrl, .devAccounts = false, .extra = std::move(options)};
      }()),
      api_(server_.url()) {}

Reply ServerProcess::get(const std::string& p, const std::string& token) const {
    return api_.get(p, token);
}
Reply ServerProcess::post(const std::string& p, const json& body, const std::string& token) const {
    return api_.post(p, body, token);
}
Reply ServerProcess::postRaw(const std::string& p, const std::string& body,
                             const std::string& token) const {
    return api_.postRaw(p, body, token);
}
Reply ServerProcess::put(const std::string& p, const json& body, const std::string& token) const {
    return api_.put(p, body, token);
}
Reply ServerProcess::del(const std::string& p, const std::string& token) const {
    return api_.del(p, token);
}
Reply ServerProcess::upload(const std::string& bytes, const std::string& token) const {
    return api_.upload(bytes, token);
}

User ServerProcess::login(const std::string& phone) const {
    Reply r = get(path("/account/sms", {{"phone", phone}}));
    EXPECT_EQ(r.code(), 200) << r.msg();
    Reply l = post("/account/sms/login", {{"code", lastCode(phone)}, {"phone", phone}});
    EXPECT_EQ(l.code(), 200) << l.msg();
    // The checks above do not stop the function, so a refused sign-in returns an empty User here
    // instead of reading missing fields.
    if (l.code() != 200) return {};
    return {l.data()["accountId"].get<std::string>(), l.data()["token"].get<std::string>(), phone};
}

void ServerTest::SetUp() {
    namespace fs = std::filesystem;
    dir = (fs::temp_directory_path() / ("street-server-test-" + randomName())).string();
    fs::create_directories(dir);
    db = std::make_unique<TestDatabase>(GetParam(), dir);
    // The skip returns from SetUp with server still null.
    if (!db->available()) GTEST_SKIP() << "STREET_TEST_PG_URL is not set; PostgreSQL tests skipped";
    server = start();
    std::random_device rd;
    base_ = static_cast<int>(rd() % 90000000);
}

void ServerTest::TearDown() {
    // The server goes first, since it uses the database.
    server.reset();
    db.reset();
    if (!HasFailure()) std::filesystem::remove_all(dir);
}

std::unique_ptr<ServerProcess> ServerTest::start(std::vector<std::string> extra) {
    return std::make_unique<ServerProcess>(dir, db->url(), std::move(extra));
}

// Always 11 digits: with base_ 12345678 and n 1, the number is 112345679 and the phone
// 13112345679. Equal n gives the same phone within a test.
std::string ServerTest::phone(int n) const {
    std::string digits = std::to_string(100000000 + (base_ + n) % 900000000);
    return "13" + digits.substr(digits.size() - 9);
}

// a asks and b accepts, each with their own token.
User ServerTest::friendsWith(const User& a, const User& b) const {
    Reply r = server->post("/friend/add", {{"accountId", a.id}, {"friendId", b.id}}, a.token);
    EXPECT_EQ(r.code(), 200) << r.msg();
    Reply ok = server->get(
        path("/friend/agreedFriend", {{"accountId", b.id}, {"friendId", a.id}, {"agreed", "True"}}),
        b.token);
    EXPECT_EQ(ok.code(), 200) << ok.msg();
    return b;
}

}  // namespace streettest

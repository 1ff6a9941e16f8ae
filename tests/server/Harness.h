// Black-box tests of a real street-server (started through tests/support) on SQLite or on a
// fresh PostgreSQL database, speaking its API over HTTP.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <libpq-fe.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "support/ApiClient.h"
#include "support/StreetServer.h"

namespace streettest {

using json = nlohmann::json;

enum class Backend { Sqlite, Postgres };
std::string backendName(const testing::TestParamInfo<Backend>& info);

// A database for one test: a SQLite file in the test's folder or a new PostgreSQL database
// (dropped at the end). `available` is false when PostgreSQL is asked for but not set up.
class TestDatabase {
public:
    TestDatabase(Backend backend, const std::string& dir);
    ~TestDatabase();
    bool available() const { return !url_.empty(); }
    const std::string& url() const { return url_; }
    int port() const { return std::stoi(url_.substr(url_.rfind(':') + 1)); }

private:
    std::string url_, adminUrl_, name_;
};

using Reply = support::Reply;

struct User {
    std::string id, token, phone;
};

class ServerProcess {
public:
    // dir: shared working folder (outbox, secret, data); extra: more command-line options.
    ServerProcess(const std::string& dir, const std::string& dbUrl,
                  std::vector<std::string> extra = {});
    void stop() { server_.stop(); }  // SIGTERM and wait; the exit status is then in exitStatus()
    void signalStop() { server_.signalStop(); }  // SIGTERM without waiting
    int exitStatus() const { return server_.exitStatus(); }
    const std::string& url() const { return server_.url(); }
    int port() const { return server_.port(); }
    std::string log() const { return server_.log(); }

    Reply get(const std::string& path, const std::string& token = "") const;
    Reply post(const std::string& path, const json& body, const std::string& token = "") const;
    Reply postRaw(const std::string& path, const std::string& body,
                  const std::string& token = "") const;
    Reply put(const std::string& path, const json& body, const std::string& token = "") const;
    Reply del(const std::string& path, const std::string& token = "") const;
    Reply upload(const std::string& bytes, const std::string& token) const;

    // The latest code the outbox holds for the phone ("" when none).
    std::string lastCode(const std::string& phone) const { return server_.lastCode(phone); }
    // Asks for a code and signs in with it; fails the test on any refusal.
    User login(const std::string& phone) const;

private:
    support::StreetServer server_;
    support::ApiClient api_;
};

// One test's server on either backend; skips the test when the backend is missing.
class ServerTest : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts (another) server on this test's database and folder.
    std::unique_ptr<ServerProcess> start(std::vector<std::string> extra = {});
    std::string dir;
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<ServerProcess> server;
    // A phone number unique to this test process.
    std::string phone(int n) const;
    User friendsWith(const User& a, const User& b) const;

private:
    int base_ = 0;
};

inline std::string path(const std::string& p,
                        const std::vector<std::pair<std::string, std::string>>& query) {
    return support::PathWithQuery(p, query);
}

// Rows of one statement on a PostgreSQL connection a test holds itself (an admin's, another
// client's); a statement that fails fails the test.
std::vector<std::vector<std::string>> pgRows(PGconn* c, const std::string& sql);

// A poll's answer as a client holds it.
struct Answer {
    int status = 0;
    std::string etag, body;
    bool operator==(const Answer& o) const {
        return status == o.status && etag == o.etag && body == o.body;
    }
    // The envelope's code; -1 when the body has none.
    int code() const {
        const nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
        return j.is_object() && j.contains("code") && j["code"].is_number_integer()
                   ? j["code"].get<int>()
                   : -1;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Answer& a) {
    return out << a.status << " " << a.etag << " " << a.body.substr(0, 200);
}

// A signed-in GET on a kept connection, conditional when etag is given.
inline Answer fetch(httplib::Client& cli, const std::string& p, const User& u,
                    const std::string& etag = "") {
    httplib::Headers h{{"Authorization", "Bearer " + u.token}};
    if (!etag.empty()) h.emplace("If-None-Match", etag);
    auto r = cli.Get(p, h);
    if (!r) return {};
    return {r->status, r->get_header_value("ETag"), r->body};
}

// The polls a signed-in user makes, and the message that changes what they answer.
class PollingTest : public ServerTest {
protected:
    std::string friends(const User& u) const {
        return path("/friend/getFriends", {{"accountId", u.id}});
    }
    std::string inbox(const User& u) const {
        return path("/friend/getMesaage", {{"accountId", u.id}});
    }
    std::string talk(const User& u, const User& other) const {
        return path("/friend/getFriendMessages", {{"accountId", u.id}, {"friendId", other.id}});
    }
    Reply send(const User& from, const User& to, const std::string& text) const {
        return server->post("/friend/send/message",
                            {{"accountId", from.id}, {"content", text}, {"friendId", to.id}},
                            from.token);
    }
};

}  // namespace streettest

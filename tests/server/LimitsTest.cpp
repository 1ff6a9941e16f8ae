// Resource bounds and abuse limits, over HTTP and raw sockets against a real server.
#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "Harness.h"
#include "server/Crypto.h"
#include "server/Db.h"
#include "server/Http.h"

namespace streettest {
namespace {

// A connection that answers every query with no rows and does nothing else.
struct QuietConnection : server::Connection {
    server::Rows query(const std::string&, const std::vector<server::Param>&) override {
        return {};
    }
    void script(const std::string&) override {}
    void begin(bool) override {}
    void commit() override {}
    void rollback() override {}
    server::Dialect dialect() const override { return server::Dialect::Sqlite; }
};

class ServerLimits : public ServerTest {
protected:
    // An account with a password, signed in again with it.
    User withPassword(int n, const std::string& password) {
        User u = server->login(phone(n));
        Reply set = server->post("/account/update/password",
                                 {{"phone", u.phone}, {"password", md5(password)}}, u.token);
        EXPECT_EQ(set.code(), 200) << set.msg();
        u.token = set.data().value("token", "");
        return u;
    }
    static std::string md5(const std::string& s) { return server::md5UpperHex(s); }

    // A request relayed by a proxy on 127.0.0.1 for the client at `address`.
    static Reply postFrom(const ServerProcess& s, const std::string& address,
                          const std::string& where, const json& body) {
        httplib::Client c(s.url());
        c.set_read_timeout(30);
        auto r = c.Post(where, {{"X-Forwarded-For", address}}, body.dump(), "application/json");
        Reply out;
        if (!r) return out;
        out.status = r->status;
        out.body = json::parse(r->body, nullptr, false);
        return out;
    }
    static Reply loginFrom(const ServerProcess& s, const std::string& address,
                           const std::string& phone, const std::string& password) {
        return postFrom(s, address, "/account/login",
                        {{"phone", phone}, {"password", md5(password)}});
    }
};

int connectTo(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    timeval wait{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    return fd;
}

bool sendAll(int fd, const std::string& data) {
    for (size_t at = 0; at < data.size();) {
        ssize_t n = send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

// Reads until the answer's JSON body is complete, the peer closes, or 10 s pass.
std::string readAnswer(int fd) {
    std::string answer;
    char buf[4096];
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) {
        answer.append(buf, static_cast<size_t>(n));
        size_t head = answer.find("\r\n\r\n");
        if (head != std::string::npos && answer.back() == '}') break;
    }
    return answer;
}

std::string exchange(int port, const std::string& request) {
    int fd = connectTo(port);
    if (fd < 0) return "";
    sendAll(fd, request);
    std::string answer = readAnswer(fd);
    close(fd);
    return answer;
}

TEST_P(ServerLimits, OversizedHeadersAreRefusedWith431) {
    std::string many;
    for (int i = 0; i < 101; ++i) many += "X-H" + std::to_string(i) + ": v\r\n";
    std::string wide;
    for (int i = 0; i < 40; ++i)
        wide += "X-W" + std::to_string(i) + ": " + std::string(2000, 'w') + "\r\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"101 header fields", many},
        {"one 70 KB field", "X-Big: " + std::string(70 * 1024, 'b') + "\r\n"},
        {"40 fields of 2 KB", wide},
    };
    for (const auto& [name, headers] : cases) {
        std::string answer = exchange(
            server->port(), "GET /friend/getFriends HTTP/1.1\r\nHost: x\r\n" + headers + "\r\n");
        EXPECT_EQ(answer.rfind("HTTP/1.1 431", 0), 0u) << name << ": " << answer.substr(0, 80);
        EXPECT_NE(answer.find("\"code\":431"), std::string::npos) << name;
    }
    std::string fine;
    for (int i = 0; i < 90; ++i) fine += "X-H" + std::to_string(i) + ": v\r\n";
    std::string answer =
        exchange(server->port(),
                 "GET /no/such HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + fine + "\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 404", 0), 0u) << answer.substr(0, 80);
}

// The answer comes while the announced body has not been sent at all.
TEST_P(ServerLimits, RouteAndTokenAreCheckedBeforeTheBodyIsRead) {
    User a = server->login(phone(1));
    Reply set = server->post("/account/update/password",
                             {{"phone", a.phone}, {"password", md5("abc123")}}, a.token);
    ASSERT_EQ(set.code(), 200);
    const std::string revoked = a.token;  // the password change ended it
    const std::string fresh = set.data()["token"].get<std::string>();
    std::string tampered = fresh;
    tampered.back() = tampered.back() == 'A' ? 'B' : 'A';
    struct Case {
        std::string name, path, token;
        size_t length;
        std::string status, code;
    };
    const size_t sevenMb = 7 * 1024 * 1024;
    const std::vector<Case> cases = {
        {"unknown path", "/no/such/path", "", sevenMb, "404", "404"},
        {"no token", "/map/update", "", sevenMb, "200", "401"},
        {"tampered token", "/map/update", tampered, sevenMb, "200", "401"},
        {"revoked token", "/map/update", revoked, sevenMb, "200", "401"},
        {"over 32 MB", "/map/update", fresh, 33 * 1024 * 1024, "413", "413"},
    };
    for (const auto& c : cases) {
        std::string head = "POST " + c.path +
                           " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" +
                           (c.token.empty() ? "" : "Authorization: Bearer " + c.token + "\r\n") +
                           "Content-Length: " + std::to_string(c.length) + "\r\n\r\n";
        std::string answer = exchange(server->port(), head);
        EXPECT_EQ(answer.rfind("HTTP/1.1 " + c.status, 0), 0u)
            << c.name << ": " << answer.substr(0, 80);
        EXPECT_NE(answer.find("\"code\":" + c.code), std::string::npos) << c.name << ": " << answer;
    }
}

// A token the server remembers having checked is still judged by its expiry: once that has
// passed, the polls it was answered for read 401.
TEST_P(ServerLimits, ARememberedTokenEndsAtItsExpiry) {
    User a = server->login(phone(1));
    // One I/O thread: every request finds what the ones before it left there.
    server = start({"--threads", "1"});
    const server::Keys keys(server::loadOrCreateSecret(dir + "/secret"));
    // Whole seconds: a window of at least three for the four polls on a loaded machine.
    const std::int64_t expires = std::time(nullptr) + 4;
    const std::string token = server::issueToken(keys, {std::stoll(a.id), 0, expires});
    const std::vector<std::string> polls = {path("/friend/getFriends", {{"accountId", a.id}}),
                                            path("/friend/getMesaage", {{"accountId", a.id}})};
    for (int round = 0; round < 2; ++round)
        for (const auto& poll : polls) ASSERT_EQ(server->get(poll, token).code(), 200) << poll;
    while (std::time(nullptr) <= expires)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (int round = 0; round < 2; ++round)
        for (const auto& poll : polls) EXPECT_EQ(server->get(poll, token).code(), 401) << poll;
}

// The polls check the token in the query that reads their answer; a revoked token still
// reads 401, also when it asks for another account.
TEST_P(ServerLimits, PollsRefuseARevokedToken) {
    User a = server->login(phone(1)), b = server->login(phone(2));
    friendsWith(a, b);
    ASSERT_EQ(server
                  ->post("/friend/send/message",
                         {{"accountId", b.id}, {"content", "hi"}, {"friendId", a.id}}, b.token)
                  .code(),
              200);
    Reply set = server->post("/account/update/password",
                             {{"phone", a.phone}, {"password", md5("abc123")}}, a.token);
    ASSERT_EQ(set.code(), 200);
    const std::string fresh = set.data()["token"].get<std::string>();
    for (const char* poll : {"/friend/getFriends", "/friend/getMesaage"}) {
        EXPECT_EQ(server->get(path(poll, {{"accountId", a.id}}), a.token).code(), 401) << poll;
        EXPECT_EQ(server->get(path(poll, {{"accountId", b.id}}), a.token).code(), 401) << poll;
        EXPECT_EQ(server->get(path(poll, {{"accountId", b.id}}), fresh).code(), 403) << poll;
        Reply ok = server->get(path(poll, {{"accountId", a.id}}), fresh);
        EXPECT_EQ(ok.code(), 200) << poll;
        EXPECT_EQ(ok.data().size(), 1u) << poll;  // one friend; one chat line
    }
    User lonely = server->login(phone(3));
    for (const char* poll : {"/friend/getFriends", "/friend/getMesaage"}) {
        Reply none = server->get(path(poll, {{"accountId", lonely.id}}), lonely.token);
        EXPECT_EQ(none.code(), 200) << poll;
        EXPECT_TRUE(none.data().is_array() && none.data().empty()) << poll;
    }
}

// A client that asks before sending its body (curl does for large ones) is told to go on.
TEST_P(ServerLimits, AClientThatAsksToContinueIsAnsweredAtOnce) {
    User a = server->login(phone(1));
    std::string body = json{{"accountId", a.id}, {"mapData", "{\"g\":[]}"}}.dump();
    int fd = connectTo(server->port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd,
                        "POST /map/update HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\n"
                        "Content-Type: application/json\r\nAuthorization: Bearer " +
                            a.token + "\r\nContent-Length: " + std::to_string(body.size()) +
                            "\r\n\r\n"));
    char buf[256];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)).rfind("HTTP/1.1 100 Continue\r\n\r\n", 0),
              0u);
    ASSERT_TRUE(sendAll(fd, body));
    std::string answer = readAnswer(fd);
    close(fd);
    EXPECT_NE(answer.find("\"code\":200"), std::string::npos) << answer;
    EXPECT_EQ(server->get("/map/getMap/" + a.id, a.token).data()["mapData"], "{\"g\":[]}");
}

// Neither idle keep-alive connections nor clients sending their header slowly take a thread.
TEST_P(ServerLimits, IdleAndSlowClientsDoNotHoldUpOthers) {
    User a = server->login(phone(1));
    std::vector<int> held;
    for (int i = 0; i < 300; ++i) {
        int fd = connectTo(server->port());
        ASSERT_GE(fd, 0);
        if (i % 2 == 0)
            sendAll(fd, "GET /friend/getFriends?accountId=" + a.id + " HTTP/1.1\r\nHost: x\r\n");
        held.push_back(fd);
    }
    // Generous limits for liveness only: the old one-thread-per-connection server needed
    // its full read timeout per batch of held connections.
    httplib::Client c(server->url());
    c.set_connection_timeout(5);
    c.set_read_timeout(5);
    for (int i = 0; i < 5; ++i) {
        auto r = c.Get(path("/friend/getFriends", {{"accountId", a.id}}),
                       {{"Authorization", "Bearer " + a.token}});
        ASSERT_TRUE(r) << "request " << i << " got no answer";
        EXPECT_EQ(json::parse(r->body, nullptr, false).value("code", 0), 200);
    }
    for (int fd : held) close(fd);
}

// A burst of new connections queues in the kernel instead of being refused.
TEST_P(ServerLimits, TheListenBacklogHoldsABurst) {
    if (access("/usr/bin/ss", X_OK) != 0) GTEST_SKIP() << "ss (iproute2) is not installed";
    std::string command = "/usr/bin/ss -Hltn 'sport = :" + std::to_string(server->port()) + "'";
    std::FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[512] = {};
    ASSERT_NE(std::fgets(line, sizeof line, p), nullptr);
    pclose(p);
    // "LISTEN <queued> <backlog> ..."
    std::istringstream fields(line);
    std::string state;
    long queued = 0, backlog = 0;
    fields >> state >> queued >> backlog;
    EXPECT_EQ(state, "LISTEN") << line;
    EXPECT_GE(backlog, 511) << line;
}

TEST_P(ServerLimits, BodiesInFlightShareOneBudget) {
    server = start({"--body-budget-mib", "8"});
    User a = server->login(phone(1));
    const size_t length = 5 * 1024 * 1024;
    auto head = [&](const char* more) {
        return "POST /map/update HTTP/1.1\r\nHost: x\r\nContent-Type: "
               "application/json\r\nAuthorization: "
               "Bearer " +
               a.token + "\r\n" + more + "Content-Length: " + std::to_string(length) + "\r\n\r\n";
    };
    int first = connectTo(server->port());
    ASSERT_GE(first, 0);
    std::string body = json{{"accountId", a.id}, {"mapData", "{}"}}.dump();
    body += std::string(length - body.size(), ' ');
    // The server asks for the body only once it holds the body's share of the budget.
    ASSERT_TRUE(sendAll(first, head("Expect: 100-continue\r\n")));
    char interim[64];
    const ssize_t n = recv(first, interim, sizeof interim, 0);
    ASSERT_GT(n, 0);
    ASSERT_EQ(std::string(interim, static_cast<size_t>(n)), "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(sendAll(first, body.substr(0, 1024 * 1024)));
    std::string second = exchange(server->port(), head(""));
    EXPECT_EQ(second.rfind("HTTP/1.1 503", 0), 0u) << second.substr(0, 80);
    ASSERT_TRUE(sendAll(first, body.substr(1024 * 1024)));
    std::string answer = readAnswer(first);
    close(first);
    EXPECT_NE(answer.find("\"code\":200"), std::string::npos) << answer.substr(0, 200);
}

// The per-address cap on hashing counts only requests that get as far as a hash.
TEST_P(ServerLimits, HashingComesAfterTheCheapChecksAndIsCappedPerAddress) {
    std::vector<User> users;
    for (int i = 1; i <= 4; ++i) users.push_back(withPassword(i, "right" + std::to_string(i)));
    // A fresh client address, so the hashes above do not count.
    server = start({"--hash-per-ip-per-minute", "3", "--trusted-proxy", "127.0.0.1/32"});
    const std::string from = "10.3.0.1";
    // Cheap refusals: a bogus reset ticket, unknown phones. None may use up the cap.
    for (int i = 0; i < 6; ++i) {
        Reply bogus = postFrom(*server, from, "/account/update/password",
                               {{"phone", users[0].phone},
                                {"password", md5("new")},
                                {"resetTicket", "bogus" + std::to_string(i)}});
        EXPECT_EQ(bogus.msg(), "重置凭证无效或已过期，请重新验证");
        EXPECT_EQ(loginFrom(*server, from, phone(50 + i), "x").msg(), "账号或密码错误");
    }
    // Three real checks across three phones, then the address is refused for a fourth.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(loginFrom(*server, from, users[i].phone, "wrong").msg(), "账号或密码错误") << i;
    EXPECT_EQ(loginFrom(*server, from, users[3].phone, "right4").code(), 429);
    EXPECT_EQ(loginFrom(*server, "10.3.0.2", users[3].phone, "right4").code(), 200);
}

TEST_P(ServerLimits, ATrustedProxyNamesTheClientAndOthersCannot) {
    User first = withPassword(1, "secret1"), second = withPassword(2, "secret2");
    auto guessFive = [&](const ServerProcess& s, const std::string& address, const User& u) {
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(loginFrom(s, address, u.phone, "nope").code(), 400) << address << " " << i;
    };
    // Without a trusted proxy the header is the client's own text and changes nothing.
    guessFive(*server, "10.0.0.1", first);
    EXPECT_EQ(loginFrom(*server, "10.0.0.2", first.phone, "secret1").code(), 429);

    server = start({"--trusted-proxy", "127.0.0.1/32", "--trusted-proxy", "10.9.0.0/16"});
    guessFive(*server, "10.1.0.1", second);
    EXPECT_EQ(loginFrom(*server, "10.1.0.1", second.phone, "secret2").code(), 429);
    // A client cannot borrow an address by writing it into the header ahead of its own.
    EXPECT_EQ(loginFrom(*server, "10.1.0.2, 10.1.0.1", second.phone, "secret2").code(), 429);
    // A different client behind the same proxies is not locked out by the first.
    EXPECT_EQ(loginFrom(*server, "203.0.113.9, 10.1.0.2, 10.9.0.5", second.phone, "secret2").code(),
              200);
}

TEST_P(ServerLimits, GuessesSpreadOverManyAddressesMeetTheAccountBackoff) {
    User u = withPassword(1, "secret1");
    server = start({"--trusted-proxy", "127.0.0.1/32"});
    int checked = 0, refused = 0;
    for (int address = 0; address < 20; ++address)
        for (int i = 0; i < 3; ++i) {
            int code = loginFrom(*server, "10.2.0." + std::to_string(address + 1), u.phone,
                                 "guess" + std::to_string(i))
                           .code();
            checked += code == 400;
            refused += code == 429;
        }
    // Ten free failures, then each guess waits a doubling pause; a slow machine may let a
    // couple of pauses run out during the loop.
    EXPECT_LE(checked, 13);
    EXPECT_EQ(checked + refused, 60);
}

TEST_P(ServerLimits, BudgetsOnCodesLookupsAndSearches) {
    User me = server->login(phone(1)), other = server->login(phone(2));
    struct Case {
        std::string name;
        std::vector<std::string> options;
        int allowed;
        std::function<Reply(const ServerProcess&, int)> call;
    };
    const std::vector<Case> cases = {
        // Two of the five were sent for the sign-ins above.
        {"SMS codes for every phone together",
         {"--sms-per-hour", "5"},
         3,
         [&](const ServerProcess& s, int i) {
             return s.get(path("/account/sms", {{"phone", phone(10 + i)}}));
         }},
        {"profile lookups",
         {"--lookups-per-minute", "5"},
         5,
         [&](const ServerProcess& s, int) {
             return s.get(path("/friend/getAccountInfo", {{"accountId", other.id}}), me.token);
         }},
        {"searches",
         {"--searches-per-minute", "4"},
         4,
         [&](const ServerProcess& s, int i) {
             return s.get(path("/friend/selectAccounts", {{"key", "k" + std::to_string(i)}}),
                          me.token);
         }},
    };
    for (const auto& c : cases) {
        auto s = start(c.options);
        for (int i = 0; i < c.allowed; ++i)
            EXPECT_EQ(c.call(*s, i).code(), 200) << c.name << " " << i;
        EXPECT_EQ(c.call(*s, c.allowed).code(), 429) << c.name;
    }
    // Looking at one's own profile is not counted.
    auto s = start({"--lookups-per-minute", "1"});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s->get(path("/friend/getAccountInfo", {{"accountId", me.id}}), me.token).code(),
                  200);
}

TEST_P(ServerLimits, IntegersOutOfRangeAreRefusedNotWrapped) {
    User a = server->login(phone(1));
    auto sugar = [&](const std::string& type, const std::string& label) {
        return server->postRaw("/map/addSugar",
                               R"({"accountId":")" + a.id +
                                   R"(","sugarName":"n","sugarUrl":"u","type":)" + type +
                                   R"(,"label":)" + label + R"(,"overtime":"","sugarId":"s1"})",
                               a.token);
    };
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"18446744073709551615", "1"},
        {"1", "18446744073709551615"},
        {"9223372036854775807", "1"},
        {"1", "-9223372036854775808"},
        {"1", "\"18446744073709551615\""},
        {"1e300", "1"},
        {"1", "2.5"},
    };
    for (const auto& [type, label] : refused)
        EXPECT_EQ(sugar(type, label).code(), 400) << type << " " << label;
    EXPECT_EQ(sugar("1", "3").code(), 200);
}

TEST_P(ServerLimits, TheSqliteFilesAreOwnerOnly) {
    if (GetParam() != Backend::Sqlite) GTEST_SKIP() << "SQLite only";
    server->login(phone(1));
    for (const char* name : {"street.db", "street.db-wal"}) {
        struct stat st {};
        ASSERT_EQ(stat((dir + "/" + name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
}

TEST_P(ServerLimits, AWriteOverTheFileSizeLimitFailsTheRequestNotTheServer) {
    User a = server->login(phone(1));
    const std::string map = R"({"g":[]})";
    ASSERT_EQ(server->post("/map/update", {{"accountId", a.id}, {"mapData", map}}, a.token).code(),
              200);
    server.reset();
    // The server inherits the limit; this process puts its own back at once.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 512 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    server = start({"--file-store", "folder"});
    setrlimit(RLIMIT_FSIZE, &old);

    Reply avatar =
        server->upload(std::string("\x89PNG\r\n\x1a\n", 8) + std::string(900 * 1024, 'p'), a.token);
    EXPECT_EQ(avatar.code(), 500);
    EXPECT_EQ(avatar.msg(), "头像保存失败");
    if (GetParam() == Backend::Sqlite) {
        std::string big = "{\"a\":\"" + std::string(1024 * 1024, 'x') + "\"}";
        Reply r = server->post("/map/update", {{"accountId", a.id}, {"mapData", big}}, a.token);
        EXPECT_EQ(r.code(), 500) << r.msg();
    }
    // Still serving, with the data as it was.
    Reply got = server->get("/map/getMap/" + a.id, a.token);
    EXPECT_EQ(got.code(), 200);
    EXPECT_EQ(got.data()["mapData"], map);
}

TEST_P(ServerLimits, ALostDatabaseConnectionIsReopenedAndTheRequestRetried) {
    if (GetParam() != Backend::Postgres) GTEST_SKIP() << "PostgreSQL only";
    User a = server->login(phone(1)), b = server->login(phone(2));
    friendsWith(a, b);
    ASSERT_EQ(server->get(path("/friend/getFriends", {{"accountId", a.id}}), a.token).code(), 200);
    // Ends every session of the server, as a database restart does.
    PGconn* admin = PQconnectdb(db->url().c_str());
    ASSERT_EQ(PQstatus(admin), CONNECTION_OK);
    PGresult* r = PQexec(admin,
                         "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
                         "current_database() AND pid <> pg_backend_pid()");
    EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK);
    EXPECT_GE(PQntuples(r), 1);
    PQclear(r);
    PQfinish(admin);
    Reply read = server->get(path("/friend/getFriends", {{"accountId", a.id}}), a.token);
    EXPECT_EQ(read.code(), 200) << read.msg();
    EXPECT_EQ(read.data().size(), 1u);
    Reply write =
        server->post("/friend/send/message",
                     {{"accountId", a.id}, {"content", "hi"}, {"friendId", b.id}}, a.token);
    EXPECT_EQ(write.code(), 200) << write.msg();
}

INSTANTIATE_TEST_SUITE_P(Backends, ServerLimits,
                         testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

TEST(ClientAddress, TheRightMostAddressThatIsNotATrustedProxy) {
    std::vector<server::Cidr> trusted = {*server::Cidr::parse("127.0.0.1"),
                                         *server::Cidr::parse("10.0.0.0/8"),
                                         *server::Cidr::parse("fd00::/8")};
    struct Case {
        std::string peer, forwarded, client;
    };
    const std::vector<Case> cases = {
        {"198.51.100.7", "1.2.3.4", "198.51.100.7"},  // not a proxy: header ignored
        {"127.0.0.1", "", "127.0.0.1"},               // a proxy that forwarded nothing
        {"127.0.0.1", "1.2.3.4", "1.2.3.4"},
        {"127.0.0.1", "9.9.9.9, 1.2.3.4", "1.2.3.4"},   // the left part is the client's own text
        {"127.0.0.1", "1.2.3.4, 10.1.2.3", "1.2.3.4"},  // a chain of trusted proxies
        {"127.0.0.1", "1.2.3.4,  junk", "127.0.0.1"},   // a broken entry: stop at the proxy
        {"fd00::1", "2001:db8::5", "2001:db8::5"},
        {"::ffff:127.0.0.1", "1.2.3.4", "1.2.3.4"},  // IPv4 seen through an IPv6 socket
    };
    for (const auto& c : cases)
        EXPECT_EQ(server::clientAddress(c.peer, c.forwarded, trusted), c.client)
            << c.peer << " / " << c.forwarded;
    EXPECT_FALSE(server::Cidr::parse("10.0.0.0/33"));
    EXPECT_FALSE(server::Cidr::parse("not an address"));
}

// A pool of one hands out one connection, however its leases are moved around.
TEST(ConnectionPool, AMovedLeaseGivesItsConnectionBackOnce) {
    struct Conn final : QuietConnection {};
    struct Pool final : server::Database {
        Pool() : Database(1) {}
        std::atomic<int> opened{0};
        server::Dialect dialect() const override { return server::Dialect::Sqlite; }
        std::unique_ptr<server::Connection> open() override {
            ++opened;
            return std::make_unique<Conn>();
        }
    } pool;
    {
        server::Database::Lease a = pool.acquire();
        server::Database::Lease b = std::move(a);
    }
    EXPECT_EQ(pool.openCount(), 1u);
    std::optional<server::Database::Lease> held(pool.acquire());
    // With the count right, this waits for the held connection instead of opening another.
    std::thread other([&] { server::Database::Lease l = pool.acquire(); });
    held.reset();
    other.join();
    EXPECT_EQ(pool.opened.load(), 1);
    EXPECT_EQ(pool.openCount(), 1u);
}

// Inside a quick scope a thread reads on a connection of its own and never waits: work that
// would (a write, a pooled connection, a busy file) is handed back untouched.
TEST(QuickScope, ReadsWithoutWaitingAndHandsBackWhatWouldWait) {
    const std::string file = testing::TempDir() + "/quick-" + std::to_string(getpid()) + ".db";
    auto db = server::openDatabase("sqlite:" + file, 1);
    db->transact(true, [](server::Connection& c) {
        c.script("CREATE TABLE t (v INTEGER)");
        c.query("INSERT INTO t (v) VALUES ($1)", {7});
    });
    ASSERT_TRUE(db->quickReads());
    auto value = [&] {
        return db->read(
            [](server::Connection& c) { return c.query("SELECT v FROM t")[0].integer(0); });
    };
    {
        // The pool's one connection is taken: the scope's reads do not need it.
        server::Database::Lease held = db->acquire();
        held->begin(true);
        held->query("UPDATE t SET v = 8");
        server::Database::QuickScope scope;
        EXPECT_EQ(value(), 7) << "the uncommitted write is not seen";
        EXPECT_THROW(db->transact(true, [](server::Connection&) {}), server::WouldWait);
        EXPECT_THROW(db->acquire(), server::WouldWait);
        // The reader cannot write, even by a statement sent through read().
        EXPECT_THROW(db->read([](server::Connection& c) { return c.query("DELETE FROM t"); }),
                     server::DbError);
        held->commit();
        EXPECT_EQ(value(), 8);
    }
    EXPECT_FALSE(server::Database::inQuickScope());
    EXPECT_EQ(value(), 8);
    db.reset();
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((file + suffix).c_str());

    // A reader that finds the file busy hands the work back; without quick reads nothing
    // runs in the scope at all.
    struct Busy final : QuietConnection {
        server::Rows query(const std::string&, const std::vector<server::Param>&) override {
            throw server::DbError("busy", true);
        }
    };
    struct Pool final : server::Database {
        bool quick = true;
        Pool() : Database(1) {}
        server::Dialect dialect() const override { return server::Dialect::Sqlite; }
        bool quickReads() const override { return quick; }
        std::unique_ptr<server::Connection> open() override { return std::make_unique<Busy>(); }
        std::unique_ptr<server::Connection> openReader() override {
            if (!quick) return Database::openReader();
            return std::make_unique<Busy>();
        }
    } pool;
    auto busyRead = [&] {
        return pool.read([](server::Connection& c) { return c.query("SELECT 1"); });
    };
    for (bool quick : {true, false}) {
        pool.quick = quick;
        server::Database::QuickScope scope;
        EXPECT_THROW(busyRead(), server::WouldWait) << quick;
    }
    EXPECT_THROW(busyRead(), server::DbError) << "outside the scope the error stands";
}

}  // namespace
}  // namespace streettest

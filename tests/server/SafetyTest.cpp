// Access rules, hostile input, logs, concurrency and several instances on one database.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "Harness.h"
#include "server/Crypto.h"

namespace streettest {
namespace {

// Drives real server processes through refused tokens, malformed and oversized bodies, a stop
// during a request, parallel writes and several instances on one database. Most requests go
// through the harness, while raw sockets are used where a test must control which bytes are sent
// and when. Refusals are judged by the code in the JSON body, and by the HTTP status where that
// matters too. Several tests end with an ordinary request or a read of the stored data, to show
// that the server still works and that nothing was changed or lost.
class ServerSafety : public ServerTest {
protected:
    // Reads the running server's own signing secret, up to the first white space, so that a test
    // can issue tokens the server would accept as its own.
    std::string secret() const {
        std::ifstream in(dir + "/secret");
        std::string s;
        in >> s;
        return s;
    }
};

// One request held as data, so the same list can be sent with many tokens. The body is used for
// POST and PUT only.
struct Probe {
    std::string name, method, path;
    json body;
};

// A method other than GET, PUT or DELETE is sent as POST, so a misspelt one in a table would go
// out as a POST unnoticed.
Reply call(const ServerProcess& s, const Probe& p, const std::string& token) {
    if (p.method == "GET") return s.get(p.path, token);
    if (p.method == "PUT") return s.put(p.path, p.body, token);
    if (p.method == "DELETE") return s.del(p.path, token);
    return s.post(p.path, p.body, token);
}

TEST_P(ServerSafety, EveryUserRequestNeedsTheTokenOfItsAccount) {
    User a = server->login(phone(1)), b = server->login(phone(2)), c = server->login(phone(3));
    friendsWith(a, b);
    const std::string A = a.id, B = b.id, C = c.id;
    // Each of these acts for account A, so it must fail without a valid token and also with the
    // valid token of someone else. A new endpoint that takes the acting account belongs in this
    // list.
    const std::vector<Probe> acting = {
        {"profile", "POST", "/account/update", {{"accountId", A}, {"userName", "x"}}},
        {"add friend", "POST", "/friend/add", {{"accountId", A}, {"friendId", C}}},
        {"delete friend", "DELETE", path("/friend/delete", {{"accountId", A}, {"friendId", B}}),
         nullptr},
        {"friend list", "GET", path("/friend/getFriends", {{"accountId", A}}), nullptr},
        {"inbox", "GET", path("/friend/getMesaage", {{"accountId", A}}), nullptr},
        {"answer request", "GET",
         path("/friend/agreedFriend", {{"accountId", A}, {"friendId", C}, {"agreed", "True"}}),
         nullptr},
        {"send",
         "POST",
         "/friend/send/message",
         {{"accountId", A}, {"content", "x"}, {"friendId", B}}},
        {"conversation", "GET",
         path("/friend/getFriendMessages", {{"accountId", A}, {"friendId", B}}), nullptr},
        {"share street",
         "POST",
         "/friend/share/street",
         {{"accountId", A}, {"friendId", B}, {"streetData", "{}"}}},
        {"share sugar",
         "POST",
         "/friend/share/sugar",
         {{"accountId", A}, {"friendId", B}, {"sugarId", "s"}}},
        {"upload map", "POST", "/map/update", {{"accountId", A}, {"mapData", "{}"}}},
        {"map view",
         "PUT",
         path("/map/view/", {{"accountId", A}, {"viewed", "False"}}),
         {{"accountId", A}, {"viewed", false}}},
        {"add sugar", "POST", "/map/addSugar", {{"accountId", A}, {"sugarId", "s"}}},
        {"shared sugars", "GET", "/map/getShareSugar/" + A, nullptr},
        {"shared streets", "GET", "/map/getShareStreet/" + A, nullptr},
    };
    // These must refuse a bad token, but are not tied to the caller being A, so they are left out
    // of the 403 round below.
    const std::vector<Probe> tokenOnly = {
        {"account info", "GET", path("/friend/getAccountInfo", {{"accountId", A}}), nullptr},
        {"search", "GET", path("/friend/selectAccounts", {{"key", "a"}}), nullptr},
        {"get map", "GET", "/map/getMap/" + A, nullptr},
        {"mark read", "PUT", path("/friend/updateStatus", {{"id", "1"}}), {{"id", 1}}},
        {"answer share", "GET",
         path("/friend/agreedShare", {{"messageId", "1"}, {"agreed", "True"}}), nullptr},
        {"delete share", "DELETE", "/map/delete/1", nullptr},
    };

    // Built from the server's own secret, so the expired token below carries a good signature and
    // can be refused only for its time.
    server::Keys keys(secret());
    std::int64_t now = std::time(nullptr);
    std::string tampered = a.token;
    // Picks a letter that differs from the present one: a token ending in A now ends in B, and one
    // with another ending now ends in A.
    tampered.back() = tampered.back() == 'A' ? 'B' : 'A';
    // The last two entries fail for one reason each: the expired token is rightly signed but a
    // second too old, and the other has an hour left but was signed with a different secret.
    const std::vector<std::pair<std::string, std::string>> badTokens = {
        {"missing", ""},
        {"garbage", "garbage"},
        {"tampered", tampered},
        {"expired", server::issueToken(keys, {std::stoll(A), 0, now - 1})},
        {"other secret",
         server::issueToken(server::Keys(std::string(64, 'z')), {std::stoll(A), 0, now + 3600})},
    };
    std::vector<Probe> all = acting;
    all.insert(all.end(), tokenOnly.begin(), tokenOnly.end());
    for (const auto& p : all)
        for (const auto& [why, token] : badTokens) {
            Reply r = call(*server, p, token);
            EXPECT_EQ(r.code(), 401) << p.name << " with " << why;
            EXPECT_EQ(r.msg(), "登录已失效，请重新登录") << p.name;
            // DELETE reports the refusal as its HTTP status as well, while the other methods
            // answer HTTP 200 and carry the code only in the body.
            EXPECT_EQ(r.status, p.method == "DELETE" ? 401 : 200) << p.name << " with " << why;
        }
    // The token of c is valid, so the answer must be 403 and not 401: the caller is known but is
    // not A.
    for (const auto& p : acting) {
        Reply r = call(*server, p, c.token);
        EXPECT_EQ(r.code(), 403) << p.name;
        EXPECT_EQ(r.status, p.method == "DELETE" ? 403 : 200) << p.name;
    }
    // Nothing above took effect.
    Reply friends = server->get(path("/friend/getFriends", {{"accountId", A}}), a.token);
    // One entry, not deleted, shows both that c was never added and that b was not removed by the
    // probes above.
    ASSERT_EQ(friends.data().size(), 1u);
    EXPECT_EQ(friends.data()[0]["deleted"], false);
    EXPECT_EQ(
        server->get(path("/friend/getFriendMessages", {{"accountId", A}, {"friendId", B}}), a.token)
            .data()
            .size(),
        0u);
    EXPECT_TRUE(server->get("/map/getMap/" + A, a.token).data()["mapData"].is_null());
}

TEST_P(ServerSafety, JunkInputIsRefusedAndTheServerCarriesOn) {
    User a = server->login(phone(1));
    struct Case {
        std::string name, body;
        int code;
    };
    // The nested cases are there for depth and not for size: a parser that recursed without a
    // limit could exhaust its stack on them. The last body is 33 MiB of spaces, so it must be
    // refused for its length, with 413 instead of 400.
    const std::vector<Case> bodies = {
        {"empty", "", 400},
        {"not JSON", "hello", 400},
        {"array", "[1,2]", 400},
        {"null", "null", 400},
        {"cut off", R"({"accountId":)", 400},
        {"deep nesting", std::string(100000, '[') + std::string(100000, ']'), 400},
        {"deep object", "{\"a\":" + std::string(50000, '[') + "}", 400},
        {"bad UTF-8", "{\"accountId\":\"\xff\xfe\"}", 400},
        {"accountId object", R"({"accountId":{"x":1},"mapData":"{}"})", 400},
        {"accountId fraction", R"({"accountId":1.5,"mapData":"{}"})", 400},
        {"accountId negative", R"({"accountId":-1,"mapData":"{}"})", 400},
        {"accountId boolean", R"({"accountId":true,"mapData":"{}"})", 400},
        {"accountId huge", R"({"accountId":"99999999999999999999999","mapData":"{}"})", 400},
        {"over 32 MB", std::string(33 * 1024 * 1024, ' '), 413},
    };
    for (const auto& c : bodies) {
        // Sent as raw text, because a JSON value could not hold the cut-off or badly encoded
        // bodies.
        Reply r = server->postRaw("/map/update", c.body, a.token);
        EXPECT_EQ(r.code(), c.code) << c.name;
        EXPECT_FALSE(r.msg().empty()) << c.name;
    }
    // The third value decodes to "1 OR 1=1" and must be refused as an id, not read as the number 1
    // with the rest dropped.
    const std::vector<std::pair<std::string, std::string>> queries = {
        {"bad UTF-8", "/friend/selectAccounts?key=%FF%FE"},
        {"long value", "/friend/selectAccounts?key=" + std::string(2000, 'a')},
        {"id not a number", "/friend/getFriends?accountId=1%20OR%201%3D1"},
        {"id missing", "/friend/getFriends"},
        {"path id", "/map/getMap/abc"},
    };
    for (const auto& [name, q] : queries) EXPECT_EQ(server->get(q, a.token).code(), 400) << name;
    // An unknown path is the exception among these refusals: it is checked by its HTTP status and
    // not by a code in the body.
    EXPECT_EQ(server->get("/no/such/path").status, 404);
    EXPECT_EQ(server->get(path("/friend/getFriends", {{"accountId", a.id}}), a.token).code(), 200);
}

// A body whose size is not known up front (chunked) could slip past the body cap, and so
// could a compressed one the server cannot inflate within bounds; both are refused unread.
TEST_P(ServerSafety, BodiesThatCouldOutgrowTheCapAreRefusedUnread) {
    User a = server->login(phone(1));
    // The pad alone is 33 MiB, over the cap. Both requests below send just the first 64 KiB of
    // this text.
    const std::string oversized =
        json{{"accountId", a.id}, {"mapData", "{}"}, {"pad", std::string(33 << 20, 'x')}}.dump();
    httplib::Client http(server->url());
    http.set_read_timeout(10);
    // The body is plain text merely labelled as Brotli. A 415 therefore shows that the label alone
    // decides, since decoding would have failed in another way.
    auto unknown = http.Post("/map/update",
                             {{"Authorization", "Bearer " + a.token}, {"Content-Encoding", "br"}},
                             oversized.substr(0, 65536), "application/json");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 415);
    EXPECT_EQ(json::parse(unknown->body, nullptr, false).value("code", 0), 415) << unknown->body;

    // Chunked: announce a 34 MB chunk, send a little of it, and expect the answer at once.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(server->port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Bounds each read to five seconds, so a server that waits for the rest of the chunk fails the
    // test instead of hanging it.
    timeval wait{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    // The chunk size is hexadecimal: 0x2200000 is 35,651,584 bytes, or 34 MiB. Only 65,536 of them
    // follow, so an answer can come only if the server does not wait for the whole chunk.
    std::string head = "POST /map/update HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + a.token +
                       "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
                       "2200000\r\n" + oversized.substr(0, 65536);
    ASSERT_EQ(send(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    std::string answer;
    // Stops at the first closing brace, which ends the short JSON answer, because the server may
    // leave the connection open. It also stops when a read fails or times out.
    char buf[4096];
    for (ssize_t n;
         answer.find("}") == std::string::npos && (n = recv(fd, buf, sizeof buf, 0)) > 0;)
        answer.append(buf, static_cast<size_t>(n));
    close(fd);
    // Finding the text at position 0 means that the answer starts with it.
    EXPECT_EQ(answer.rfind("HTTP/1.1 411", 0), 0u) << answer;
    EXPECT_NE(answer.find("\"code\":411"), std::string::npos) << answer;

    EXPECT_EQ(server->get(path("/friend/getFriends", {{"accountId", a.id}}), a.token).code(), 200);
}

TEST_P(ServerSafety, TheLogHoldsNoSecretsAndStopIsClean) {
    User a = server->login(phone(1));
    // Fetched while the server runs, so that the code can be searched for in the log later.
    std::string code = server->lastCode(phone(1));
    // The password is set before the login that uses it, so both requests put its hash in a body
    // that must not be logged.
    server->post("/account/update/password",
                 {{"phone", a.phone}, {"password", server::md5UpperHex("abc123")}}, a.token);
    server->post("/account/login",
                 {{"phone", a.phone}, {"password", server::md5UpperHex("abc123")}});
    server->get(path("/friend/selectAccounts", {{"key", "secretkey"}}), a.token);
    // Stopped before the log is read, so the search covers what was written during shutdown too.
    server->stop();
    EXPECT_EQ(server->exitStatus(), 0);
    std::string log = server->log();
    // Proves that requests were logged at all; with an empty log the searches below would pass
    // without meaning anything.
    EXPECT_NE(log.find("POST /account/login 200 200"), std::string::npos) << log;
    // The last entry stands for a stored password hash, whose usual encoded form contains that
    // name.
    for (const std::string& secret : {a.token, code, a.phone, server::md5UpperHex("abc123"),
                                      std::string("secretkey"), std::string("argon2")})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST_P(ServerSafety, StopLetsARequestInFlightFinish) {
    User a = server->login(phone(1));
    // Returns a connected socket that the caller must close, or -1 when the connection is refused.
    // The probing loop below relies on that -1 to see that the server has stopped listening.
    auto connectTo = [&](int port) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    };
    // Built whole before the head, because Content-Length must count the bytes held back until
    // after the stop signal.
    std::string body = json{{"accountId", a.id}, {"mapData", "{\"g\":[]}"}}.dump();
    // The Expect header makes the server say when it has read the head. Connection: close makes it
    // end the connection after its answer, which is what ends the last read loop.
    std::string head =
        "POST /map/update HTTP/1.1\r\nHost: x\r\nConnection: close\r\nAuthorization: Bearer " +
        a.token + "\r\nContent-Type: application/json\r\nExpect: 100-continue\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n";
    int fd = connectTo(server->port());
    ASSERT_GE(fd, 0);
    timeval wait{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ASSERT_EQ(send(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    // The interim answer says the server has taken the request and waits for its body.
    std::string interim;
    char buf[4096];
    while (interim.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        ASSERT_GT(n, 0) << "no interim answer: " << interim;
        interim.append(buf, static_cast<size_t>(n));
    }
    ASSERT_EQ(interim.rfind("HTTP/1.1 100", 0), 0u) << interim;
    // Five bytes leave the request visibly unfinished when the signal arrives.
    ASSERT_EQ(send(fd, body.data(), 5, 0), 5);
    // Only sends the signal; waiting for the exit here would block, as the server is itself
    // waiting for the rest of this body.
    server->signalStop();
    // Once new connections are refused the stop is under way; the open request must still finish.
    for (int i = 0; i < 100; ++i) {
        int probe = connectTo(server->port());
        if (probe < 0) break;
        close(probe);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::string rest = body.substr(5);
    ASSERT_EQ(send(fd, rest.data(), rest.size(), 0), static_cast<ssize_t>(rest.size()));
    // The last read may have taken in bytes after the interim answer, so whatever follows its
    // blank line is kept as the start of the real one.
    std::string answer = interim.substr(interim.find("\r\n\r\n") + 4);
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;)
        answer.append(buf, static_cast<size_t>(n));
    close(fd);
    EXPECT_NE(answer.find("\"code\":200"), std::string::npos) << answer;
    server->stop();
    EXPECT_EQ(server->exitStatus(), 0);
    // The map is read back through a new process, so it must have reached the database and not
    // just been answered with 200.
    server = start();
    EXPECT_EQ(server->get("/map/getMap/" + a.id, a.token).data()["mapData"], "{\"g\":[]}");
}

TEST_P(ServerSafety, ConcurrentBurstLosesNothing) {
    User a = server->login(phone(0));
    std::vector<User> senders;
    for (int i = 1; i <= 4; ++i) senders.push_back(friendsWith(a, server->login(phone(i))));
    // 8 threads sending 20 messages each make 160, the number the inbox must hold at the end.
    const int threads = 8, perThread = 20;
    std::atomic<int> failures{0};
    std::vector<std::thread> pool;
    // The thread number is captured by value because the loop goes on changing it. The rest is
    // captured by reference, which holds because the threads are joined before those variables go
    // away.
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            httplib::Client cl(server->url());
            cl.set_tcp_nodelay(true);
            for (int i = 0; i < perThread; ++i) {
                // Threads overlap on the four senders: thread 0 at i = 1 and thread 1 at i = 0
                // both write as sender 1, so writes by one account meet as well.
                const User& s = senders[static_cast<size_t>((t + i) % senders.size())];
                httplib::Headers h{{"Authorization", "Bearer " + s.token}};
                json body{{"accountId", s.id},
                          {"content", "m" + std::to_string(t) + "-" + std::to_string(i)},
                          {"friendId", a.id}};
                auto r = cl.Post("/friend/send/message", h, body.dump(), "application/json");
                if (!r || json::parse(r->body, nullptr, false).value("code", 0) != 200) ++failures;
                httplib::Headers ha{{"Authorization", "Bearer " + a.token}};
                // Reads the receiver's data between the writes, so reads and writes compete for
                // the same account.
                auto p = cl.Get(path("/friend/getFriends", {{"accountId", a.id}}), ha);
                if (!p || json::parse(p->body, nullptr, false).value("code", 0) != 200) ++failures;
            }
        });
    for (auto& th : pool) th.join();
    EXPECT_EQ(failures.load(), 0);
    // The inbox comes in pages, newest first; older pages by the oldest id seen.
    int chats = 0;
    std::string before;
    // The first request has no bound. Each later one asks for entries older than the oldest seen,
    // so the loop ends at the empty page after the last.
    for (;;) {
        std::vector<std::pair<std::string, std::string>> q{{"accountId", a.id}};
        if (!before.empty()) q.emplace_back("before", before);
        json page = server->get(path("/friend/getMesaage", q), a.token).data();
        if (page.empty()) break;
        for (auto& m : page)
            if (m["messageType"] == 0) ++chats;
        before = page.front()["id"];
    }
    // Friend requests are in the inbox too but have another type. An exact count catches a message
    // stored twice as well as one lost.
    EXPECT_EQ(chats, threads * perThread);
}

TEST_P(ServerSafety, TwoInstancesOnOneDatabaseActAsOne) {
    auto second = start();
    ASSERT_EQ(server->get(path("/account/sms", {{"phone", phone(1)}})).code(), 200);
    // The code was sent by the first server and is redeemed on the second, so it has to be kept in
    // the database and not in one process.
    Reply login = second->post("/account/sms/login",
                               {{"code", server->lastCode(phone(1))}, {"phone", phone(1)}});
    ASSERT_EQ(login.code(), 200) << login.msg();
    std::string id = login.data()["accountId"], token = login.data()["token"];
    // The first server accepts a token issued by the second, which needs both to sign with the
    // same secret.
    EXPECT_EQ(server->get(path("/friend/getFriends", {{"accountId", id}}), token).code(), 200);
    // A limit counted on one is seen by the other.
    auto limited = start({"--sms-resend-seconds", "60"});
    ASSERT_EQ(limited->get(path("/account/sms", {{"phone", phone(2)}})).code(), 200);
    // Started after the first code was sent, so it can know of that one only through the database.
    auto limited2 = start({"--sms-resend-seconds", "60"});
    EXPECT_EQ(limited2->get(path("/account/sms", {{"phone", phone(2)}})).code(), 429);
    // A password change on one revokes the token on every instance.
    Reply set =
        second->post("/account/update/password",
                     {{"phone", phone(1)}, {"password", server::md5UpperHex("a1b2c3")}}, token);
    ASSERT_EQ(set.code(), 200);
    // The token was valid here a moment ago, so this server must notice the change without being
    // restarted.
    EXPECT_EQ(server->get(path("/friend/getFriends", {{"accountId", id}}), token).code(), 401);
    // The password change answers with a new token, so the user who made it stays logged in, on
    // the other instance too.
    EXPECT_EQ(server
                  ->get(path("/friend/getFriends", {{"accountId", id}}),
                        set.data()["token"].get<std::string>())
                  .code(),
              200);
}

// Runs each test once on SQLite and once on PostgreSQL, so the expectations must hold for both.
INSTANTIATE_TEST_SUITE_P(Backends, ServerSafety,
                         testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

}  // namespace
}  // namespace streettest

// Two instances behind nginx as a load balancer, sharing nothing but the database.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "Harness.h"
#include "support/Child.h"
#include "support/FreePort.h"

namespace streettest {
namespace {

// Drives a two-user flow through an nginx balancer into two server processes, stops one process
// half way and expects the rest to go on as before. Balancer writes a configuration, runs nginx on
// it and waits for the port, and send() turns each HTTP exchange into a Reply. Balancer and
// instances need each other's addresses, so all the ports are chosen first, then nginx starts,
// then the instances. What one instance writes has to be found by the other through the database,
// the one thing they share.
const char* const kNginx = "/usr/sbin/nginx";

// Probes by opening a loopback connection and closing it at once. True means that something
// listens on the port, not that it can answer a request.
bool accepts(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

// nginx in the foreground with its own configuration and files, stopped with the test.
class Balancer {
public:
    // Returns once nginx accepts connections or the wait runs out. A failed start does not throw
    // here, so the caller has to check up() before using url().
    Balancer(const std::string& dir, const std::vector<int>& upstreams) {
        port_ = support::FreePort();
        std::string root = dir + "/nginx";
        std::filesystem::create_directories(root + "/tmp");
        std::ofstream conf(root + "/nginx.conf");
        // Without daemon and master the child process is the one that serves, so the signal in the
        // destructor reaches it directly. The pid, log and temp paths all lie under root, which
        // keeps two runs apart and needs no rights on the system folders.
        conf << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
             << "pid " << root << "/nginx.pid;\nerror_log " << root << "/error.log warn;\n"
             << "events { worker_connections 1024; }\nhttp {\n  access_log off;\n"
             << "  client_body_temp_path " << root << "/tmp/body;\n"
             << "  proxy_temp_path " << root << "/tmp/proxy;\n"
             << "  fastcgi_temp_path " << root << "/tmp/fastcgi;\n"
             << "  uwsgi_temp_path " << root << "/tmp/uwsgi;\n"
             << "  scgi_temp_path " << root << "/tmp/scgi;\n"
             << "  client_max_body_size 8m;\n  upstream street {\n";
        // One failed attempt takes an instance out of the rotation for 30 s, so after a stop a
        // single request pays for finding out.
        for (int p : upstreams)
            conf << "    server 127.0.0.1:" << p << " max_fails=1 fail_timeout=30s;\n";
        // On a connection error or timeout nginx passes the request to the other instance. A
        // refused connection fails before the request is sent on, so a POST can move over as well.
        conf << "  }\n  server {\n    listen 127.0.0.1:" << port_ << ";\n    location / {\n"
             << "      proxy_pass http://street;\n      proxy_http_version 1.1;\n"
             << "      proxy_set_header Connection \"\";\n"
             << "      proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;\n"
             << "      proxy_next_upstream error timeout;\n      proxy_connect_timeout 2s;\n"
             << "    }\n  }\n}\n";
        // Flushes the text to disk; nginx could otherwise read a cut-off configuration.
        conf.close();
        std::string confPath = root + "/nginx.conf";
        nginx_ = std::make_unique<support::Child>(
            std::vector<std::string>{kNginx, "-p", root, "-c", confPath},
            support::ChildFiles{.out = root + "/stdout.txt", .err = root + "/stderr.txt"});
        // At most 200 pauses of 25 ms, about 5 s in all.
        for (int i = 0; i < 200 && !accepts(port_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ~Balancer() {
        // nginx stops gracefully on SIGQUIT; the child kills it should that not come.
        nginx_->signal(SIGQUIT);
        nginx_->wait(std::chrono::seconds(10));
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    bool up() const { return accepts(port_); }

private:
    int port_ = 0;
    std::unique_ptr<support::Child> nginx_;
};

// Sends one request over a fresh connection. Any method but GET goes out as POST, and the body is
// ignored for GET. If no answer comes, the Reply keeps its default values, so the caller's check
// of the code has to catch it.
Reply send(const std::string& url, const std::string& method, const std::string& where,
           const json& body, const std::string& token) {
    httplib::Client c(url);
    c.set_read_timeout(30);
    httplib::Headers h;
    if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
    httplib::Result r = method == "GET"
                            ? c.Get(where, h)
                            : c.Post(where, h, body.dump(), "application/json;charset=utf-8");
    Reply out;
    if (!r) return out;
    out.status = r->status;
    // With exceptions off, text that is not JSON gives a discarded value, which the next line
    // replaces with the raw body.
    out.body = json::parse(r->body, nullptr, false);
    if (out.body.is_discarded()) out.body = r->body;  // a non-JSON answer, such as an image
    return out;
}

class ServerScaleOut : public ServerTest {};

TEST_P(ServerScaleOut, ATwoUserFlowAcrossTwoInstancesSurvivesLosingOne) {
    if (access(kNginx, X_OK) != 0) GTEST_SKIP() << "nginx is not installed";
    int portA = support::FreePort(), portB = support::FreePort();
    // Own data folders: nothing but the database is shared.
    auto instance = [&](int port, const std::string& name, const std::string& publicUrl) {
        return start({"--listen", "127.0.0.1:" + std::to_string(port), "--data-dir",
                      dir + "/" + name, "--file-store", "database", "--trusted-proxy",
                      "127.0.0.1/32", "--public-url", publicUrl});
    };
    server.reset();
    // The avatar URL must name the balancer, so its port is fixed before the instances start.
    std::unique_ptr<Balancer> lb = std::make_unique<Balancer>(dir, std::vector<int>{portA, portB});
    // The probe ends at nginx, which contacts an instance only for a request. The instances are
    // not running yet, and this does not count as a failure against them.
    ASSERT_TRUE(lb->up());
    auto a = instance(portA, "a", lb->url());
    auto b = instance(portB, "b", lb->url());
    const std::string L = lb->url();

    // nginx takes turns in the order the ports are listed, so the SMS request goes to a and the
    // login to b, which must know a code it did not issue. One more request through the balancer
    // before this would swap the turns.
    auto signIn = [&](const std::string& phone) {
        EXPECT_EQ(send(L, "GET", path("/account/sms", {{"phone", phone}}), nullptr, "").code(),
                  200);
        Reply r = send(L, "POST", "/account/sms/login",
                       {{"code", a->lastCode(phone)}, {"phone", phone}}, "");
        EXPECT_EQ(r.code(), 200) << r.msg();
        // A failed login leaves the id empty, which the assertions after the two calls stop on.
        return User{r.data().value("accountId", ""), r.data().value("token", ""), phone};
    };
    User u = signIn(phone(1)), v = signIn(phone(2));
    ASSERT_FALSE(u.id.empty());
    ASSERT_FALSE(v.id.empty());
    EXPECT_EQ(
        send(L, "POST", "/friend/add", {{"accountId", u.id}, {"friendId", v.id}}, u.token).code(),
        200);
    EXPECT_EQ(send(L, "GET",
                   path("/friend/agreedFriend",
                        {{"accountId", v.id}, {"friendId", u.id}, {"agreed", "True"}}),
                   nullptr, v.token)
                  .code(),
              200);
    // The map travels as a string inside the JSON body, so the later comparison is on the exact
    // text.
    const std::string map = R"({"g1":[{"id":"c1","posX":0,"posY":0,"posZ":0}]})";
    EXPECT_EQ(
        send(L, "POST", "/map/update", {{"accountId", u.id}, {"mapData", map}}, u.token).code(),
        200);
    httplib::Client up(L);
    // The eight bytes of the PNG signature and then plain text. The whole is not valid JSON, so
    // send() hands it back raw and it can be compared byte for byte.
    httplib::MultipartFormDataItems items = {
        {"file", std::string("\x89PNG\r\n\x1a\n", 8) + "avatar bytes", "head.png", "image/png"}};
    auto avatar =
        up.Post("/account/upload/avatar", {{"Authorization", "Bearer " + u.token}}, items);
    ASSERT_TRUE(avatar);
    std::string avatarUrl = json::parse(avatar->body, nullptr, false)["data"].value("avatar", "");
    // rfind from position 0 tests for a prefix. The link must start with the balancer's address,
    // since the download below cuts off that many characters to get the path.
    ASSERT_EQ(avatarUrl.rfind(L, 0), 0u) << avatar->body;

    // The balancer spread the first half over both instances.
    for (const auto* s : {a.get(), b.get()})
        EXPECT_NE(s->log().find(" 200 200 "), std::string::npos) << s->log();

    // Half way one instance goes; the balancer sends everything to the other.
    a->stop();
    EXPECT_EQ(a->exitStatus(), 0);
    // The first request given to a is refused and moves to b; a then stays out for 30 s. Three
    // rounds cover both that switch and the calls after it.
    for (int round = 0; round < 3; ++round) {
        Reply seen = send(L, "GET", "/map/getMap/" + u.id, nullptr, v.token);
        EXPECT_EQ(seen.code(), 200) << seen.msg();
        EXPECT_EQ(seen.data()["mapData"], map);
        Reply image = send(L, "GET", avatarUrl.substr(L.size()), nullptr, "");
        EXPECT_EQ(image.status, 200);
        EXPECT_EQ(image.body, std::string("\x89PNG\r\n\x1a\n", 8) + "avatar bytes");
        Reply sent = send(
            L, "POST", "/friend/send/message",
            {{"accountId", v.id}, {"content", "hi " + std::to_string(round)}, {"friendId", u.id}},
            v.token);
        EXPECT_EQ(sent.code(), 200) << sent.msg();
    }
    Reply inbox =
        send(L, "GET", path("/friend/getMesaage", {{"accountId", u.id}}), nullptr, u.token);
    ASSERT_EQ(inbox.code(), 200);
    int chats = 0;
    // Type 0 is a chat message; counting by type leaves out other entries in the inbox. One was
    // sent in each round, hence 3.
    for (auto& m : inbox.data()) chats += m["messageType"] == 0;
    EXPECT_EQ(chats, 3);
    Reply friends =
        send(L, "GET", path("/friend/getFriends", {{"accountId", v.id}}), nullptr, v.token);
    ASSERT_EQ(friends.data().size(), 1u);
    EXPECT_EQ(friends.data()[0]["avatar"], avatarUrl);
}

INSTANTIATE_TEST_SUITE_P(Backends, ServerScaleOut,
                         testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

}  // namespace
}  // namespace streettest

// The HTTP layer on its own, with deadlines short enough to wait for: how a request that
// arrives in pieces, together with the next one or never complete is read and answered.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "server/Http.h"

namespace streettest {
namespace {

using namespace std::chrono_literals;

// Runs a real HttpServer on its own thread and talks to it through plain sockets, so that a test
// decides which bytes go out together and when. SetUp gives it an echo route, hooks that let every
// request through and short deadlines; TearDown stops and joins it. The tests write pieces with
// sendAll(), collect the raw answer with readToEnd() until the server closes, and compare what
// bodies() cuts out of it. Each test has its own server, on a port the system picks.
class Transport : public testing::Test {
protected:
    void SetUp() override {
        server::Router router;
        server::Route echo;
        // Echoing method, path and body shows in the answer exactly how the request was read.
        echo.handler = [](server::HttpRequest& req) {
            server::HttpResponse r;
            r.body = req.method + " " + req.path + " [" + req.body + "]";
            return r;
        };
        router.exact("GET", "/echo", echo);
        router.exact("POST", "/echo", echo);
        server::HttpHooks hooks;
        hooks.tokenSigned = [](const server::HttpRequest&) { return true; };
        hooks.authenticate = [](const server::HttpRequest&) { return std::int64_t{1}; };
        // Errors raised by the HTTP layer itself become a short fixed text, so a 431 can be
        // compared like any other answer.
        hooks.envelope = [](int code, const std::string&) {
            return "{\"code\":" + std::to_string(code) + "}";
        };
        server::HttpOptions options;
        // 300 ms leaves room for the pauses between pieces below, yet is far under the 10 s a read
        // waits, so a deadline that works is told from one that does not.
        options.limits.headerDeadline = 300ms;
        options.limits.idleDeadline = 300ms;
        options.dbWorkers = 2;
        options.hashWorkers = 1;
        options.requestLog = false;
        http_ = std::make_unique<server::HttpServer>(std::move(router), std::move(hooks), options);
        // Port 0 lets the system choose; port_ is set before the thread starts and before a test
        // connects.
        port_ = http_->listen("127.0.0.1", 0);
        thread_ = std::thread([this] { http_->run(); });
    }
    void TearDown() override {
        // run() has to end before join() can return, so the stop comes first.
        http_->stop();
        thread_.join();
    }

    // Gives a connected socket that the caller closes, or -1 with nothing left open.
    int connectTo() const {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port_));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            close(fd);
            return -1;
        }
        timeval wait{10, 0};  // a stuck server fails the test instead of hanging it
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        return fd;
    }
    // A send may take just part of the data, hence the loop. The server may close early, as with
    // an oversized header; MSG_NOSIGNAL turns that into an error return instead of a signal that
    // ends the test process, and the answer is judged by the caller.
    static void sendAll(int fd, const std::string& data) {
        for (size_t at = 0; at < data.size();) {
            ssize_t n = send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return;
            at += static_cast<size_t>(n);
        }
    }
    // Everything the server sends until it closes the connection (or 10 s pass).
    static std::string readToEnd(int fd, bool& closed) {
        std::string all;
        char buf[4096];
        ssize_t n = 0;
        while ((n = recv(fd, buf, sizeof buf, 0)) > 0) all.append(buf, static_cast<size_t>(n));
        // A result of 0 is an orderly close. The timeout and a reset both give -1 and count as not
        // closed.
        closed = n == 0;
        return all;
    }
    // The bodies of the answers in `text`, in order.
    static std::vector<std::string> bodies(const std::string& text) {
        std::vector<std::string> out;
        for (size_t at = 0; (at = text.find("HTTP/1.1 ", at)) != std::string::npos;) {
            size_t head = text.find("\r\n\r\n", at);
            size_t len = text.find("Content-Length: ", at);
            if (head == std::string::npos || len == std::string::npos) break;
            // 16 is the length of "Content-Length: "; stoul stops at the line end after the
            // digits.
            size_t n = std::stoul(text.substr(len + 16));
            // The first 12 characters are the version and status, such as "HTTP/1.1 200".
            out.push_back(text.substr(at, 12) + " " + text.substr(head + 4, n));
            // Jumps past the body, so the next search starts at the following answer and not
            // inside this one.
            at = head + 4 + n;
        }
        return out;
    }

    std::unique_ptr<server::HttpServer> http_;
    std::thread thread_;
    int port_ = 0;
};

TEST_F(Transport, RequestsAreAnsweredHoweverTheirBytesArrive) {
    const std::string get = "GET /echo HTTP/1.1\r\nHost: x\r\n\r\n";
    const std::string post = "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello";
    // Asks the server to close after answering, so reading ends without waiting for a deadline.
    const std::string last = "GET /echo HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    // 80 fields of a little over 1000 bytes each, about 80 KB, though no single field is large.
    std::string wide = "GET /echo HTTP/1.1\r\nHost: x\r\n";
    for (int i = 0; i < 80; ++i)
        wide += "X-W" + std::to_string(i) + ": " + std::string(1000, 'w') + "\r\n";
    wide += "\r\n";
    std::vector<std::string> fieldByField;
    for (size_t at = 0; at < wide.size();) {
        // Cuts after each line end, so every piece is a complete line and the last is the empty
        // one that ends the header.
        size_t end = std::min(wide.find("\r\n", at) + 2, wide.size());
        fieldByField.push_back(wide.substr(at, end - at));
        at = end;
    }
    struct Case {
        const char* name;
        std::vector<std::string> pieces;  // sent one after the other, a moment apart
        std::vector<std::string> answers;
    };
    // In the body case the last piece holds both the end of the body and the next request, so the
    // server must stop at Content-Length and keep the rest.
    const std::vector<Case> cases = {
        {"whole", {last}, {"HTTP/1.1 200 GET /echo []"}},
        {"header in three pieces",
         {"GET /ec", "ho HTTP/1.1\r\nHo", "st: x\r\nConnection: close\r\n\r\n"},
         {"HTTP/1.1 200 GET /echo []"}},
        {"three requests in one piece",
         {get + post + last},
         {"HTTP/1.1 200 GET /echo []", "HTTP/1.1 200 POST /echo [hello]",
          "HTTP/1.1 200 GET /echo []"}},
        {"body after its header",
         {post.substr(0, post.size() - 5), "hel", "lo" + last},
         {"HTTP/1.1 200 POST /echo [hello]", "HTTP/1.1 200 GET /echo []"}},
        // The parser takes complete fields as they come: the limit holds for the whole
        // header, not for each read.
        {"80 KB of header fields, one at a time", fieldByField, {"HTTP/1.1 431 {\"code\":431}"}},
        {"80 KB of header fields at once", {wide}, {"HTTP/1.1 431 {\"code\":431}"}},
    };
    for (const auto& c : cases) {
        int fd = connectTo();
        ASSERT_GE(fd, 0);
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            // The long case has 83 pieces; 82 pauses of 2 ms come to about 164 ms, within the 300
            // ms header deadline. At 30 ms they would overrun it, and the test would meet the
            // deadline instead of the size limit.
            if (i) std::this_thread::sleep_for(c.pieces.size() > 10 ? 2ms : 30ms);
            sendAll(fd, c.pieces[i]);
        }
        bool closed = false;
        std::string text = readToEnd(fd, closed);
        close(fd);
        EXPECT_EQ(bodies(text), c.answers) << c.name << ": " << text.substr(0, 200);
        EXPECT_TRUE(closed) << c.name;
    }
}

TEST_F(Transport, ConnectionsPastTheirDeadlineAreClosed) {
    struct Case {
        const char* name;
        std::string sent;
        std::vector<std::string> answers;
    };
    // No case asks for the connection to be closed, so the close must come from the server's
    // deadline. An incomplete request is dropped without an answer; an answer already given still
    // arrives whole.
    const std::vector<Case> cases = {
        {"nothing sent", "", {}},
        {"a header that never ends", "GET /echo HTTP/1.1\r\nHost: x\r\n", {}},
        {"idle after an answer",
         "GET /echo HTTP/1.1\r\nHost: x\r\n\r\n",
         {"HTTP/1.1 200 GET /echo []"}},
    };
    for (const auto& c : cases) {
        int fd = connectTo();
        ASSERT_GE(fd, 0);
        sendAll(fd, c.sent);
        bool closed = false;
        std::string text = readToEnd(fd, closed);
        close(fd);
        EXPECT_TRUE(closed) << c.name;
        EXPECT_EQ(bodies(text), c.answers) << c.name;
    }
}

}  // namespace
}  // namespace streettest

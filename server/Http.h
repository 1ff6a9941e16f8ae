// The HTTP layer: an event-driven server on Boost.Beast over Asio. Connections cost no thread
// while they wait; handlers run on bounded worker pools. Every input is bounded before it is
// buffered: header bytes and count, target length, body size, bodies in flight, and time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace boost::asio {
class io_context;
}  // namespace boost::asio

namespace server {

// Answers from this size on are sent gzip-compressed to clients that accept it.
constexpr size_t kGzipFrom = 64 * 1024;

struct HttpRequest {
    std::string method;  // as sent, e.g. "GET"
    std::string path;    // percent-decoded, without the query
    std::string tail;    // for prefix routes: the rest of the path after the prefix
    std::vector<std::pair<std::string, std::string>> params;   // decoded query, in order
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    std::string body;
    std::string peer;    // the socket's peer address
    std::string client;  // the client's address: the peer, or what a trusted proxy forwarded
    // Set when the token was checked before the body was read.
    bool authenticated = false;
    std::optional<std::int64_t> account;

    std::string header(std::string_view lowerName) const;  // "" when absent
    bool hasParam(std::string_view name) const;
    std::string param(std::string_view name) const;  // the first value; "" when absent
};

bool isMultipart(const HttpRequest& req);
// The content of the multipart/form-data part named `field`, or nothing.
std::optional<std::string> multipartPart(const HttpRequest& req, const std::string& field);

struct HttpResponse {
    int status = 200;
    std::string contentType = "application/json;charset=utf-8";
    std::string body;
    int code = 0;                 // the envelope's code for the request log; 0 when there is none
    std::string etag;             // sent as ETag when not empty
    std::string contentEncoding;  // set by the HTTP layer when it compresses the body
    bool close = false;           // end the connection after this answer
};

enum class Access { Public, Token, TokenIfSent };
enum class WorkerPool { Db, Hash };

// Thrown by a Route::quick handler that would have to wait: the request goes to a worker.
struct RunOnWorker {};

struct Route {
    Access access = Access::Public;
    bool statusFromCode = false;  // a refusal answers its code as the HTTP status too
    WorkerPool pool = WorkerPool::Db;
    std::function<HttpResponse(HttpRequest&)> handler;
    // When set, tried first on the I/O thread for a request without a body: it saves the
    // hand-over to a worker and back. It must never block; it throws RunOnWorker instead,
    // having changed nothing, and `handler` then runs on a worker.
    std::function<HttpResponse(HttpRequest&)> quick;
    // `quick` may wait by suspending: it runs in a fiber of the I/O loop (server/Fiber.h).
    bool quickInFiber = false;
};

class Router {
public:
    void exact(const std::string& method, const std::string& path, Route r);
    // Matches "prefix" followed by a tail without "/", handed over in HttpRequest::tail.
    void prefix(const std::string& method, const std::string& prefix, Route r);
    const Route* find(const std::string& method, const std::string& path, std::string& tail) const;

private:
    std::map<std::pair<std::string, std::string>, Route> exact_;
    std::vector<std::pair<std::pair<std::string, std::string>, Route>> prefix_;
};

// An address range "10.0.0.0/8", "::1/128" or a bare address.
class Cidr {
public:
    static std::optional<Cidr> parse(const std::string& text);
    bool contains(const std::string& address) const;

private:
    std::vector<unsigned char> net_;  // 4 or 16 bytes
    int bits_ = 0;
};

// The client's address: the peer itself unless the peer is a trusted proxy, then the
// right-most X-Forwarded-For entry that is not one of the trusted proxies.
std::string clientAddress(const std::string& peer, const std::string& forwardedFor,
                          const std::vector<Cidr>& trusted);

struct HttpLimits {
    size_t maxHeaderBytes = 64 * 1024;  // request line and header fields
    size_t maxHeaders = 100;
    size_t maxTarget = 8192;
    size_t maxBody = 8 * 1024 * 1024;
    size_t bodyBudget = 64 * 1024 * 1024;  // body bytes held by all requests at once
    size_t maxConnections = 20000;
    int backlog = 4096;
    std::chrono::milliseconds headerDeadline{10000};  // from the first byte to the header's end
    std::chrono::milliseconds idleDeadline{60000};    // a keep-alive connection waiting
    std::chrono::milliseconds bodyDeadline{30000};
    std::chrono::milliseconds writeDeadline{30000};
};

struct HttpHooks {
    // Cheap check on the I/O thread: could this request's token be valid at all?
    std::function<bool(const HttpRequest&)> tokenSigned;
    // Full check on a worker, before a body is read; the account or nothing.
    std::function<std::optional<std::int64_t>(const HttpRequest&)> authenticate;
    // The envelope of a refusal made by the HTTP layer itself.
    std::function<std::string(int code, const std::string& msg)> envelope;
    // Called once on the first I/O loop as it starts running: background work it drives.
    std::function<void(boost::asio::io_context& loop)> started;
};

struct HttpOptions {
    HttpLimits limits;
    int ioThreads = 2;
    size_t fibersPerLoop = 256;  // quick requests in fibers at once per I/O thread; more queue
    size_t dbWorkers = 16;
    size_t hashWorkers = 4;
    std::vector<Cidr> trustedProxies;
    bool requestLog = true;
};

class HttpServer {
public:
    HttpServer(Router router, HttpHooks hooks, HttpOptions options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and listens; port 0 picks a free one. Returns the port.
    int listen(const std::string& host, int port);
    // Serves until SIGTERM, SIGINT or stop(); requests in flight finish first.
    void run();
    void stop();  // from any thread

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace server

#include "server/Http.h"

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <zlib.h>

#include "server/Fiber.h"

namespace server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// --- requests -----------------------------------------------------------------------------

std::string HttpRequest::header(std::string_view lowerName) const {
    for (auto& [k, v] : headers)
        if (k == lowerName) return v;
    return {};
}

bool HttpRequest::hasParam(std::string_view name) const {
    for (auto& [k, v] : params)
        if (k == name) return true;
    return false;
}

std::string HttpRequest::param(std::string_view name) const {
    for (auto& [k, v] : params)
        if (k == name) return v;
    return {};
}

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string decode(std::string_view s, bool plusIsSpace) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '%' && i + 2 < s.size()) {
            int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(plusIsSpace && c == '+' ? ' ' : c);
    }
    return out;
}

std::string trimSpaces(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return std::string(s);
}

void splitTarget(std::string_view target, HttpRequest& req) {
    size_t q = target.find('?');
    req.path = decode(target.substr(0, q), false);
    if (q == std::string_view::npos) return;
    std::string_view query = target.substr(q + 1);
    while (!query.empty()) {
        size_t amp = query.find('&');
        std::string_view item = query.substr(0, amp);
        if (!item.empty()) {
            size_t eq = item.find('=');
            req.params.emplace_back(
                decode(item.substr(0, eq), true),
                eq == std::string_view::npos ? std::string() : decode(item.substr(eq + 1), true));
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
}

}  // namespace

bool isMultipart(const HttpRequest& req) {
    std::string type = req.header("content-type");
    for (char& c : type)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return type.rfind("multipart/form-data", 0) == 0;
}

std::optional<std::string> multipartPart(const HttpRequest& req, const std::string& field) {
    if (!isMultipart(req)) return std::nullopt;
    std::string type = req.header("content-type");
    size_t b = type.find("boundary=");
    if (b == std::string::npos) return std::nullopt;
    std::string boundary = type.substr(b + 9);
    if (size_t semi = boundary.find(';'); semi != std::string::npos) boundary.resize(semi);
    boundary = trimSpaces(boundary);
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
        boundary = boundary.substr(1, boundary.size() - 2);
    if (boundary.empty() || boundary.size() > 70) return std::nullopt;
    const std::string delim = "--" + boundary;
    const std::string& body = req.body;
    size_t pos = body.find(delim);
    while (pos != std::string::npos) {
        pos += delim.size();
        if (body.compare(pos, 2, "--") == 0) break;
        if (body.compare(pos, 2, "\r\n") != 0) break;
        pos += 2;
        size_t headEnd = body.find("\r\n\r\n", pos);
        if (headEnd == std::string::npos) break;
        std::string headers = body.substr(pos, headEnd - pos);
        size_t start = headEnd + 4;
        size_t next = body.find("\r\n" + delim, start);
        if (next == std::string::npos) break;
        for (char& c : headers)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        std::string lowerField = field;
        for (char& c : lowerField)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        size_t disp = headers.find("content-disposition:");
        if (disp != std::string::npos) {
            std::string line = headers.substr(disp, headers.find("\r\n", disp) - disp);
            std::string want = "name=\"" + lowerField + "\"";
            size_t at = line.find(want);
            // "filename=" also ends in name=: require the match to stand alone.
            if (at != std::string::npos && (at == 0 || line[at - 1] == ' ' || line[at - 1] == ';'))
                return body.substr(start, next - start);
        }
        pos = next + 2;
    }
    return std::nullopt;
}

// --- routing ------------------------------------------------------------------------------

void Router::exact(const std::string& method, const std::string& path, Route r) {
    exact_[{method, path}] = std::move(r);
}

void Router::prefix(const std::string& method, const std::string& prefix, Route r) {
    prefix_.emplace_back(std::pair{method, prefix}, std::move(r));
}

const Route* Router::find(const std::string& method, const std::string& path,
                          std::string& tail) const {
    auto it = exact_.find({method, path});
    if (it != exact_.end()) return &it->second;
    for (auto& [key, route] : prefix_) {
        const std::string& p = key.second;
        if (key.first == method && path.size() >= p.size() && path.compare(0, p.size(), p) == 0 &&
            path.find('/', p.size()) == std::string::npos) {
            tail = path.substr(p.size());
            return &route;
        }
    }
    return nullptr;
}

// --- addresses ----------------------------------------------------------------------------

namespace {

std::optional<std::vector<unsigned char>> addressBytes(const std::string& text) {
    boost::system::error_code ec;
    auto a = asio::ip::make_address(text, ec);
    if (ec) return std::nullopt;
    if (a.is_v6() && a.to_v6().is_v4_mapped())
        a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
    if (a.is_v4()) {
        auto b = a.to_v4().to_bytes();
        return std::vector<unsigned char>(b.begin(), b.end());
    }
    auto b = a.to_v6().to_bytes();
    return std::vector<unsigned char>(b.begin(), b.end());
}

}  // namespace

std::optional<Cidr> Cidr::parse(const std::string& text) {
    size_t slash = text.find('/');
    auto bytes = addressBytes(text.substr(0, slash));
    if (!bytes) return std::nullopt;
    int max = static_cast<int>(bytes->size() * 8), bits = max;
    if (slash != std::string::npos) {
        std::string b = text.substr(slash + 1);
        if (b.empty() || b.size() > 3 || b.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        bits = std::stoi(b);
        if (bits > max) return std::nullopt;
    }
    Cidr c;
    c.net_ = *bytes;
    c.bits_ = bits;
    return c;
}

bool Cidr::contains(const std::string& address) const {
    auto a = addressBytes(address);
    if (!a || a->size() != net_.size()) return false;
    for (int i = 0; i < bits_; ++i) {
        int byte = i / 8, bit = 7 - i % 8;
        if (((*a)[static_cast<size_t>(byte)] >> bit & 1) !=
            (net_[static_cast<size_t>(byte)] >> bit & 1))
            return false;
    }
    return true;
}

std::string clientAddress(const std::string& peer, const std::string& forwardedFor,
                          const std::vector<Cidr>& trusted) {
    auto isTrusted = [&](const std::string& a) {
        for (auto& c : trusted)
            if (c.contains(a)) return true;
        return false;
    };
    if (!isTrusted(peer) || forwardedFor.empty()) return peer;
    std::string_view rest = forwardedFor;
    std::string client = peer;
    while (!rest.empty()) {
        size_t comma = rest.rfind(',');
        std::string item =
            trimSpaces(comma == std::string_view::npos ? rest : rest.substr(comma + 1));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
        if (!addressBytes(item)) break;  // a forged or broken entry: trust nothing beyond it
        client = item;
        if (!isTrusted(item)) break;
    }
    return client;
}

// --- the server ---------------------------------------------------------------------------

struct HttpServer::Impl {
    Router router;
    HttpHooks hooks;
    HttpOptions options;
    // What a session's destructor touches outlives the loops: a forced stop leaves sessions
    // in the loops' queues, and they end when the loops are destroyed.
    std::atomic<size_t> bodyBytes{0};
    std::atomic<size_t> connections{0};
    std::atomic<bool> stopping{false};
    std::mutex sessionsMutex;
    std::unordered_map<std::uint64_t, std::weak_ptr<struct Session>> sessions;
    std::uint64_t nextId = 0;
    std::mutex logMutex;
    // One event loop per I/O thread: a connection stays on one loop, so its handlers never
    // run at once and need no strand, and the loops share no queue or lock.
    std::vector<std::unique_ptr<asio::io_context>> loops;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
    // Each loop's sessions, checked for a passed deadline a few times a second: one timer
    // per loop instead of a timer reset per connection at every step of every request.
    struct Sweep {
        explicit Sweep(asio::io_context& loop) : timer(loop) {}
        asio::steady_timer timer;
        std::vector<std::weak_ptr<struct Session>> sessions;  // touched on its loop only
    };
    std::vector<std::unique_ptr<Sweep>> sweeps;
    asio::io_context& ioc;  // the first loop: accepting, signals and stopping
    tcp::acceptor acceptor{ioc};
    asio::signal_set signals{ioc, SIGTERM, SIGINT};
    size_t nextLoop = 0;  // on the accepting loop only
    asio::thread_pool dbPool;
    asio::thread_pool hashPool;

    static std::vector<std::unique_ptr<asio::io_context>> makeLoops(int n) {
        std::vector<std::unique_ptr<asio::io_context>> v;
        for (int i = 0; i < std::max(n, 1); ++i) v.push_back(std::make_unique<asio::io_context>(1));
        return v;
    }

    Impl(Router r, HttpHooks h, HttpOptions o)
        : router(std::move(r)),
          hooks(std::move(h)),
          options(std::move(o)),
          loops(makeLoops(options.ioThreads)),
          guards(makeGuards(loops)),
          sweeps(makeSweeps(loops)),
          ioc(*loops.front()),
          dbPool(options.dbWorkers),
          hashPool(options.hashWorkers) {
        for (auto& l : loops) FiberLoop::of(*l).setLimit(options.fibersPerLoop);
    }

    static std::vector<asio::executor_work_guard<asio::io_context::executor_type>> makeGuards(
        const std::vector<std::unique_ptr<asio::io_context>>& all) {
        std::vector<asio::executor_work_guard<asio::io_context::executor_type>> v;
        v.reserve(all.size());
        for (auto& l : all) v.push_back(asio::make_work_guard(*l));
        return v;
    }

    static std::vector<std::unique_ptr<Sweep>> makeSweeps(
        const std::vector<std::unique_ptr<asio::io_context>>& all) {
        std::vector<std::unique_ptr<Sweep>> v;
        v.reserve(all.size());
        for (auto& l : all) v.push_back(std::make_unique<Sweep>(*l));
        return v;
    }

    void accept();
    void sweep(size_t loop);
    void beginStop();
    void log(const std::string& method, const std::string& path, int status, int code,
             Clock::time_point start) {
        if (!options.requestLog) return;
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        // Method, path, status, envelope code and time only: never a query, body or header.
        std::lock_guard lock(logMutex);
        std::fprintf(stderr, "%s %s %d %d %lldms\n", method.c_str(), path.c_str(), status,
                     code ? code : status, static_cast<long long>(ms.count()));
    }
};

namespace {

// Whether the client takes gzip: named in Accept-Encoding, or "*" when gzip is not named,
// with a q above 0.
bool acceptsGzip(const std::string& header) {
    std::optional<bool> gzip, star;
    size_t at = 0;
    while (at < header.size()) {
        size_t end = std::min(header.find(',', at), header.size());
        std::string item = header.substr(at, end - at);
        at = end + 1;
        std::string name;
        double q = 1;
        size_t semi = item.find(';');
        for (char c : item.substr(0, semi))
            if (c != ' ' && c != '\t') name += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        if (semi != std::string::npos) {
            size_t qAt = item.find("q=", semi);
            if (qAt != std::string::npos) q = std::strtod(item.c_str() + qAt + 2, nullptr);
        }
        if (name == "gzip") gzip = q > 0;
        if (name == "*") star = q > 0;
    }
    return gzip ? *gzip : star.value_or(false);
}

// The gzip form of `text`, or nothing when zlib fails. Level 1: most of the gain on JSON for
// a fraction of the time of the default.
std::optional<std::string> gzipped(const std::string& text) {
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

}  // namespace

struct Session : std::enable_shared_from_this<Session> {
    enum class State { Idle, Header, Authenticating, Body, Working, Writing };

    HttpServer::Impl& srv;
    std::uint64_t id;
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    std::optional<bhttp::request_parser<bhttp::empty_body>> head;
    std::optional<bhttp::request_parser<bhttp::string_body>> full;
    std::string sendHead, sendBody;  // the answer being written
    HttpRequest req;
    const Route* route = nullptr;
    size_t reserved = 0;
    size_t headerBytes = 0;  // of the header being read, taken by the parser so far
    bool keepAlive = true;
    bool continued = false;  // "100 Continue" sent for this request
    bool gzipBody = false;   // the body came with Content-Encoding: gzip
    State state = State::Idle;
    Clock::time_point started, drainUntil;
    // When the sweep of this loop closes the connection, unless a handler is working on it.
    Clock::time_point deadline = Clock::time_point::max();
    std::string peer;

    Session(HttpServer::Impl& s, std::uint64_t i, tcp::socket socket)
        : srv(s), id(i), stream(std::move(socket)) {
        boost::system::error_code ec;
        auto ep = stream.socket().remote_endpoint(ec);
        if (!ec) {
            auto a = ep.address();
            if (a.is_v6() && a.to_v6().is_v4_mapped())
                a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
            peer = a.to_string();
        }
        stream.socket().set_option(tcp::no_delay(true), ec);
        // Reads and writes are tried at once and wait for the loop only when they must.
        stream.socket().non_blocking(true, ec);
    }

    void expireIn(std::chrono::milliseconds d) { deadline = Clock::now() + d; }

    // Called by the sweep when the deadline has passed: the pending operation ends with an
    // error and its handler lets the session go.
    void timeOut() {
        deadline = Clock::time_point::max();
        if (state == State::Working || state == State::Authenticating) return;
        close();
    }

    ~Session() {
        releaseBody();
        srv.connections.fetch_sub(1);
        std::lock_guard lock(srv.sessionsMutex);
        srv.sessions.erase(id);
    }

    void releaseBody() {
        if (reserved) srv.bodyBytes.fetch_sub(reserved);
        reserved = 0;
    }

    void close() {
        boost::system::error_code ec;
        stream.socket().shutdown(tcp::socket::shutdown_both, ec);
        stream.socket().close(ec);
    }

    // Called on this session's loop when the server stops.
    void stopSoft() {
        if (state == State::Idle) close();
    }

    void idle() {
        state = State::Idle;
        req = HttpRequest();
        route = nullptr;
        continued = false;
        gzipBody = false;
        head.reset();
        full.reset();
        if (srv.stopping) return close();
        if (buffer.size() > 0) {
            // A pipelined request: through the loop, so a long run of them cannot deepen the
            // stack.
            return asio::post(stream.get_executor(),
                              [self = shared_from_this()] { self->readHeader(); });
        }
        expireIn(srv.options.limits.idleDeadline);
        awaitRequest();
    }

    // Waits until the socket can be read, holding no buffer: an idle connection keeps no
    // memory of its own, and the read made then finds the request instead of nothing. Also
    // for the rest of a header that came in parts.
    void awaitRequest() {
        stream.socket().async_wait(tcp::socket::wait_read,
                                   [self = shared_from_this()](beast::error_code ec) {
                                       if (ec) return self->close();
                                       self->readRequest();
                                   });
    }

    void readRequest() {
        // One per thread: the header is parsed out of it before any other session runs here.
        thread_local std::array<char, 16384> scratch;
        beast::error_code ec;
        size_t n = stream.socket().read_some(asio::buffer(scratch), ec);
        if (ec == asio::error::would_block || ec == asio::error::try_again) return awaitRequest();
        if (ec) return close();
        readHeader(std::string_view(scratch.data(), n));
    }

    // Parses the header from what has arrived (`fresh` bytes after the buffer's) and reads
    // more until it is complete. The parser takes each complete field as it comes, so the
    // header's size is counted here over all of its reads. What follows the header stays in
    // the buffer.
    void readHeader(std::string_view fresh = {}) {
        if (state != State::Header) {
            state = State::Header;
            head.emplace();
            head->header_limit(static_cast<std::uint32_t>(srv.options.limits.maxHeaderBytes));
            // The size is judged by the route once the header is in (boost::none compares
            // wrong).
            head->body_limit(std::numeric_limits<std::uint64_t>::max());
            headerBytes = 0;
            expireIn(srv.options.limits.headerDeadline);
        }
        beast::error_code ec;
        size_t used = 0;
        if (buffer.size() == 0) {
            used = head->put(asio::buffer(fresh.data(), fresh.size()), ec);
            fresh.remove_prefix(used);
        } else {
            buffer.commit(asio::buffer_copy(buffer.prepare(fresh.size()),
                                            asio::buffer(fresh.data(), fresh.size())));
            fresh = {};
            used = head->put(buffer.data(), ec);
            buffer.consume(used);
        }
        headerBytes += used;
        if (!fresh.empty())
            buffer.commit(asio::buffer_copy(buffer.prepare(fresh.size()),
                                            asio::buffer(fresh.data(), fresh.size())));
        if (ec == bhttp::error::need_more) ec = {};
        const size_t waiting = head->is_header_done() ? 0 : buffer.size();
        if (!ec && headerBytes + waiting > srv.options.limits.maxHeaderBytes)
            ec = bhttp::error::header_limit;
        if (ec || head->is_header_done()) return onHeader(ec);
        awaitRequest();
    }

    void refuse(int status, const std::string& msg, bool closeAfter) {
        HttpResponse r;
        r.status = status;
        r.code = status;
        r.body = srv.hooks.envelope(status, msg);
        r.close = closeAfter;
        write(std::move(r));
    }

    void onHeader(beast::error_code ec) {
        started = Clock::now();
        if (ec == bhttp::error::header_limit) {
            req.method = "-";
            return refuse(431, "请求头过大", true);
        }
        if (ec) {
            // A syntax error earns an answer; a timeout or a closed peer does not.
            if (ec.category() == bhttp::make_error_code(bhttp::error::bad_target).category() &&
                ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message) {
                req.method = "-";
                return refuse(400, "请求无法处理", true);
            }
            return close();
        }
        const auto& h = head->get();
        const auto& lim = srv.options.limits;
        keepAlive = h.keep_alive();
        req.method = std::string(h.method_string());
        size_t fields = 0;
        for (auto it = h.begin(); it != h.end(); ++it) ++fields;
        if (fields > lim.maxHeaders) return refuse(431, "请求头过多", true);
        if (h.target().size() > lim.maxTarget) return refuse(414, "请求地址过长", true);
        splitTarget(std::string_view(h.target().data(), h.target().size()), req);
        req.headers.reserve(fields);
        for (auto it = h.begin(); it != h.end(); ++it) {
            std::string name(it->name_string());
            for (char& c : name)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            req.headers.emplace_back(std::move(name), std::string(it->value()));
        }
        req.peer = peer;
        std::string forwarded;
        for (auto& [k, v] : req.headers)
            if (k == "x-forwarded-for") forwarded += (forwarded.empty() ? "" : ",") + v;
        req.client = clientAddress(peer, forwarded, srv.options.trustedProxies);

        // A chunked body has no size to check up front; it is refused unread. A gzip body is
        // taken in at its sent size and inflated only up to the body cap.
        std::string transfer = req.header("transfer-encoding");
        if (!transfer.empty() && transfer != "identity")
            return refuse(411, "请求需要注明长度", true);
        std::string encoding = req.header("content-encoding");
        for (char& c : encoding)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        gzipBody = encoding == "gzip";
        if (!encoding.empty() && encoding != "identity" && !gzipBody)
            return refuse(415, "不支持压缩的请求内容", true);

        std::uint64_t length = head->content_length().value_or(0);
        route = srv.router.find(req.method, req.path, req.tail);
        if (!route) return refuse(404, "接口不存在", length > 0);
        if (length > lim.maxBody) return refuse(413, "请求内容过大", true);
        if (route->access == Access::Token && !srv.hooks.tokenSigned(req))
            return refuseLogin(length > 0);
        if (length == 0) return work();
        if (srv.bodyBytes.fetch_add(length) + length > lim.bodyBudget) {
            srv.bodyBytes.fetch_sub(length);
            return refuse(503, "服务器繁忙，请稍后再试", true);
        }
        reserved = static_cast<size_t>(length);
        if (route->access != Access::Token) return readBody();
        // The token's account and generation are checked before the body is taken in.
        state = State::Authenticating;
        asio::post(srv.dbPool, [self = shared_from_this()] {
            std::optional<std::int64_t> account;
            try {
                account = self->srv.hooks.authenticate(self->req);
            } catch (...) {
            }
            asio::post(self->stream.get_executor(), [self, account] {
                if (!account) {
                    self->releaseBody();
                    return self->refuseLogin(true);
                }
                self->req.authenticated = true;
                self->req.account = account;
                self->readBody();
            });
        });
    }

    void refuseLogin(bool closeAfter) {
        HttpResponse r;
        r.code = 401;
        r.status = route && route->statusFromCode ? 401 : 200;
        r.body = srv.hooks.envelope(401, "登录已失效，请重新登录");
        r.close = closeAfter;
        write(std::move(r));
    }

    void readBody() {
        state = State::Body;
        std::string expect = req.header("expect");
        for (char& c : expect)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (expect == "100-continue" && !continued) {
            // The client waits for this before it sends the body (curl does for large ones).
            continued = true;
            static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            expireIn(srv.options.limits.writeDeadline);
            asio::async_write(stream, asio::buffer(kContinue),
                              [self = shared_from_this()](beast::error_code ec, size_t) {
                                  if (ec) {
                                      self->releaseBody();
                                      return self->close();
                                  }
                                  self->readBody();
                              });
            return;
        }
        full.emplace(std::move(*head));
        head.reset();
        full->body_limit(srv.options.limits.maxBody);
        expireIn(srv.options.limits.bodyDeadline);
        bhttp::async_read(stream, buffer, *full,
                          [self = shared_from_this()](beast::error_code ec, size_t) {
                              if (ec == bhttp::error::body_limit)
                                  return self->refuse(413, "请求内容过大", true);
                              if (ec) {
                                  self->releaseBody();
                                  return self->close();
                              }
                              self->req.body = std::move(self->full->get().body());
                              self->full.reset();
                              self->work();
                          });
    }

    // The handler's answer, compressed when it is large JSON and the client takes gzip.
    HttpResponse answer(const std::function<HttpResponse(HttpRequest&)>& handler) {
        HttpResponse r;
        try {
            if (gzipBody && !req.body.empty() && !inflateBody(r)) {
                // r holds the refusal
            } else {
                r = handler(req);
            }
        } catch (const RunOnWorker&) {
            throw;
        } catch (...) {
            r.status = 500;
            r.code = 500;
            r.body = srv.hooks.envelope(500, "服务器内部错误");
        }
        // Large JSON answers (a whole street) go compressed to a client that takes gzip;
        // an answer with a validator stays as it is, so its ETag names one form. Images
        // are compressed already.
        if (r.body.size() >= kGzipFrom && r.etag.empty() && r.contentEncoding.empty() &&
            r.contentType.rfind("application/json", 0) == 0 &&
            acceptsGzip(req.header("accept-encoding"))) {
            if (auto z = gzipped(r.body)) {
                r.body = std::move(*z);
                r.contentEncoding = "gzip";
            }
        }
        return r;
    }

    void work() {
        state = State::Working;
        if (route->quick && req.body.empty() && !gzipBody) {
            if (route->quickInFiber) return workInFiber();
            std::optional<HttpResponse> r;
            try {
                r = answer(route->quick);
            } catch (const RunOnWorker&) {
            }
            if (r) {
                releaseBody();
                return write(std::move(*r));
            }
        }
        workOnWorker();
    }

    // The quick handler in a fiber of this connection's loop: where it waits for the database
    // the loop serves other connections, and no worker thread is woken.
    void workInFiber() {
        auto& loop = stream.get_executor().target<asio::io_context::executor_type>()->context();
        FiberLoop::of(loop).start([self = shared_from_this()] {
            std::optional<HttpResponse> r;
            try {
                r = self->answer(self->route->quick);
            } catch (const RunOnWorker&) {
            }
            if (!r) return self->workOnWorker();
            self->releaseBody();
            self->write(std::move(*r));
        });
    }

    void workOnWorker() {
        auto job = [self = shared_from_this()] {
            HttpResponse r;
            try {
                r = self->answer(self->route->handler);
            } catch (const RunOnWorker&) {
                r.status = r.code = 500;
                r.body = self->srv.hooks.envelope(500, "服务器内部错误");
            }
            asio::post(self->stream.get_executor(), [self, r = std::move(r)]() mutable {
                self->releaseBody();
                self->write(std::move(r));
            });
        };
        if (route->pool == WorkerPool::Hash)
            asio::post(srv.hashPool, std::move(job));
        else
            asio::post(srv.dbPool, std::move(job));
    }

    // Replaces the gzip body by its content, on a worker. False with the refusal in `r` when
    // the content would pass the body cap or the budget, or is not gzip.
    bool inflateBody(HttpResponse& r) {
        const size_t cap = srv.options.limits.maxBody;
        auto refuseWith = [&](int status, const char* msg) {
            r.status = r.code = status;
            r.body = srv.hooks.envelope(status, msg);
            return false;
        };
        z_stream z{};
        if (inflateInit2(&z, 15 + 16) != Z_OK) return refuseWith(500, "服务器内部错误");
        std::string out;
        out.resize(std::min(cap + 1, std::max<size_t>(req.body.size() * 4, 64 * 1024)));
        z.next_in = reinterpret_cast<Bytef*>(req.body.data());
        z.avail_in = static_cast<uInt>(req.body.size());
        int rc = Z_OK;
        size_t used = 0;
        while (rc == Z_OK) {
            if (used == out.size()) {
                if (out.size() > cap) break;  // one byte past the cap is enough to know
                out.resize(std::min(cap + 1, out.size() * 2));
            }
            z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
            z.avail_out = static_cast<uInt>(out.size() - used);
            rc = inflate(&z, Z_NO_FLUSH);
            used = out.size() - z.avail_out;
        }
        const bool trailing = z.avail_in != 0;
        inflateEnd(&z);
        if (used > cap) return refuseWith(413, "请求内容过大");
        if (rc != Z_STREAM_END || trailing) return refuseWith(400, "请求无法处理");
        out.resize(used);
        // The content counts against the budget from here, in place of the sent bytes.
        if (out.size() > reserved) {
            const size_t extra = out.size() - reserved;
            if (srv.bodyBytes.fetch_add(extra) + extra > srv.options.limits.bodyBudget) {
                srv.bodyBytes.fetch_sub(extra);
                return refuseWith(503, "服务器繁忙，请稍后再试");
            }
            reserved += extra;
        }
        req.body = std::move(out);
        return true;
    }

    void write(HttpResponse r) {
        state = State::Writing;
        srv.log(req.method, req.path, r.status, r.code, started);
        keepAlive = keepAlive && !r.close && !srv.stopping;
        // Written by hand: the few fields an answer has need no field container.
        sendHead.clear();
        sendHead += "HTTP/1.1 ";
        sendHead += std::to_string(r.status);
        sendHead += ' ';
        auto reason = bhttp::obsolete_reason(static_cast<bhttp::status>(r.status));
        sendHead.append(reason.data(), reason.size());
        sendHead += "\r\n";
        auto field = [this](const char* name, const std::string& value) {
            sendHead += name;
            sendHead += ": ";
            sendHead += value;
            sendHead += "\r\n";
        };
        if (r.status != 304) field("Content-Type", r.contentType);
        if (!r.etag.empty()) field("ETag", r.etag);
        if (!r.contentEncoding.empty()) field("Content-Encoding", r.contentEncoding);
        if (r.body.size() >= kGzipFrom || !r.contentEncoding.empty())
            field("Vary", "Accept-Encoding");
        if (!keepAlive) field("Connection", "close");
        field("Content-Length", std::to_string(r.body.size()));
        sendHead += "\r\n";
        sendBody = std::move(r.body);
        expireIn(srv.options.limits.writeDeadline);
        // Most answers fit the socket's buffer at once; only the rest waits for the loop.
        std::array<asio::const_buffer, 2> buffers{asio::buffer(sendHead), asio::buffer(sendBody)};
        beast::error_code ec;
        size_t sent = stream.socket().write_some(buffers, ec);
        if (ec == asio::error::would_block || ec == asio::error::try_again) {
            ec = {};
            sent = 0;
        }
        if (ec) return close();
        if (sent == sendHead.size() + sendBody.size()) return written();
        beast::buffers_suffix<std::array<asio::const_buffer, 2>> rest(buffers);
        rest.consume(sent);
        asio::async_write(stream, rest, [self = shared_from_this()](beast::error_code e, size_t) {
            if (e) return self->close();
            self->written();
        });
    }

    void written() {
        if (!keepAlive) {
            // Half-close and let the peer read the answer before the socket goes.
            boost::system::error_code e;
            stream.socket().shutdown(tcp::socket::shutdown_send, e);
            return drain();
        }
        // The answer's memory goes while the connection waits; the header's is reused.
        sendBody = std::string();
        idle();
    }

    // After an answer that ends the connection, unread input is discarded for a moment so
    // the peer is not reset before it has read the answer.
    void drain() {
        state = State::Writing;
        if (drainUntil == Clock::time_point()) drainUntil = Clock::now() + std::chrono::seconds(2);
        if (Clock::now() >= drainUntil) return close();
        deadline = drainUntil;
        buffer.clear();
        stream.async_read_some(buffer.prepare(65536),
                               [self = shared_from_this()](beast::error_code ec, size_t) {
                                   if (ec) return self->close();
                                   self->drain();
                               });
    }
};

void HttpServer::Impl::accept() {
    const size_t at = nextLoop++ % loops.size();
    asio::io_context& loop = *loops[at];
    acceptor.async_accept(loop.get_executor(), [this, at](beast::error_code ec, tcp::socket s) {
        if (ec) {
            if (!acceptor.is_open()) return;
            // Out of descriptors and the like: pause briefly instead of spinning.
            auto timer = std::make_shared<asio::steady_timer>(ioc, std::chrono::milliseconds(50));
            timer->async_wait([this, timer](beast::error_code) {
                if (acceptor.is_open()) accept();
            });
            return;
        }
        if (connections.load() >= options.limits.maxConnections || stopping) {
            boost::system::error_code e;
            s.close(e);
        } else {
            connections.fetch_add(1);
            std::shared_ptr<Session> session;
            {
                std::lock_guard lock(sessionsMutex);
                std::uint64_t id = ++nextId;
                session = std::make_shared<Session>(*this, id, std::move(s));
                sessions[id] = session;
            }
            asio::dispatch(session->stream.get_executor(), [this, at, session] {
                sweeps[at]->sessions.push_back(session);
                session->idle();
            });
        }
        accept();
    });
}

void HttpServer::Impl::sweep(size_t at) {
    Sweep& s = *sweeps[at];
    const auto now = Clock::now();
    for (size_t i = 0; i < s.sessions.size();) {
        auto session = s.sessions[i].lock();
        if (!session) {
            s.sessions[i] = std::move(s.sessions.back());
            s.sessions.pop_back();
            continue;
        }
        if (session->deadline <= now) session->timeOut();
        ++i;
    }
    // Deadlines are seconds long: a fifth of a second late is soon enough.
    s.timer.expires_after(std::chrono::milliseconds(200));
    s.timer.async_wait([this, at](beast::error_code ec) {
        if (!ec) sweep(at);
    });
}

void HttpServer::Impl::beginStop() {
    if (stopping.exchange(true)) return;
    asio::post(acceptor.get_executor(), [this] {
        boost::system::error_code ec;
        acceptor.close(ec);
    });
    signals.cancel();
    std::vector<std::shared_ptr<Session>> live;
    {
        std::lock_guard lock(sessionsMutex);
        for (auto& [id, w] : sessions)
            if (auto s = w.lock()) live.push_back(std::move(s));
    }
    for (auto& s : live) asio::post(s->stream.get_executor(), [s] { s->stopSoft(); });
    // Waits for the sessions in flight, but not for ever.
    auto deadline = Clock::now() + std::chrono::seconds(30);
    auto timer = std::make_shared<asio::steady_timer>(ioc);
    auto check = std::make_shared<std::function<void()>>();
    *check = [this, timer, check, deadline] {
        if (connections.load() == 0 || Clock::now() > deadline) {
            for (auto& g : guards) g.reset();
            for (auto& l : loops) l->stop();
            *check = nullptr;
            return;
        }
        timer->expires_after(std::chrono::milliseconds(20));
        timer->async_wait([check](beast::error_code) {
            if (*check) (*check)();
        });
    };
    asio::post(ioc, [check] { (*check)(); });
}

HttpServer::HttpServer(Router router, HttpHooks hooks, HttpOptions options)
    : impl_(std::make_unique<Impl>(std::move(router), std::move(hooks), std::move(options))) {}

HttpServer::~HttpServer() {
    impl_->dbPool.join();
    impl_->hashPool.join();
}

int HttpServer::listen(const std::string& host, int port) {
    // Each connection is a descriptor: take every one the system allows.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    boost::system::error_code ec;
    auto address = asio::ip::make_address(host, ec);
    if (ec) {
        tcp::resolver resolver(impl_->ioc);
        auto results = resolver.resolve(host, std::to_string(port), ec);
        if (ec || results.empty()) throw std::runtime_error("cannot resolve " + host);
        address = results.begin()->endpoint().address();
    }
    tcp::endpoint ep(address, static_cast<unsigned short>(port));
    auto& a = impl_->acceptor;
    a.open(ep.protocol(), ec);
    if (!ec) a.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) a.bind(ep, ec);
    if (!ec) a.listen(std::max(impl_->options.limits.backlog, 511), ec);
    if (ec)
        throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) + ": " +
                                 ec.message());
    return a.local_endpoint().port();
}

void HttpServer::run() {
    Impl& s = *impl_;
    s.signals.async_wait([&s](beast::error_code ec, int) {
        if (!ec) s.beginStop();
    });
    s.accept();
    for (size_t i = 0; i < s.loops.size(); ++i) asio::post(*s.loops[i], [&s, i] { s.sweep(i); });
    if (s.hooks.started) asio::post(s.ioc, [&s] { s.hooks.started(s.ioc); });
    std::vector<std::thread> threads;
    for (size_t i = 1; i < s.loops.size(); ++i)
        threads.emplace_back([&s, i] { s.loops[i]->run(); });
    s.ioc.run();
    for (auto& t : threads) t.join();
}

void HttpServer::stop() {
    asio::post(impl_->ioc, [this] { impl_->beginStop(); });
}

}  // namespace server

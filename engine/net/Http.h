#pragma once
// HTTP client over libcurl's multi interface, polled once per frame by the engine.
// Completion callbacks run only on the main thread, from Poll(). TLS peers are verified;
// redirects (http/https only) are followed.
//
//   engine.http().Send(HttpRequest::Get(url), [](const HttpResponse& r) { ... });
//   // or, inside a routine:
//   HttpResponse r = co_await engine.http().Fetch(HttpRequest::Get(url));
//
// An answer with any status (404 and 500 too) is a completed exchange: the caller judges
// the status. A transport failure (refused, name lookup, time-out, TLS) is also completed,
// with an error text and status 0. Cancelled requests call nothing back.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace engine {

class Logger;

// Header list with case-insensitive names; keeps the order received.
class HttpHeaders {
public:
    void Add(std::string name, std::string value);
    void Set(std::string name, std::string value);  // replaces every header of that name
    // First value of the name ("DATE" finds "Date"); null when absent.
    const std::string* Find(std::string_view name) const;
    std::string Get(std::string_view name) const;  // "" when absent
    bool Has(std::string_view name) const { return Find(name) != nullptr; }
    std::vector<std::string> GetAll(std::string_view name) const;
    const std::vector<std::pair<std::string, std::string>>& all() const { return items_; }
    bool empty() const { return items_.empty(); }
    void Clear() { items_.clear(); }

private:
    std::vector<std::pair<std::string, std::string>> items_;
};

// One part of a multipart/form-data body: a plain field, or a file part when filename or
// contentType is set.
struct HttpFormPart {
    std::string name;
    std::string data;  // raw bytes
    std::string filename;
    std::string contentType;

    static HttpFormPart Field(std::string name, std::string value) {
        return {std::move(name), std::move(value), {}, {}};
    }
    static HttpFormPart File(std::string name, std::string bytes, std::string filename,
                             std::string contentType) {
        return {std::move(name), std::move(bytes), std::move(filename), std::move(contentType)};
    }
};

struct HttpRequest {
    std::string method = "GET";  // GET, POST, PUT, DELETE, HEAD, PATCH ...
    std::string url;
    HttpHeaders headers;
    std::string body;                // raw bytes; ignored when form is not empty
    std::vector<HttpFormPart> form;  // sent as multipart/form-data (the form sets the type)
    double timeoutSeconds = 0;       // whole exchange; 0 = none
    bool followRedirects = true;
    // A longer answer body fails the exchange with an error instead of filling memory
    // (links users paste can point anywhere). 0 = no limit.
    std::uint64_t maxBodyBytes = kDefaultMaxBodyBytes;
    // Sends the body gzip-compressed with Content-Encoding: gzip (for servers that take it).
    bool gzipBody = false;

    static constexpr std::uint64_t kDefaultMaxBodyBytes = 64ull << 20;

    static HttpRequest Get(std::string url);
    static HttpRequest Post(std::string url, std::string body, std::string contentType);
    static HttpRequest Put(std::string url, std::string body, std::string contentType);
    static HttpRequest Delete(std::string url);
    static HttpRequest PostForm(std::string url, std::vector<HttpFormPart> form);
};

struct HttpResponse {
    // The exchange ran to its end: an answer arrived, or the transport failed (then
    // error is set). False only for an exchange that was never carried out.
    bool completed = false;
    long status = 0;      // HTTP status of the final answer; 0 when none arrived
    std::string reason;   // the status line's reason phrase ("Not Found"), may be empty
    std::string error;    // transport failure text; empty when an answer arrived
    std::string body;     // raw bytes of the final answer
    HttpHeaders headers;  // of the final answer
    std::string url;      // final URL after redirects

    bool ok() const { return completed && error.empty() && status >= 200 && status < 300; }
    // error, or for an answer with status 400 or more the status text
    // ("HTTP/1.1 404 Not Found"); empty otherwise.
    std::string ErrorDescription() const;
};

struct HttpRequestId {
    std::uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const HttpRequestId&) const = default;
};

class HttpClient {
public:
    using Callback = std::function<void(const HttpResponse&)>;

    explicit HttpClient(Logger& log);
    ~HttpClient();  // cancels everything still out
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts the exchange. When owner is set and has been destroyed by the time the
    // exchange ends (or at the next poll), the request is cancelled and done is not called.
    HttpRequestId Send(HttpRequest request, Callback done, Object* owner = nullptr);
    void Cancel(HttpRequestId id);
    void CancelAll();
    bool IsPending(HttpRequestId id) const;
    std::size_t pendingCount() const;

    // Drives the transfers and calls back the finished ones. The engine calls it once per
    // frame; call it directly only outside the engine's loop.
    void Poll();
    // Blocks up to timeoutMs until a transfer has something to do (for loops that would
    // otherwise spin). Returns at once when nothing is pending.
    void WaitForActivity(int timeoutMs);

    // Awaitable form for routines: co_await Fetch(request) gives the response. Ending the
    // routine while it waits cancels the request.
    class FetchAwaiter {
    public:
        FetchAwaiter(HttpClient& client, HttpRequest request)
            : client_(&client), request_(std::move(request)) {}
        FetchAwaiter(FetchAwaiter&& o) noexcept;
        FetchAwaiter& operator=(FetchAwaiter&&) = delete;
        ~FetchAwaiter();
        bool await_ready() const noexcept { return false; }
        void await_suspend(Routine::Handle h);
        HttpResponse await_resume() {
            return response_->has_value() ? std::move(**response_) : HttpResponse{};
        }

    private:
        HttpClient* client_;
        HttpRequest request_;
        HttpRequestId id_;
        std::shared_ptr<std::optional<HttpResponse>> response_ =
            std::make_shared<std::optional<HttpResponse>>();
    };
    FetchAwaiter Fetch(HttpRequest request) { return FetchAwaiter(*this, std::move(request)); }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine

/*
 * Runs HTTP exchanges through one libcurl multi handle without blocking the caller. Send builds a
 * Transfer, which owns the request, the curl handles and the growing response, and stores it in a
 * map under its id. Poll lets libcurl move the data, during which OnHeader and OnBody fill the
 * response; it then has Finish settle status and error, and finally hands the response to the
 * callback. Cancelling is just erasing the map entry, since the Transfer destructor detaches and
 * frees everything. FetchAwaiter puts the same Send and callback behind co_await, waking the
 * routine when the answer is there.
 */
#include "engine/net/Http.h"

#include <curl/curl.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <map>

#include "engine/core/Log.h"

namespace engine {

namespace {
bool EqualNoCase(std::string_view a, std::string_view b) {
    // The sizes must be compared first: std::equal gets no end for b and would read past a shorter
    // one.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               // The lambda takes unsigned char because std::tolower is undefined for negative
               // values, which plain char can give for bytes above 127.
               return std::tolower(x) == std::tolower(y);
           });
}

// Returns a view into the caller's bytes, so the result must not outlive them. Line ends are
// stripped only at the back, which also turns a bare "\r\n" into an empty view.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}
}  // namespace

// ---- headers ---------------------------------------------------------------------------

void HttpHeaders::Add(std::string name, std::string value) {
    items_.emplace_back(std::move(name), std::move(value));
}

void HttpHeaders::Set(std::string name, std::string value) {
    // Must run before name is moved from below. The new header goes to the end of the list, not to
    // the place of the one it replaces.
    std::erase_if(items_, [&](auto& p) { return EqualNoCase(p.first, name); });
    Add(std::move(name), std::move(value));
}

// The pointer leads into the list itself, so a later Add, Set or Clear can leave it dangling; Get
// returns a copy instead.
const std::string* HttpHeaders::Find(std::string_view name) const {
    for (const auto& [k, v] : items_)
        if (EqualNoCase(k, name)) return &v;
    return nullptr;
}

std::string HttpHeaders::Get(std::string_view name) const {
    const std::string* v = Find(name);
    return v ? *v : std::string();
}

std::vector<std::string> HttpHeaders::GetAll(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& [k, v] : items_)
        if (EqualNoCase(k, name)) out.push_back(v);
    return out;
}

// ---- requests and responses --------------------------------------------------------------

HttpRequest HttpRequest::Get(std::string url) {
    HttpRequest r;
    r.url = std::move(url);
    return r;
}

HttpRequest HttpRequest::Post(std::string url, std::string body, std::string contentType) {
    HttpRequest r;
    r.method = "POST";
    r.url = std::move(url);
    r.body = std::move(body);
    // With an empty contentType no header is set here, and libcurl adds its own form-urlencoded
    // type to a body sent through its post fields.
    if (!contentType.empty()) r.headers.Set("Content-Type", std::move(contentType));
    return r;
}

HttpRequest HttpRequest::Put(std::string url, std::string body, std::string contentType) {
    // Shares the body and content type handling of Post; only the method word differs.
    HttpRequest r = Post(std::move(url), std::move(body), std::move(contentType));
    r.method = "PUT";
    return r;
}

HttpRequest HttpRequest::Delete(std::string url) {
    HttpRequest r;
    r.method = "DELETE";
    r.url = std::move(url);
    return r;
}

HttpRequest HttpRequest::PostForm(std::string url, std::vector<HttpFormPart> form) {
    HttpRequest r;
    r.method = "POST";
    r.url = std::move(url);
    r.form = std::move(form);
    return r;
}

// Transport or callback errors come before the status. The "HTTP/1.1" prefix is fixed text,
// whatever protocol the server spoke: status 404 with an empty reason gives "HTTP/1.1 404".
std::string HttpResponse::ErrorDescription() const {
    if (!error.empty()) return error;
    if (completed && status >= 400) {
        std::string s = "HTTP/1.1 " + std::to_string(status);
        if (!reason.empty()) s += " " + reason;
        return s;
    }
    return {};
}

// ---- client ----------------------------------------------------------------------------

namespace {
// One exchange from Send to its callback. Its address is given to libcurl as callback data and as
// the private pointer, and libcurl reads the request body and header list in place, so it must
// stay put and keep them alive while the easy handle exists.
struct Transfer {
    HttpRequestId id;
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    // True only while the easy handle is attached to multi; the destructor and Finish use it so
    // that the handle is detached once.
    bool inMulti = false;
    HttpRequest request;
    HttpClient::Callback done;
    Handle<Object> owner;
    // Kept apart from the handle so that a request sent without an owner is not mistaken for one
    // whose owner has died.
    bool hasOwner = false;
    curl_slist* headerList = nullptr;
    curl_mime* mime = nullptr;
    char errbuf[CURL_ERROR_SIZE] = {};
    HttpResponse response;
    // Set by Finish, or by Send when the request could not start; Poll delivers only transfers
    // with this flag.
    bool finished = false;
    // Set by a callback that stopped the transfer; replaces libcurl's generic write error.
    std::string callbackError;

    Transfer() = default;
    // Owns libcurl handles; it lives behind a unique_ptr and never moves (curl keeps &errbuf).
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    // The order matters: the easy handle leaves the multi handle before it is cleaned up, and the
    // header list and form it refers to are freed only after it is gone.
    ~Transfer() {
        if (inMulti) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (headerList) curl_slist_free_all(headerList);
        if (mime) curl_mime_free(mime);
    }
    bool OwnerGone() const { return hasOwner && !owner.Alive(); }
};

std::string TooLargeText(std::uint64_t limit) {
    return "response body is larger than the limit of " + std::to_string(limit) + " bytes";
}

// libcurl calls these from C: nothing may leave them by exception. Returning a count other
// than the one given aborts the transfer.
// The gzip form of `text`, "" when zlib fails. Level 1: most of the gain on JSON at a small
// part of the default level's time.
std::string Gzipped(const std::string& text) {
    z_stream z{};
    // Window bits 15 plus 16 ask zlib for a gzip header and trailer instead of its own wrapper,
    // matching the Content-Encoding that Configure sets.
    if (deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can complete;
    // the string is cut to the real length afterwards.
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END ? out : std::string();
}

size_t OnBody(char* data, size_t size, size_t count, void* user) noexcept {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    try {
        const std::uint64_t limit = t->request.maxBodyBytes;
        // The chunk is refused whole, before it is appended. With a limit of 10 and 8 bytes
        // stored, 2 more fit, while 3 more make 11 and stop the transfer.
        if (limit != 0 && t->response.body.size() + n > limit) {
            // Checked while streaming too: a chunked answer has no length to refuse up front.
            t->callbackError = TooLargeText(limit);
            return 0;
        }
        t->response.body.append(data, n);
        return n;
    } catch (const std::exception& e) {
        t->callbackError = std::string("could not store the response body: ") + e.what();
        return 0;
    }
}

// libcurl calls this once per header line, status lines and the closing blank line included. The
// blank line has no colon, so it is passed over.
size_t OnHeader(char* data, size_t size, size_t count, void* user) noexcept {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    try {
        std::string_view line = Trim(std::string_view(data, n));
        // Tested before the colon split, so a status line whose reason holds a colon is not stored
        // as a header.
        if (line.starts_with("HTTP/")) {
            // A new answer (after a redirect or a 100 Continue): only the last one counts.
            t->response.headers.Clear();
            t->response.body.clear();
            t->response.reason.clear();
            // The reason is what follows the second space: in "HTTP/1.1 404 Not Found" the spaces
            // are at 8 and 12, leaving "Not Found". "HTTP/2 200" has no second space, so the
            // reason stays empty.
            std::size_t sp1 = line.find(' ');
            if (sp1 != std::string_view::npos) {
                std::size_t sp2 = line.find(' ', sp1 + 1);
                if (sp2 != std::string_view::npos)
                    t->response.reason = std::string(Trim(line.substr(sp2 + 1)));
            }
        } else if (std::size_t colon = line.find(':'); colon != std::string_view::npos) {
            // Splits at the first colon only, so a value such as a URL keeps its own colons.
            t->response.headers.Add(std::string(Trim(line.substr(0, colon))),
                                    std::string(Trim(line.substr(colon + 1))));
        }
        return n;
    } catch (const std::exception& e) {
        t->callbackError = std::string("could not store the response headers: ") + e.what();
        return 0;
    }
}
}  // namespace

// Keeps libcurl types out of the header. Each Transfer is in the map from Send until it is
// delivered, cancelled or found without its owner.
struct HttpClient::Impl {
    Logger& log;
    CURLM* multi = nullptr;
    std::map<std::uint64_t, std::unique_ptr<Transfer>> transfers;
    // Starts at 1 because an id of 0 reads as "no request". Ids only count up, so a late Cancel
    // cannot hit a newer request.
    std::uint64_t nextId = 1;

    explicit Impl(Logger& l) : log(l) {
        curl_global_init(CURL_GLOBAL_DEFAULT);  // reference-counted by libcurl
        multi = curl_multi_init();
    }
    ~Impl() {
        // Transfers detach themselves from multi in their destructors, so they must go before it
        // is cleaned up.
        transfers.clear();
        if (multi) curl_multi_cleanup(multi);
        curl_global_cleanup();
    }

    // Sets up the easy handle; returns an error text when the request cannot be sent.
    std::string Configure(Transfer& t) {
        // Compression comes first because the size and pointer of the body are handed to libcurl
        // further down. Forms are left alone, as their content is built from parts rather than
        // from body.
        if (t.request.gzipBody && t.request.form.empty() && !t.request.body.empty()) {
            std::string z = Gzipped(t.request.body);
            if (!z.empty()) {  // plain when zlib fails
                t.request.body = std::move(z);
                t.request.headers.Set("Content-Encoding", "gzip");
            }
        }
        const HttpRequest& r = t.request;
        t.easy = curl_easy_init();
        if (!t.easy) return "could not create a transfer";
        CURL* e = t.easy;
        curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
        // Lets Poll get back from a finished easy handle to its Transfer.
        curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errbuf);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        // 2 makes libcurl check that the certificate names the host being contacted.
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, r.followRedirects ? 1L : 0L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 32L);
        if (r.maxBodyBytes != 0)  // refuses an announced length at once
            curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE,
                             static_cast<curl_off_t>(std::min<std::uint64_t>(
                                 r.maxBodyBytes, std::numeric_limits<curl_off_t>::max())));
        // At least 1 ms, because libcurl takes 0 as no time-out: 0.0004 seconds is 0.4 ms, which
        // the cast would otherwise cut to 0.
        if (r.timeoutSeconds > 0)
            curl_easy_setopt(e, CURLOPT_TIMEOUT_MS,
                             static_cast<long>(std::max(1.0, r.timeoutSeconds * 1000.0)));

        std::string method = r.method;
        std::transform(method.begin(), method.end(), method.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        bool hasBody = !r.body.empty() || !r.form.empty();
        if (!r.form.empty()) {
            t.mime = curl_mime_init(e);
            for (const auto& p : r.form) {
                curl_mimepart* part = curl_mime_addpart(t.mime);
                curl_mime_name(part, p.name.c_str());
                // The explicit size lets the part hold zero bytes; libcurl copies the data into
                // the part.
                curl_mime_data(part, p.data.data(), p.data.size());
                if (!p.filename.empty()) curl_mime_filename(part, p.filename.c_str());
                if (!p.contentType.empty()) curl_mime_type(part, p.contentType.c_str());
            }
        }
        if (method == "GET" && !hasBody) {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        } else if (method == "HEAD") {
            // NOBODY makes libcurl send HEAD and not wait for a body, which a HEAD answer never
            // carries even when it announces a length.
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else {
            // POST, PUT and PATCH send a body even when it is empty, with length 0. Other methods,
            // such as DELETE, send one only when the request has it.
            bool sendsBody = hasBody || method == "POST" || method == "PUT" || method == "PATCH";
            if (t.mime) {
                curl_easy_setopt(e, CURLOPT_MIMEPOST, t.mime);
            } else if (sendsBody) {
                curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                                 static_cast<curl_off_t>(r.body.size()));
                // libcurl keeps this pointer without copying, so the body must not change from
                // here on. The size set above is needed because the bytes may contain zeros.
                curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data());
            }
            // Post fields or a form make libcurl send POST; this replaces just the method word, so
            // a PUT is a POST transfer under another name.
            if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
        }

        bool hasAgent = false, hasExpect = false, hasAccept = false;
        for (const auto& [k, v] : r.headers.all()) {
            // A line break would start another header line, and a colon would end the name early.
            // Returning here leaves the easy handle and the partial list to the Transfer
            // destructor.
            if (k.find_first_of("\r\n:") != std::string::npos ||
                v.find_first_of("\r\n") != std::string::npos)
                return "header " + k + " has line breaks or a colon in its name";
            std::string line = v.empty() ? k + ";" : k + ": " + v;  // "Name;" sends an empty value
            t.headerList = curl_slist_append(t.headerList, line.c_str());
            hasAgent = hasAgent || EqualNoCase(k, "User-Agent");
            hasExpect = hasExpect || EqualNoCase(k, "Expect");
            hasAccept = hasAccept || EqualNoCase(k, "Accept-Encoding");
        }
        // A whole street comes compressed; curl decodes it before the body limit counts it.
        if (!hasAccept) curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip");
        // No 100-continue round trip before large bodies.
        if (!hasExpect) t.headerList = curl_slist_append(t.headerList, "Expect:");
        // The list is not copied either; the Transfer holds it until its easy handle is gone.
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);
        if (!hasAgent) curl_easy_setopt(e, CURLOPT_USERAGENT, "street-engine/1.0");
        return {};
    }

    // Turns libcurl's result into the final response. The callback is left to Poll, so no user
    // code runs while libcurl's messages are still being read.
    void Finish(Transfer& t, CURLcode result) {
        t.finished = true;
        t.response.completed = true;
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        t.response.status = status;
        char* url = nullptr;
        if (curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url)
            t.response.url = url;
        // The text from a callback comes first, because libcurl itself reports only that writing
        // failed. After that its detailed error buffer is preferred, with the generic text for the
        // code as fallback.
        if (!t.callbackError.empty()) {
            t.response.error = t.callbackError;
        } else if (result == CURLE_FILESIZE_EXCEEDED) {
            t.response.error = TooLargeText(t.request.maxBodyBytes);
        } else if (result != CURLE_OK) {
            t.response.error =
                t.errbuf[0] ? std::string(t.errbuf) : std::string(curl_easy_strerror(result));
        }
        // A refused body is never handed out in part.
        if (!t.callbackError.empty() || result == CURLE_FILESIZE_EXCEEDED) t.response.body.clear();
        if (t.inMulti) {
            // The transfer may wait in the map until its callback runs; detaching it now ends
            // libcurl's part and clears the flag the destructor checks.
            curl_multi_remove_handle(multi, t.easy);
            t.inMulti = false;
        }
    }
};

HttpClient::HttpClient(Logger& log) : impl_(std::make_unique<Impl>(log)) {}

// Defined here because destroying the unique_ptr needs the complete Impl.
HttpClient::~HttpClient() = default;

// Queues the exchange and returns its id; the transfer advances only in Poll. Since done is never
// called from here, the caller can store the id before any answer arrives.
HttpRequestId HttpClient::Send(HttpRequest request, Callback done, Object* owner) {
    auto t = std::make_unique<Transfer>();
    t->id = HttpRequestId{impl_->nextId++};
    t->multi = impl_->multi;
    t->request = std::move(request);
    t->done = std::move(done);
    t->hasOwner = owner != nullptr;
    t->owner = Handle<Object>(owner);
    // Gives the response a URL even when the request never starts; Finish replaces it with the
    // final one.
    t->response.url = t->request.url;
    std::string problem = impl_->Configure(*t);
    if (problem.empty()) {
        CURLMcode mc = curl_multi_add_handle(impl_->multi, t->easy);
        if (mc == CURLM_OK)
            t->inMulti = true;
        else
            problem = curl_multi_strerror(mc);
    }
    if (!problem.empty()) {
        // Reported from the next Poll like any other ending, never from inside Send.
        t->finished = true;
        t->response.completed = true;
        t->response.error = problem;
    }
    HttpRequestId id = t->id;
    // Failed requests are stored too, so Poll finds them by their finished flag although libcurl
    // never took them.
    impl_->transfers.emplace(id.id, std::move(t));
    return id;
}

void HttpClient::Cancel(HttpRequestId id) {
    // Destroying the Transfer stops the exchange and drops its callback. An unknown or already
    // delivered id does nothing.
    impl_->transfers.erase(id.id);
}

void HttpClient::CancelAll() {
    impl_->transfers.clear();
}

bool HttpClient::IsPending(HttpRequestId id) const {
    // Still true for an exchange that has ended but waits for its callback; already false inside
    // that callback.
    return impl_->transfers.count(id.id) > 0;
}

std::size_t HttpClient::pendingCount() const {
    return impl_->transfers.size();
}

void HttpClient::Poll() {
    if (impl_->transfers.empty()) return;
    int running = 0;
    // OnHeader and OnBody run inside this call, on the calling thread.
    curl_multi_perform(impl_->multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(impl_->multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* t = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
        // The result is passed by value because the message is no longer valid once Finish removes
        // the handle.
        if (t) impl_->Finish(*t, msg->data.result);
    }
    // Ids are collected first, since erasing entries or running callbacks would break a loop over
    // the map. They come in send order, not in the order the exchanges ended.
    std::vector<std::uint64_t> ready;
    std::vector<std::uint64_t> orphaned;
    for (auto& [id, t] : impl_->transfers) {
        if (t->OwnerGone())
            orphaned.push_back(id);
        else if (t->finished)
            ready.push_back(id);
    }
    for (auto id : orphaned) impl_->transfers.erase(id);
    for (auto id : ready) {
        // A callback may cancel or send others; look each one up again.
        auto it = impl_->transfers.find(id);
        if (it == impl_->transfers.end()) continue;
        // Taken out of the map before the callback runs, so a Cancel or CancelAll inside it cannot
        // destroy the function being executed.
        std::unique_ptr<Transfer> t = std::move(it->second);
        impl_->transfers.erase(it);
        // The owner is checked again because a callback earlier in this loop may have destroyed
        // it.
        if (t->OwnerGone() || !t->done) continue;
        try {
            t->done(t->response);
        } catch (const std::exception& e) {
            // Logged and swallowed so that the remaining finished requests still get their
            // callbacks.
            impl_->log.Error(std::string("HTTP callback threw: ") + e.what());
        }
    }
}

void HttpClient::WaitForActivity(int timeoutMs) {
    if (impl_->transfers.empty()) return;
    // A request that failed in Send is unknown to libcurl, so polling could sleep for the whole
    // time-out while its callback is already due.
    for (auto& [id, t] : impl_->transfers)
        if (t->finished) return;
    curl_multi_poll(impl_->multi, nullptr, 0, timeoutMs, nullptr);
}

HttpClient::FetchAwaiter::FetchAwaiter(FetchAwaiter&& o) noexcept
    : client_(o.client_),
      request_(std::move(o.request_)),
      id_(std::exchange(o.id_, {})),
      response_(std::move(o.response_)) {}

HttpClient::FetchAwaiter::~FetchAwaiter() {
    // After a normal completion the id is no longer in the map, so this does nothing. The client
    // must outlive the awaiter.
    if (id_ && client_) client_->Cancel(id_);
}

void HttpClient::FetchAwaiter::await_suspend(Routine::Handle h) {
    auto& p = h.promise();
    p.wait.kind = detail::RoutineWait::Kind::Signal;
    p.wait.signaled = false;
    RoutineScheduler* scheduler = p.scheduler;
    std::uint64_t routineId = p.id;
    // The callback shares ownership of the slot, so its storage does not depend on where the
    // awaiter lives. The response is stored before the wake, ready for await_resume.
    auto slot = response_;
    id_ = client_->Send(std::move(request_), [slot, scheduler, routineId](const HttpResponse& r) {
        *slot = r;
        scheduler->Wake(routineId);
    });
}

}  // namespace engine

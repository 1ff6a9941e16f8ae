// LinkPreview: what a pasted link proposes for a new block, its page's title and the
// platform of its host. The page is fetched with tight limits (web addresses only, a small
// body, a short time, few redirects) and only read as text: nothing of it runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/res/LoadExcel.h"
#include "engine/net/Http.h"

namespace link_preview {

constexpr std::uint64_t kMaxBytes = 512 * 1024;
constexpr double kTimeoutSeconds = 3;
constexpr int kMaxRedirects = 5;

// http or https, any case.
bool IsWebAddress(const std::string& url);
// The page's og:title, else its <title>: entities decoded, white space collapsed and
// trimmed; "" when it has none. contentType is the answer's header: its charset is
// honoured, and a type that is not HTML has no title.
std::string TitleOf(const std::string& body, const std::string& contentType = "");
// The longest head of text within `units` UTF-16 code units, cut between characters.
std::string CutToUnits(const std::string& text, int units);
// The platform whose hosts hold the link's host, or -1 when none does.
int PlatformOfHost(const std::string& url, const std::vector<PlatformInfo>& platforms);
// Where a redirect's Location leads from base; "" when it is not a web address.
std::string ResolveLocation(const std::string& base, const std::string& location);

}  // namespace link_preview

class LinkPreview {
public:
    // Called once per started fetch that found a title, never with "".
    using Done = std::function<void(const std::string& title)>;

    explicit LinkPreview(engine::HttpClient& http) : http_(http) {}
    ~LinkPreview() { Cancel(); }
    LinkPreview(const LinkPreview&) = delete;
    LinkPreview& operator=(const LinkPreview&) = delete;

    // Drops the fetch in flight, if any, and starts one for url (a web address).
    void Start(const std::string& url, Done done);
    void Cancel();
    bool pending() const { return static_cast<bool>(id_); }
    // The address last started.
    const std::string& url() const { return url_; }

private:
    void Fetch(const std::string& url, int hopsLeft);
    void Answered(const engine::HttpResponse& r, const std::string& url, int hopsLeft);

    engine::HttpClient& http_;
    engine::HttpRequestId id_;
    std::string url_;
    Done done_;
    std::chrono::steady_clock::time_point deadline_;
};

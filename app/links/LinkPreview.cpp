/*
 * Turns a pasted web address into a proposed title, and matches an address's host against each
 * platform's domain list. Start sets one deadline and calls Fetch; each response lands in
 * Answered, which either goes round again through ResolveLocation and Fetch or passes the body to
 * TitleOf. TitleOf converts the bytes to UTF-8, parses them with Gumbo and walks the tree. The
 * object's state is the request id, the callback and the deadline, which Start must set before
 * Fetch runs. A fetch that fails or finds no title drops the callback without calling it.
 */
#include "app/links/LinkPreview.h"

#include <gumbo.h>
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <sstream>
#include <string_view>
#include <utility>

#include "app/core/Log.h"

namespace link_preview {

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    // The unsigned char cast is needed: std::tolower is undefined for negative values other than
    // EOF, and UTF-8 bytes are negative where char is signed.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string Trim(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && IsSpace(s[a])) ++a;
    while (b > a && IsSpace(s[b - 1])) --b;
    return std::string(s.substr(a, b - a));
}

// Runs of white space (a title often spans lines) become one space.
std::string Collapse(std::string_view s) {
    std::string out;
    bool space = false;
    for (char c : s) {
        if (IsSpace(c)) {
            space = true;
            continue;
        }
        // A space is written only once a later character arrives, and never first, so "  a \n b "
        // becomes "a b" with nothing left at either end.
        if (space && !out.empty()) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// The length of the well-formed UTF-8 sequence at s[i], or 0.
std::size_t SequenceAt(std::string_view s, std::size_t i) {
    // The caller must keep i below s.size(), since b(0) is read before any length check. Bytes
    // after the first are read only once the test on i + n has passed.
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char c = b(0);
    if (c < 0x80) return 1;
    // Lead bytes 0x80 to 0xC1 give 0: they are continuation bytes or could only start an overlong
    // two-byte form. E4 BD A0 gives n = 3.
    std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (n == 0 || c > 0xF4 || i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((b(k) & 0xC0) != 0x80) return 0;
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) > 0x9F) || (c == 0xF0 && b(1) < 0x90) ||
        (c == 0xF4 && b(1) > 0x8F))
        return 0;
    return n;
}

std::string DropInvalid(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = SequenceAt(s, i);
        if (n == 0) {
            // Only one byte is skipped before trying again, so a valid character right after a
            // broken lead byte survives: "a", FF, "b" gives "ab".
            ++i;
            continue;
        }
        out.append(s.substr(i, n));
        i += n;
    }
    return out;
}

// The charset named after "charset=" in text, lower case; "" when none.
std::string CharsetIn(std::string_view text) {
    const std::string low = Lower(text);
    const std::size_t at = low.find("charset=");
    if (at == std::string::npos) return {};
    // 8 is the length of "charset=". Quotes and spaces after it are skipped, so both charset="GBK"
    // and charset=gbk; give "gbk".
    std::size_t i = at + 8;
    while (i < low.size() && (low[i] == '"' || low[i] == '\'' || IsSpace(low[i]))) ++i;
    std::size_t end = i;
    while (end < low.size() && (std::isalnum(static_cast<unsigned char>(low[end])) ||
                                low[end] == '-' || low[end] == '_' || low[end] == ':'))
        ++end;
    return low.substr(i, end - i);
}

// The body as UTF-8: the header's charset, else one a <meta> near the top names, else
// UTF-8. Bytes the charset cannot read are dropped.
std::string ToUtf8(const std::string& body, const std::string& contentType) {
    // A UTF-8 byte order mark outranks the header and the <meta>, and is cut off so that it cannot
    // end up in a title.
    if (body.starts_with("\xEF\xBB\xBF")) return DropInvalid(std::string_view(body).substr(3));
    std::string cs = CharsetIn(contentType);
    // A plain text search rather than a parse, because the parser needs UTF-8 and the charset must
    // be known first.
    if (cs.empty()) cs = CharsetIn(std::string_view(body).substr(0, 2048));
    if (cs.empty() || cs == "utf-8" || cs == "utf8" || cs == "us-ascii") return DropInvalid(body);
    // Pages that say gb2312 are written in its superset in practice.
    if (cs == "gb2312" || cs == "gbk" || cs == "x-gbk") cs = "gb18030";
    iconv_t cd = iconv_open("UTF-8", cs.c_str());
    // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's documented failure value
    if (cd == reinterpret_cast<iconv_t>(-1)) return DropInvalid(body);
    std::string out;
    // Sized once for the worst case, as the loop below never grows it: 100 input bytes get 416
    // bytes of room.
    out.resize(body.size() * 4 + 16);
    char* in = const_cast<char*>(body.data());
    std::size_t inLeft = body.size();
    char* dst = out.data();
    std::size_t outLeft = out.size();
    while (inLeft > 0) {
        // iconv moves in and dst forward and lowers both counts as it goes. On EILSEQ it stops at
        // the offending byte, so stepping over that byte and calling again resumes the conversion
        // there.
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) != static_cast<std::size_t>(-1)) break;
        if (errno == EILSEQ) {
            ++in;
            --inLeft;
        } else {
            break;  // a cut sequence at the end, or no room (cannot happen at 4x)
        }
    }
    iconv_close(cd);
    // outLeft is the unused room, so the difference is what was written.
    out.resize(out.size() - outLeft);
    return DropInvalid(out);
}

bool Is(const char* a, const char* b) {
    return a && b && Lower(a) == Lower(b);
}

// Carried through the whole walk. haveTitle is set only by a title with text in it, so an empty
// <title> does not block a later one.
struct Found {
    std::string og, title;
    bool haveTitle = false;
};

// Visits the tree depth first in document order, so the first usable og:title and the first usable
// <title> win.
void Walk(const GumboNode* node, Found& f) {
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) return;
    const GumboVector* children =
        node->type == GUMBO_NODE_DOCUMENT ? &node->v.document.children : &node->v.element.children;
    // The namespace test keeps out the <title> of an inline SVG, which labels a drawing and not
    // the page.
    if (node->type == GUMBO_NODE_ELEMENT && node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML) {
        const GumboElement& e = node->v.element;
        if (e.tag == GUMBO_TAG_META && f.og.empty()) {
            const GumboAttribute* p = gumbo_get_attribute(&e.attributes, "property");
            if (!p) p = gumbo_get_attribute(&e.attributes, "name");
            const GumboAttribute* c = gumbo_get_attribute(&e.attributes, "content");
            // Blank content leaves og empty, and a later <meta> may still fill it.
            if (p && c && Is(p->value, "og:title")) f.og = Trim(Collapse(c->value));
        } else if (e.tag == GUMBO_TAG_TITLE && !f.haveTitle) {
            std::string text;
            for (unsigned i = 0; i < e.children.length; ++i) {
                const auto* t = static_cast<const GumboNode*>(e.children.data[i]);
                if (t->type == GUMBO_NODE_TEXT || t->type == GUMBO_NODE_WHITESPACE)
                    text += t->v.text.text;
            }
            f.title = Trim(Collapse(text));
            f.haveTitle = !f.title.empty();
            return;
        }
    }
    for (unsigned i = 0; i < children->length; ++i)
        Walk(static_cast<const GumboNode*>(children->data[i]), f);
}

}  // namespace

std::string CutToUnits(const std::string& text, int units) {
    int n = 0;
    for (std::size_t i = 0; i < text.size();) {
        // A malformed byte counts as one character of one byte, so the loop advances on broken
        // text too.
        const std::size_t len = std::max<std::size_t>(SequenceAt(text, i), 1);
        n += len == 4 ? 2 : 1;  // past the basic plane: a surrogate pair
        // With "a", an emoji and "b", the count runs 1, 3, 4: a limit of 2 returns "a", as half a
        // surrogate pair is never kept.
        if (n > units) return text.substr(0, i);
        i += len;
    }
    return text;
}

bool IsWebAddress(const std::string& url) {
    const std::string low = Lower(std::string_view(url).substr(0, 8));
    return low.starts_with("http://") || low.starts_with("https://");
}

std::string TitleOf(const std::string& body, const std::string& contentType) {
    const std::string type = Lower(contentType);
    // A missing type is let through. "application/xhtml+xml" passes because it contains "html";
    // "application/pdf" does not.
    if (!type.empty() && type.find("html") == std::string::npos) return {};
    const std::string text = ToUtf8(body, contentType);
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 50;  // a broken page need not keep every complaint
    // text is declared before out and so outlives it, which matters because Gumbo's tree points
    // into the parsed buffer. Destroying with the default options is right, as the copy above
    // changes only max_errors and keeps the allocator.
    std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> out(
        gumbo_parse_with_options(&options, text.data(), text.size()),
        [](GumboOutput* o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });
    if (!out) return {};
    Found f;
    Walk(out->document, f);
    return f.og.empty() ? f.title : f.og;
}

namespace {

// "https://User@Item.JD.com:443/x" -> "item.jd.com".
std::string HostOf(const std::string& url) {
    const std::size_t s = url.find("://");
    if (s == std::string::npos) return {};
    // With no "/", "?" or "#" the count comes from npos and is huge, and substr clamps it to the
    // end of the text.
    std::string auth = url.substr(s + 3, url.find_first_of("/?#", s + 3) - (s + 3));
    if (const std::size_t at = auth.rfind('@'); at != std::string::npos) auth.erase(0, at + 1);
    // A bracketed IPv6 literal is left whole, since its last colon may belong to the address and
    // not to a port.
    if (const std::size_t colon = auth.rfind(':');
        colon != std::string::npos && auth.find(']') == std::string::npos)
        auth.erase(colon);
    auth = Lower(auth);
    while (!auth.empty() && auth.back() == '.') auth.pop_back();
    return auth;
}

// The dot test keeps to whole labels: for "item.jd.com" and "jd.com" it reads index 11 - 6 - 1 =
// 4, a dot, while "notjd.com" has a "t" there and fails.
bool UnderDomain(const std::string& host, std::string_view domain) {
    return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                              host[host.size() - domain.size() - 1] == '.');
}

}  // namespace

int PlatformOfHost(const std::string& url, const std::vector<PlatformInfo>& platforms) {
    const std::string host = HostOf(url);
    if (host.empty()) return -1;
    for (const PlatformInfo& p : platforms) {
        // hosts is a list split at white space. The first platform that matches wins, and the
        // result is its index field, not its position in the vector.
        std::istringstream domains(Lower(p.hosts));
        for (std::string d; domains >> d;)
            if (UnderDomain(host, d)) return p.index;
    }
    return -1;
}

std::string ResolveLocation(const std::string& base, const std::string& location) {
    std::string loc = Trim(location);
    if (loc.empty()) return {};
    if (IsWebAddress(loc)) return loc;
    const std::size_t s = base.find("://");
    if (s == std::string::npos) return {};
    // s is the colon's position, so s + 1 characters keep "https:" and the new host takes over
    // base's scheme.
    if (loc.starts_with("//")) return base.substr(0, s + 1) + loc;
    // Any other scheme ("file:", "javascript:") is refused.
    const std::size_t colon = loc.find(':');
    // A colon after the first "/", "?" or "#" is ordinary text, as in "a/b:c"; only one before
    // them marks a scheme. This test must precede the relative forms below, which would glue such
    // an address onto the origin.
    if (colon != std::string::npos && loc.find_first_of("/?#") > colon) return {};
    const std::size_t pathAt = std::min(base.find_first_of("/?#", s + 3), base.size());
    const std::string origin = base.substr(0, pathAt);
    if (loc.front() == '/') return origin + loc;
    const std::string rest = base.substr(pathAt);
    const std::string path = rest.substr(0, rest.find_first_of("?#"));
    if (loc.front() == '?') return origin + path + loc;
    if (loc.front() == '#') return base.substr(0, base.find('#')) + loc;
    // With the base path "/shop/item", "next" leads to "/shop/next". A base without a path gets
    // "/" so that the host and the name do not run together.
    const std::size_t slash = path.rfind('/');
    return origin + (slash == std::string::npos ? "/" : path.substr(0, slash + 1)) + loc;
}

}  // namespace link_preview

void LinkPreview::Start(const std::string& url, Done done) {
    // Cancelled first, so that the old request cannot answer into the new callback. url_ is then
    // recorded even for an address that is refused below, where nothing becomes pending.
    Cancel();
    url_ = url;
    if (!link_preview::IsWebAddress(url)) return;
    done_ = std::move(done);
    // One deadline for the whole chain: if the first hop takes 1.2 s, the next has 1.8 s left of
    // the 3.
    deadline_ = std::chrono::steady_clock::now() +
                std::chrono::milliseconds(static_cast<int>(link_preview::kTimeoutSeconds * 1000));
    Fetch(url, link_preview::kMaxRedirects);
}

void LinkPreview::Cancel() {
    // The request's callback holds a bare this, so the destructor relies on this call to end it.
    if (id_) http_.Cancel(id_);
    id_ = {};
    done_ = nullptr;
}

void LinkPreview::Fetch(const std::string& url, int hopsLeft) {
    const double left =
        std::chrono::duration<double>(deadline_ - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
        done_ = nullptr;
        return;
    }
    engine::HttpRequest r = engine::HttpRequest::Get(url);
    r.followRedirects = false;  // followed here, to count them and check each address
    r.maxBodyBytes = link_preview::kMaxBytes;
    r.timeoutSeconds = left;
    r.headers.Set("Accept", "text/html,application/xhtml+xml;q=0.9,*/*;q=0.1");
    id_ = http_.Send(std::move(r), [this, url, hopsLeft](const engine::HttpResponse& resp) {
        // Cleared before Answered runs, so pending() is already false there and a Start made from
        // the callback does not cancel a finished request.
        id_ = {};
        Answered(resp, url, hopsLeft);
    });
}

void LinkPreview::Answered(const engine::HttpResponse& r, const std::string& url, int hopsLeft) {
    Log::Verbose("link preview: GET " + url + " " +
                 (r.error.empty() ? std::to_string(r.status) : r.error));
    if (!r.completed || !r.error.empty()) {
        done_ = nullptr;
        return;
    }
    if (r.status == 301 || r.status == 302 || r.status == 303 || r.status == 307 ||
        r.status == 308) {
        const std::string next = link_preview::ResolveLocation(url, r.headers.Get("Location"));
        // Start passes 5, so five redirects are followed and a sixth ends the fetch.
        if (next.empty() || hopsLeft <= 0) {
            done_ = nullptr;
            return;
        }
        Fetch(next, hopsLeft - 1);
        return;
    }
    // Taken out of the member before it is called: done may call Start, which sets done_ anew, and
    // that new callback must not be wiped.
    Done done = std::move(done_);
    done_ = nullptr;
    if (r.status < 200 || r.status >= 300) return;
    const std::string title = link_preview::TitleOf(r.body, r.headers.Get("Content-Type"));
    if (!title.empty() && done) done(title);
}

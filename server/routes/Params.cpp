/*
 * Reads ids, texts, numbers and flags from a request's body, query or path, and throws a Refusal
 * for what does not fit, so routes can use what they get without checking its form again. Body
 * values go through member, which treats absent and null alike; the optional readers pass that on
 * as nullopt, the others refuse. Text ids go through parseId wherever they come from. The rest
 * formats times and wraps answers in an envelope.
 */
#include "server/routes/Params.h"

#include <chrono>
#include <ctime>

#include "server/Validate.h"

namespace server {

std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string timeText(std::int64_t ms) {
    return timeTextShared(ms);
}

const std::string& timeTextShared(std::int64_t ms) {
    // Whole seconds are the key: 1500 and 1999 ms share one text. The memory is per thread, so no
    // lock is needed.
    std::time_t t = static_cast<std::time_t>(ms / 1000);
    // Lists repeat the same few times; localtime is costly enough to remember the last one.
    thread_local std::time_t lastT = -1;
    thread_local std::string lastText;
    if (t == lastT) return lastText;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    lastT = t;
    lastText = buf;
    return lastText;
}

[[noreturn]] void refuse(int code, const std::string& msg) {
    throw Refusal{code, msg};
}

json envelope(int code, const std::string& msg, json data) {
    json e = json::object();
    e["code"] = code;
    e["msg"] = msg;
    e["data"] = std::move(data);
    return e;
}

const json* member(const Ctx& c, const char* name) {
    if (!c.body.is_object()) return nullptr;
    auto it = c.body.find(name);
    // The pointer leads into the request body and is good only while that stays unchanged.
    return it == c.body.end() || it->is_null() ? nullptr : &*it;
}

std::int64_t idOf(const json* v) {
    if (v) {
        if (v->is_string()) {
            if (auto id = parseId(v->get<std::string>())) return *id;
        } else if (v->is_number_unsigned() ||
                   (v->is_number_integer() && v->get<std::int64_t>() > 0)) {
            // An unsigned number of 2^63 or more turns negative when read as signed, and the test
            // for n > 0 then refuses it. Accepted numbers have at most 18 digits.
            auto n = v->get<std::int64_t>();
            if (n > 0 && n < 1000000000000000000LL) return n;
        }
    }
    refuse(400, kBadParams);
}

std::int64_t idMember(const Ctx& c, const char* name) {
    return idOf(member(c, name));
}

std::int64_t idQuery(const Ctx& c, const char* name) {
    if (!c.req.hasParam(name)) refuse(400, kBadParams);
    auto id = parseId(c.req.param(name));
    if (!id) refuse(400, kBadParams);
    return *id;
}

std::int64_t idPath(const Ctx& c) {
    auto id = parseId(c.req.tail);
    if (!id) refuse(400, kBadParams);
    return *id;
}

void mustBeSelf(const Ctx& c, std::int64_t id) {
    // A request without an account is refused too, so callers may dereference it afterwards.
    if (!c.account || *c.account != id) refuse(403, kForbidden);
}

std::optional<std::string> textMember(const Ctx& c, const char* name, size_t maxBytes,
                                      const char* msg) {
    const json* v = member(c, name);
    if (!v) return std::nullopt;
    if (!v->is_string()) refuse(400, msg);
    std::string s = v->get<std::string>();
    // The limit counts bytes, not characters; chatText counts characters itself.
    if (s.size() > maxBytes) refuse(400, msg);
    return s;
}

std::string requiredText(const Ctx& c, const char* name, size_t maxBytes, const char* msg) {
    auto v = textMember(c, name, maxBytes, msg);
    if (!v) refuse(400, msg);
    return *v;
}

std::optional<std::int64_t> intMember(const Ctx& c, const char* name, std::int64_t lo,
                                      std::int64_t hi, const char* msg) {
    const json* v = member(c, name);
    if (!v) return std::nullopt;
    std::int64_t n = 0;
    if (v->is_number_unsigned()) {
        // Read as signed, a large unsigned number would wrap to a small negative one.
        auto u = v->get<std::uint64_t>();
        // Compared while still unsigned: 2^64 - 1 would otherwise become -1 and could pass a range
        // that allows negatives.
        if (u > static_cast<std::uint64_t>(hi)) refuse(400, msg);
        n = static_cast<std::int64_t>(u);
    } else if (v->is_number_integer()) {
        n = v->get<std::int64_t>();
    } else if (v->is_string()) {
        std::string s = v->get<std::string>();
        // The sign is cut off because the digits go through parseId: "-5" parses as 5 and is
        // negated. "0" is let in separately, as parseId gives no id for it.
        bool neg = !s.empty() && s[0] == '-';
        auto id = parseId(neg ? s.substr(1) : s);
        if (!id && s != "0") refuse(400, msg);
        n = id ? (neg ? -*id : *id) : 0;
    } else {
        refuse(400, msg);
    }
    // Numbers and texts meet here, so both keep to the same range, its ends included.
    if (n < lo || n > hi) refuse(400, msg);
    return n;
}

const std::string& streetText(const Ctx& c, const char* name) {
    const json* v = member(c, name);
    if (!v || !v->is_string()) refuse(400, kBadStreet);
    // Taken by reference so that a large street is not copied just to be checked.
    const std::string& s = v->get_ref<const std::string&>();
    if (s.size() > kMaxStreetBytes) refuse(413, "街区数据过大，最多16MB");
    if (!isJsonObjectText(s)) refuse(400, kBadStreet);
    return s;
}

bool boolQuery(const Ctx& c, const char* name) {
    if (!c.req.hasParam(name)) refuse(400, kBadParams);
    auto b = parseBool(c.req.param(name));
    if (!b) refuse(400, kBadParams);
    return *b;
}

std::string phoneOf(const std::string& phone) {
    if (!isMobilePhone(phone)) refuse(400, "手机号格式不正确");
    return phone;
}

std::string upperHex(std::string s) {
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'f') ch = static_cast<char>(ch - 'a' + 'A');
    return s;
}

std::string passwordOf(const Ctx& c, const char* name, const char* msg) {
    auto v = textMember(c, name, 64, msg);
    // The 64-byte cap only bounds the input; isHex32 decides the form. Upper-casing makes both
    // spellings of a digest compare equal.
    if (!v || !isHex32(*v)) refuse(400, msg);
    return upperHex(*v);
}

}  // namespace server

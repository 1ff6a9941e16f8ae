#include "server/Validate.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "common/Utf8.h"

namespace server {
namespace {

// Counts nesting and fails past the limit, so a hostile text cannot exhaust the stack later.
struct DepthCheck : nlohmann::json::json_sax_t {
    int depth = 0, maxDepth;
    bool first = true, objectFirst = false;
    explicit DepthCheck(int m) : maxDepth(m) {}
    bool open(bool object) {
        if (first) objectFirst = object;
        first = false;
        return ++depth <= maxDepth;
    }
    bool scalar() {
        first = false;
        return true;
    }
    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t) override { return scalar(); }
    bool number_unsigned(number_unsigned_t) override { return scalar(); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool string(string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }
    bool start_object(std::size_t) override { return open(true); }
    bool key(string_t&) override { return true; }
    bool end_object() override {
        --depth;
        return true;
    }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override {
        --depth;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }
};

// Builds the document while it counts nesting; fails past the limit before the deeper level
// is made.
struct BoundedBuilder : nlohmann::ordered_json::json_sax_t {
    using json = nlohmann::ordered_json;
    json& root;
    std::vector<json*> open;  // the containers being filled, innermost last
    std::string pendingKey;
    int maxDepth;
    bool started = false, objectFirst = false;
    BoundedBuilder(json& r, int m) : root(r), maxDepth(m) {}

    template <class V>
    json* put(V&& v) {
        if (open.empty()) {
            started = true;
            root = json(std::forward<V>(v));
            return &root;
        }
        json& top = *open.back();
        if (top.is_array()) {
            top.emplace_back(std::forward<V>(v));
            return &top.back();
        }
        json& slot = top[pendingKey];
        slot = json(std::forward<V>(v));
        return &slot;
    }
    bool begin(json v, bool object) {
        if (!started) objectFirst = object;
        if (static_cast<int>(open.size()) >= maxDepth) return false;
        open.push_back(put(std::move(v)));
        return true;
    }
    bool end() {
        open.pop_back();
        return true;
    }
    bool null() override { return put(nullptr) != nullptr; }
    bool boolean(bool b) override { return put(b) != nullptr; }
    bool number_integer(number_integer_t n) override { return put(n) != nullptr; }
    bool number_unsigned(number_unsigned_t n) override { return put(n) != nullptr; }
    bool number_float(number_float_t n, const string_t&) override { return put(n) != nullptr; }
    bool string(string_t& s) override { return put(std::move(s)) != nullptr; }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return begin(json::object(), true); }
    bool key(string_t& k) override {
        pendingKey = std::move(k);
        return true;
    }
    bool end_object() override { return end(); }
    bool start_array(std::size_t) override { return begin(json::array(), false); }
    bool end_array() override { return end(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }
};

}  // namespace

bool isMobilePhone(const std::string& s) {
    if (s.size() != 11 || s[0] != '1' || s[1] < '3' || s[1] > '9') return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool isValidUtf8(const std::string& s) {
    return utf8::IsValid(s);
}

long codePoints(const std::string& s) {
    return utf8::CountCodePoints(s);
}

bool hasControlChars(const std::string& s) {
    bool found = false;
    bool ok = utf8::ForEach(s, [&](std::uint32_t cp) {
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) found = true;
    });
    return found || !ok;
}

long nicknameUnits(const std::string& s) {
    long n = 0;
    return utf8::ForEach(s, [&](std::uint32_t cp) { n += cp > 127 ? 2 : 1; }) ? n : -1;
}

bool isJsonObjectText(const std::string& s, int maxDepth) {
    DepthCheck sax(maxDepth);
    bool ok = nlohmann::json::sax_parse(s, &sax, nlohmann::json::input_format_t::json, true);
    return ok && sax.objectFirst;
}

bool parseJsonObject(const std::string& s, int maxDepth, nlohmann::ordered_json& out) {
    nlohmann::ordered_json doc;
    BoundedBuilder sax(doc, maxDepth);
    bool ok =
        nlohmann::ordered_json::sax_parse(s, &sax, nlohmann::json::input_format_t::json, true);
    if (!ok || !sax.objectFirst) return false;
    out = std::move(doc);
    return true;
}

bool isBirthday(const std::string& s) {
    int parts[3] = {0, 0, 0}, idx = 0, digits = 0;
    for (char c : s) {
        if (c == '.') {
            if (digits == 0 || ++idx > 2) return false;
            digits = 0;
        } else if (c >= '0' && c <= '9') {
            if (++digits > 4) return false;
            parts[idx] = parts[idx] * 10 + (c - '0');
        } else {
            return false;
        }
    }
    if (idx != 2 || digits == 0) return false;
    int y = parts[0], m = parts[1], d = parts[2];
    if (y < 1900 || y > 2100 || m < 1 || m > 12 || d < 1) return false;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

std::optional<bool> parseBool(const std::string& s) {
    std::string l;
    for (char c : s) l += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (l == "true") return true;
    if (l == "false") return false;
    return std::nullopt;
}

std::optional<std::int64_t> parseId(const std::string& s) {
    if (s.empty() || s.size() > 18) return std::nullopt;
    std::int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v <= 0) return std::nullopt;
    return v;
}

bool isHex32(const std::string& s) {
    if (s.size() != 32) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

}  // namespace server

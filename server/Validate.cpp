/*
 * Checks input text before other code uses it: phone numbers, dates, ids, hex strings, Unicode
 * text and JSON objects. The JSON work lies in Scanner, a state machine that walks the text once;
 * isJsonObjectText runs it only to check, while parseJsonObject gives it a document to fill on the
 * same walk. Scanner's helpers share one cursor, p_, and move it past what they accept, so after a
 * false neither the cursor nor a half-built document is of further use.
 */
#include "server/Validate.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "common/Utf8.h"

namespace server {
namespace {

// One pass over JSON text that allocates nothing but its nesting stack, and when given a
// document, builds it on the way. It accepts exactly what the library's parser accepts, apart
// from a leading byte-order mark and a NUL (where that parser stops reading).
class Scanner {
public:
    using json = nlohmann::ordered_json;
    // Keeps only a view, so the text must outlive the scanner. With a null root nothing is built.
    // The cursor is never reset, so one scanner serves one scan.
    Scanner(std::string_view s, int maxDepth, json* root = nullptr)
        : s_(s), maxDepth_(maxDepth), root_(root) {}

    // Loops over states instead of recursing, so nesting costs entries in open_ and no call stack.
    // For {"a":[1]} the states are Value, KeyOrEnd, Value, ValueOrEnd, then AfterValue three
    // times.
    bool objectText() {
        space();
        // Only an object may stand at the top, so [1] fails here. The brace is not consumed, as
        // the Value state must still see it.
        if (!at('{')) return false;
        // The two OrEnd states occur only right after an opening bracket. That lets {} and []
        // through but refuses [1,] and {"a":1,}, because a comma leads to Value or Key.
        enum class Next { Value, KeyOrEnd, Key, ValueOrEnd, AfterValue };
        Next next = Next::Value;
        for (;;) {
            space();
            switch (next) {
                case Next::KeyOrEnd:
                    if (at('}')) {
                        close();
                        next = Next::AfterValue;
                        break;
                    }
                    [[fallthrough]];
                case Next::Key:
                    // string() appends, so the last key must go first. put() uses the key when the
                    // value is attached, before a nested key can overwrite it.
                    key_.clear();
                    if (!at('"') || !string(root_ ? &key_ : nullptr)) return false;
                    space();
                    if (!at(':')) return false;
                    ++p_;
                    next = Next::Value;
                    break;
                case Next::ValueOrEnd:
                    if (at(']')) {
                        close();
                        next = Next::AfterValue;
                        break;
                    }
                    [[fallthrough]];
                case Next::Value:
                    if (at('{') || at('[')) {
                        // Tested before the push: with maxDepth 1, {} passes and {"a":[]} fails,
                        // as open_ already holds one entry.
                        if (static_cast<int>(open_.size()) >= maxDepth_) return false;
                        bool object = s_[p_++] == '{';
                        open_.push_back(object ? '{' : '[');
                        // The container is attached while empty and then filled in place through
                        // the pointer put() returns.
                        if (root_) built_.push_back(put(object ? json::object() : json::array()));
                        next = object ? Next::KeyOrEnd : Next::ValueOrEnd;
                        break;
                    }
                    if (!scalar()) return false;
                    next = Next::AfterValue;
                    break;
                case Next::AfterValue:
                    // Trailing space is already skipped, so anything left, such as a second
                    // object, makes the text invalid.
                    if (open_.empty()) return p_ == s_.size();
                    if (at(',')) {
                        ++p_;
                        next = open_.back() == '{' ? Next::Key : Next::Value;
                    } else if (at(open_.back() == '{' ? '}' : ']')) {
                        close();
                    } else {
                        return false;
                    }
                    break;
            }
        }
    }

private:
    bool at(char c) const { return p_ < s_.size() && s_[p_] == c; }
    // Gives 0 past the end, which fails the escape, hex and continuation tests, so looking ahead
    // needs no bounds check there.
    unsigned byte(size_t i) const { return i < s_.size() ? static_cast<unsigned char>(s_[i]) : 0; }
    void space() {
        while (p_ < s_.size() &&
               (s_[p_] == ' ' || s_[p_] == '\n' || s_[p_] == '\r' || s_[p_] == '\t'))
            ++p_;
    }
    // Pops both stacks together, so built_ keeps matching open_ whenever a document is being
    // built.
    void close() {
        ++p_;
        open_.pop_back();
        if (root_) built_.pop_back();
    }
    // Places a value in the innermost open container (or as the root) and returns it.
    json* put(json v) {
        if (built_.empty()) {
            *root_ = std::move(v);
            return root_;
        }
        json& top = *built_.back();
        // Only the innermost container grows, and its own children are closed by then, so growth
        // never moves a container that built_ still points to.
        if (top.is_array()) {
            top.push_back(std::move(v));
            return &top.back();
        }
        // A repeated key finds its earlier slot, so the last value wins in the first position:
        // {"a":1,"b":2,"a":3} gives a=3, then b=2.
        json& slot = top[key_];
        slot = std::move(v);
        return &slot;
    }
    bool literal(std::string_view word, json v) {
        // compare() stops at the end of the text, so a cut-off "tru" simply differs. In "truex"
        // the word matches and the x fails in AfterValue.
        if (s_.compare(p_, word.size(), word) != 0) return false;
        p_ += word.size();
        if (root_) put(std::move(v));
        return true;
    }
    // Wants at least one digit, which is what refuses "1." and "1e".
    bool digits() {
        size_t from = p_;
        while (p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '9') ++p_;
        return p_ > from;
    }
    bool scalar() {
        if (p_ >= s_.size()) return false;
        switch (s_[p_]) {
            case '"': {
                if (!root_) return string(nullptr);
                std::string text;
                if (!string(&text)) return false;
                put(std::move(text));
                return true;
            }
            case 't':
                return literal("true", true);
            case 'f':
                return literal("false", false);
            case 'n':
                return literal("null", nullptr);
            default:
                return number();
        }
    }
    bool number() {
        const size_t from = p_;
        bool negative = at('-'), integer = true;
        if (negative) ++p_;
        // A leading zero stands alone: in 012 the cursor stops at the 1, which AfterValue then
        // refuses.
        if (at('0'))
            ++p_;
        else if (p_ >= s_.size() || s_[p_] < '1' || s_[p_] > '9' || !digits())
            return false;
        if (at('.')) {
            ++p_;
            integer = false;
            if (!digits()) return false;
        }
        bool exponent = at('e') || at('E');
        if (exponent) {
            ++p_;
            integer = false;
            if (at('+') || at('-')) ++p_;
            if (!digits()) return false;
        }
        const char* first = s_.data() + from;
        const char* last = s_.data() + p_;
        // The library refuses a number past the range of double; only an exponent or some
        // 300 digits reach that far.
        if ((exponent || p_ - from > 300) &&
            !std::isfinite(std::strtod(std::string(first, last).c_str(), nullptr)))
            return false;
        // Grammar and range are settled by now, so a check without a document can stop.
        if (!root_) return true;
        // As the library reads numbers: unsigned, then signed, then floating point.
        if (integer && !negative) {
            // An integer too big for its type falls through to double: 18446744073709551615 stays
            // unsigned, one more becomes floating point.
            std::uint64_t u = 0;
            if (std::from_chars(first, last, u).ec == std::errc()) return put(u), true;
        } else if (integer) {
            std::int64_t i = 0;
            if (std::from_chars(first, last, i).ec == std::errc()) return put(i), true;
        }
        put(std::strtod(std::string(first, last).c_str(), nullptr));
        return true;
    }
    // Reads four hex digits of either case, so "00e9" gives 233. Returns -1 on any other byte or
    // at the end of the text.
    int hex4() {
        int v = 0;
        for (int i = 0; i < 4; ++i, ++p_) {
            unsigned c = byte(p_);
            int d = c >= '0' && c <= '9'   ? static_cast<int>(c - '0')
                    : c >= 'a' && c <= 'f' ? static_cast<int>(c - 'a' + 10)
                    : c >= 'A' && c <= 'F' ? static_cast<int>(c - 'A' + 10)
                                           : -1;
            if (d < 0) return -1;
            v = v * 16 + d;
        }
        return v;
    }
    // The first byte shows the length and each later one carries six bits: U+20AC becomes E2 82
    // AC. The caller passes no surrogates and nothing above U+10FFFF.
    static void appendUtf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    // Starts on the byte after the backslash. Without `out` the escape is still checked in full.
    bool escape(std::string* out) {
        unsigned c = byte(p_++);
        char plain = c == '"'    ? '"'
                     : c == '\\' ? '\\'
                     : c == '/'  ? '/'
                     : c == 'b'  ? '\b'
                     : c == 'f'  ? '\f'
                     : c == 'n'  ? '\n'
                     : c == 'r'  ? '\r'
                     : c == 't'  ? '\t'
                                 : 0;
        if (plain) {
            if (out) *out += plain;
            return true;
        }
        if (c != 'u') return false;
        int v = hex4();
        // A low surrogate with no high one before it is refused, as is a failed hex4().
        if (v < 0 || (v >= 0xDC00 && v <= 0xDFFF)) return false;
        std::uint32_t cp = static_cast<std::uint32_t>(v);
        if (v >= 0xD800 && v <= 0xDBFF) {
            // A high surrogate stands only before a low one.
            if (byte(p_) != '\\' || byte(p_ + 1) != 'u') return false;
            p_ += 2;
            int low = hex4();
            // Also catches the -1 of a failed hex4().
            if (low < 0xDC00 || low > 0xDFFF) return false;
            // Each half gives ten bits: D83D and DE00 make 0x10000 + 0xF400 + 0x200 = U+1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + static_cast<std::uint32_t>(low - 0xDC00);
        }
        if (out) appendUtf8(*out, cp);
        return true;
    }
    // One UTF-8 sequence of two to four bytes: no overlong forms, surrogates or values past
    // U+10FFFF.
    bool multibyte() {
        // Some lead bytes narrow the range of the byte after them: E0 80 would be overlong, ED A0
        // a surrogate, F0 80 overlong, F4 90 past the last code point.
        unsigned c = byte(p_), lo = 0x80, hi = 0xBF;
        int more;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        ++p_;
        for (int i = 0; i < more; ++i, ++p_) {
            unsigned b = byte(p_);
            if (b < lo || b > hi) return false;
            // The narrowed range holds for the first continuation byte only.
            lo = 0x80;
            hi = 0xBF;
        }
        return true;
    }
    // A string from its opening quote; its decoded text goes to `out` when given.
    bool string(std::string* out) {
        ++p_;
        // Plain and multibyte text is copied in whole runs. Only an escape or the closing quote
        // ends a run, and a new one starts after the escape.
        size_t from = p_;  // start of the bytes taken as they are
        for (;;) {
            while (p_ < s_.size()) {
                unsigned c = static_cast<unsigned char>(s_[p_]);
                if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
                ++p_;
            }
            unsigned c = byte(p_);
            // Raw control characters must be escaped in JSON, and text that ends before the
            // closing quote fails here too.
            if (p_ >= s_.size() || c < 0x20) return false;
            if (c == '"') {
                if (out) out->append(s_.data() + from, p_ - from);
                ++p_;
                return true;
            }
            if (c == '\\') {
                if (out) out->append(s_.data() + from, p_ - from);
                ++p_;
                if (!escape(out)) return false;
                from = p_;
            } else if (!multibyte()) {
                return false;
            }
        }
    }

    std::string_view s_;
    size_t p_ = 0;
    int maxDepth_;
    json* root_;
    std::vector<char> open_;    // '{' or '[' per open container, innermost last
    std::vector<json*> built_;  // the containers being filled, as open_
    std::string key_;           // the member being read
};

}  // namespace

bool isMobilePhone(const std::string& s) {
    // The length test comes first, so both indexed characters exist.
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

// Text that is not UTF-8 also counts as having controls, so a false means both well formed and
// free of them.
bool hasControlChars(const std::string& s) {
    bool found = false;
    bool ok = utf8::ForEach(s, [&](std::uint32_t cp) {
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) found = true;
    });
    return found || !ok;
}

// "ab" with one Chinese character gives 1 + 1 + 2 = 4. Gives -1 when the text is not UTF-8, which
// callers must test before comparing lengths.
long nicknameUnits(const std::string& s) {
    long n = 0;
    return utf8::ForEach(s, [&](std::uint32_t cp) { n += cp > 127 ? 2 : 1; }) ? n : -1;
}

bool isJsonObjectText(const std::string& s, int maxDepth) {
    return Scanner(s, maxDepth).objectText();
}

bool parseJsonObject(const std::string& s, int maxDepth, nlohmann::ordered_json& out) {
    // Built in a local document, so `out` keeps its old value when the text is refused.
    nlohmann::ordered_json doc;
    if (!Scanner(s, maxDepth, &doc).objectText()) return false;
    out = std::move(doc);
    return true;
}

bool isBirthday(const std::string& s) {
    int parts[3] = {0, 0, 0}, idx = 0, digits = 0;
    for (char c : s) {
        if (c == '.') {
            // Refuses an empty part and a third dot, the latter before idx could run past parts.
            if (digits == 0 || ++idx > 2) return false;
            digits = 0;
        } else if (c >= '0' && c <= '9') {
            // Four digits per part at most, so the sums stay small.
            if (++digits > 4) return false;
            parts[idx] = parts[idx] * 10 + (c - '0');
        } else {
            return false;
        }
    }
    // Refuses too few parts and a trailing dot, as in "2000.1.".
    if (idx != 2 || digits == 0) return false;
    int y = parts[0], m = parts[1], d = parts[2];
    if (y < 1900 || y > 2100 || m < 1 || m > 12 || d < 1) return false;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000.2.29 passes because 2000 divides by 400; 1900.2.29 fails because 1900 divides by 100
    // but not by 400.
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

// Only ASCII letters are folded. Any other text, "1" and the empty string included, gives no
// value, which callers must tell apart from false.
std::optional<bool> parseBool(const std::string& s) {
    std::string l;
    for (char c : s) l += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (l == "true") return true;
    if (l == "false") return false;
    return std::nullopt;
}

std::optional<std::int64_t> parseId(const std::string& s) {
    // Eighteen digits stay below the int64 limit of about 9.2e18, so the sum below cannot
    // overflow.
    if (s.empty() || s.size() > 18) return std::nullopt;
    std::int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    // Zero is no id, however many zeros spell it; "007" gives 7.
    if (v <= 0) return std::nullopt;
    return v;
}

// Accepts both letter cases, so a caller that compares or hashes the text must settle the case
// itself.
bool isHex32(const std::string& s) {
    if (s.size() != 32) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

}  // namespace server

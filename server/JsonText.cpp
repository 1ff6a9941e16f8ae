/*
 * Appends JSON piece by piece to the caller's string, with one flag, first_, deciding whether a
 * piece needs a leading comma. Opening a container or writing a key sets the flag; a value or a
 * closing bracket clears it. Nesting is not tracked, so callers must pair the brackets and follow
 * each key with one value.
 */
#include "server/JsonText.h"

#include <charconv>
#include <cstring>

namespace server {

void JsonText::separate() {
    if (!first_) out_.push_back(',');
    first_ = false;
}

JsonText& JsonText::open(char c) {
    separate();
    out_.push_back(c);
    first_ = true;
    return *this;
}

JsonText& JsonText::close(char c) {
    out_.push_back(c);
    // Even an empty container counts as an element of its parent: the 1 in [[],1] gets its comma.
    first_ = false;
    return *this;
}

namespace {
bool plain(std::string_view s) {
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\' || c < 0x20) return false;
    }
    return true;
}
}  // namespace

// Each piece goes in with one append where it can: these answers are many short strings.
JsonText& JsonText::key(std::string_view k) {
    char buf[48];
    // The 4 are comma, two quotes and colon, so keys up to 44 bytes fit.
    if (k.size() + 4 > sizeof buf || !plain(k)) {
        value(k);
        out_.push_back(':');
        // Undoes what value() left, or the member's value would start with a comma.
        first_ = true;
        return *this;
    }
    size_t n = 0;
    if (!first_) buf[n++] = ',';
    buf[n++] = '"';
    std::memcpy(buf + n, k.data(), k.size());
    n += k.size();
    buf[n++] = '"';
    buf[n++] = ':';
    out_.append(buf, n);
    first_ = true;
    return *this;
}

JsonText& JsonText::value(std::string_view s) {
    out_.append(first_ ? "\"" : ",\"");
    first_ = false;
    static const char hex[] = "0123456789abcdef";
    size_t run = 0;  // start of the bytes that need no escape
    for (size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c != '"' && c != '\\' && c >= 0x20) continue;  // stored text is checked UTF-8
        out_.append(s.data() + run, i - run);
        run = i + 1;
        if (c == '"' || c == '\\') {
            const char esc[2] = {'\\', static_cast<char>(c)};
            out_.append(esc, 2);
        } else {
            const char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            out_.append(esc, 6);
        }
    }
    out_.append(s.data() + run, s.size() - run);
    out_.push_back('"');
    return *this;
}

JsonText& JsonText::value(std::int64_t n) {
    char buf[24];
    size_t at = 0;
    if (!first_) buf[at++] = ',';
    first_ = false;
    auto end = std::to_chars(buf + at, buf + sizeof buf, n).ptr;
    out_.append(buf, static_cast<size_t>(end - buf));
    return *this;
}

JsonText& JsonText::quoted(std::int64_t n) {
    char buf[26];
    size_t at = 0;
    if (!first_) buf[at++] = ',';
    first_ = false;
    buf[at++] = '"';
    // Holds back one byte for the closing quote; the longest int64 takes 20 characters.
    char* end = std::to_chars(buf + at, buf + sizeof buf - 1, n).ptr;
    *end++ = '"';
    out_.append(buf, static_cast<size_t>(end - buf));
    return *this;
}

JsonText& JsonText::value(bool b) {
    const char* text = b ? ",true" : ",false";
    // Skips the literal's comma for a first element.
    out_.append(text + (first_ ? 1 : 0));
    first_ = false;
    return *this;
}

}  // namespace server

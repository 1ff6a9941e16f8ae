#pragma once
// UTF-8 scanning shared by the engine, the app and the server: one decoder, strict about
// overlong forms, surrogates and code points past U+10FFFF, so every layer agrees on what
// counts as valid text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace utf8 {

inline constexpr uint32_t kInvalid = 0xFFFFFFFFu;
inline constexpr uint32_t kReplacement = 0xFFFD;

inline bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The code point at s[i], advancing i past it. A malformed sequence yields kInvalid and
// advances by one byte, so a caller can resynchronise on the next byte.
uint32_t Decode(std::string_view s, std::size_t& i);

// As Decode, with malformed bytes read as U+FFFD (for display and re-encoding).
inline uint32_t DecodeOrReplace(std::string_view s, std::size_t& i) {
    const uint32_t cp = Decode(s, i);
    return cp == kInvalid ? kReplacement : cp;
}

// Calls f(code point) for each character; false, stopping there, at the first malformed one.
template <class F>
bool ForEach(std::string_view s, F&& f) {
    for (std::size_t i = 0; i < s.size();) {
        const uint32_t cp = Decode(s, i);
        if (cp == kInvalid) return false;
        f(cp);
    }
    return true;
}

bool IsValid(std::string_view s);

// Number of code points, or -1 when s is not valid UTF-8.
long CountCodePoints(std::string_view s);

// Byte offsets where each character starts (continuation bytes skipped).
std::vector<std::size_t> CharStarts(std::string_view s);

// s without its malformed bytes, so a bad paste cannot corrupt a text.
std::string DropInvalid(std::string_view s);

}  // namespace utf8

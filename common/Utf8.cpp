/*
 * Turns bytes into code points through one routine. Decode checks the lead byte, the continuation
 * bytes, then the assembled value; IsValid and CountCodePoints stop at the first failure, while
 * DropInvalid carries on past it. CharStarts looks at bytes without decoding.
 */
#include "common/Utf8.h"

namespace utf8 {

// i must be below s.size(), since s[i] is read unchecked.
uint32_t Decode(std::string_view s, std::size_t& i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    std::size_t extra;
    uint32_t cp;
    // C0 and C1 could only start overlong forms and F5 upwards would exceed U+10FFFF, so they end
    // in the last branch along with stray continuation bytes.
    if (c >= 0xC2 && c <= 0xDF) {
        extra = 1;
        cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
        extra = 2;
        cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
        extra = 3;
        cp = c & 0x07u;
    } else {
        ++i;
        return kInvalid;
    }
    if (i + extra >= s.size()) {  // the sequence runs past the end
        ++i;
        return kInvalid;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto d = static_cast<unsigned char>(s[i + k]);
        if (!IsContinuation(d)) {
            ++i;
            return kInvalid;
        }
        // E2 82 AC: 0x2, then 0x82, then 0x20AC.
        cp = (cp << 6) | (d & 0x3Fu);
    }
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kInvalid;
    }
    i += extra + 1;
    return cp;
}

bool IsValid(std::string_view s) {
    return ForEach(s, [](uint32_t) {});
}

long CountCodePoints(std::string_view s) {
    long n = 0;
    return ForEach(s, [&](uint32_t) { ++n; }) ? n : -1;
}

std::vector<std::size_t> CharStarts(std::string_view s) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!IsContinuation(static_cast<unsigned char>(s[i]))) starts.push_back(i);
    return starts;
}

std::string DropInvalid(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t start = i;
        // For E2 82 41, E2 and 82 each fail alone and only 41 is kept.
        if (Decode(s, i) != kInvalid) out.append(s.substr(start, i - start));
    }
    return out;
}

}  // namespace utf8

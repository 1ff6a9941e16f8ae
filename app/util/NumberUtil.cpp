/*
 * Turns big integers into short display text and ":"-separated texts into number lists. Both list
 * parsers cut the text into pieces, convert them in order into a local vector and replace the
 * caller's vector only at the end, so a piece that throws leaves result as it was.
 */
#include "app/util/NumberUtil.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "app/util/ExPend.h"

namespace {

// The views point into text, so its characters must outlive them. "1::2" gives "1" and "2".
std::vector<std::string_view> Pieces(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without a further ":" find returns npos; the clamp makes the last piece end with the
        // text, and start then passes size() and ends the loop.
        const std::size_t end = std::min(text.find(':', start), text.size());
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

float ParseFloatPiece(std::string_view p) {
    std::string_view t = p;
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
    // from_chars accepts a leading '-' but no '+'.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    float v = 0.0f;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    // The whole piece must be consumed: "1.5x" fails, as do a piece of spaces only, "1e99" (too
    // big for a float) and "inf".
    if (t.empty() || r.ptr != t.data() + t.size() || r.ec != std::errc() || !std::isfinite(v))
        throw std::invalid_argument("not a number: " + std::string(p));
    return v;
}

}  // namespace

std::string NumberUtil::TakeOutZero(const mpz_class& n) {
    std::string s = n.get_str(10);
    while (!s.empty() && s.back() == '0') s.pop_back();
    return s;
}

void NumberUtil::ParseToArray(std::string_view text, std::vector<float>& result) {
    std::vector<float> out;
    for (std::string_view p : Pieces(text)) out.push_back(ParseFloatPiece(p));
    result = std::move(out);
}

void NumberUtil::ParseToArray(std::string_view text, std::vector<int>& result) {
    std::vector<int> out;
    for (std::string_view p : Pieces(text)) out.push_back(ExPend::ParseInt(p));
    result = std::move(out);
}

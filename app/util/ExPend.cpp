/*
 * Small independent helpers for paths, display text, vectors, number parsing and big-integer
 * roots; none calls another or keeps state between calls.
 */
#include "app/util/ExPend.h"

#include "common/Utf8.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

std::optional<std::string> ExPend::SubPath(std::string_view path) {
    if (path.empty()) return std::nullopt;
    // Either slash ends a directory. A path ending in one yields an empty string, while only an
    // empty path yields nullopt.
    const std::size_t cut = path.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string ExPend::ToPhoneNumberString(std::string_view text) {
    const std::vector<std::size_t> starts = utf8::CharStarts(text);
    std::string out(text);
    // Later position first so the earlier offset stays valid.
    if (starts.size() > 7) out.insert(starts[7], "  ");
    if (starts.size() > 3) out.insert(starts[3], "  ");
    return out;
}

int ExPend::GetReviseByteCount(std::string_view text) {
    int count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (utf8::IsContinuation(c)) continue;
        // Each non-ASCII character counts as 2, whatever its UTF-8 length.
        count += c < 0x80 ? 1 : 2;
    }
    return count;
}

// Compares each axis separately, limit included, not the straight-line distance.
bool ExPend::IsSimiLar(const Vec3& a, const Vec3& b, float value) {
    return std::fabs(a.x - b.x) <= value && std::fabs(a.y - b.y) <= value &&
           std::fabs(a.z - b.z) <= value;
}

float ExPend::GetMinValue(const std::vector<float>& values, int& index) {
    // For an empty list index 0 names no element; among equal minima the first wins.
    index = 0;
    if (values.empty()) return 0.0f;
    for (std::size_t i = 1; i < values.size(); ++i)
        if (values[i] < values[std::size_t(index)]) index = int(i);
    return values[std::size_t(index)];
}

int ExPend::ParseInt(std::optional<std::string_view> text) {
    // Absent text means 0, but empty text throws.
    if (!text) return 0;
    const std::string s(*text);
    const char* p = s.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    char* end = nullptr;
    // strtoll never clears errno, so an older ERANGE would look like an overflow here.
    errno = 0;
    const long long v = std::strtoll(p, &end, 10);
    // strtoll would itself skip a leading newline; checking the first character rejects that.
    if (end == p || !(*p == '-' || *p == '+' || (*p >= '0' && *p <= '9')))
        throw std::invalid_argument("not an integer: " + s);
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != '\0') throw std::invalid_argument("not an integer: " + s);
    if (errno == ERANGE || v < std::numeric_limits<int>::min() ||
        v > std::numeric_limits<int>::max())
        throw std::out_of_range("integer out of range: " + s);
    return int(v);
}

mpz_class ExPend::Sqrt(const mpz_class& n) {
    const int sign = sgn(n);
    if (sign < 0) throw std::domain_error("NaN");
    if (sign == 0) return 0;
    mpz_class r;
    mpz_sqrt(r.get_mpz_t(), n.get_mpz_t());  // floor root, the same value Newton's walk reaches
    return r;
}

bool ExPend::isSqrt(const mpz_class& n, const mpz_class& root) {
    const mpz_class next = root + 1;
    // Tests for the floor root: 3 passes for 15, since 9 <= 15 < 16.
    return root * root <= n && n < next * next;
}

/*
 * Calculates with, compares, parses and prints numbers held either as a float or as a whole
 * number. The +, - and * operators meet in Arith, and / repeats its pattern: try floats where a
 * float operand is involved, and redo the work on whole numbers if the result is not finite.
 * Results of that second route go through FromInteger and stay in integer form whatever their
 * size, while the mpz_class constructor picks the form by size. Both setters clear the other
 * member, because isDouble looks only at bigIntegerData.
 */
#include "app/util/BigData.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "app/util/ExPend.h"

namespace {

constexpr double kMax = std::numeric_limits<double>::max();

// Whole part of a float as an integer; a non-finite float has none, so 0. Past 2^53 the
// float's shortest decimal text is taken, so 1e308 becomes exactly 10^308 and not the binary
// neighbour 1.00000000000000001098e308 with its trailing noise digits.
mpz_class Whole(double v) {
    if (!std::isfinite(v)) return 0;
    const double t = std::trunc(v);
    if (std::fabs(t) < 9007199254740992.0) return mpz_class(t);
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, t, std::chars_format::scientific);
    const std::string s(buf, r.ptr);
    const std::size_t e = s.find('e');
    std::string digits;
    for (std::size_t i = 0; i < e; ++i)
        if (s[i] != '.') digits += s[i];
    // The exponent counts places after the first digit, so the digits behind it, leaving out any
    // sign, are taken off. 1.5e20 prints as 1.5e+20: digits 15, shift 20 - (2 - 1) = 19, result 15
    // * 10^19.
    const long shift =
        std::atol(s.c_str() + e + 1) - long(digits.size() - (digits[0] == '-' ? 2 : 1));
    // The power below takes an unsigned exponent, so a negative shift must not reach it.
    if (shift < 0) return mpz_class(t);
    mpz_class n(digits, 10);
    mpz_class p;
    mpz_ui_pow_ui(p.get_mpz_t(), 10, static_cast<unsigned long>(shift));
    return n * p;
}

mpz_class AsInteger(const BigData& x) {
    return x.isDouble() ? Whole(x.doubleData) : x.bigIntegerData;
}

// No size check here: 5 stays in integer form, though 0 reads as float form since its
// bigIntegerData is zero.
BigData FromInteger(const mpz_class& n) {
    BigData r;
    r.SetDataOfBig(n);
    return r;
}

enum class Op { Add, Sub, Mul };

double ApplyD(Op op, double a, double b) {
    switch (op) {
        case Op::Add:
            return a + b;
        case Op::Sub:
            return a - b;
        case Op::Mul:
            return a * b;
    }
    return 0.0;
}

mpz_class ApplyI(Op op, const mpz_class& a, const mpz_class& b) {
    switch (op) {
        case Op::Add:
            return a + b;
        case Op::Sub:
            return a - b;
        case Op::Mul:
            return a * b;
    }
    return 0;
}

BigData Arith(Op op, const BigData& a, const BigData& b) {
    if (a.isDouble() && b.isDouble()) {
        const double r = ApplyD(op, a.doubleData, b.doubleData);
        if (std::isfinite(r)) return BigData(r);
        // 1e308 * 10 overflows to infinity, so it is redone as 10^308 * 10 and gives exactly
        // 10^309.
        return FromInteger(ApplyI(op, Whole(a.doubleData), Whole(b.doubleData)));
    }
    // A mixed pair goes back to floats when the integer side fits: integer-form 5 plus 0.5 gives
    // 5.5. When it does not fit, the float side loses its fraction, so 10^400 plus 0.5 stays
    // 10^400.
    if (a.isDouble() != b.isDouble()) {
        const mpz_class& big = a.isDouble() ? b.bigIntegerData : a.bigIntegerData;
        if (!BigData::MoreDoubleMaxValue(big)) {
            const double r = ApplyD(op, a.isDouble() ? a.doubleData : a.bigIntegerData.get_d(),
                                    b.isDouble() ? b.doubleData : b.bigIntegerData.get_d());
            if (std::isfinite(r)) return BigData(r);
        }
    }
    return FromInteger(ApplyI(op, AsInteger(a), AsInteger(b)));
}

// Integer quotient truncated towards zero; a zero divisor gives 0.
BigData IntegerQuotient(const mpz_class& a, const mpz_class& b) {
    // GMP raises a division error on a zero divisor, so this must come before mpz_tdiv_q.
    if (sgn(b) == 0) return BigData();
    mpz_class q;
    mpz_tdiv_q(q.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
    return FromInteger(q);
}

// The casts are needed because isspace is undefined for negative char values, which non-ASCII
// bytes can be.
std::string_view Trim(std::string_view t) {
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
    return t;
}

// A decimal float text: optional sign, digits with an optional point, optional exponent.
// Infinity and NaN texts are not numbers here.
bool ParseFloat(std::string_view t, double& out) {
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty() || !(std::isdigit(static_cast<unsigned char>(t.front())) || t.front() == '.' ||
                       t.front() == '-'))
        return false;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), out, std::chars_format::general);
    // Trailing text such as the abc in 12abc fails the whole parse.
    if (r.ptr != t.data() + t.size()) return false;
    if (r.ec == std::errc::result_out_of_range) {
        // from_chars leaves out unset on range errors; tell overflow from underflow.
        const std::string s(t);
        // Overflow becomes infinity and still counts as parsed, so Parse can tell it from text
        // that is no number.
        out = std::strtod(s.c_str(), nullptr);
        return true;
    }
    return r.ec == std::errc() && !std::isnan(out);
}

bool ParseWhole(std::string_view t, mpz_class& out) {
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    std::string_view digits = t;
    if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
    if (digits.empty()) return false;
    // set_str ignores white space inside the text, so the digit check is what turns down 1 2.
    for (char c : digits)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return out.set_str(std::string(t), 10) == 0;
}

// .NET-style general text of the shortest round-trip digits: scientific from exponent 15
// up or below -4, as "1E+15" / "2.5E-06".
std::string DoubleText(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
    if (v == 0.0) return std::signbit(v) ? "-0" : "0";
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const std::string s(buf, r.ptr);
    const std::size_t e = s.find('e');
    const bool neg = s.front() == '-';
    std::string digits;
    for (std::size_t i = neg ? 1 : 0; i < e; ++i)
        if (s[i] != '.') digits += s[i];
    const int exp = std::atoi(s.c_str() + e + 1);
    std::string out = neg ? "-" : "";
    if (exp >= 15 || exp < -4) {
        out += digits[0];
        if (digits.size() > 1) out += "." + digits.substr(1);
        char ex[16];
        std::snprintf(ex, sizeof ex, "E%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
        return out + ex;
    }
    // 0.05 is digits 5 with exp -2: one zero goes between the point and the digits.
    if (exp < 0) return out + "0." + std::string(std::size_t(-exp - 1), '0') + digits;
    // 1200 is digits 12 with exp 3, so two zeros are added; 1234.5 is digits 12345 with exp 3 and
    // is split after the fourth digit.
    if (digits.size() <= std::size_t(exp) + 1)
        return out + digits + std::string(std::size_t(exp) + 1 - digits.size(), '0');
    return out + digits.substr(0, std::size_t(exp) + 1) + "." + digits.substr(std::size_t(exp) + 1);
}

}  // namespace

BigData::BigData(const mpz_class& n) {
    if (MoreDoubleMaxValue(n))
        SetDataOfBig(n);
    else
        SetDataOfDouble(n.get_d());
}

// Compares the magnitude, so large negative numbers count too; the greatest float itself still
// fits.
bool BigData::MoreDoubleMaxValue(const mpz_class& n) {
    return mpz_cmpabs_d(n.get_mpz_t(), kMax) > 0;
}

void BigData::SetDataOfDouble(double v) {
    doubleData = v;
    bigIntegerData = 0;
}

void BigData::SetDataOfBig(const mpz_class& n) {
    doubleData = 0.0;
    bigIntegerData = n;
}

std::string BigData::GetString() const {
    return isDouble() ? DoubleText(doubleData) : bigIntegerData.get_str(10);
}

BigData BigData::Parse(std::string_view text) {
    const std::string_view t = Trim(text);
    double d = 0.0;
    if (ParseFloat(t, d)) {
        if (std::isfinite(d)) return BigData(d);
        // A 1 with 400 zeros is retried as a whole number and kept exactly; 1e400 is not all
        // digits and throws.
        mpz_class n;
        if (ParseWhole(t, n)) return BigData(n);  // the text of an integer-form value
        throw std::invalid_argument("number out of range: " + std::string(t));
    }
    mpz_class n;
    if (ParseWhole(t, n)) return BigData(n);
    throw std::invalid_argument("not a number: " + std::string(t));
}

// Changes this object as well as returning a copy; 2.7 becomes integer-form 2.
BigData BigData::ToInter() {
    if (isDouble()) {
        const mpz_class w = Whole(doubleData);
        if (sgn(w) == 0)
            SetDataOfDouble(0.0);
        else
            SetDataOfBig(w);
    }
    return *this;
}

BigData BigData::Round() const {
    if (!isDouble()) return *this;
    // -2.7 gives -2, in float form because the constructor checks the size.
    return BigData(Whole(doubleData));
}

BigData BigData::Sqrt(const BigData& x) {
    // A negative float gives NaN here.
    if (x.isDouble()) return BigData(std::sqrt(x.doubleData));
    return FromInteger(ExPend::Sqrt(x.bigIntegerData));
}

BigData BigData::Abs(const BigData& x) {
    // NaN compares false and comes back unchanged.
    return x < BigData(0.0) ? BigData(0.0) - x : x;
}

BigData operator+(const BigData& a, const BigData& b) {
    return Arith(Op::Add, a, b);
}
BigData operator-(const BigData& a, const BigData& b) {
    return Arith(Op::Sub, a, b);
}
BigData operator*(const BigData& a, const BigData& b) {
    return Arith(Op::Mul, a, b);
}

BigData operator/(const BigData& a, const BigData& b) {
    if (a.isDouble() && b.isDouble()) {
        const double r = a.doubleData / b.doubleData;
        // 0/0 is NaN rather than infinite; it takes the zero-divisor path too.
        if (std::isfinite(r)) return BigData(r);
        return IntegerQuotient(Whole(a.doubleData), Whole(b.doubleData));
    }
    if (a.isDouble() != b.isDouble()) {
        const mpz_class& big = a.isDouble() ? b.bigIntegerData : a.bigIntegerData;
        if (!BigData::MoreDoubleMaxValue(big)) {
            // A mixed pair that fits keeps its fraction, so integer-form 7 over 2.0 gives 3.5; two
            // integer forms skip this step, and 7 over 2 gives 3.
            const double r = (a.isDouble() ? a.doubleData : a.bigIntegerData.get_d()) /
                             (b.isDouble() ? b.doubleData : b.bigIntegerData.get_d());
            if (std::isfinite(r)) return BigData(r);
        }
    }
    return IntegerQuotient(AsInteger(a), AsInteger(b));
}

int BigData::Compare(const BigData& a, const BigData& b) {
    if (a.isDouble() && b.isDouble()) {
        if (std::isnan(a.doubleData) || std::isnan(b.doubleData)) return kUnordered;
        return a.doubleData < b.doubleData ? -1 : (a.doubleData > b.doubleData ? 1 : 0);
    }
    // Only the float side is cut, so 2.5 equals integer-form 2, while 2.5 and 2 as floats differ.
    const int c = cmp(AsInteger(a), AsInteger(b));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// BigData: a number that stays a 64-bit float while it fits and becomes a whole number of any
// size (GMP) when a float result would overflow. Arithmetic runs in floats first and is redone
// in whole numbers (whole parts of the operands) when the float result is not finite.
// Integer form is marked by a non-zero bigIntegerData; zero is always float form.
#pragma once

#include <gmpxx.h>

#include <concepts>
#include <string>
#include <string_view>

class BigData {
public:
    double doubleData = 0.0;
    mpz_class bigIntegerData = 0;

    BigData() = default;
    BigData(double v) { SetDataOfDouble(v); }         // NOLINT: float operands act as float form
    BigData(float v) { SetDataOfDouble(double(v)); }  // NOLINT
    template <std::integral I>
    BigData(I v) {  // NOLINT: through an integer, so float form
        SetDataOfDouble(double(v));
    }
    BigData(const mpz_class& n);  // NOLINT: integer form only past the float range

    bool isDouble() const { return sgn(bigIntegerData) == 0; }
    static bool MoreDoubleMaxValue(const mpz_class& n);

    void SetDataOfDouble(double v);
    void SetDataOfBig(const mpz_class& n);

    // Each is 0 in the other form.
    explicit operator double() const { return doubleData; }
    explicit operator mpz_class() const { return bigIntegerData; }
    double GetDoubleData() const { return doubleData; }
    const mpz_class& GetBigInterData() const { return bigIntegerData; }

    // Float form: the shortest text that reads back exactly ("0.1", "1E+15", "2.5E-06");
    // integer form: the decimal digits.
    std::string GetString() const;
    // A float text gives float form; a whole-number text beyond the float range gives integer
    // form. Throws std::invalid_argument for text that is no number.
    static BigData Parse(std::string_view text);

    // Float form becomes its whole part in integer form (zero stays float form).
    BigData ToInter();
    // Float form: its whole part (truncated) by the construction rule; integer form unchanged.
    BigData Round() const;
    static BigData Sqrt(const BigData& x);  // integer form: throws std::domain_error("NaN") if < 0
    static BigData Abs(const BigData& x);

    friend BigData operator+(const BigData& a, const BigData& b);
    friend BigData operator-(const BigData& a, const BigData& b);
    friend BigData operator*(const BigData& a, const BigData& b);
    // A zero divisor (or one whose whole part is 0 where whole numbers are needed) gives 0.
    friend BigData operator/(const BigData& a, const BigData& b);
    BigData& operator+=(const BigData& b) { return *this = *this + b; }
    BigData& operator-=(const BigData& b) { return *this = *this - b; }
    BigData& operator*=(const BigData& b) { return *this = *this * b; }
    BigData& operator/=(const BigData& b) { return *this = *this / b; }

    // Both float: the floats; otherwise the float side's whole part against the integer.
    friend bool operator==(const BigData& a, const BigData& b) { return Compare(a, b) == 0; }
    friend bool operator!=(const BigData& a, const BigData& b) { return Compare(a, b) != 0; }
    friend bool operator<(const BigData& a, const BigData& b) { return Compare(a, b) == -1; }
    friend bool operator<=(const BigData& a, const BigData& b) {
        return Compare(a, b) == -1 || Compare(a, b) == 0;
    }
    friend bool operator>(const BigData& a, const BigData& b) { return Compare(a, b) == 1; }
    friend bool operator>=(const BigData& a, const BigData& b) {
        return Compare(a, b) == 1 || Compare(a, b) == 0;
    }

private:
    // -1, 0, 1, or kUnordered when a float is NaN (every relation but != is then false).
    static int Compare(const BigData& a, const BigData& b);
    static constexpr int kUnordered = 2;
};

/*
 * Checks a number type that holds either a double or a GMP integer. Most checks compare the text
 * from Show, whose prefix names the form, so a right value in the wrong form still fails. The
 * constants below sit on both sides of the largest double, where the type changes form, and Int
 * builds integer forms at sizes the constructors would store as floats. The larger tests are
 * tables of cases run through one loop.
 */
#include "app/util/BigData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kMax = std::numeric_limits<double>::max();

// Goes through SetDataOfBig because the mpz_class constructor picks the form by size:
// BigData(mpz_class(12345)) shows as "f:12345", while Int("5") stays "i:5".
BigData Int(const char* digits) {
    BigData b;
    b.SetDataOfBig(mpz_class(digits));
    return b;
}

// "f:<text>" for float form, "i:<digits>" for integer form.
std::string Show(const BigData& b) {
    return (b.isDouble() ? "f:" : "i:") + b.GetString();
}

// The largest double is about 1.797e308, so 2 with 308 zeros lies above the float range and 1 with
// 308 zeros lies inside it.
const std::string k2e308 = "2" + std::string(308, '0');
const std::string k1e308 = "1" + std::string(308, '0');
// Whole part of the largest float, exactly.
const std::string kMaxDigits = mpz_class(kMax).get_str();

TEST(BigDataTest, ConstructionChoosesTheForm) {
    struct Case {
        BigData value;
        std::string shown;
    };
    // The limit is exact: the largest double's digits still give the float form, and one more
    // gives the integer form, on the negative side as well. 0.1f is widened to double before it is
    // printed, which is why its text shows the float's error.
    const std::vector<Case> cases = {
        {BigData(), "f:0"},
        {BigData(42), "f:42"},
        {BigData(2.5), "f:2.5"},
        {BigData(0.1f), "f:0.10000000149011612"},
        {BigData(mpz_class(12345)), "f:12345"},
        {BigData(mpz_class(kMaxDigits)), "f:1.7976931348623157E+308"},
        {BigData(mpz_class(kMaxDigits) + 1), "i:" + mpz_class(mpz_class(kMaxDigits) + 1).get_str()},
        {BigData(mpz_class(-(mpz_class(kMaxDigits) + 1))),
         "i:-" + mpz_class(mpz_class(kMaxDigits) + 1).get_str()},
        {Int("5"), "i:5"},
    };
    for (const auto& c : cases) EXPECT_EQ(Show(c.value), c.shown);
    EXPECT_EQ(static_cast<double>(Int("5")), 0.0);  // each view is 0 in the other form
    EXPECT_EQ(static_cast<mpz_class>(BigData(3.0)), 0);
}

TEST(BigDataTest, FloatTextIsTheShortestRoundTrip) {
    struct Case {
        double v;
        const char* text;
    };
    // Exponents from -4 to 14 print in plain digits. Outside that range the text turns scientific
    // with at least two exponent digits, so 1e15 gives "1E+15" and 1e-5 gives "1E-05".
    const std::vector<Case> cases = {
        {0.1, "0.1"},          {-2.5, "-2.5"},
        {1e15, "1E+15"},       {123456789012345.0, "123456789012345"},
        {1e-5, "1E-05"},       {1e-4, "0.0001"},
        {1.5e300, "1.5E+300"}, {100.0, "100"},
    };
    for (const auto& c : cases) EXPECT_EQ(BigData(c.v).GetString(), c.text) << c.v;
}

TEST(BigDataTest, ArithmeticSwitchesToWholeNumbersOnOverflow) {
    using Fn = std::function<BigData(const BigData&, const BigData&)>;
    const Fn add = [](const BigData& a, const BigData& b) { return a + b; };
    const Fn sub = [](const BigData& a, const BigData& b) { return a - b; };
    const Fn mul = [](const BigData& a, const BigData& b) { return a * b; };
    const Fn div = [](const BigData& a, const BigData& b) { return a / b; };
    struct Case {
        const char* what;
        Fn op;
        BigData a, b;
        std::string shown;
    };
    const BigData big = Int(k2e308.c_str());
    // A float enters integer arithmetic by its shortest decimal digits and without its fraction.
    // 1e308 counts as exactly 1 and 308 zeros, although the stored binary value differs, and 2.5
    // counts as 2. The difference of two equal big values comes back as a float, but a quotient of
    // a big value stays an integer even when it would fit a double. Division by zero and a float
    // quotient that overflows both give the float 0. Integer quotients are cut toward zero, so
    // -70...01 by 2 ends in 0, not 1.
    const std::vector<Case> cases = {
        {"floats", add, 1.5, 2.25, "f:3.75"},
        {"float overflow", add, 1e308, 1e308, "i:" + k2e308},
        {"negative overflow", sub, -1e308, 1e308, "i:-" + k2e308},
        {"product overflow", mul, 1e200, 1e200, "i:1" + std::string(400, '0')},
        {"big plus float", add, big, 2.5, "i:2" + std::string(307, '0') + "2"},
        {"float plus big", add, 2.5, big, "i:2" + std::string(307, '0') + "2"},
        {"big minus big", sub, big, big, "f:0"},
        {"small integer form uses floats", add, Int("5"), 1.5, "f:6.5"},
        {"small integer form overflowing", mul, Int("10"), 1e308, "i:1" + std::string(309, '0')},
        {"float division", div, 7.0, 2.0, "f:3.5"},
        {"divide by float zero", div, 5.0, 0.0, "f:0"},
        {"zero by zero", div, 0.0, 0.0, "f:0"},
        {"overflowing quotient", div, 1e308, 0.5, "f:0"},
        {"big by float", div, big, 2.0, "i:1" + std::string(308, '0')},
        {"big by float truncates", div, Int(("-7" + std::string(308, '0') + "1").c_str()), 2.0,
         "i:-35" + std::string(308, '0')},
        {"big by float zero", div, big, 0.0, "f:0"},
        {"big by big", div, big, Int(k1e308.c_str()), "i:2"},
        {"small integer form divided", div, Int("9"), 2.0, "f:4.5"},
    };
    for (const auto& c : cases) EXPECT_EQ(Show(c.op(c.a, c.b)), c.shown) << c.what;
}

TEST(BigDataTest, FloatAndDoubleOperandsWorkOnEitherSide) {
    const BigData x(10.0);
    EXPECT_EQ(Show(x + 2.0), "f:12");
    EXPECT_EQ(Show(2.0 + x), "f:12");
    EXPECT_EQ(Show(x - 2.5f), "f:7.5");
    EXPECT_EQ(Show(2.5f - x), "f:-7.5");
    EXPECT_EQ(Show(x * 3), "f:30");
    EXPECT_EQ(Show(3 * x), "f:30");
    EXPECT_EQ(Show(x / 4.0f), "f:2.5");
    EXPECT_EQ(Show(40.0 / x), "f:4");
    // The 1 is lost in the double sum, leaving 1e308. Times 10 overflows into the integer form,
    // and dividing by 10 keeps that form although 1e308 would fit a double again.
    BigData y = 1.0;
    y += 1e308;
    y *= 10.0;
    EXPECT_FALSE(y.isDouble());
    y /= 10.0;
    EXPECT_EQ(Show(y), "i:1" + std::string(308, '0'));
}

TEST(BigDataTest, Comparisons) {
    const BigData two = Int("2");
    const BigData big = Int(k2e308.c_str());
    struct Case {
        BigData a, b;
        int order;  // sign of a - b
    };
    // Two floats compare with their fractions, but a float against an integer form is first cut
    // toward zero, so 2.7 equals the integer 2 and -2.7 equals -2.
    const std::vector<Case> cases = {
        {1.5, 2.5, -1},  {2.5, 2.5, 0},        {3.0, 2.5, 1},
        {2.7, two, 0},  // the float side counts by its whole part
        {two, 2.7, 0},   {-2.7, Int("-2"), 0}, {3.1, two, 1},
        {big, 1e308, 1}, {-1e308, big, -1},    {big, Int(k2e308.c_str()), 0},
    };
    // One sign fixes the result of all six operators: an order of -1 expects !=, < and <= to hold
    // and the other three to fail.
    for (const auto& c : cases) {
        const std::string what = Show(c.a) + " vs " + Show(c.b);
        EXPECT_EQ(c.a == c.b, c.order == 0) << what;
        EXPECT_EQ(c.a != c.b, c.order != 0) << what;
        EXPECT_EQ(c.a < c.b, c.order < 0) << what;
        EXPECT_EQ(c.a <= c.b, c.order <= 0) << what;
        EXPECT_EQ(c.a > c.b, c.order > 0) << what;
        EXPECT_EQ(c.a >= c.b, c.order >= 0) << what;
    }
    // With NaN only != holds, so >= cannot be written as the negation of <, nor <= as the negation
    // of >.
    const BigData nan(std::nan(""));
    EXPECT_FALSE(nan == nan);
    EXPECT_TRUE(nan != nan);
    EXPECT_FALSE(nan < 1.0 || nan <= 1.0 || nan > 1.0 || nan >= 1.0);
}

TEST(BigDataTest, ParseAndText) {
    struct Case {
        const char* text;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"0", "f:0"},          {"0.0", "f:0"},       {"2.75", "f:2.75"},
        {" -1e3 ", "f:-1000"}, {"1E+15", "f:1E+15"}, {"+4", "f:4"},
    };
    for (const auto& c : cases) EXPECT_EQ(Show(BigData::Parse(c.text)), c.shown) << c.text;
    // An integer-form value's text reads back as the same integer.
    const BigData big = Int(k2e308.c_str());
    EXPECT_EQ(BigData::Parse(big.GetString()), big);
    // Comparison works across forms, so the equality above does not prove which form Parse chose.
    EXPECT_FALSE(BigData::Parse(big.GetString()).isDouble());
    // Plain digits past the double range become an integer, but an exponent form past it, such as
    // 1e999, is refused, as are the words nan and inf.
    for (const char* bad : {"", "abc", "1.2.3", "12x", "nan", "inf", "1e999"})
        EXPECT_THROW(BigData::Parse(bad), std::invalid_argument) << bad;
}

TEST(BigDataTest, WholePartsRootsAndAbs) {
    BigData v(2.9);
    // Round drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
    EXPECT_EQ(Show(v.Round()), "f:2");
    EXPECT_EQ(Show(BigData(-2.9).Round()), "f:-2");
    EXPECT_EQ(Show(v.ToInter()), "i:2");
    EXPECT_EQ(Show(v), "i:2");  // ToInter changes the value itself
    // A whole part of zero ends in the float form, "f:0" rather than "i:0".
    BigData small(0.4);
    EXPECT_EQ(Show(small.ToInter()), "f:0");
    const BigData big = Int(k2e308.c_str());
    EXPECT_EQ(Show(big.Round()), Show(big));

    EXPECT_EQ(Show(BigData::Sqrt(16.0)), "f:4");
    // The root keeps the form of its input. For an integer it is the floor, 4 for 17 since 16 <=
    // 17 < 25. A negative integer throws, while a negative float gives NaN.
    EXPECT_EQ(Show(BigData::Sqrt(Int("17"))), "i:4");
    EXPECT_THROW(BigData::Sqrt(Int("-4")), std::domain_error);
    EXPECT_TRUE(std::isnan(BigData::Sqrt(-4.0).GetDoubleData()));

    EXPECT_EQ(Show(BigData::Abs(-3.5)), "f:3.5");
    EXPECT_EQ(Show(BigData::Abs(3.5)), "f:3.5");
    EXPECT_EQ(Show(BigData::Abs(Int(("-" + k2e308).c_str()))), "i:" + k2e308);
}

}  // namespace

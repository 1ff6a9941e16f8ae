/*
 * Checks a set of small helpers: path, phone and text functions, integer parsing and roots, a tree
 * search, rounding, number lists, a two-level map, GUID text and vector arithmetic. The tests are
 * independent of each other and keep no state between them. Many are tables in which ordinary
 * inputs stand next to the edge cases that fix a rule, such as empty text, halves, negative
 * numbers and values just past a limit.
 */
#include "app/util/ExPend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/util/Guid.h"
#include "app/util/MathUtils.h"
#include "app/util/MultiKeyDictionary.h"
#include "app/util/NumberUtil.h"
#include "app/util/Vec3.h"

namespace {

TEST(ExPendTest, SubPath) {
    struct Case {
        const char* path;
        std::optional<std::string> expected;
    };
    // The result is what follows the last separator of either kind. Empty input gives no value at
    // all, while a path ending in a separator gives an empty name, so callers can tell the two
    // apart.
    const std::vector<Case> cases = {
        {"", std::nullopt}, {"a/b/c.png", "c.png"}, {"a\\b\\c.png", "c.png"},
        {"a/b\\c", "c"},    {"name", "name"},       {"dir/", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ExPend::SubPath(c.path), c.expected) << c.path;
}

TEST(ExPendTest, ToPhoneNumberString) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Digits are grouped as three, four and the rest, with two spaces between groups. A gap
    // appears only when digits follow it, so "138" and "1381234" do not end in spaces.
    const std::vector<Case> cases = {
        {"", ""},
        {"13812345678", "138  1234  5678"},
        {"1381234", "138  1234"},
        {"13812345", "138  1234  5"},
        {"138", "138"},
        {"12", "12"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExPend::ToPhoneNumberString(c.text), c.expected) << c.text;
}

TEST(ExPendTest, GetReviseByteCountCountsCharactersNotBytes) {
    struct Case {
        const char* text;
        int expected;
    };
    // An ASCII character counts 1 and the others here count 2, whatever their UTF-8 length: three
    // Chinese characters and "ab" give 3 * 2 + 2 = 8, and the four-byte emoji with "a" gives 3.
    const std::vector<Case> cases = {
        {"", 0}, {"abc", 3}, {"张三丰ab", 8}, {"é", 2}, {"😀a", 3},
    };
    for (const auto& c : cases) EXPECT_EQ(ExPend::GetReviseByteCount(c.text), c.expected) << c.text;
}

TEST(ExPendTest, IsSimiLar) {
    struct Case {
        Vec3 a, b;
        float value;
        bool expected;
    };
    // The tolerance applies to each axis separately and includes its limit, so a difference of 0.5
    // passes at 0.5. In the last case two axes differ by about 0.2, which passes at 0.25 although
    // the distance, about 0.28, is larger.
    const std::vector<Case> cases = {
        {{1, 0, 2}, {1, 0, 2}, 0.0f, true},
        {{1, 0, 2}, {1, 0, 2.0001f}, 0.0f, false},
        {{1, 0, 2}, {1.5f, 0, 2}, 0.5f, true},
        {{1, 0, 2}, {1, 0.6f, 2}, 0.5f, false},
        {{-1, 0, -2}, {-1.2f, 0, -1.8f}, 0.25f, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExPend::IsSimiLar(c.a, c.b, c.value), c.expected) << c.a << c.b;
}

TEST(ExPendTest, GetMinValueTakesTheFirstSmallest) {
    // Starts at -1 so that the 0 written for an empty list can be seen.
    int index = -1;
    EXPECT_EQ(ExPend::GetMinValue({}, index), 0.0f);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(ExPend::GetMinValue({3.0f, 1.0f, 2.0f, 1.0f}, index), 1.0f);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(ExPend::GetMinValue({-5.0f}, index), -5.0f);
    EXPECT_EQ(index, 0);
}

TEST(ExPendTest, ParseInt) {
    // A missing value reads as 0, but an empty string throws like other text that is not a number.
    EXPECT_EQ(ExPend::ParseInt(std::nullopt), 0);
    EXPECT_EQ(ExPend::ParseInt("123456"), 123456);
    EXPECT_EQ(ExPend::ParseInt(" -42 "), -42);
    EXPECT_EQ(ExPend::ParseInt("+7"), 7);
    EXPECT_EQ(ExPend::ParseInt("2147483647"), 2147483647);
    for (const char* bad : {"", "12a", "a12", "1 2", "1.5", "-", " "})
        EXPECT_THROW(ExPend::ParseInt(bad), std::invalid_argument) << bad;
    // Well-formed digits too large for an int raise a different exception from malformed text, so
    // callers can tell the two apart.
    EXPECT_THROW(ExPend::ParseInt("2147483648"), std::out_of_range);
    EXPECT_THROW(ExPend::ParseInt("99999999999999999999"), std::out_of_range);
}

TEST(ExPendTest, IntegerSquareRoot) {
    struct Case {
        const char* n;
        const char* root;
    };
    // The root is rounded down: 15 gives 3 and 17 gives 4. The last case, 10 to the power 39, is
    // too large for 64-bit arithmetic.
    const std::vector<Case> cases = {
        {"0", "0"},
        {"1", "1"},
        {"2", "1"},
        {"15", "3"},
        {"16", "4"},
        {"17", "4"},
        {"1000000000000000000000000000000000000000", "31622776601683793319"},
    };
    for (const auto& c : cases) {
        const mpz_class n(c.n);
        const mpz_class r = ExPend::Sqrt(n);
        EXPECT_EQ(r, mpz_class(c.root)) << c.n;
        EXPECT_TRUE(ExPend::isSqrt(n, r)) << c.n;
        // The next integer must be refused, so isSqrt accepts the floor root and not just a value
        // near it.
        EXPECT_FALSE(ExPend::isSqrt(n, r + 1)) << c.n;
    }
    // Written out by hand because the message is checked too, which EXPECT_THROW cannot do.
    try {
        ExPend::Sqrt(mpz_class(-4));
        FAIL() << "negative root must raise";
    } catch (const std::domain_error& e) {
        EXPECT_STREQ(e.what(), "NaN");
    }
}

// A minimal node with the access FindAll needs.
struct TestNode {
    std::string n;
    std::vector<std::unique_ptr<TestNode>> kids;
    const std::string& name() const { return n; }
    std::size_t childCount() const { return kids.size(); }
    TestNode* GetChild(std::size_t i) const { return i < kids.size() ? kids[i].get() : nullptr; }
    // The returned pointer stays valid when more children are added: a growing vector moves the
    // unique_ptr objects, not the nodes they own.
    TestNode* Add(std::string name) {
        kids.push_back(std::make_unique<TestNode>());
        kids.back()->n = std::move(name);
        return kids.back().get();
    }
};

TEST(ExPendTest, FindAllPrefersDirectChildrenThenDepthInOrder) {
    TestNode root{"root", {}};
    TestNode* a = root.Add("a");
    TestNode* deepTarget = a->Add("x")->Add("target");
    TestNode* b = root.Add("b");
    TestNode* bTarget = b->Add("target");
    EXPECT_EQ(ExPend::FindAll(&root, "target"), deepTarget);  // first child's subtree first
    EXPECT_EQ(ExPend::FindAll(b, "target"), bTarget);
    // The new child comes after "x", so a plain depth-first walk would still reach the deeper
    // target first. The search has to check all direct children before it descends.
    a->Add("target");
    EXPECT_NE(ExPend::FindAll(a, "target"), deepTarget);  // a direct child beats a deeper one
    EXPECT_EQ(ExPend::FindAll(&root, "missing"), nullptr);
    // The node type is spelled out because it cannot be deduced from nullptr.
    EXPECT_EQ(ExPend::FindAll<TestNode>(nullptr, "a"), nullptr);
    EXPECT_EQ(ExPend::FindAll(&root, "root"), nullptr);  // the node itself is not a match
}

TEST(MathUtilsTest, RoundHalvesGoUp) {
    struct Case {
        float value;
        int digits;
        float expected;
    };
    // Halves go toward positive infinity, not away from zero: 2.5 gives 3 but -2.5 gives -2.
    // Negative digits round left of the decimal point, so 1250 at -2 is 12.5 hundreds and becomes
    // 1300.
    const std::vector<Case> cases = {
        {2.5f, 0, 3.0f},        {-2.5f, 0, -2.0f},      {1.25f, 1, 1.3f},     {2.4f, 0, 2.0f},
        {-2.6f, 0, -3.0f},      {0.0f, 0, 0.0f},        {3.14159f, 2, 3.14f}, {-0.4f, 0, 0.0f},
        {1234.0f, -2, 1200.0f}, {1250.0f, -2, 1300.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(MathUtils::Round(c.value, c.digits), c.expected)
            << c.value << " @" << c.digits;
}

TEST(NumberUtilTest, TakeOutZero) {
    struct Case {
        const char* n;
        const char* expected;
    };
    // Only trailing zeros go, so 105 is unchanged, and 0 leaves an empty string.
    const std::vector<Case> cases = {
        {"1200", "12"},
        {"0", ""},
        {"105", "105"},
        {"-3000", "-3"},
        {"100000000000000000000000", "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NumberUtil::TakeOutZero(mpz_class(c.n)), c.expected) << c.n;
}

TEST(NumberUtilTest, ParseToArray) {
    // The 99 shows that old contents are replaced rather than added to. Empty pieces between,
    // before or after colons are skipped.
    std::vector<int> ints{99};
    NumberUtil::ParseToArray("1:2::-3:", ints);
    EXPECT_EQ(ints, (std::vector<int>{1, 2, -3}));
    NumberUtil::ParseToArray("", ints);
    EXPECT_TRUE(ints.empty());

    std::vector<float> floats;
    NumberUtil::ParseToArray(":0.5:2:-1.25", floats);
    EXPECT_EQ(floats, (std::vector<float>{0.5f, 2.0f, -1.25f}));

    // A bad piece raises and leaves the previous result alone.
    std::vector<int> kept{7};
    EXPECT_THROW(NumberUtil::ParseToArray("1:x:3", kept), std::invalid_argument);
    EXPECT_EQ(kept, std::vector<int>{7});
    std::vector<float> keptF{7.0f};
    EXPECT_THROW(NumberUtil::ParseToArray("1.0:abc", keptF), std::invalid_argument);
    EXPECT_EQ(keptF, std::vector<float>{7.0f});
}

TEST(MultiKeyDictionaryTest, IndexCreatesInnerMaps) {
    MultiKeyDictionary<std::string, int, std::string> d;
    EXPECT_FALSE(d.ContainsKey("a", 1));
    EXPECT_FALSE(d.contains("a"));  // ContainsKey does not create
    d["a"][1] = "one";
    EXPECT_TRUE(d.ContainsKey("a", 1));
    EXPECT_FALSE(d.ContainsKey("a", 2));
    // Indexing alone creates an empty inner map, so the outer key now exists while ContainsKey,
    // which needs both keys, still says no.
    EXPECT_TRUE(d["b"].empty());
    EXPECT_TRUE(d.contains("b"));
    EXPECT_FALSE(d.ContainsKey("b", 1));
}

TEST(GuidTest, VersionFourLowerCaseText) {
    // The third group must start with 4, the version, and the fourth with 8, 9, a or b, the
    // variant bits.
    const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string g = NewGuid();
        ASSERT_TRUE(std::regex_match(g, form)) << g;
        seen.insert(g);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(Vec3Test, Arithmetic) {
    const Vec3 a{1, 2, 3}, b{4, 6, 3};
    EXPECT_EQ(a + b, (Vec3{5, 8, 6}));
    EXPECT_EQ(b - a, (Vec3{3, 4, 0}));
    EXPECT_EQ(a * 2.0f, (Vec3{2, 4, 6}));
    EXPECT_EQ(2.0f * a, (Vec3{2, 4, 6}));
    EXPECT_EQ(b / 2.0f, (Vec3{2, 3, 1.5f}));
    EXPECT_FLOAT_EQ(Vec3::Distance(a, b), 5.0f);
    EXPECT_FLOAT_EQ((Vec3{3, 4, 0}).length(), 5.0f);
    EXPECT_FLOAT_EQ((Vec3{3, 4, 0}).sqrMagnitude(), 25.0f);
    EXPECT_EQ(Vec3::Lerp(a, b, 0.5f), (Vec3{2.5f, 4, 3}));
    // Lerp limits the factor to 1 and stops at b, while LerpUnclamped goes on past it: 1 + 2 * (4
    // - 1) = 7 and 2 + 2 * (6 - 2) = 10.
    EXPECT_EQ(Vec3::Lerp(a, b, 2.0f), b);
    EXPECT_EQ(Vec3::LerpUnclamped(a, b, 2.0f), (Vec3{7, 10, 3}));
    EXPECT_NE(a, (Vec3{1, 2, 3.0001f}));
    // 0.0f and -0.0f compare equal, so their hashes must match or equal vectors would be lost in a
    // hash map.
    EXPECT_EQ(std::hash<Vec3>{}(Vec3{0.0f, 1, 2}), std::hash<Vec3>{}(Vec3{-0.0f, 1, 2}));
}

}  // namespace

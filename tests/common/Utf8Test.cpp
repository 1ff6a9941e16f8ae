/*
 * Checks UTF-8 validation, counting, cleaning and decoding on good and malformed byte strings. One
 * table drives the three whole-string functions, so they must agree on what is valid, and the
 * later tests follow the byte index and the character starts.
 */
#include "common/Utf8.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    std::string text;
    long codePoints;  // -1: not valid UTF-8
    std::string dropped;
};

// The decoder every layer shares: what it refuses here, the server refuses and the editor drops.
TEST(Utf8, ValidityCountAndDrop) {
    // Some literals are split because a hex escape would take a following letter such as b as
    // another digit.
    const Case cases[] = {
        {"ascii", "abc", 3, "abc"},
        {"two, three and four bytes", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x8D\xAC", 3,
         "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x8D\xAC"},
        {"empty", "", 0, ""},
        {"lone continuation",
         "a\x80"
         "b",
         -1, "ab"},
        {"overlong slash", "\xC0\xAF", -1, ""},
        {"overlong three-byte", "\xE0\x80\xAF", -1, ""},
        {"surrogate", "\xED\xA0\x80", -1, ""},
        {"past U+10FFFF", "\xF4\x90\x80\x80", -1, ""},
        {"truncated at the end", "ok\xE4\xB8", -1, "ok"},
        {"truncated before ascii", "\xE4\xB8z", -1, "z"},
        {"invalid lead F8", "\xF8x", -1, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8::CountCodePoints(c.text), c.codePoints);
        EXPECT_EQ(utf8::IsValid(c.text), c.codePoints >= 0);
        EXPECT_EQ(utf8::DropInvalid(c.text), c.dropped);
    }
}

TEST(Utf8, DecodeResynchronisesOneByteAtATime) {
    const std::string s =
        "\xE4\xB8"
        "A\xF0\x9F\x8D\xAC";
    std::size_t i = 0;
    // The cut-off pair E4 B8 gives two replacements, one for each byte, so the A after it is not
    // swallowed.
    EXPECT_EQ(utf8::DecodeOrReplace(s, i), utf8::kReplacement);
    EXPECT_EQ(i, 1u);
    EXPECT_EQ(utf8::DecodeOrReplace(s, i), utf8::kReplacement);
    EXPECT_EQ(utf8::Decode(s, i), uint32_t('A'));
    EXPECT_EQ(utf8::Decode(s, i), 0x1F36Cu);
    EXPECT_EQ(i, s.size());
}

TEST(Utf8, CharStartsSkipContinuationBytes) {
    // The three-byte character starts at 1, so b starts at 4.
    EXPECT_EQ(utf8::CharStarts("a\xE4\xB8\xAD"
                               "b"),
              (std::vector<std::size_t>{0, 1, 4}));
}

}  // namespace

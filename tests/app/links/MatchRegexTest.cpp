// Link recognition on the texts users actually paste: share texts with titles, notes,
// emoji and sentence punctuation around the address.
#include <gtest/gtest.h>

#include "app/links/MatchRegex.h"

namespace {

// Each row runs both calls in turn: MatchURLString picks at most one link out of the text, and
// that result, not the pasted text, goes to CheckCompletion. A sentence mark at the end of an
// address is dropped, so "/x?" gives "/x", while a question mark that opens a query stays, as in
// "?tk=Xy9&sm=1".
TEST(MatchRegex, FindsTheOneLinkInAPastedText) {
    struct Case {
        const char* what;
        const char* text;
        const char* link;
        // An empty result counts as complete, so the rows that find nothing expect true. The check
        // minds letter case: the capital HTTPS row expects false although a lower-case https link
        // expects true.
        bool completeAsIs;  // CheckCompletion of the recognised link
    };
    const Case cases[] = {
        {"share text: title, address with query, bracketed note",
         "【小熊饼干】 https://m.tb.cn/h.abc?tk=Xy9&sm=1 (复制整段信息，打开手机淘宝可直接访问)",
         "https://m.tb.cn/h.abc?tk=Xy9&sm=1", true},
        {"note between pointing hands", "👉https://v.douyin.com/AbC/👈 复制此链接",
         "https://v.douyin.com/AbC/", true},
        {"full stop after the address", "看这个 https://a.example.com/x.",
         "https://a.example.com/x", true},
        {"question mark after", "https://a.example.com/x?", "https://a.example.com/x", true},
        {"comma after", "https://a.example.com/x, 好看", "https://a.example.com/x", true},
        {"colon after", "https://a.example.com/x:", "https://a.example.com/x", true},
        {"semicolon after", "https://a.example.com/x;", "https://a.example.com/x", true},
        {"exclamation mark after", "https://a.example.com/x!", "https://a.example.com/x", true},
        {"plain http", "去 http://b.example.com 看", "http://b.example.com", true},
        {"an ftp address is found by scheme only beside an http, and is then completed",
         "http 资料 ftp://files.example.com/a", "ftp://files.example.com/a", false},
        {"bare address", "店铺 shop.example.com/item/7 快来", "shop.example.com/item/7", false},
        {"first ASCII word wins without http", "hello shop.example.com", "hello", false},
        {"Chinese only", "复制整段信息打开手机淘宝", "", true},
        {"empty", "", "", true},
        {"one ASCII letter is not a link", "买 a 个", "", true},
        {"capital scheme is a bare run", "看 HTTPS://X.EXAMPLE.COM/A 吧", "HTTPS://X.EXAMPLE.COM/A",
         false},
        {"stops at a space", "https://a.example.com/x y", "https://a.example.com/x", true},
        {"stops at a bracket", "(https://a.example.com/x)", "https://a.example.com/x", true},
        {"stops at a non-ASCII character", "https://a.example.com/x好", "https://a.example.com/x",
         true},
        {"the first of two addresses", "https://one.example.com https://two.example.com",
         "https://one.example.com", true},
    };
    for (const Case& c : cases) {
        // All rows share the same two expectations below, so only this label tells which row
        // failed.
        SCOPED_TRACE(c.what);
        const std::string link = MatchRegex::MatchURLString(c.text);
        EXPECT_EQ(link, c.link);
        EXPECT_EQ(MatchRegex::CheckCompletion(link), c.completeAsIs);
    }
}

// The prefix goes in front without a look at what is there, so a capital scheme ends up doubled.
// CheckCompletion is what tells whether a link needs this step.
TEST(MatchRegex, CompletionAddsHttpsOnlyInFront) {
    EXPECT_EQ(MatchRegex::CompletionHttps("shop.example.com/a"), "https://shop.example.com/a");
    EXPECT_EQ(MatchRegex::CompletionHttps("HTTPS://X.EXAMPLE.COM"),
              "https://HTTPS://X.EXAMPLE.COM");
}

// The first pattern leaves a group and a bracket open, and the error comes back as an empty
// string, just like a pattern without a match. The second shows that a part of the text is enough:
// "b+" on "abc" gives "b".
TEST(MatchRegex, ABadPatternFindsNothing) {
    EXPECT_EQ(MatchRegex::MatchString("abc", "(["), "");
    EXPECT_EQ(MatchRegex::MatchString("abc", "b+"), "b");
}

}  // namespace

// Text with the system's CJK font: rasterising, the cache, line breaking, alignment.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/render/SdlRenderer.h"
#include "engine/text/Text.h"

namespace engine {
namespace {

// Checks text layout, rasterising and caching against a real font on an offscreen renderer. Since
// the installed font varies, expected widths are built from MeasureWidth results instead of fixed
// pixel numbers. Layout yields lines as byte ranges into the input, which Line turns back into
// strings for comparison, while Rasterise yields cached images whose use shows in CacheStats.
// Tests on this fixture are skipped when no CJK font can be loaded.
class TextTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        renderer = CreateOffscreenRenderer(320, 200, &error);
        ASSERT_TRUE(renderer) << error;
        text = std::make_unique<TextSystem>(*renderer, kBudget);
        if (!text->LoadDefaultFont(&error)) GTEST_SKIP() << "no CJK font installed: " << error;
    }
    // begin and end are byte offsets with end exclusive, so a line of two Chinese characters spans
    // six bytes.
    std::string Line(const std::string& s, const TextLine& l) {
        return s.substr(l.begin, l.end - l.begin);
    }

    // 4 MiB, small enough for the eviction test to overflow it.
    static constexpr size_t kBudget = 4u << 20;
    std::unique_ptr<Renderer> renderer;
    // Built on the renderer and declared after it, so it is destroyed first.
    std::unique_ptr<TextSystem> text;
};

TEST_F(TextTest, FindsTheSimplifiedChineseFace) {
    // Debian's Noto CJK collection holds SC at index 2; WenQuanYi is the fallback.
    const std::string& path = text->FontPath();
    if (path.find("NotoSansCJK") != std::string::npos)
        EXPECT_EQ(text->FontFaceIndex(), 2);
    else
        EXPECT_NE(path.find("wqy"), std::string::npos) << path;
}

TEST_F(TextTest, ChineseTextDrawsDarkPixelsInsideItsBox) {
    renderer->BeginFrame(Color::White());
    TextStyle style;
    style.size = 32;
    style.color = Color::Black();
    const TextImage* img = text->Rasterise("你好，世界", style);
    ASSERT_NE(img, nullptr);
    // Five characters at size 32 come to about 160 pixels; the bound of 112 leaves room for
    // differences between fonts but would catch a missing pair.
    EXPECT_GT(img->width, 4 * 28);  // five full-width glyphs
    text->Draw("你好，世界", style, 10, 10);
    Image frame;
    ASSERT_TRUE(renderer->ReadPixels(frame));
    int dark = 0, outside = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const bool in = x >= 10 && y >= 10 && x < 10 + img->width && y < 10 + img->height;
            // On a white background, red below 100 means solid ink; faint antialiased edges count
            // for neither side.
            if (frame.At(x, y).r < 100) (in ? dark : outside)++;
        }
    EXPECT_GT(dark, 200);
    EXPECT_EQ(outside, 0);
}

TEST_F(TextTest, CacheHitsForUnchangedTextAndMissesForAnyChange) {
    TextStyle style;
    ASSERT_NE(text->Rasterise("缓存", style), nullptr);
    // A copy of the counters, so the later calls leave it unchanged and the differences can be
    // measured.
    const auto first = text->CacheStats();
    const TextImage* again = text->Rasterise("缓存", style);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(text->CacheStats().hits, first.hits + 1);
    EXPECT_EQ(text->CacheStats().misses, first.misses);

    struct Change {
        const char* what;
        std::string text;
        TextStyle style;
    };
    // Each variant differs from the cached entry in a single property, so a miss shows that this
    // property alone is part of the cache key.
    TextStyle red = style, big = style, wrapped = style, centred = style;
    red.color = Color{255, 0, 0, 255};
    big.size = 40;
    wrapped.wrapWidth = 20;
    centred.align = TextAlign::Center;
    const Change changes[] = {{"text", "缓冲", style},
                              {"colour", "缓存", red},
                              {"size", "缓存", big},
                              {"wrap", "缓存", wrapped},
                              {"alignment", "缓存", centred}};
    for (const Change& c : changes) {
        // Read afresh for each case, because the case before has already added its own miss.
        const auto before = text->CacheStats().misses;
        text->Rasterise(c.text, c.style);
        EXPECT_EQ(text->CacheStats().misses, before + 1) << c.what;
    }
}

TEST_F(TextTest, CacheStaysWithinItsBudgetByEvictingTheOldest) {
    TextStyle style;
    style.size = 48;
    for (int i = 0; i < 400; ++i) text->Rasterise("预算测试文本" + std::to_string(i), style);
    const auto stats = text->CacheStats();
    EXPECT_GT(stats.evictions, 0u);
    EXPECT_LE(stats.bytes, kBudget);
    // The newest entry survives; the first was evicted and costs a miss again.
    const auto misses = stats.misses;
    // The newest entry is asked for first: a miss on the oldest adds an image and could evict
    // others before they were checked.
    text->Rasterise("预算测试文本399", style);
    EXPECT_EQ(text->CacheStats().misses, misses);
    text->Rasterise("预算测试文本0", style);
    EXPECT_EQ(text->CacheStats().misses, misses + 1);
}

TEST_F(TextTest, LineBreaking) {
    TextStyle style;
    style.size = 24;
    const int cjk = text->MeasureWidth("汉", 24);
    // The space is measured between words, as the difference between the text with it and the text
    // without it.
    const int space = text->MeasureWidth("hello world", 24) - text->MeasureWidth("helloworld", 24);
    ASSERT_GT(cjk, 0);
    struct Case {
        const char* name;
        std::string input;
        // Width limit in pixels; 0 means lines break at newlines alone.
        int wrap;
        // Left empty where the break positions depend on the font's letter widths; the loop then
        // checks the pieces instead of exact lines.
        std::vector<std::string> lines;
    };
    const int helloW = text->MeasureWidth("hello", 24);
    // The extra half character makes the count per line unambiguous: with 24-pixel characters, 3.5
    // of them is 84 pixels, which holds three (72) but not four (96). Seven characters would then
    // split 3, 3, 1, so one moves down to give 3, 2, 2. The sixteen-character sentence would leave
    // a single character and its full stop after fourteen, so the break comes one earlier, at
    // thirteen. A comma may not start a line either, and takes the character before it along.
    const Case cases[] = {
        {"CJK breaks at any character",
         "一二三四五六七八",
         cjk * 3 + cjk / 2,
         {"一二三", "四五六", "七八"}},
        {"a last character never stands alone",
         "一二三四五六七",
         cjk * 3 + cjk / 2,
         {"一二三", "四五", "六七"}},
        {"nor with its full stop",
         "删除后，这个糖块会从街区上消失。",
         cjk * 14 + cjk / 2,
         {"删除后，这个糖块会从街区上", "消失。"}},
        {"a line of two keeps both", "一二三", cjk * 2 + cjk / 2, {"一二", "三"}},
        {"Latin breaks at spaces",
         "hello world again",
         helloW + space + helloW / 2,
         {"hello", "world", "again"}},
        {"closing punctuation stays with its line",
         "一二三，四",
         cjk * 3 + cjk / 2,
         {"一二", "三，四"}},
        {"explicit newline", "ab\ncd", 0, {"ab", "cd"}},
        {"blank line kept", "ab\n\ncd", 0, {"ab", "", "cd"}},
        {"overlong word is cut", "abcdefghijklmnopqrstuvwxyz", helloW, {}},
        {"mixed", "你好 hello", cjk * 2 + space + helloW / 2, {"你好", "hello"}},
    };
    for (const Case& c : cases) {
        style.wrapWidth = c.wrap;
        TextLayout layout = text->Layout(c.input, style);
        std::vector<std::string> got;
        for (const TextLine& l : layout.lines) got.push_back(Line(c.input, l));
        if (!c.lines.empty()) {
            EXPECT_EQ(got, c.lines) << c.name;
        } else {
            // Joining the pieces must give back the input, which shows that cutting inside a word
            // neither loses nor repeats a letter.
            std::string joined;
            for (const auto& g : got) joined += g;
            EXPECT_EQ(joined, c.input) << c.name;
            EXPECT_GT(got.size(), 3u) << c.name;
        }
        // Lines of up to three bytes are exempt from the width check: that is one Chinese
        // character, which cannot be broken any further.
        for (const TextLine& l : layout.lines)
            if (c.wrap > 0 && l.end - l.begin > 3) {
                EXPECT_LE(l.width, c.wrap) << c.name << ": " << Line(c.input, l);
            }
        // Blank lines count as well: "ab\n\ncd" is three line heights tall.
        EXPECT_EQ(layout.height, static_cast<int>(layout.lines.size()) * layout.lineHeight)
            << c.name;
    }
}

TEST_F(TextTest, EllipsisEndsTextThatIsCut) {
    const int cjk = text->MeasureWidth("汉", 24);
    const int dots = text->MeasureWidth("\u2026", 24);
    const int wrap = cjk * 5 + cjk / 2;   // five characters a line
    // Integer division rounds down to whole characters. If the character and the ellipsis are both
    // 24 pixels wide, wrap is 132 and (132 - 24) / 24 leaves four characters before the ellipsis.
    const int cut = (wrap - dots) / cjk;  // characters before an ellipsis
    // The first n characters of a text of three-byte characters.
    auto take = [](const std::string& s, size_t from, int n) {
        return s.substr(from * 3, static_cast<size_t>(n) * 3);
    };
    // At five characters a line, ten fill exactly two lines, while twelve need a third and so are
    // cut.
    const std::string ten = "一二三四五六七八九十", twelve = ten + "甲乙";
    struct Case {
        const char* name;
        std::string input;
        int maxLines;
        std::vector<std::string> lines;  // "…" marks a line drawn with an ellipsis
    };
    // The ellipsis marks dropped text, not just a full line: "三四" has room to spare but still gets
    // one because a third paragraph follows it.
    const Case cases[] = {
        {"fits: untouched", "一二三", 1, {"一二三"}},
        {"one line too long", ten, 1, {take(ten, 0, cut) + "…"}},
        {"two lines of three", twelve, 2, {take(twelve, 0, 5), take(twelve, 5, cut) + "…"}},
        {"cut after a paragraph", "一二\n三四\n五六", 2, {"一二", "三四…"}},
        {"exactly two lines: no ellipsis", ten, 2, {take(ten, 0, 5), take(ten, 5, 5)}},
    };
    for (const Case& c : cases) {
        TextStyle style;
        style.size = 24;
        style.ellipsis = true;
        style.maxLines = c.maxLines;
        style.wrapWidth = wrap;
        TextLayout layout = text->Layout(c.input, style);
        std::vector<std::string> got;
        for (const TextLine& l : layout.lines) {
            // The ellipsis is a flag on the line and not part of its byte range, so it is appended
            // here for the comparison.
            got.push_back(Line(c.input, l) + (l.ellipsis ? "…" : ""));
            EXPECT_LE(l.width, style.wrapWidth) << c.name;
        }
        EXPECT_EQ(got, c.lines) << c.name;
    }
    {
        // Latin is cut by letters, and the space before the cut goes.
        TextStyle style;
        style.size = 24;
        style.ellipsis = true;
        style.maxLines = 1;
        // Exactly enough room for "hello w" and the ellipsis, so the cut falls inside the second
        // word.
        style.wrapWidth = text->MeasureWidth("hello w", 24) + dots;
        TextLayout layout = text->Layout("hello world", style);
        ASSERT_EQ(layout.lines.size(), 1u);
        EXPECT_EQ(Line("hello world", layout.lines[0]), "hello w");
        // There is room for the space too, but a line does not keep a trailing space before its
        // ellipsis, so "hello" is left.
        style.wrapWidth = text->MeasureWidth("hello ", 24) + dots;
        layout = text->Layout("hello world", style);
        EXPECT_EQ(Line("hello world", layout.lines[0]), "hello");
    }
    // The ellipsis is drawn: the cut text's image is as wide as its layout says.
    TextStyle style;
    style.size = 24;
    style.ellipsis = true;
    style.maxLines = 1;
    style.wrapWidth = wrap;
    // Eight characters against a limit of five, so the single permitted line must be cut.
    const TextImage* img = text->Rasterise("一二三四五六七八", style);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->width, text->Layout("一二三四五六七八", style).width);
}

TEST_F(TextTest, LineSpacingSpreadsLines) {
    TextStyle style;
    style.size = 24;
    const TextLayout one = text->Layout("一\n二", style);
    style.lineSpacing = 1.5f;
    const TextLayout wide = text->Layout("一\n二", style);
    // The scaled height is rounded to a whole pixel before it is used: a line height of 35 at 1.5
    // gives 52.5 and so 53, and the block is twice that rounded value.
    EXPECT_EQ(wide.lineHeight, static_cast<int>(std::lround(one.lineHeight * 1.5f)));
    EXPECT_EQ(wide.height, 2 * wide.lineHeight);
    const TextImage* a = text->Rasterise("一\n二", style);
    ASSERT_NE(a, nullptr);
    EXPECT_GE(a->height, 2 * wide.lineHeight - 1);
}

TEST_F(TextTest, AlignmentPlacesLinesInsideTheBlock) {
    // With no wrap width the block is as wide as its longest line, the first, which therefore sits
    // at x = 0 under every alignment.
    const std::string s = "一二三四\n五";
    for (TextAlign align : {TextAlign::Left, TextAlign::Center, TextAlign::Right}) {
        TextStyle style;
        style.align = align;
        TextLayout layout = text->Layout(s, style);
        ASSERT_EQ(layout.lines.size(), 2u);
        const TextLine& shortLine = layout.lines[1];
        // The room left beside the short line. With 24-pixel characters it is 96 - 24 = 72, so the
        // line starts at 0, 36 or 72 for left, centre or right.
        const int slack = layout.width - shortLine.width;
        const int expected = align == TextAlign::Left     ? 0
                             : align == TextAlign::Center ? slack / 2
                                                          : slack;
        EXPECT_EQ(shortLine.x, expected);
        EXPECT_EQ(layout.lines[0].x, 0);
    }
}

TEST_F(TextTest, IconsByNameFromTheIconFont) {
    IconFont& icons = text->icons();
    if (!icons.loaded()) GTEST_SKIP() << "no icon font installed";
    // An icon can be looked up by its name or by its code point in hex, with the same result. An
    // unknown name gives 0, and rasterising it gives null.
    EXPECT_EQ(icons.Codepoint("share"), 0xE80Du);
    EXPECT_EQ(icons.Codepoint("e80d"), 0xE80Du);
    EXPECT_EQ(icons.Codepoint("no_such_icon"), 0u);
    EXPECT_EQ(text->RasteriseIcon("no_such_icon", 48), nullptr);
    // Icons that must not be told apart only by colour differ in shape.
    auto shape = [&](const char* name) {
        Image img;
        EXPECT_TRUE(icons.Render(icons.Codepoint(name), 48, Color::White(), img)) << name;
        std::vector<bool> ink;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) ink.push_back(img.At(x, y).a > 128);
        return ink;
    };
    // Counts positions where two masks disagree, up to the end of the shorter one.
    auto differ = [](const std::vector<bool>& a, const std::vector<bool>& b) {
        int n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
        return n;
    };
    const auto share = shape("share"), link = shape("link");
    const auto add = shape("add_business"), addCell = shape("add_box");
    // Shows that the mask holds real ink, since a blank icon would also differ from a drawn one.
    // Of the 2304 pixels in a 48 x 48 icon, the 300 required below are about 13 percent.
    EXPECT_GT(std::count(share.begin(), share.end(), true), 200);
    EXPECT_GT(differ(share, link), 300);
    EXPECT_GT(differ(add, addCell), 300);
    const TextImage* img = text->RasteriseIcon("share", 48);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->width, 48);
    EXPECT_EQ(img->height, 48);
}

TEST(TextNoFont, MeasuresEmptyAndRasterisesNothing) {
    auto renderer = CreateOffscreenRenderer(16, 16);
    ASSERT_TRUE(renderer);
    // No font is loaded here, so measuring must give 0 and rasterising null instead of failing.
    TextSystem text(*renderer);
    EXPECT_FALSE(text.HasFont());
    EXPECT_EQ(text.MeasureWidth("abc", 20), 0);
    EXPECT_EQ(text.Rasterise("abc", TextStyle{}), nullptr);
    std::string error;
    // A failed load reports false and also fills in the error text.
    EXPECT_FALSE(text.LoadFont("/nonexistent/font.ttf", 0, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace engine

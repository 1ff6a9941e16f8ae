// The one layout of the asset templates, and every template in assets/ kept in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/nodefmt/NodeFormat.h"

namespace fs = std::filesystem;

namespace {

// For texts that must be valid: a refusal is recorded as a failure with its reason, and "" lets
// the caller's comparison go on without touching an empty optional.
std::string Fmt(const std::string& text) {
    std::string error;
    auto out = nodefmt::Format(text, &error);
    EXPECT_TRUE(out) << error;
    return out.value_or("");
}

TEST(NodeFormat, LayoutOfNodesAndValues) {
    struct Case {
        const char* name;
        std::string in, out;
    };
    // The last case tells columns from bytes: its line has 53 narrow and 20 wide characters, which
    // makes 93 columns but 113 bytes. Counting bytes would open it.
    const Case cases[] = {
        {"short values stay on one line, keys keep their order",
         R"({"name":"A","rect":{"anchor":"center","size":[10,20]}, "active":false})",
         "{\"name\": \"A\", \"rect\": {\"anchor\": \"center\", \"size\": [10, 20]}, \"active\": "
         "false}\n"},
        {"a node with children always opens up", R"({"name": "A", "children": [{"name": "B"}]})",
         "{\n  \"name\": \"A\",\n  \"children\": [\n    {\"name\": \"B\"}\n  ]\n}\n"},
        {"texts stay as written, not escaped", R"({"text":"删除糖块"})",
         "{\"text\": \"删除糖块\"}\n"},
        {"a value too long for the line opens, one member per line",
         R"({"components": [{"type": "Text", "text": "一二三四五六七八九十一二三四五六七八九十一二三四五", "fontSize": 28, "alignment": "MiddleCenter"}]})",
         "{\n  \"components\": [\n    {\n      \"type\": \"Text\",\n      \"text\": "
         "\"一二三四五六七八九十一二三四五六七八九十一二三四五\",\n      \"fontSize\": 28,\n"
         "      \"alignment\": \"MiddleCenter\"\n    }\n  ]\n}\n"},
        {"wide characters count two columns: this fits in 100",
         R"({"c": [{"type": "Text", "text": "一二三四五六七八九十一二三四五六七八九十", "fontSize": 28}]})",
         "{\"c\": [{\"type\": \"Text\", \"text\": \"一二三四五六七八九十一二三四五六七八九十\", "
         "\"fontSize\": 28}]}\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Fmt(c.in), c.out) << c.name;
        // If formatting changed its own output, running the tool could never satisfy the template
        // test below.
        EXPECT_EQ(Fmt(c.out), c.out) << c.name << " (formatting twice)";
    }
}

TEST(NodeFormat, BrokenJsonIsRefused) {
    std::string error;
    EXPECT_FALSE(nodefmt::Format("{\"name\": ", &error));
    EXPECT_FALSE(error.empty());
}

TEST(NodeFormat, EveryAssetTemplateIsFormatted) {
    size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(STREET_SOURCE_DIR) / "assets")) {
        const std::string name = e.path().filename().string();
        // The suffix has 10 characters. The length is tested first because size() - 10 would wrap
        // round for a shorter name and compare would throw.
        if (!e.is_regular_file() || name.size() < 10 ||
            name.compare(name.size() - 10, 10, ".node.json") != 0)
            continue;
        ++files;
        // Binary, since the comparison below is byte for byte and line endings count.
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        std::string error;
        auto formatted = nodefmt::Format(ss.str(), &error);
        // Ends the test at a template that is not JSON, because the next check reads the value.
        ASSERT_TRUE(formatted) << e.path() << ": " << error;
        // Compared inside EXPECT_TRUE, so a failure prints the path and not two whole files; the
        // loop goes on and one run names every unformatted template up to a broken one.
        EXPECT_TRUE(*formatted == ss.str())
            << e.path().string() << " is not formatted: run bin/street-nodefmt on it";
    }
    // Without this the test would pass when no template was found at all.
    EXPECT_GT(files, 0u);
}

}  // namespace

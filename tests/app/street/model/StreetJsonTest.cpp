/*
 * Pins the JSON form of a street in both directions. Writing is compared with exact strings,
 * because member order, nulls and number form belong to the format. Reading is looser about order
 * and missing members, but wrong types and malformed text give null and a reason. The round trip
 * ties both together, and the last test wraps a street's text into an upload body.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include "TestStreets.h"

#include "app/street/model/StreetJson.h"

namespace {

// Unset members are written as null rather than left out, and whole coordinates keep a .0 while
// the integer girdType does not.
TEST(ModelJson, OneEmptyCellAtTheOrigin) {
    GirdDic map;
    map.insert("g", {test::Cell(0, 0, "g")});
    EXPECT_EQ(StreetJson::ToJson(map),
              R"({"g":[{"id":null,"posX":0.0,"posY":0.0,"posZ":0.0,"girdType":0,"buildData":null,)"
              R"("mapGroup":"g","groupName":null,"shareMessageId":null}]})");
    EXPECT_EQ(StreetJson::ToJson(GirdDic{}), "{}");
}

// The block has a mapGroup of its own: it stays null here although the cell's is "g".
TEST(ModelJson, BlockMembersInOrder) {
    GirdDic map;
    auto cell = test::Cell(1, -2, "g", 1);
    cell->id = "c";
    cell->buildData = std::make_shared<BuildData>();
    cell->buildData->id = "b";
    cell->buildData->type = 1;
    cell->buildData->label = 2;
    cell->buildData->skin = 3;
    cell->buildData->dueTime = "2026/1/2 3:04:05";
    map.insert("g", {cell});
    EXPECT_EQ(StreetJson::ToJson(map),
              R"({"g":[{"id":"c","posX":1.0,"posY":0.0,"posZ":-2.0,"girdType":1,"buildData":)"
              R"({"id":"b","name":null,"link":null,"type":1,"label":2,"createTime":null,"skin":3,)"
              R"("dueTime":"2026/1/2 3:04:05","mapGroup":null},"mapGroup":"g","groupName":null,)"
              R"("shareMessageId":null}]})");
}

// The text is the shortest that reads back to the same double, with .0 added to whole numbers
// written without an exponent. 0.1f widened to double is not 0.1, hence the long form. Kept as a
// float, 123456789 would become 123456792. Only the text check proves the sign of -0.0, since ==
// treats both zeros as equal.
TEST(ModelJson, NumbersReadBackToTheSameValue) {
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {3, "3.0"},
        {-1, "-1.0"},
        {-6.5, "-6.5"},
        {0.1, "0.1"},
        {-0.0, "-0.0"},
        {1e21, "1e+21"},
        {123456789, "123456789.0"},
        {static_cast<double>(0.1f), "0.10000000149011612"},
    };
    for (const auto& c : cases) {
        std::string out;
        StreetJson::WriteNumber(c.v, out);
        EXPECT_EQ(out, c.text);
        GirdDic map;
        map.insert("g", {test::Cell(c.v, 0)});
        const StreetPtr back = StreetJson::Parse(StreetJson::ToJson(map));
        ASSERT_TRUE(back) << c.text;
        EXPECT_EQ(back->front().second.front()->posX, c.v) << c.text;
    }
}

// Strings with control bytes are built with a length, as "nul\0x" would otherwise end after three
// characters. The four-byte character is U+1F36C: less 0x10000 that is 0xF36C, whose upper bits
// 0x3C give D83C and whose lower ten bits 0x36C give DF6C.
TEST(ModelJson, StringEscapes) {
    const struct {
        std::string in;
        const char* out;
    } cases[] = {
        {"plain", R"("plain")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"\n\r\t\f\b", R"("\n\r\t\f\b")"},
        {std::string("\x01\x1f\x7f", 3), R"("\u0001\u001F\u007F")"},
        {std::string("nul\0x", 5), R"("nul\u0000x")"},
        {"系统菜单", R"("\u7CFB\u7EDF\u83DC\u5355")"},
        {"é/~", R"("\u00E9/~")"},
        {"\xF0\x9F\x8D\xAC", R"("\uD83C\uDF6C")"},  // outside the BMP: a surrogate pair
        {"\xFF", R"("\uFFFD")"},                    // not UTF-8
    };
    for (const auto& c : cases) {
        std::string out;
        StreetJson::WriteString(c.in, out);
        EXPECT_EQ(out, c.out);
    }
}

// Different divisors give the cells different mixes of set and null members, and the quotes,
// newline, backslash and Chinese text force escaping on the way out and back.
TEST(ModelJson, RoundTripKeepsOrderFieldsAndNulls) {
    GirdDic map = test::RandomStreet(7, 12, 6, true);
    int n = 0;
    for (const auto& [id, cells] : map)
        for (const GirdPtr& c : cells) {
            ++n;
            if (n % 2) c->id = "id-" + std::to_string(n);
            if (n % 3 == 0) c->groupName = "系统菜单\n\"名\"";
            if (n % 4 == 0) c->shareMessageId = std::to_string(n);
            if (n % 5 == 0) {
                c->buildData = std::make_shared<BuildData>();
                c->buildData->id = "b" + std::to_string(n);
                c->buildData->name = "糖块 " + std::to_string(n);
                c->buildData->link = "https://item.jd.com/1.html?a=1&b=\\";
                c->buildData->type = n % 4 + 1;
                c->buildData->label = n % 3;
                c->buildData->createTime = "2026/12/23 11:01:08";
                c->buildData->skin = n;
                c->buildData->mapGroup = id;
            }
        }
    const std::string text = StreetJson::ToJson(map);
    std::string error;
    const StreetPtr back = StreetJson::Parse(text, &error);
    ASSERT_TRUE(back) << error;
    ASSERT_EQ(back->keys(), map.keys());
    for (const auto& [id, cells] : map) {
        const GirdList& got = *back->find(id);
        ASSERT_EQ(got.size(), cells.size());
        for (std::size_t i = 0; i < cells.size(); ++i)
            EXPECT_TRUE(SameFields(*got[i], *cells[i])) << id << i;
    }
    EXPECT_EQ(StreetJson::ToJson(*back), text);
}

// The unknown "extra" is skipped with all it contains. Missing members keep their defaults: zero
// for numbers, no value for texts, null for the block. Groups stay in the order of the text, b
// before a, even when they hold no cells.
TEST(ModelJson, ReadingGoesByNameWithDefaults) {
    const StreetPtr street = StreetJson::Parse(
        R"( { "b" : [ {"posZ": 2, "extra": [1, {"x": 2}], "posX": -1.5, "buildData": {"skin": 4}} ],)"
        R"( "a" : [ {}, {"girdType": 1, "id": "x"} ] , "empty": [] } )");
    ASSERT_TRUE(street);
    EXPECT_EQ(street->keys(), (std::vector<std::string>{"b", "a", "empty"}));
    const GirdData& b = *street->find("b")->front();
    EXPECT_EQ(b.posX, -1.5);
    EXPECT_EQ(b.posZ, 2.0);
    ASSERT_TRUE(b.buildData);
    EXPECT_EQ(b.buildData->skin, 4);
    EXPECT_FALSE(b.buildData->id.has_value());
    const GirdData& a0 = *street->find("a")->front();
    EXPECT_FALSE(a0.id.has_value());
    EXPECT_EQ(a0.buildData, nullptr);
    EXPECT_EQ(a0.girdType, 0);
    EXPECT_EQ((*street->find("a"))[1]->id, "x");
}

// The reason must contain the given fragment: JSON for text that fails to parse, otherwise a hint
// to the group, cell or member, with cells counted from 0. 4294967296 is 2^32 and would turn into
// 0 if cut to 32 bits; 1e39 exceeds the float limit of about 3.4e38. The deep arrays sit in an
// unknown member, so the nesting limit also covers content that is otherwise ignored.
TEST(ModelJson, TextsThatAreNotStreetsAreRefusedWithAReason) {
    const struct {
        const char* name;
        std::string text;
        const char* mentions;
    } cases[] = {
        {"empty", "", "JSON"},
        {"junk", "street", "JSON"},
        {"truncated", R"({"g":[{"posX":1)", "JSON"},
        {"array", "[]", "object"},
        {"number", "42", "object"},
        {"group not an array", R"({"g":{}})", "\"g\""},
        {"cell not an object", R"({"g":[{},null]})", "cell 1"},
        {"coordinate as text", R"({"g":[{"posX":"1"}]})", "posX"},
        {"coordinate null", R"({"g":[{"posZ":null}]})", "posZ"},
        {"coordinate beyond float", R"({"g":[{"posY":1e39}]})", "posY"},
        {"fractional kind", R"({"g":[{"girdType":1.5}]})", "girdType"},
        {"kind beyond 32 bits", R"({"g":[{"girdType":4294967296}]})", "girdType"},
        {"id as number", R"({"g":[{"id":7}]})", "\"id\""},
        {"block as text", R"({"g":[{"buildData":"b"}]})", "buildData"},
        {"block skin as text", R"({"g":[{"buildData":{"skin":"1"}}]})", "skin"},
        {"same group twice", R"({"g":[],"g":[]})", "twice"},
        {"trailing text", R"({} x)", "JSON"},
        {"bad UTF-8", "{\"\xFF\":[]}", "JSON"},
        {"nesting beyond any street",
         "{\"g\":[{\"x\":" + std::string(5000, '[') + std::string(5000, ']') + "}]}", "JSON"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(StreetJson::Parse(c.text, &error), nullptr) << c.name;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << c.name << ": " << error;
    }
}

}  // namespace

namespace {

// The street travels as text, escaped once more inside the body, and get<std::string>() undoes
// just that level. ordered_json keeps the members in body order, so begin() shows which was
// written first; plain json would sort them.
TEST(ModelJson, UploadCarriesTheStreetAsAString) {
    const GirdDic map = test::RandomStreet(11, 3, 3, true);
    const std::string street = StreetJson::ToJson(map);
    const std::string body = StreetJson::UploadBody("1001", street);
    const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(body);
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed.begin().key(), "accountId");
    EXPECT_EQ(parsed["accountId"], "1001");
    ASSERT_TRUE(parsed["mapData"].is_string());
    EXPECT_EQ(parsed["mapData"].get<std::string>(), street);
}

}  // namespace

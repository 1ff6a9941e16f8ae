/*
 * Checks the cache of shared streets: streets go in under a share id, directly or from a response,
 * and are found again by the groups they hold. The first street stored under an id stays, and
 * where two shares hold the same group the earlier one answers. Street texts are made with
 * StreetJson from small streets, so the tests also depend on what it writes being readable again.
 */
#include <gtest/gtest.h>

#include "TestStreets.h"
#include "app/street/model/MapMgr.h"
#include "app/street/model/StreetJson.h"

namespace {

// Every group gets one cell at the origin, since these tests look at group ids and not at places.
StreetPtr StreetOf(std::initializer_list<const char*> groups) {
    auto s = std::make_shared<GirdDic>();
    for (const char* g : groups) test::AddGroup(*s, g, {{0, 0}});
    return s;
}

class ModelShareCache : public ::testing::Test {
protected:
    MapMgr mgr;
};

TEST_F(ModelShareCache, CacheKeepsFirstStreetsAndFindsSharesByGroup) {
    const StreetPtr first = StreetOf({"g1", "g2"});
    mgr.AddShareStreetData("s1", first);
    mgr.AddShareStreetData("s1", StreetOf({"other"}));
    mgr.AddShareStreetData("s2", StreetOf({"g2", "g3"}));
    // Compared by pointer, so a replacement with equal content would fail too.
    EXPECT_EQ(mgr.shareStreetDatas.find("s1")->get(), first.get());

    const struct {
        const char* group;
        NullableText share;
    } cases[] = {
        {"g1", "s1"}, {"g2", "s1"}, {"g3", "s2"}, {"other", std::nullopt}, {"", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(mgr.GetShareId(c.group), c.share) << c.group;

    EXPECT_FALSE(mgr.HasShareStreet(""));
    EXPECT_FALSE(mgr.HasShareStreet("not json"));
    EXPECT_FALSE(mgr.HasShareStreet(StreetJson::ToJson(*StreetOf({"x", "y"}))));
    // One cached group is enough: g3 is known from s2 though x is not.
    EXPECT_TRUE(mgr.HasShareStreet(StreetJson::ToJson(*StreetOf({"x", "g3"}))));

    mgr.RemoveStreetId("s1");
    mgr.RemoveStreetId("missing");
    // Both streets hold g2; s1 answered while it was cached, and its removal leaves s2.
    EXPECT_EQ(mgr.GetShareId("g2"), "s2");
    EXPECT_EQ(mgr.shareStreetDatas.size(), 1u);
}

TEST_F(ModelShareCache, ReceivedStreetsAreStampedWithTheShare) {
    EXPECT_EQ(MapMgr::ToShareStreetData("", "7"), nullptr);
    std::string error;
    // This text is well-formed JSON but no street, so a reason is expected along with the null.
    EXPECT_EQ(MapMgr::ToShareStreetData("[1]", "7", &error), nullptr);
    EXPECT_FALSE(error.empty());
    const StreetPtr s = MapMgr::ToShareStreetData(StreetJson::ToJson(*StreetOf({"a", "b"})), "7");
    ASSERT_TRUE(s);
    for (const auto& [id, cells] : *s)
        for (const GirdPtr& c : cells) EXPECT_EQ(c->shareMessageId, "7");
}

TEST_F(ModelShareCache, FillStepReadsEveryShareInOrder) {
    const std::string a = StreetJson::ToJson(*StreetOf({"a"}));
    const std::string b = StreetJson::ToJson(*StreetOf({"b"}));
    const struct {
        const char* name;
        nlohmann::json response;
        bool stamp;
        bool ok;
        std::vector<std::string> cached;
        NullableText stampOfA;
    } cases[] = {
        {"ids as numbers, stamped",
         {{"code", "200"},
          {"data", {{{"id", 12}, {"streetData", a}}, {{"id", "13"}, {"streetData", b}}}}},
         true,
         true,
         {"12", "13"},
         "12"},
        {"first fill does not stamp",
         {{"data", {{{"id", 12}, {"streetData", a}}}}},
         false,
         true,
         {"12"},
         std::nullopt},
        {"missing and null streets are skipped",
         {{"data",
           {{{"id", 1}},
            {{"id", 2}, {"streetData", nullptr}},
            {{"id", 3}, {"streetData", ""}},
            {{"id", 4}, {"streetData", a}}}}},
         true,
         true,
         {"4"},
         "4"},
        {"an unreadable street ends the fill",
         {{"data",
           {{{"id", 1}, {"streetData", a}},
            {{"id", 2}, {"streetData", "{bad"}},
            {{"id", 3}, {"streetData", b}}}}},
         true,
         false,
         {"1"},
         "1"},
        {"no data", {{"code", "200"}}, true, true, {}, std::nullopt},
        {"data not a list", {{"data", "x"}}, true, true, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        // A manager for each case, so the keys compared below come from this response alone.
        MapMgr m;
        test::LogCapture log;
        std::string error;
        EXPECT_EQ(m.FillShareStreets(c.response, c.stamp, &error), c.ok) << c.name;
        EXPECT_EQ(error.empty(), c.ok) << c.name;
        // The keys follow the order of the response. An unreadable street stops the fill without
        // undoing it: share 1 stays cached and share 3 is not reached.
        EXPECT_EQ(m.shareStreetDatas.keys(), c.cached) << c.name;
        ASSERT_FALSE(log.lines.empty()) << c.name;
        EXPECT_EQ(log.lines.front(), "分享的数据" + c.response.dump()) << c.name;
        if (const StreetPtr* s =
                c.cached.empty() ? nullptr : m.shareStreetDatas.find(c.cached.front())) {
            if ((*s)->contains("a")) {
                EXPECT_EQ((*s)->find("a")->front()->shareMessageId, c.stampOfA) << c.name;
            }
        }
    }
}

}  // namespace

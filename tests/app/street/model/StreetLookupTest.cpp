// The lookup answers what the street rules' scans answer, at every point around streets
// whose groups overlap, touch, sit off the grid or stand at another height.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TestStreets.h"
#include "app/street/model/StreetLookup.h"
#include "app/street/model/StreetRules.h"

namespace {

using test::AddGroup;
using test::Cell;

TEST(StreetLookup, AnswersAsTheRulesEverywhere) {
    struct Case {
        const char* name;
        std::function<void(GirdDic&)> make;
    };
    const std::vector<Case> cases = {
        {"one cell",
         [](GirdDic& m) {
             AddGroup(m, "a", {{0, 0}});
         }},
        {"two groups one road apart: the first group wins",
         [](GirdDic& m) {
             AddGroup(m, "a", {{0, 0}, {1, 0}, {0, 1}});
             AddGroup(m, "b", {{3, 0}, {3, 1}});
         }},
        {"the later group listed nearer",
         [](GirdDic& m) {
             AddGroup(m, "far", {{4, 4}});
             AddGroup(m, "near", {{2, 2}, {2, 3}});
         }},
        {"cells on top of each other in two groups",
         [](GirdDic& m) {
             AddGroup(m, "a", {{1, 1}, {2, 1}});
             AddGroup(m, "b", {{1, 1}, {1, 2}});
         }},
        {"half and off-grid places, a raised cell, an empty group",
         [](GirdDic& m) {
             AddGroup(m, "a", {{0.5, 0.5}, {-1.25, 2}});
             m.insert("empty", {});
             GirdPtr up = Cell(2, -1, "b");
             up->posY = 0.75;
             m.insert("b", {up, Cell(3, -1, "b")});
         }},
        {"negative places and equal distances",
         [](GirdDic& m) {
             AddGroup(m, "a", {{-2, -2}, {-1, -2}, {-2, -1}, {-1, -1}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GirdDic map;
        c.make(map);
        const StreetLookup lookup(map);
        EXPECT_TRUE(lookup.Of(map));
        for (float x = -5; x <= 7; x += 0.125f)
            for (float z = -5; z <= 7; z += 0.125f)
                for (float y : {0.f, 0.75f}) {
                    const Vec3 p{x, y, z};
                    EXPECT_EQ(lookup.GirdAt(p), StreetRules::GetGirdDataByPos(map, p))
                        << x << "," << y << "," << z;
                    const auto want = StreetRules::InsertionAt(map, p);
                    const auto got = lookup.InsertionAt(p);
                    ASSERT_EQ(got.has_value(), want.has_value()) << x << "," << z;
                    if (!want) continue;
                    EXPECT_EQ(got->beside, want->beside) << x << "," << z;
                    EXPECT_EQ(got->side, want->side) << x << "," << z;
                }
    }
}

TEST(StreetLookup, KnowsWhenGroupsCameOrWent) {
    GirdDic map;
    AddGroup(map, "a", {{0, 0}});
    const StreetLookup lookup(map);
    GirdDic other = map;
    EXPECT_FALSE(lookup.Of(other));
    AddGroup(map, "b", {{5, 5}});
    EXPECT_FALSE(lookup.Of(map));
}

}  // namespace

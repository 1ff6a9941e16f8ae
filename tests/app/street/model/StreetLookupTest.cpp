// The lookup answers what the street rules' scans answer, at every point around streets
// whose groups overlap, touch, sit off the grid or stand at another height.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TestStreets.h"
#include "app/street/model/StreetLookup.h"
#include "app/street/model/StreetRules.h"

namespace {

using test::AddGroup;
using test::Cell;

// Where a drop goes by two answers: the same cell and side, or none in both.
testing::AssertionResult SameInsertion(const std::optional<StreetRules::Insertion>& got,
                                       const std::optional<StreetRules::Insertion>& want) {
    // Past this check both are present or both absent, so testing got alone is enough before
    // reading want.
    if (got.has_value() != want.has_value())
        return testing::AssertionFailure() << (got ? "an insertion" : "none")
                                           << " where the scan has " << (want ? "one" : "none");
    if (got && got->beside != want->beside) return testing::AssertionFailure() << "another cell";
    if (got && got->side != want->side) return testing::AssertionFailure() << "another side";
    return testing::AssertionSuccess();
}

// The scans in StreetRules are the reference, ties included. A step of 0.125 is exact in binary,
// so the sweep hits midpoints without drift; 97 by 97 places at two heights make 18818 points per
// case.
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
             // (2, 0) is equally far from a's cell at x = 1 and b's at x = 3, so group order has
             // to decide.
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
             // The height equals one of the two swept below, so this cell is asked for both at its
             // own height and beneath it.
             up->posY = 0.75;
             m.insert("b", {up, Cell(3, -1, "b")});
         }},
        {"negative places and equal distances",
         [](GirdDic& m) {
             // The swept point (-1.5, -1.5) is equally far from all four cells. Below zero,
             // rounding down and rounding toward zero also differ.
             AddGroup(m, "a", {{-2, -2}, {-1, -2}, {-2, -1}, {-1, -1}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GirdDic map;
        c.make(map);
        // Built only after the map is filled, since adding a group later makes the lookup out of
        // date.
        const StreetLookup lookup(map);
        EXPECT_TRUE(lookup.Of(map));
        for (float x = -5; x <= 7; x += 0.125f)
            for (float z = -5; z <= 7; z += 0.125f)
                for (float y : {0.f, 0.75f}) {
                    const Vec3 p{x, y, z};
                    EXPECT_EQ(lookup.GirdAt(p), StreetRules::GetGirdDataByPos(map, p))
                        << x << "," << y << "," << z;
                    ASSERT_TRUE(
                        SameInsertion(lookup.InsertionAt(p), StreetRules::InsertionAt(map, p)))
                        << x << "," << z;
                }
    }
}

// The map's own answer reads only the groups whose box is near the point: groups across the
// coarse grid's bucket borders, one wider than the grid files, cells off the grid or not
// placed at all must give what the scan over every cell gives, also after pushes moved groups.
TEST(StreetLookup, TheMapsInsertionAnswersAsTheScan) {
    struct Case {
        const char* name;
        std::function<void(GirdDic&)> make;
    };
    const std::vector<Case> cases = {
        {"groups on both sides of bucket borders",
         [](GirdDic& m) {
             // x = 16 lies between a's cell at 15 and b's at 17, so both groups must be found from
             // there. The cell at (-16.5, 31.5) stretches c's box over places where it has no
             // cells.
             AddGroup(m, "a", {{14, 0}, {15, 0}, {15, 1}});
             AddGroup(m, "b", {{17, 0}, {17, 1}});
             AddGroup(m, "c", {{-1, -1}, {0, -1}, {-16.5, 31.5}});
         }},
        {"a group wider than the grid files, listed after a near one",
         [](GirdDic& m) {
             AddGroup(m, "near", {{3, 3}});
             AddGroup(m, "wide", {{2, 2}, {2000, 2}, {4000.25, -7}});
         }},
        {"a cell at no place and one far out",
         [](GirdDic& m) {
             // NaN compares false with everything and infinity leaves a box without bounds, yet
             // the ordinary cells of the same groups must still be found. Near 1e7 floats are 1
             // apart, so the quarter steps of the check round to whole places.
             AddGroup(m, "a", {{NAN, 0}, {1, 1}});
             AddGroup(m, "b", {{INFINITY, 0}, {2, 2}, {1e7, 1e7}});
         }},
        {"the second group holds the point first in map order",
         [](GirdDic& m) {
             // (0.5, 0.5) lies between cells of y and z while x is far off; passing over x must
             // not disturb the order of the other two.
             AddGroup(m, "x", {{40, 40}});
             AddGroup(m, "y", {{0, 0}, {1, 0}});
             AddGroup(m, "z", {{0.5, 1}});
         }},
    };
    // Probes 15 by 15 places around each cell, up to 1.75 away on each axis. A failed ASSERT
    // returns only from this lambda, so the caller goes on.
    auto check = [](MapData& data) {
        std::vector<Vec3> points;
        for (const auto& [id, cells] : data.girdDic)
            for (const GirdPtr& c : cells)
                for (float dx = -1.75f; dx <= 1.75f; dx += 0.25f)
                    for (float dz = -1.75f; dz <= 1.75f; dz += 0.25f)
                        points.push_back({static_cast<float>(c->posX) + dx, 0,
                                          static_cast<float>(c->posZ) + dz});
        points.push_back({NAN, 0, 0});
        for (const Vec3 p : points) {
            ASSERT_TRUE(SameInsertion(StreetRules::InsertionAt(data, p),
                                      StreetRules::InsertionAt(data.girdDic, p)))
                << p.x << "," << p.z;
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapData data;
        c.make(data.girdDic);
        check(data);
        // Drops that grow the first group and push the others, then the answers again.
        const GirdPtr first = data.girdDic.begin()->second.back();
        // The pointer is held apart from the list, so it stays valid while the group grows, and
        // its place is read again for each drop in case a push moved it. The map was already
        // queried before these drops, so an answer that relied on old places would show in the
        // second check.
        for (int i = 0; i < 3; ++i)
            StreetRules::PushGird(
                data, 0, {static_cast<float>(first->posX) + 1, 0, static_cast<float>(first->posZ)});
        check(data);
    }
}

// A lookup belongs to one map object: a copy with equal content is refused, and so is the original
// once a group has been added.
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

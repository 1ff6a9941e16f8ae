/*
 * Checks how roads around street cells are placed, tagged, shaped and given a look. The first
 * tests build a map and ask StreetRules for finished roads; most later ones hand RoadTiling small
 * road lists or side flags, so that positions turning into shapes, and shapes with the junctions
 * beside them turning into looks, are tried apart. The tests share no state. Top means z + 1,
 * bottom z - 1, left x - 1 and right x + 1.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "TestStreets.h"
#include "app/street/model/StreetRules.h"

namespace {

// Order is part of the result: sides first, then corners. Shapes follow from the other ring tiles:
// the one at (0, 1) has roads at (-1, 1) and (1, 1), so it is LeftRight.
TEST(ModelRoads, OneCellGetsARingOfEightInRingOrder) {
    GirdDic map;
    test::AddGroup(map, "a", {{0, 0}});
    const std::vector<RoadTile> tiles = StreetRules::GetStreetRoadTiles(map);
    const struct {
        float x, z;
        RoadDirc tag;
        RoadRowState shape;
        int look;
    } expected[] = {
        {0, 1, RoadDirc::Top, RoadRowState::LeftRight, 25},
        {0, -1, RoadDirc::Bottom, RoadRowState::LeftRight, 25},
        {-1, 0, RoadDirc::Left, RoadRowState::TopBottom, 21},
        {1, 0, RoadDirc::Right, RoadRowState::TopBottom, 21},
        {-1, -1, RoadDirc::LeftBottom, RoadRowState::LeftBottom, 8},
        {-1, 1, RoadDirc::LeftTop, RoadRowState::TopLeft, 12},
        {1, -1, RoadDirc::RightBottom, RoadRowState::RightBottom, 4},
        {1, 1, RoadDirc::RightTop, RoadRowState::TopRight, 0},
    };
    // Asserted, because the loop indexes expected by i and would run past it if there were more
    // tiles.
    ASSERT_EQ(tiles.size(), std::size(expected));
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        EXPECT_EQ(tiles[i].info.position.x, expected[i].x) << i;
        EXPECT_EQ(tiles[i].info.position.z, expected[i].z) << i;
        EXPECT_EQ(tiles[i].info.roadDirc, expected[i].tag) << i;
        EXPECT_EQ(tiles[i].shape, expected[i].shape) << i;
        EXPECT_EQ(tiles[i].look, expected[i].look) << i;
    }
}

// Roads are the eight places around each cell, counted once, minus those held by a cell of either
// group. Two cells in a row cover 4 by 3 places, 12 - 2 = 10; the L covers 15, as (2, 2) touches
// none of its cells, 15 - 3 = 12; cells at x 0 and 2 cover 5 by 3, 15 - 2 = 13.
TEST(ModelRoads, NoRoadLiesOnACell) {
    const struct {
        const char* name;
        std::vector<std::pair<double, double>> a, b;
        std::size_t roads;
    } cases[] = {
        {"two cells side by side", {{0, 0}, {1, 0}}, {}, 10},
        {"an L of three", {{0, 0}, {1, 0}, {0, 1}}, {}, 12},
        {"a square of four", {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {}, 12},
        {"two groups sharing a lane", {{0, 0}}, {{2, 0}}, 13},
        {"a group touching another", {{0, 0}}, {{1, 0}}, 10},
    };
    for (const auto& c : cases) {
        GirdDic map;
        test::AddGroup(map, "a", c.a);
        if (!c.b.empty()) test::AddGroup(map, "b", c.b);
        const std::vector<RoadInfo> roads = StreetRules::GetStreetRoads(map);
        EXPECT_EQ(roads.size(), c.roads) << c.name;
        for (const RoadInfo& r : roads)
            for (const auto& [id, cells] : map)
                for (const GirdPtr& cell : cells)
                    EXPECT_FALSE(StreetGeom::Equal(r.position, cell->position())) << c.name;
    }
}

// Place (1, 0) is right of a's cell and left of b's. The group inserted first decides the tag, so
// reordering groups changes the result.
TEST(ModelRoads, SharedLaneKeepsTheFirstGroupsTag) {
    const struct {
        std::vector<const char*> order;
        RoadDirc tagAtLane;
    } cases[] = {{{"a", "b"}, RoadDirc::Right}, {{"b", "a"}, RoadDirc::Left}};
    for (const auto& c : cases) {
        GirdDic map;
        for (const char* id : c.order)
            test::AddGroup(map, id,
                           std::string(id) == "a" ? std::vector<std::pair<double, double>>{{0, 0}}
                                                  : std::vector<std::pair<double, double>>{{2, 0}});
        const std::vector<RoadInfo> roads = StreetRules::GetStreetRoads(map);
        const auto lane = std::find_if(roads.begin(), roads.end(), [](const RoadInfo& r) {
            return r.position.x == 1 && r.position.z == 0;
        });
        ASSERT_NE(lane, roads.end());
        EXPECT_EQ(lane->roadDirc, c.tagAtLane);
        // find_if stops at the first match, so only a count shows that the two rings were merged
        // into one tile here.
        EXPECT_EQ(
            std::count_if(roads.begin(), roads.end(),
                          [](const RoadInfo& r) { return r.position.x == 1 && r.position.z == 0; }),
            1);
    }
}

// Covers all sixteen neighbour combinations. End and straight shapes are named after the sides
// that have a road, but a corner after its two closed sides: roads below and to the left give
// TopRight. A piece with three roads is named after its straight pair plus the closed side.
TEST(ModelRoads, ShapeFollowsTheFourNeighbours) {
    const struct {
        bool t, b, l, r;
        RoadRowState shape;
    } cases[] = {
        {false, false, false, false, RoadRowState::TopRight},
        {false, false, false, true, RoadRowState::Right},
        {false, false, true, false, RoadRowState::Left},
        {false, false, true, true, RoadRowState::LeftRight},
        {false, true, false, false, RoadRowState::Bottom},
        {false, true, false, true, RoadRowState::TopLeft},
        {false, true, true, false, RoadRowState::TopRight},
        {false, true, true, true, RoadRowState::LeftRightTop},
        {true, false, false, false, RoadRowState::Top},
        {true, false, false, true, RoadRowState::LeftBottom},
        {true, false, true, false, RoadRowState::RightBottom},
        {true, false, true, true, RoadRowState::LeftRightBottom},
        {true, true, false, false, RoadRowState::TopBottom},
        {true, true, false, true, RoadRowState::TopBottomLeft},
        {true, true, true, false, RoadRowState::TopBottomRight},
        {true, true, true, true, RoadRowState::TopBottomLeftRight},
    };
    for (const auto& c : cases) {
        // The tile under test stays at index 0, where both calls below expect it; it is in its own
        // list and must not count as its own neighbour.
        std::vector<RoadInfo> roads{{RoadDirc::Top, Vec3{0, 0, 0}}};
        // Neighbours slightly off the grid, within the 0.1 tolerance.
        if (c.t) roads.push_back({RoadDirc::Top, Vec3{0.1f, 0, 1.09f}});
        if (c.b) roads.push_back({RoadDirc::Top, Vec3{0, 0, -1}});
        // Height takes part in the match: 0.05 off still joins, 0.1001 off does not.
        if (c.l) roads.push_back({RoadDirc::Top, Vec3{-1, 0.05f, 0}});
        if (c.r) roads.push_back({RoadDirc::Top, Vec3{0.95f, 0, 0}});
        // Just outside the tolerance on every side.
        for (const Vec3 p : {Vec3{0, 0, 1.1001f}, Vec3{0, 0, -1.1001f}, Vec3{-1, 0.1001f, 0},
                             Vec3{1.1001f, 0, 0}, Vec3{1, 0, 0.1001f}})
            roads.push_back({RoadDirc::Top, p});
        EXPECT_EQ(RoadTiling::CheckRoldState(roads[0], roads), c.shape);
        EXPECT_EQ(RoadTiling::CheckRoldStates(roads)[0], c.shape);
    }
}

// Junctions beside a shape raise its base look. RightBottom starts at 4 and gives 5 for a junction
// on the left, 6 for one on top; TopRight starts at 0 and gives 3 with both of its road sides set.
// The flags run top, bottom, left, right.
TEST(ModelRoads, LookDependsOnJunctionsBeside) {
    using S = RoadRowState;
    const struct {
        S shape;
        bool tj, bj, lj, rj;
        int look;
    } cases[] = {
        {S::TopRight, false, true, true, false, 3},
        {S::LeftBottom, true, false, false, true, 11},
        {S::RightBottom, true, false, false, false, 6},
        {S::RightBottom, false, false, true, false, 5},
        {S::TopLeft, false, true, false, false, 14},
        {S::TopLeft, false, false, false, true, 13},
        {S::LeftRight, false, false, false, true, 27},
        {S::LeftRight, false, false, true, false, 26},
        {S::TopBottom, false, true, false, false, 22},
        {S::TopBottom, true, false, false, false, 23},
        {S::Top, false, true, false, false, 30},
        {S::Bottom, true, false, false, false, 34},
        {S::Left, false, false, false, true, 36},
        {S::Right, false, false, true, false, 32},
        {S::TopBottomLeftRight, true, true, true, true, 20},
        {S::LeftRightTop, false, false, false, false, 18},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoadTiling::MaterialIndex(c.shape, c.tj, c.bj, c.lj, c.rj), c.look)
            << static_cast<int>(c.shape);
}

// The right neighbour at (1, 0) touches four roads and is a crossing, the left one at (-1, 0) is
// only an end, so just the right flag counts and the look is 27 instead of the plain 25.
TEST(ModelRoads, LooksOnRealRoadLists) {
    // A straight tile between a crossing on its right and a plain tile on its left.
    std::vector<RoadInfo> roads{{RoadDirc::Top, Vec3{0, 0, 0}},  {RoadDirc::Top, Vec3{-1, 0, 0}},
                                {RoadDirc::Top, Vec3{1, 0, 0}},  {RoadDirc::Top, Vec3{1, 0, 1}},
                                {RoadDirc::Top, Vec3{1, 0, -1}}, {RoadDirc::Top, Vec3{2, 0, 0}}};
    const std::vector<RoadRowState> shapes = RoadTiling::CheckRoldStates(roads);
    EXPECT_EQ(shapes[0], RoadRowState::LeftRight);
    EXPECT_EQ(shapes[2], RoadRowState::TopBottomLeftRight);
    EXPECT_EQ(RoadTiling::GetRoadTextureIndexes(roads, shapes)[0], 27);

    const std::vector<RoadInfo> single{{RoadDirc::Left, Vec3{4, 0, 4}}};
    const std::vector<RoadRowState> one = RoadTiling::CheckRoldStates(single);
    EXPECT_EQ(one[0], RoadRowState::TopRight);
    EXPECT_EQ(RoadTiling::GetRoadTextureIndexes(single, one)[0], 0);
}

// An end piece has a road on one side only. Its other look, such as 30 for Top, needs a junction
// on the opposite side, where no tile stands, so real streets give the base look.
TEST(ModelRoads, EndPiecesAlwaysTakeTheOpenLook) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
        const GirdDic street = test::RandomStreet(seed, 25, 8, false);
        for (const RoadTile& t : StreetRules::GetStreetRoadTiles(street)) {
            switch (t.shape) {
                case RoadRowState::Top:
                    EXPECT_EQ(t.look, 29);
                    break;
                case RoadRowState::Bottom:
                    EXPECT_EQ(t.look, 33);
                    break;
                case RoadRowState::Left:
                    EXPECT_EQ(t.look, 35);
                    break;
                case RoadRowState::Right:
                    EXPECT_EQ(t.look, 31);
                    break;
                default:
                    break;
            }
        }
    }
}

}  // namespace

/*
 * Runs the street rules on small hand-built maps and compares the resulting cells, groups, borders
 * and log lines with worked-out values. It covers dropping a cell, rounding, borders, group ids,
 * expired blocks, and copying groups out of one street and placing them in another. A typical test
 * fills a map through the helpers in the test namespace, calls one rule, then reads the same map
 * back, since the rules change it in place. Many expectations lean on the map keeping its groups
 * in insertion order: the earlier group wins a conflict, and a group just added is found at end()
 * - 1.
 */
#include <gtest/gtest.h>

#include "TestStreets.h"
#include "app/street/model/StreetRules.h"
#include "app/util/DateTime.h"

namespace {

using Cells = std::vector<std::pair<double, double>>;

TEST(ModelPlacement, DropDecidesTheGroupTheCellAndTheSide) {
    const struct {
        const char* name;
        std::vector<std::pair<const char*, Cells>> groups;
        Vec3 drop;
        const char* joins;  // group that gains the cell, or nullptr for a new group
        std::pair<double, double> at;
        // The exact lines, in order, that the drop must write; an empty list means that it must
        // log nothing.
        std::vector<std::string> log;
    } cases[] = {
        {"first drop", {}, {2.4f, 0, -0.6f}, nullptr, {2, -1}, {"第一次生成"}},
        {"right of a cell", {{"a", {{0, 0}}}}, {1.2f, 0, 0.3f}, "a", {1, 0}, {"不需要挤开"}},
        {"between top and right picks top",
         {{"a", {{0, 0}}}},
         {0.5f, 0, 0.5f},
         "a",
         {0, 1},
         {"不需要挤开"}},
        {"bounds included, equal sides pick top",
         {{"a", {{0, 0}}}},
         {-1.5f, 0, 1.5f},
         "a",
         {0, 1},
         {"不需要挤开"}},
        {"open ground", {{"a", {{0, 0}}}}, {1.6f, 0, 0}, nullptr, {2, 0}, {}},
        {"open ground rounds halves up", {{"a", {{0, 0}}}}, {-2.5f, 0, 4.5f}, nullptr, {-2, 5}, {}},
        {"first group in map order wins",
         {{"a", {{0, 0}}}, {"b", {{2, 0}}}},
         {1.4f, 0, 0},
         "a",
         {1, 0},
         {"不需要挤开"}},
        {"nearest cell of the group",
         {{"a", {{0, 0}, {0, 1}}}},
         {0.2f, 0, 1.6f},
         "a",
         {0, 2},
         {"不需要挤开"}},
    };
    for (const auto& c : cases) {
        MapData map;
        for (const auto& [id, cells] : c.groups) test::AddGroup(map.girdDic, id, cells);
        // Taken before the drop, so that joining a group (same size) can be told from opening one
        // (one more).
        const std::size_t groupsBefore = map.girdDic.size();
        test::LogCapture log;
        StreetRules::PushGird(map, 0, c.drop);
        EXPECT_EQ(log.lines, c.log) << c.name;
        // The new cell is the last of the group it joined, or the last of the newest group. The
        // check for an empty map keeps end() - 1 from being formed when nothing was added, so the
        // case fails at the assertion below instead.
        const GirdPtr added = c.joins                      ? map.girdDic.find(c.joins)->back()
                              : map.girdDic.keys().empty() ? nullptr
                                                           : (map.girdDic.end() - 1)->second.back();
        ASSERT_TRUE(added) << c.name;
        EXPECT_EQ(map.girdDic.size(), groupsBefore + (c.joins ? 0 : 1)) << c.name;
        EXPECT_EQ(added->posX, c.at.first) << c.name;
        EXPECT_EQ(added->posZ, c.at.second) << c.name;
        if (!c.joins) {
            // A cell that opens a group has no id of its own yet, but it already carries the key
            // under which the group was stored.
            EXPECT_FALSE(added->id.has_value()) << c.name;
            EXPECT_EQ(added->mapGroup, (map.girdDic.end() - 1)->first) << c.name;
        }
    }
}

// Halves go toward positive infinity and not away from zero: -2.5 + 0.5 is -2, so -2.5 becomes -2,
// while 2.5 would become 3.
TEST(ModelPlacement, RoundingTakesHalvesUpward) {
    // The largest whole number not above v + 0.5, taken exactly: adding 0.5 in float would
    // round 0.49999997 up to 1 and odd numbers beyond 2^23 to the next even one.
    const struct {
        float v, rounded;
    } cases[] = {
        {0.5f, 1},
        {-0.5f, 0},
        {-2.5f, -2},
        {2.4999f, 2},
        {0.49999997f, 0},
        {-0.50000006f, -1},
        {1.5f, 2},
        {8388609.0f, 8388609},
        {-8388609.0f, -8388609},
        {8388607.5f, 8388608},
        {16777216.0f, 16777216},
        {-0.0f, 0},
    };
    // Float comparison treats -0 and 0 as equal, so the last case accepts a zero of either sign.
    for (const auto& c : cases) EXPECT_EQ(StreetRules::RoundHalfUp(c.v), c.rounded) << c.v;

    MapData map;
    // The same two hard values go through a real placement, to show that storing the position as a
    // double adds no second rounding.
    const GirdPtr first = StreetRules::DirectPushGird(map, 0, Vec3{0.49999997f, 0, 8388609.0f});
    EXPECT_EQ(first->posX, 0.0);
    EXPECT_EQ(first->posZ, 8388609.0);
}

TEST(ModelPlacement, PointHelpers) {
    // The four points come in the order top (+z), bottom (-z), left (-x), right (+x), and the
    // indices expected below depend on that order.
    const std::array<Vec3, 4> area = StreetRules::GetTargetPointArea(Vec3{1, 0, 2}, 0.5f);
    EXPECT_TRUE(StreetGeom::ExactlyEqual(area[0], Vec3{1, 0, 2.5f}));
    EXPECT_TRUE(StreetGeom::ExactlyEqual(area[1], Vec3{1, 0, 1.5f}));
    EXPECT_TRUE(StreetGeom::ExactlyEqual(area[2], Vec3{0.5f, 0, 2}));
    EXPECT_TRUE(StreetGeom::ExactlyEqual(area[3], Vec3{1.5f, 0, 2}));
    // The point (1.4, 1.9) is 0.1 from the right point (1.5, 2) on each axis, so index 3 is
    // nearest.
    EXPECT_EQ(StreetRules::GetAreaPos(area, Vec3{1.4f, 0, 1.9f}), 3);
    // The centre is 0.5 from all four points, and the lowest index wins the tie.
    EXPECT_EQ(StreetRules::GetAreaPos(area, Vec3{1, 0, 2}), 0);
    const Vec3 one[] = {Vec3{9, 0, 9}};
    EXPECT_EQ(StreetRules::GetAreaPos(one, Vec3{0, 0, 0}), 0);

    GirdDic map;
    test::AddGroup(map, "a", {{0, 0}, {3, 3}});
    // Both groups hold a cell at (3, 3), so the lookup below also shows which group is searched
    // first.
    test::AddGroup(map, "b", {{3, 3}});
    // A cell is hit up to 0.5 away on each axis, the limit included; 3.51 is just past it. Height
    // counts as well, which is why y 0.6 above the cell at the origin finds nothing.
    EXPECT_EQ(StreetRules::GetGirdDataByPos(map, Vec3{3.5f, 0, 2.5f}), map.find("a")->back());
    EXPECT_EQ(StreetRules::GetGirdDataByPos(map, Vec3{3.51f, 0, 3}), nullptr);
    EXPECT_EQ(StreetRules::GetGirdDataByPos(map, Vec3{0, 0.6f, 0}), nullptr);

    MapData built;
    // Unlike a drop, this placement keeps the position as given: 0.5 stays 0.5 and is not rounded
    // to 1.
    const GirdPtr cell = StreetRules::BuildGird(built, Vec3{0.5f, 0, -0.5f});
    EXPECT_EQ(cell->posX, 0.5);
    EXPECT_EQ(built.girdDic.size(), 1u);
}

// Border values stand in the order highest z, lowest z, lowest x, highest x. The plane size is the
// next multiple of ten strictly above the largest absolute coordinate: 9.99 gives 10, exactly 10
// gives 20, and -35 gives 40.
TEST(ModelBorders, BordersAndPlaneSizes) {
    const struct {
        const char* name;
        std::vector<Cells> groups;
        // Unset for a map without cells, which must stay distinct from the all-zero border of a
        // single cell at the origin.
        std::optional<Border> border;
        float plane;
    } cases[] = {
        {"empty map", {}, std::nullopt, 10},
        {"origin", {{{0, 0}}}, Border{0, 0, 0, 0}, 10},
        {"within 9.99", {{{-9.99, 9.99}, {9.99, -9.99}}}, Border{9.99f, -9.99f, -9.99f, 9.99f}, 10},
        {"a cell at x 12", {{{0, 0}}, {{12, 3}}}, Border{3, 0, 0, 12}, 20},
        {"far below", {{{1, -35}}}, Border{-35, -35, 1, 1}, 40},
        {"exactly 10", {{{10, 0}}}, Border{0, 0, 10, 10}, 20},
    };
    for (const auto& c : cases) {
        GirdDic map;
        int n = 0;
        for (const Cells& g : c.groups) test::AddGroup(map, "g" + std::to_string(n++), g);
        EXPECT_EQ(StreetRules::GetMapBorder(map), c.border) << c.name;
        EXPECT_EQ(StreetRules::GetMapPlaneSize(map), c.plane) << c.name;
    }
    const Border b =
        StreetRules::GetGroupBorder({test::Cell(0, 0), test::Cell(4, 2), test::Cell(1, -1)});
    EXPECT_EQ(b, (Border{2, -1, 0, 4}));
    // The middle of each pair of sides: x is (0 + 4) / 2 = 2 and z is (2 - 1) / 2 = 0.5.
    const Vec3 centre = StreetRules::GetBoderCenter(b);
    EXPECT_EQ(centre.x, 2.0f);
    EXPECT_EQ(centre.z, 0.5f);
}

TEST(ModelMapSync, GroupIdsFollowTheGroupThatHoldsTheCell) {
    GirdDic map;
    test::AddGroup(map, "a", {{0, 0}, {1, 0}});
    // The map key is the authority: wrong ids on a cell and on its block are both overwritten with
    // it.
    map.find("a")->front()->mapGroup = "stale";
    map.find("a")->back()->buildData = std::make_shared<BuildData>();
    map.find("a")->back()->buildData->mapGroup = "old";
    StreetRules::SyncGroupId(map);
    EXPECT_EQ(map.find("a")->front()->mapGroup, "a");
    EXPECT_EQ(map.find("a")->back()->buildData->mapGroup, "a");
}

// A block stays only if its due time can be read and lies after now. A missing or unreadable time
// counts as expired.
TEST(ModelCleanSugar, RemovesBlocksPastTheirDueTime) {
    const DateTime now = DateTime::Parse("2026/6/1 12:00:00");
    const struct {
        NullableText due;
        bool removed;
    } cases[] = {
        {"2026/5/31 12:00:00", true}, {"2026/6/2 12:00:00", false}, {"", true},
        {"not a date", true},         {std::nullopt, true},         {"2099/1/1 0:00:00", false},
    };
    GirdDic map;
    GirdList cells;
    for (const auto& c : cases) {
        // The running count serves as x, which gives each cell its own position and keeps cells[i]
        // in step with cases[i].
        auto cell = test::Cell(static_cast<double>(cells.size()), 0, "a");
        cell->buildData = std::make_shared<BuildData>();
        cell->buildData->dueTime = c.due;
        cells.push_back(cell);
    }
    cells.push_back(test::Cell(99, 0, "a"));  // an empty cell stays empty
    map.insert("a", cells);
    int expected = 0;
    for (const auto& c : cases) expected += c.removed ? 1 : 0;
    // The return value counts removed blocks, four here; the cell without a block must not add to
    // it.
    EXPECT_EQ(StreetRules::CleanSugar(map, now), expected);
    // The local list points at the same cells as the map, so removals show up here. The cells
    // themselves stay, only their blocks go.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cells[i]->buildData == nullptr, cases[i].removed) << i;
    // A second run finds nothing left to remove, so repeated cleaning is harmless to the count.
    EXPECT_EQ(StreetRules::CleanSugar(map, now), 0);
}

// Three groups in the order a, b, c, in which each cell has a block, a nonzero label and an old
// share id, so that a field the copy should reset cannot pass by being at its default already.
class ModelShare : public ::testing::Test {
protected:
    void SetUp() override {
        test::AddGroup(map.girdDic, "a", {{0, 0}, {1, 0}, {2, 0}});
        test::AddGroup(map.girdDic, "b", {{0, 5}});
        test::AddGroup(map.girdDic, "c", {{9, 9}});
        for (const auto& [id, cells] : map.girdDic)
            for (const GirdPtr& cell : cells) {
                cell->id = "cell-" + id;
                cell->buildData = std::make_shared<BuildData>();
                cell->buildData->id = "block-" + id;
                cell->buildData->label = 2;
                cell->buildData->mapGroup = id;
                cell->shareMessageId = "old-share";
            }
    }
    MapData map;
};

TEST_F(ModelShare, SendingCopiesWholeGroupsWithOnlySelectedBlocks) {
    // Nothing selected gives a null result, not an empty street.
    EXPECT_EQ(StreetRules::FitShareData(map.girdDic, {}), nullptr);

    // A deep copy taken before sharing, compared at the end to show that the source cells were not
    // altered.
    const GirdDic before = test::Clone(map.girdDic);
    const GirdPtr chosen = (*map.girdDic.find("a"))[1];
    // Selection order (c before a) does not change the map order of the result.
    const StreetPtr sent =
        StreetRules::FitShareData(map.girdDic, {map.girdDic.find("c")->front(), chosen});
    ASSERT_TRUE(sent);
    // Group b has no selected cell, so it is left out altogether.
    ASSERT_EQ(sent->size(), 2u);
    const auto& [firstId, firstCells] = sent->front();
    EXPECT_NE(firstId, "a");
    // The copy gets a fresh id of 36 characters, the length of a UUID in text form.
    EXPECT_EQ(firstId.size(), 36u);
    ASSERT_EQ(firstCells.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(firstCells[i]->mapGroup, firstId);
        EXPECT_FALSE(firstCells[i]->shareMessageId.has_value());
        EXPECT_EQ(firstCells[i]->posX, static_cast<double>(i));
        // The cells are new objects, so changes to the sent street cannot reach the own one.
        EXPECT_NE(firstCells[i], (*map.girdDic.find("a"))[i]);
        // All three cells of the group travel to keep its shape, but only the selected middle one
        // brings its block.
        EXPECT_EQ(firstCells[i]->buildData != nullptr, i == 1);
    }
    EXPECT_EQ(firstCells[1]->buildData->id, "block-a");
    // The label was 2 in the source and is reset in the copy.
    EXPECT_EQ(firstCells[1]->buildData->label, 0);
    EXPECT_EQ(firstCells[1]->buildData->mapGroup, firstId);
    EXPECT_EQ((sent->begin() + 1)->second.front()->posX, 9.0);

    for (const auto& [id, cells] : before)
        for (std::size_t i = 0; i < cells.size(); ++i)
            EXPECT_TRUE(SameFields(*cells[i], *(*map.girdDic.find(id))[i])) << id;
}

TEST_F(ModelShare, AutomaticPlacementKeepsRoomyGroupsAndRenamesTakenIds) {
    GirdDic received;
    test::AddGroup(received, "far", {{20, 20}, {21, 20}});
    test::AddGroup(received, "b", {{30, 30}});  // an id the map already has
    received.find("b")->front()->buildData = std::make_shared<BuildData>();
    received.find("b")->front()->buildData->mapGroup = "b";
    StreetRules::FillShareData(map, received);

    // Three own groups plus the two received ones.
    ASSERT_EQ(map.girdDic.size(), 5u);
    EXPECT_EQ(test::Positions(*map.girdDic.find("far")), (Cells{{20, 20}, {21, 20}}));
    const auto& [renamed, cells] = *(map.girdDic.end() - 1);
    EXPECT_NE(renamed, "b");
    EXPECT_EQ(cells, *received.find("b"));  // the received cells themselves join the map
    EXPECT_EQ(cells.front()->mapGroup, renamed);
    EXPECT_EQ(cells.front()->buildData->mapGroup, "b");  // blocks follow at the next sync
    EXPECT_EQ(test::Positions(cells), (Cells{{30, 30}}));
}

// Smallest means by signed value, not by size: in the left case -7.5 is chosen although 1.5 is
// closer to zero. In both cases T is C moved by the full widened extent of the map: 1 - 5 = -4 in
// z for bottom, -3 - 9 = -12 in x for left.
TEST(ModelShareSide, CrowdedGroupGoesToTheSmallestWidenedSide) {
    // Map x 0..4, z 0..2: widened [3.5, -1.5, -1.5, 5.5]; bottom wins its tie with left.
    const struct {
        const char* name;
        Cells map;
        Cells group;
        Cells expected;
    } cases[] = {
        // C = (2, 0, 1), G widened [2.5, -0.5, -0.5, 3.5], D = (1.5, 0, 1), T = (2, 0, -4),
        // E = (0, 0, -1.5): shift (0.5, 0, -6.5) rounds to (1, 0, -6).
        {"bottom", {{0, 0}, {4, 2}}, {{1, 1}, {2, 1}}, {{2, -5}, {3, -5}}},
        // Map x -6..0, z -3..3: widened [4.5, -4.5, -7.5, 1.5]; left is smallest.
        // C = (-3, 0, 0), D = (0, 0, 0), T = (-12, 0, 0), E = (-1.5, 0, 0): shift -13.5 -> -13.
        {"left", {{-6, -3}, {0, 3}}, {{0, 0}}, {{-13, 0}}},
    };
    for (const auto& c : cases) {
        MapData map;
        test::AddGroup(map.girdDic, "m", c.map);
        GirdDic received;
        test::AddGroup(received, "r", c.group);
        StreetRules::FillShareData(map, received);
        EXPECT_EQ(test::Positions(*map.girdDic.find("r")), c.expected) << c.name;
    }
}

// A cell three units from the street is refused and one four units away is accepted. The test is
// made after rounding: aiming at 4 shifts by 3.5, rounded to 4, and leaves the nearest cell at x
// 4.
TEST(ModelSharePoint, CentresGroupsOnThePointOrRefusesWhenCrowded) {
    const struct {
        const char* name;
        Vec3 at;
        bool placed;
        Cells expected;  // the received group afterwards (moved even when refused)
    } cases[] = {
        // Group border [0, 0, 0, 1]: centre (0.5, 0, 0); shift (9.5, 0, 0) rounds to 10.
        {"open ground", {10, 0, 0}, true, {{10, 0}, {11, 0}}},
        {"just beyond three cells", {4, 0, 0}, true, {{4, 0}, {5, 0}}},
        {"three cells away", {3, 0, 0}, false, {{3, 0}, {4, 0}}},
        // -4.5 rounds up to -4, which leaves a cell three units from the street.
        {"half shift rounds up", {-4, 0, 0}, false, {{-4, 0}, {-3, 0}}},
    };
    for (const auto& c : cases) {
        MapData map;
        test::AddGroup(map.girdDic, "m", {{0, 0}});
        GirdDic received;
        // The received group has the same id as the own one, so a successful placement also has to
        // rename it.
        test::AddGroup(received, "m", {{0, 0}, {1, 0}});
        received.find("m")->back()->buildData = std::make_shared<BuildData>();
        EXPECT_EQ(StreetRules::FillShareData(map, c.at, received), c.placed) << c.name;
        EXPECT_EQ(test::Positions(*received.find("m")), c.expected) << c.name;
        EXPECT_EQ(map.girdDic.size(), c.placed ? 2u : 1u) << c.name;
        if (c.placed) {
            const auto& [id, cells] = *(map.girdDic.end() - 1);
            EXPECT_NE(id, "m") << c.name;
            // Here the block gets the new id at once, whereas after automatic placement it keeps
            // the old one until the next sync.
            EXPECT_EQ(cells.back()->buildData->mapGroup, id) << c.name;
        }
    }
}

}  // namespace

namespace {

TEST(ModelGroups, GroupInfosAndPlacedShares) {
    GirdDic map;
    // Added before a, so that a result sorted by key would fail the order check below.
    test::AddGroup(map, "b", {{0, 0}});
    test::AddGroup(map, "a", {{5, 0}, {6, 0}});
    (*map.find("a"))[1]->shareMessageId = "12";
    const auto infos = StreetRules::GetAllGroupInfo(map);
    EXPECT_EQ(infos.keys(), (std::vector<std::string>{"b", "a"}));
    // A lone cell has eight roads around it. Two side by side fill a 4 by 3 field, and 12 - 2
    // leaves ten.
    EXPECT_EQ(infos.find("b")->roadInfos.size(), 8u);
    EXPECT_EQ(infos.find("a")->roadInfos.size(), 10u);
    EXPECT_EQ(infos.find("a")->girdDatas, *map.find("a"));
    // The result is the map's own list and not a copy, and the match is on the group's second
    // cell, so looking at the first alone would miss it.
    EXPECT_EQ(StreetRules::GetShareDataByShareId(map, "12"), map.find("a"));
    EXPECT_EQ(StreetRules::GetShareDataByShareId(map, "13"), nullptr);
}

}  // namespace

/*
 * Checks how a MapData grows a street, from filing a single cell to pushing whole groups aside. An
 * insertion first clears the spot beside the start cell by shifting the start's own line if
 * needed, then appends the new cell, then plans and applies the push of the other groups. The
 * tests build small maps by hand and read the cells back through the shared pointers the map
 * holds. Groups are planned in map order, so the order in which a test adds them is part of what
 * it checks.
 */
#include <gtest/gtest.h>

#include "TestStreets.h"

namespace {

using Cells = std::vector<std::pair<double, double>>;

struct InsertCase {
    const char* name;
    Cells row;  // the start group, id "a"
    int start;  // index of the start cell
    RoadDirc d;
    Cells expected;  // the start group afterwards, in list order
    const char* log;
};

// In "row shifts" the target to the right of (1, 0) is taken, so (2, 0) and (3, 0) become (3, 0)
// and (4, 0) without changing their places in the list, and the new (2, 0) is appended. The
// expected lists therefore all end with the new cell.
TEST(ModelInsert, GrowsAGroupAndShiftsItsRowWhenTheSpotIsTaken) {
    const InsertCase cases[] = {
        {"free spot", {{0, 0}}, 0, RoadDirc::Right, {{0, 0}, {1, 0}}, "不需要挤开"},
        {"row shifts",
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}},
         1,
         RoadDirc::Right,
         {{0, 0}, {1, 0}, {3, 0}, {4, 0}, {2, 0}},
         "需要挤开"},
        {"end of row",
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}},
         3,
         RoadDirc::Right,
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}},
         "不需要挤开"},
        {"column shifts down",
         {{0, 0}, {0, -1}, {0, -2}},
         0,
         RoadDirc::Bottom,
         {{0, 0}, {0, -2}, {0, -3}, {0, -1}},
         "需要挤开"},
        {"only the line beyond the start shifts",
         {{0, 0}, {-1, 0}, {0, 1}, {-1, 1}},
         0,
         RoadDirc::Left,
         {{0, 0}, {-2, 0}, {0, 1}, {-1, 1}, {-1, 0}},
         "需要挤开"},
        // The spot is free, so a cell further out on the line does not move.
        {"gap beyond a free spot",
         {{0, 0}, {0, 2}},
         0,
         RoadDirc::Top,
         {{0, 0}, {0, 2}, {0, 1}},
         "不需要挤开"},
        {"diagonal adds without shifting",
         {{0, 0}},
         0,
         RoadDirc::RightTop,
         {{0, 0}, {1, 1}},
         "不需要挤开"},
    };
    for (const InsertCase& c : cases) {
        MapData map;
        test::AddGroup(map.girdDic, "a", c.row);
        test::LogCapture log;
        const GirdPtr start = (*map.girdDic.find("a"))[c.start];
        map.InserGird(start, 0, c.d);
        EXPECT_EQ(test::Positions(*map.girdDic.find("a")), c.expected) << c.name;
        EXPECT_EQ(log.lines, std::vector<std::string>{c.log}) << c.name;
        const GirdPtr added = map.girdDic.find("a")->back();
        EXPECT_EQ(added->mapGroup, "a") << c.name;
        ASSERT_TRUE(added->id.has_value()) << c.name;
        EXPECT_EQ(added->id->size(), 36u) << c.name;
    }
}

TEST(ModelInsert, KindsDecideWhetherACellIsAdded) {
    // A start of kind 1 takes no new cell: a drop of kind 1 changes nothing and one of kind 0
    // turns the start to 0. A start of kind 0 stays 0 and its group gains a cell for either
    // dropped kind.
    const struct {
        int startKind, dropKind;
        std::size_t cellsAfter;
        int startKindAfter;
    } cases[] = {{1, 1, 1, 1}, {1, 0, 1, 0}, {0, 1, 2, 0}, {0, 0, 2, 0}};
    for (const auto& c : cases) {
        MapData map;
        test::AddGroup(map.girdDic, "a", {{0, 0}}, c.startKind);
        test::AddGroup(map.girdDic, "b", {{2, 0}});
        const GirdPtr start = map.girdDic.find("a")->front();
        map.InserGird(start, c.dropKind, RoadDirc::Right);
        EXPECT_EQ(map.girdDic.find("a")->size(), c.cellsAfter) << c.startKind << c.dropKind;
        EXPECT_EQ(start->girdType, c.startKindAfter) << c.startKind << c.dropKind;
        // Refused or kind-changing drops push nobody.
        const double bx = map.girdDic.find("b")->front()->posX;
        // An added cell stands at (1, 0), one unit from b, which then steps from 2 to 3.
        EXPECT_EQ(bx, c.cellsAfter == 2 ? 3.0 : 2.0) << c.startKind << c.dropKind;
    }
}

TEST(ModelPush, CascadeFollowsMapOrder) {
    // Row a ends at (3, 0); b stands two units beyond; c two units beyond b.
    const struct {
        const char* name;
        std::vector<const char*> order;
        double bx, cx;
    } cases[] = {
        {"c after b moves with it", {"a", "b", "c"}, 6, 8},
        {"c before b is not looked at again", {"a", "c", "b"}, 6, 7},
    };
    // With b first, the new cell at (4, 0) touches b at 5, b is planned at 6, and c at 7 touches
    // that place and goes to 8. With c first, c is judged while the nearest planned cell is 3
    // away, gets its entry as unmoved and keeps 7.
    for (const auto& c : cases) {
        MapData map;
        for (const char* id : c.order) {
            const std::string g = id;
            if (g == "a") test::AddGroup(map.girdDic, "a", {{0, 0}, {1, 0}, {2, 0}, {3, 0}});
            if (g == "b") test::AddGroup(map.girdDic, "b", {{5, 0}});
            if (g == "c") test::AddGroup(map.girdDic, "c", {{7, 0}});
        }
        map.InserGird(map.girdDic.find("a")->back(), 0, RoadDirc::Right);
        EXPECT_EQ(map.girdDic.find("b")->front()->posX, c.bx) << c.name;
        EXPECT_EQ(map.girdDic.find("c")->front()->posX, c.cx) << c.name;
        EXPECT_EQ(test::Positions(*map.girdDic.find("a")),
                  (Cells{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}))
            << c.name;
    }
}

TEST(ModelPush, EveryTouchedGroupMovesOneStepKeepingHeights) {
    MapData map;
    test::AddGroup(map.girdDic, "a", {{0, 0}});
    test::AddGroup(map.girdDic, "far", {{10, 10}});
    // The new cell at (0, 1) touches (1, 2) on the diagonal; (1, 3) is out of its reach but moves
    // along, because a group moves as a whole.
    test::AddGroup(map.girdDic, "near", {{1, 2}, {1, 3}});
    map.girdDic.find("near")->front()->posY = 0.25;
    map.InserGird(map.girdDic.find("a")->front(), 0, RoadDirc::Top);
    EXPECT_EQ(test::Positions(*map.girdDic.find("near")), (Cells{{1, 3}, {1, 4}}));
    EXPECT_EQ(map.girdDic.find("near")->front()->posY, 0.25);
    EXPECT_EQ(test::Positions(*map.girdDic.find("far")), (Cells{{10, 10}}));
    EXPECT_EQ(test::Positions(*map.girdDic.find("a")), (Cells{{0, 0}, {0, 1}}));
}

TEST(ModelPush, OnePlanningStepAddsOneEntry) {
    MapData map;
    test::AddGroup(map.girdDic, "a", {{0, 0}});
    test::AddGroup(map.girdDic, "b", {{1, 1}});
    test::AddGroup(map.girdDic, "c", {{9, 9}});
    // The plan must already hold a; otherwise a would be the first group without an entry, and the
    // first step would plan it in place of b.
    std::vector<MoveInfo> plan{{"a", false, {{Vec3{0, 0, 0}, false}}}};
    const std::vector<std::string> keys = map.girdDic.keys();
    const GirdPtr start = map.girdDic.find("a")->front();
    map.MoverOtherGroup(start, keys, plan, RoadDirc::Left);
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[1].mapGroup, "b");
    EXPECT_TRUE(plan[1].isNeedProcress);
    EXPECT_EQ(plan[1].moveDatas[0].position.x, 0.0f);
    // The entry for b exists now, so this step takes c, which is far from the planned positions
    // and gets an entry that does not move it.
    map.MoverOtherGroup(start, keys, plan, RoadDirc::Left);
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_FALSE(plan[2].isNeedProcress);
    map.MoverOtherGroup(start, keys, plan, RoadDirc::Left);
    EXPECT_EQ(plan.size(), 3u);
}

TEST(ModelMapData, FilingCellsAndGroups) {
    MapData map;
    auto loose = std::make_shared<GirdData>();
    map.AddGirdData(loose);
    ASSERT_EQ(map.girdDic.size(), 1u);
    // A cell with no group id receives that of the group made for it, while its own id is left
    // unset.
    EXPECT_EQ(loose->mapGroup, map.girdDic.front().first);
    EXPECT_FALSE(loose->id.has_value());

    const GirdPtr joined = map.AddGird(loose->mapGroup, Vec3{1, 0, 0}, 1);
    EXPECT_EQ(map.girdDic.size(), 1u);
    EXPECT_EQ(joined->girdType, 1);
    EXPECT_EQ(joined->buildData, nullptr);

    // An unknown group id files the cell under a fresh id; the cell keeps what it was given.
    const GirdPtr stray = map.AddGird(std::string("nowhere"), Vec3{5, 0, 5}, 0);
    ASSERT_EQ(map.girdDic.size(), 2u);
    EXPECT_NE(map.girdDic.keys()[1], "nowhere");
    EXPECT_EQ(stray->mapGroup, "nowhere");
}

TEST(ModelMapData, MovesOutsideTheEnumChangeNothing) {
    // Coordinates read from a street text need not be float values; no move must round them.
    for (int outside : {9, -1, 8}) {
        GirdData odd;
        // 0.1 is not a float value: passed through a Vec3 it would come back as about 0.1000000015
        // and fail the exact comparison.
        odd.posX = 0.1;
        odd.posY = -0.3;
        odd.posZ = 1e-9;
        MapData::MoveGird(odd, static_cast<RoadDirc>(outside));
        EXPECT_EQ(odd.posX, 0.1) << outside;
        EXPECT_EQ(odd.posY, -0.3) << outside;
        EXPECT_EQ(odd.posZ, 1e-9) << outside;
    }
    GirdData g;
    g.posX = 2;
    g.posZ = 3;
    MapData::MoveGird(g, static_cast<RoadDirc>(9));
    EXPECT_EQ(g.posX, 2.0);
    EXPECT_EQ(g.posZ, 3.0);
    const Vec3 p = MapData::Move(Vec3{1, 0, 1}, static_cast<RoadDirc>(-3));
    EXPECT_TRUE(StreetGeom::ExactlyEqual(p, Vec3{1, 0, 1}));
    // A valid direction on the same cell, from (2, 3) to (1, 2), shows that the cell can move and
    // the calls above left it alone because of their direction.
    MapData::MoveGird(g, RoadDirc::LeftBottom);
    EXPECT_EQ(g.posX, 1.0);
    EXPECT_EQ(g.posZ, 2.0);
}

}  // namespace

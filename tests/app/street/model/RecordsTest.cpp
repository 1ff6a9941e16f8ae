/*
 * Checks the small value operations on street records: neighbour positions, the containment box,
 * moves, near equality and block copying. Several tests run a table of inputs with literal
 * results, so a changed rule fails on its own row. No test shares state with another, since each
 * builds its records afresh.
 */
#include <gtest/gtest.h>

#include "TestStreets.h"

namespace {

// Top means one step up in z and Right one step up in x: from (3, -2), RightTop is (4, -1).
TEST(ModelRecords, NeighbourAccessorsAgreeWithDirections) {
    GirdData g;
    g.posX = 3;
    g.posY = 0;
    g.posZ = -2;
    const struct {
        RoadDirc d;
        Vec3 (GirdData::*accessor)() const;
        float x, z;
    } cases[] = {
        {RoadDirc::Top, &GirdData::topPos, 3, -1},
        {RoadDirc::Bottom, &GirdData::bottomPos, 3, -3},
        {RoadDirc::Left, &GirdData::leftPos, 2, -2},
        {RoadDirc::Right, &GirdData::rightPos, 4, -2},
        {RoadDirc::LeftTop, &GirdData::leftTopPos, 2, -1},
        {RoadDirc::LeftBottom, &GirdData::leftBottomPos, 2, -3},
        {RoadDirc::RightTop, &GirdData::rightTopPos, 4, -1},
        {RoadDirc::RightBottom, &GirdData::rightBottomPos, 4, -3},
    };
    for (const auto& c : cases) {
        const Vec3 byDirc = g.GetPosByDirc(c.d);
        const Vec3 byName = (g.*c.accessor)();
        EXPECT_TRUE(StreetGeom::ExactlyEqual(byDirc, byName)) << static_cast<int>(c.d);
        EXPECT_EQ(byDirc.x, c.x);
        EXPECT_EQ(byDirc.z, c.z);
        EXPECT_EQ(byDirc.y, 0.0f);
    }
    // A number that matches no direction must give the cell's own position.
    for (int outside : {8, -1, 100})
        EXPECT_TRUE(
            StreetGeom::ExactlyEqual(g.GetPosByDirc(static_cast<RoadDirc>(outside)), g.position()));
}

// The box reaches 1.5 from the centre on x and z, so a cell at 1 covers -0.5 to 2.5 with both ends
// inside. Height is ignored.
TEST(ModelRecords, ContainsCoversTheCellAndItsNeighboursBoundsIncluded) {
    GirdData g;
    g.posX = 1;
    g.posZ = 1;
    const struct {
        Vec3 p;
        bool inside;
    } cases[] = {
        {{2.5f, 0, 2.5f}, true}, {{-0.5f, 0, -0.5f}, true}, {{2.51f, 0, 1}, false},
        {{1, 0, -0.51f}, false}, {{1, 99, 1}, true},        {{2.5f, -5, -0.5f}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(g.CotainsPosition(c.p), c.inside) << c.p.x << "," << c.p.z;
}

TEST(ModelRecords, MovesRunInFloatAndAreStoredBack) {
    GirdData g;
    g.posX = 0.1;  // not a float value: the move goes through its float form
    g.MovePosition(1, 0, -1);
    // Adding in double would store about 1.1 instead of 1.10000002, and this exact comparison
    // would fail.
    EXPECT_EQ(g.posX, static_cast<double>(0.1f + 1.0f));
    EXPECT_EQ(g.posZ, -1.0);
    g.SetPosition(Vec3{2, 0, 3});
    EXPECT_EQ(g.posX, 2.0);
    EXPECT_EQ(g.posZ, 3.0);
}

// A gap of 0.000009 squares to about 8e-11 and passes, while 0.00002 squares to 4e-10 and fails.
// The last row shows that height counts too.
TEST(ModelRecords, EqualityMeansSquaredDistanceBelowTheLimit) {
    const struct {
        Vec3 a, b;
        bool equal;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}, true},
        {{1, 0, 1}, {1.000009f, 0, 1}, true},
        {{1, 0, 1}, {1.00002f, 0, 1}, false},
        {{0, 0, 0}, {0, 0.00002f, 0}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StreetGeom::Equal(c.a, c.b), c.equal) << c.b.x << " " << c.b.y;
}

// The group is also compared by itself, so losing it fails here whatever fields equality looks at.
TEST(ModelRecords, BlockCopyCarriesEveryFieldIncludingTheGroup) {
    BuildData from;
    from.id = "b";
    from.name = "n";
    from.link = "https://example.com";
    from.type = 1;
    from.label = 2;
    from.createTime = "2026/1/1 0:00:00";
    from.skin = 3;
    from.dueTime = "2026/2/1 0:00:00";
    from.mapGroup = "g";
    BuildData to;
    to.Copy(from);
    EXPECT_EQ(to, from);
    EXPECT_EQ(to.mapGroup, "g");
}

}  // namespace

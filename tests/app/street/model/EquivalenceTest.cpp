// The indexed rules against their literal quadratic readings, on streets that include
// positions just inside and just outside every tolerance.
#include <gtest/gtest.h>

#include <cmath>

#include "TestStreets.h"
#include "app/street/model/StreetRules.h"

namespace {

struct StreetCase {
    unsigned seed;
    int groups;
    int maxCells;
    bool offGrid;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StreetCase; otherwise a failing case is printed as raw bytes. StreetCase{3, 20, 12, true} reads
// "seed 3, 20 groups of up to 12 cells, off the grid".
void PrintTo(const StreetCase& c, std::ostream* os) {
    *os << "seed " << c.seed << ", " << c.groups << " groups of up to " << c.maxCells << " cells"
        << (c.offGrid ? ", off the grid" : "");
}

class ModelEquivalence : public ::testing::TestWithParam<StreetCase> {
protected:
    GirdDic Street() const {
        const StreetCase& c = GetParam();
        return test::RandomStreet(c.seed, c.groups, c.maxCells, c.offGrid);
    }
};

bool SameRoads(const std::vector<RoadInfo>& a, const std::vector<RoadInfo>& b) {
    // Equal sizes are needed first: the loop runs to a.size() and would read past a shorter b, or
    // pass a longer one whose extra roads go unseen. Order counts too, so the same roads in
    // another sequence do not match.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].roadDirc != b[i].roadDirc ||
            !StreetGeom::ExactlyEqual(a[i].position, b[i].position))
            return false;
    return true;
}

TEST_P(ModelEquivalence, GroupRoadsMatchTheLiteralRule) {
    const GirdDic street = Street();
    for (const auto& [id, cells] : street)
        EXPECT_TRUE(SameRoads(RoadTiling::GetRoadInfos(cells), test::ref::GetRoadInfos(cells)))
            << id;
}

TEST_P(ModelEquivalence, StreetRoadsShapesAndLooksMatchTheLiteralRules) {
    const GirdDic street = Street();
    const std::vector<RoadInfo> roads = StreetRules::GetStreetRoads(street);
    // An assertion, not an expectation, because the shapes and looks below are computed from this
    // list and say nothing useful once it is wrong.
    ASSERT_TRUE(SameRoads(roads, test::ref::StreetRoads(street)));

    std::vector<RoadRowState> literalShapes;
    // The one-road form of the rule is the reference here: every road is held against the whole
    // list, while CheckRoldStates answers for the list in one call.
    for (const RoadInfo& r : roads) literalShapes.push_back(RoadTiling::CheckRoldState(r, roads));
    const std::vector<RoadRowState> shapes = RoadTiling::CheckRoldStates(roads);
    EXPECT_EQ(shapes, literalShapes);
    // Both sides take the same shapes, so a mismatch here comes from the choice of looks and not
    // from an earlier difference in shapes.
    EXPECT_EQ(RoadTiling::GetRoadTextureIndexes(roads, shapes), test::ref::Looks(roads, shapes));
}

TEST_P(ModelEquivalence, PushPlanMatchesTheLiteralRule) {
    const GirdDic street = Street();
    for (RoadDirc d : {RoadDirc::Top, RoadDirc::Bottom, RoadDirc::Left, RoadDirc::Right}) {
        MapData indexed;
        // A push moves cells, so every direction gets two fresh clones and the street stays as
        // generated for the next one.
        indexed.girdDic = test::Clone(street);
        GirdDic literal = test::Clone(street);
        indexed.InserMoveOtherGroup(indexed.girdDic.front().second.front(), d);
        test::ref::InserMoveOtherGroup(literal, literal.front().second.front(), d);
        for (const auto& [id, cells] : literal)
            EXPECT_EQ(test::Positions(*indexed.girdDic.find(id)), test::Positions(cells)) << id;
    }
}

TEST_P(ModelEquivalence, ClosenessMatchesTheLiteralRule) {
    GirdDic street = Street();
    // Each group against the map of all other groups.
    for (const auto& [id, cells] : street) {
        GirdDic others;
        for (const auto& [other, list] : street)
            if (other != id) others.insert(other, list);
        EXPECT_EQ(StreetRules::IsBeoccupied(others, cells), test::ref::IsBeoccupied(others, cells))
            << id;
    }
}

TEST(ModelEquivalenceFar, CoordinatesFarOffTheGridStillMatch) {
    // Beyond 2^24 neighbours collapse onto the cell; beyond float range nothing can be read.
    GirdDic street;
    // From 2^24 on, floats step by 2, so 16777217 rounds to 16777216 once read as a float: the
    // group's first two cells share a position and the third stays at 16777218.
    test::AddGroup(street, "a", {{16777216.0, 0}, {16777217.0, 0}, {16777218.0, 0}});
    test::AddGroup(street, "b", {{1e30, -1e30}, {3e38, 3e38}});
    // Near 5e7 floats step by 4, so both x values become -5e7. The z of 0.5 is exact.
    test::AddGroup(street, "c", {{-5e7, 0.5}, {-5e7 + 1, 0.5}});
    const std::vector<RoadInfo> roads = StreetRules::GetStreetRoads(street);
    ASSERT_TRUE(SameRoads(roads, test::ref::StreetRoads(street)));
    const std::vector<RoadRowState> shapes = RoadTiling::CheckRoldStates(roads);
    std::vector<RoadRowState> literal;
    for (const RoadInfo& r : roads) literal.push_back(RoadTiling::CheckRoldState(r, roads));
    EXPECT_EQ(shapes, literal);
    EXPECT_EQ(RoadTiling::GetRoadTextureIndexes(roads, shapes), test::ref::Looks(roads, shapes));
    for (const auto& [id, cells] : street) {
        GirdDic others;
        for (const auto& [other, list] : street)
            if (other != id) others.insert(other, list);
        EXPECT_EQ(StreetRules::IsBeoccupied(others, cells), test::ref::IsBeoccupied(others, cells))
            << id;
    }
}

// Streets and road lists whose positions sit on each rule's tolerance edge and one float step
// to either side of it, around a base point where float steps are fine or coarse.
class ModelEquivalenceEdges : public ::testing::TestWithParam<float> {
protected:
    // base + d on a coordinate, then the float values just below and above it.
    static std::vector<float> Around(float base, float d) {
        const float at = base + d;
        // INFINITY is a float, which selects the float overload of nextafter. With a double as
        // target the step would be a double's, far too small to survive as a float.
        return {std::nextafter(at, -INFINITY), at, std::nextafter(at, INFINITY)};
    }
    // The distances from a cell at which a rule changes its mind: touching (1.5), too close
    // (3.5), contained (1.5), equal (1e-5).
    static constexpr float kEdges[] = {1.5f, -1.5f, 3.5f, -3.5f, 1e-5f, -1e-5f};
};

TEST_P(ModelEquivalenceEdges, PushPlanAndClosenessOnTheEdges) {
    const float base = GetParam();
    GirdDic street;
    // This group must go in first, because the pushes below start from front().
    street.insert("start", {test::Cell(base, base, "start")});
    int n = 0;
    for (float d : kEdges)
        for (float x : Around(base, d))
            for (float z : {base, x}) {  // straight and diagonal
                // Six edges, three values and two z choices give 36 groups, e0 to e35, of one cell
                // each. The counter keeps the ids apart even where coarse floats put several cells
                // on one spot.
                const std::string id = "e" + std::to_string(n++);
                street.insert(id, {test::Cell(x, z, id)});
            }
    for (RoadDirc d : {RoadDirc::Top, RoadDirc::Bottom, RoadDirc::Left, RoadDirc::Right}) {
        MapData indexed;
        indexed.girdDic = test::Clone(street);
        GirdDic literal = test::Clone(street);
        indexed.InserMoveOtherGroup(indexed.girdDic.front().second.front(), d);
        test::ref::InserMoveOtherGroup(literal, literal.front().second.front(), d);
        for (const auto& [id, cells] : literal)
            EXPECT_EQ(test::Positions(*indexed.girdDic.find(id)), test::Positions(cells)) << id;
    }
    for (const auto& [id, cells] : street) {
        // Measured against the start alone, since the edge cells lie so close together that their
        // neighbours could decide the answer instead of the tolerance under test.
        GirdDic start;
        start.insert("start", *street.find("start"));
        EXPECT_EQ(StreetRules::IsBeoccupied(start, cells), test::ref::IsBeoccupied(start, cells))
            << id;
    }
    ASSERT_TRUE(SameRoads(StreetRules::GetStreetRoads(street), test::ref::StreetRoads(street)));
}

TEST_P(ModelEquivalenceEdges, RoadShapesAndLooksOnTheEdges) {
    const float base = GetParam();
    // A crossing at the base, so looks see junctions, and roads around every side of its
    // four neighbours at 0.1 and at equal-position distances.
    std::vector<RoadInfo> roads{{RoadDirc::Top, Vec3{base, 0, base}}};
    for (float side : {1.0f, -1.0f})
        for (float d : {0.1f, -0.1f, 1e-5f, -1e-5f, 0.0f}) {
            for (float v : Around(base + side, d)) {
                roads.push_back({RoadDirc::Left, Vec3{v, 0, base}});
                roads.push_back({RoadDirc::Top, Vec3{base, 0, v}});
                // Subtracting side takes the offset back to around base, so this road is off its
                // neighbour in z, not in x. For base 0, side 1 and d 0.1 it stands near (1, 0.1).
                roads.push_back({RoadDirc::Right, Vec3{base + side, 0, v - side}});
            }
        }
    for (float v : Around(base, 1e-5f)) roads.push_back({RoadDirc::Bottom, Vec3{v, 0, base}});
    std::vector<RoadRowState> literal;
    for (const RoadInfo& r : roads) literal.push_back(RoadTiling::CheckRoldState(r, roads));
    const std::vector<RoadRowState> shapes = RoadTiling::CheckRoldStates(roads);
    EXPECT_EQ(shapes, literal);
    EXPECT_EQ(RoadTiling::GetRoadTextureIndexes(roads, shapes), test::ref::Looks(roads, shapes));
}

// At 1000 floats step by about 6e-5, so adding 1e-5 already changes nothing; at 8388607 the step
// is 0.5, and base + 1.5 rounds to 8388608.
INSTANTIATE_TEST_SUITE_P(Bases, ModelEquivalenceEdges,
                         ::testing::Values(0.0f, 0.5f, -7.25f, 1000.0f, 65536.5f, -1048575.0f,
                                           8388607.0f));

INSTANTIATE_TEST_SUITE_P(Streets, ModelEquivalence,
                         ::testing::Values(StreetCase{1, 6, 5, false}, StreetCase{2, 20, 12, false},
                                           StreetCase{3, 20, 12, true}, StreetCase{4, 40, 6, true},
                                           StreetCase{5, 3, 40, true}, StreetCase{6, 60, 3, true}));

}  // namespace

/*
 * Checks that a road grid kept up to date change by change reads the same as the road rules run
 * over the whole street. Reset loads the cells and the shown tiles, then Move takes the positions
 * left and the positions entered, and ForEachAround names the places a change may have touched.
 * Because the grid sees only those two lists, the old positions have to be gathered before the
 * cells change and the new ones afterwards. Inputs the grid refuses must return false and leave it
 * invalid.
 */
#include "app/street/model/RoadGrid.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/street/model/TestStreets.h"

namespace {

using Place = std::pair<int, int>;
using Tiles = std::map<Place, std::pair<int, int>>;  // shape and look

// What the rules over the whole road list give.
Tiles WholeStreet(const GirdDic& dic) {
    Tiles out;
    for (const RoadTile& t : StreetRules::GetStreetRoadTiles(dic))
        out[{static_cast<int>(t.info.position.x), static_cast<int>(t.info.position.z)}] = {
            static_cast<int>(t.shape), t.look};
    return out;
}

// Overlapping groups put the same position in the list more than once. The repeats stay, so that
// one group leaving does not empty a place another still stands on.
std::vector<Vec3> Cells(const GirdDic& dic) {
    std::vector<Vec3> out;
    for (const auto& [id, cells] : dic)
        for (const GirdPtr& c : cells) out.push_back(c->position());
    return out;
}

// Every place of the street and a margin around it reads as the whole street's tiles.
void ExpectSameAsWhole(const RoadGrid& grid, const GirdDic& dic) {
    const Tiles whole = WholeStreet(dic);
    // Starting from zero keeps the origin in the range, so an empty street still gets a scan from
    // -3 to 3.
    int x0 = 0, x1 = 0, z0 = 0, z1 = 0;
    for (const Vec3& c : Cells(dic)) {
        x0 = std::min(x0, static_cast<int>(c.x));
        x1 = std::max(x1, static_cast<int>(c.x));
        z0 = std::min(z0, static_cast<int>(c.z));
        z1 = std::max(z1, static_cast<int>(c.z));
    }
    // The margin of three catches roads wrongly left or made just outside the cells.
    for (int z = z0 - 3; z <= z1 + 3; ++z)
        for (int x = x0 - 3; x <= x1 + 3; ++x) {
            auto it = whole.find({x, z});
            ASSERT_EQ(grid.RoadAt(x, z), it != whole.end()) << x << "," << z;
            // Places without a road are checked only for reading as empty; TileAt is asked only
            // where a road stands.
            if (it == whole.end()) continue;
            const RoadTile t = grid.TileAt(x, z);
            EXPECT_EQ(std::make_pair(static_cast<int>(t.shape), t.look), it->second)
                << x << "," << z;
            // The tag names a side of a cell beside it.
            float dx, dz;
            // Stepping back by the offset must land on a cell: a tile at (4, 1) with offset (1, 0)
            // needs one at (3, 1).
            StreetGeom::Offset(t.info.roadDirc, dx, dz);
            EXPECT_GT(grid.CellsAt(x - static_cast<int>(dx), z - static_cast<int>(dz)), 0u);
        }
}

// Random streets on the grid (groups overlap and touch), changed group by group: after each
// change the grid reads as the whole street, and the places it names around the changed
// cells hold every tile that differs from before.
TEST(RoadGrid, ChangesMatchTheWholeStreetsRoads) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        GirdDic dic = test::RandomStreet(seed, 10, 12, false);
        RoadGrid grid;
        const std::vector<RoadTile> shown = StreetRules::GetStreetRoadTiles(dic);
        ASSERT_TRUE(grid.Reset(Cells(dic), shown));
        ExpectSameAsWhole(grid, dic);
        // Right after Reset, a tile's slot is its index in the shown list.
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const Vec3 p = shown[i].info.position;
            EXPECT_EQ(grid.SlotAt(static_cast<int>(p.x), static_cast<int>(p.z)),
                      static_cast<int32_t>(i));
        }
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        for (int step = 0; step < 30; ++step) {
            // Taken before the street changes, to find the differing places further down.
            const Tiles before = WholeStreet(dic);
            std::vector<Vec3> gone, came;
            // 0 removes a group, 1 shifts it, 2 adds a cell to its end and 3 makes a new group. An
            // empty street always gets a new group, as there is none to pick.
            const int kind = pick(0, 3);
            if (kind == 3 || dic.empty()) {
                // A new group, sometimes far out so the grid grows.
                const std::string id = "n" + std::to_string(step);
                const int far = pick(0, 1) ? 60 : 0;
                test::AddGroup(dic, id, {{pick(-15, 15) + far, pick(-15, 15)}, {0, 0}});
                GirdList& cells = *dic.find(id);
                // The second cell was added at the origin as a filler; it now goes directly to the
                // right of the first.
                cells[1]->posX = cells[0]->posX + 1;
                cells[1]->posZ = cells[0]->posZ;
                for (const GirdPtr& c : cells) came.push_back(c->position());
            } else {
                const std::size_t g =
                    static_cast<std::size_t>(pick(0, static_cast<int>(dic.size()) - 1));
                // A copy of the key, since erasing the group would destroy the original while the
                // id is still needed for the lookup below.
                const std::string id = (dic.begin() + static_cast<std::ptrdiff_t>(g))->first;
                GirdList& cells = *dic.find(id);
                // The group's cells are all listed as gone, even when it merely grows; those that
                // stay come back through the other list.
                for (const GirdPtr& c : cells) gone.push_back(c->position());
                if (kind == 0) {
                    dic.erase(id);
                } else if (kind == 1) {
                    // Whole steps keep the cells on the grid. Both can be 0, which makes a move
                    // that changes nothing.
                    const double dx = pick(-2, 2), dz = pick(-2, 2);
                    for (const GirdPtr& c : cells) {
                        c->posX += dx;
                        c->posZ += dz;
                    }
                } else {
                    cells.push_back(test::Cell(cells.back()->posX + 1, cells.back()->posZ, id));
                }
                // After a removal the lookup finds nothing, so no cell comes in.
                if (const GirdList* now = dic.find(id))
                    for (const GirdPtr& c : *now) came.push_back(c->position());
            }
            ASSERT_TRUE(grid.Move(gone, came));
            ExpectSameAsWhole(grid, dic);
            std::set<Place> named;
            std::vector<Vec3> moved = gone;
            moved.insert(moved.end(), came.begin(), came.end());
            // A place may be named only once, although the cells around it can appear in both
            // lists.
            grid.ForEachAround(moved, [&](int x, int z) {
                EXPECT_TRUE(named.insert({x, z}).second);
            });
            const Tiles after = WholeStreet(dic);
            // The first loop finds tiles that vanished or changed, the second also those that are
            // new. The check runs one way: the grid may name places that did not change, but must
            // not miss one that did.
            std::set<Place> differ;
            for (const auto& [p, t] : before)
                if (auto it = after.find(p); it == after.end() || it->second != t) differ.insert(p);
            for (const auto& [p, t] : after)
                if (auto it = before.find(p); it == before.end() || it->second != t)
                    differ.insert(p);
            for (const Place& p : differ)
                EXPECT_TRUE(named.contains(p))
                    << "step " << step << ": " << p.first << "," << p.second;
        }
    }
}

// Streets the grid does not keep: the caller then makes the roads from the whole map.
TEST(RoadGrid, RefusesWhatItCannotKeep) {
    const std::vector<Vec3> two = {{0, 0, 0}, {1, 0, 0}};
    const std::vector<RoadTile> none;
    struct Case {
        const char* name;
        std::vector<Vec3> cells;
        std::vector<RoadTile> tiles;
    };
    // The cells given with this tile are fine, so the tile alone must cause the refusal.
    RoadTile halfway;
    halfway.info.position = {0.5f, 0, 2};
    // Two cells at opposite corners of a 100000 by 100000 square would need about ten billion
    // places, so their spread matters and not their number.
    const std::vector<Case> refused = {
        {"a cell off the whole grid", {{0, 0, 0}, {1.5f, 0, 0}}, none},
        {"a cell above the ground", {{0, 0, 0}, {1, 0.25f, 0}}, none},
        {"cells too far apart for a grid", {{0, 0, 0}, {100000, 0, 100000}}, none},
        {"no cells", {}, none},
        {"a shown tile off the grid", two, {halfway}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        RoadGrid grid;
        EXPECT_FALSE(grid.Reset(c.cells, c.tiles));
        EXPECT_FALSE(grid.valid());
    }
    struct Move {
        const char* name;
        std::vector<Vec3> gone, came;
    };
    const std::vector<Move> moves = {
        {"a cell comes off the grid", {}, {{3.5f, 0, 0}}},
        {"a cell leaves a place where none stands", {{7, 0, 7}}, {}},
        {"a cell comes too far out", {}, {{0, 0, 900000}}},
    };
    // Each case starts from a fresh grid that has accepted two cells, because a refused move
    // leaves the grid invalid.
    for (const Move& m : moves) {
        SCOPED_TRACE(m.name);
        RoadGrid grid;
        ASSERT_TRUE(grid.Reset(two, none));
        EXPECT_FALSE(grid.Move(m.gone, m.came));
        EXPECT_FALSE(grid.valid());
    }
}

}  // namespace

// The rule that ends a stand-in map: what the user did on the stand-in while the server's
// copy was unknown goes into the fetched copy; the stand-in's own system group does not.
#include <gtest/gtest.h>

#include "app/net/MapSync.h"
#include "app/street/model/StreetJson.h"
#include "app/street/model/StreetRules.h"

namespace {

// Builds one cell. Without `id` the cell's id keeps its default, and without `block` the cell
// stays empty. The block gets the same group as its cell, so the inputs already keep the rule that
// the last loop of the test checks on the result.
GirdPtr At(double x, double z, const std::string& group, const char* id = nullptr,
           const char* block = nullptr, int type = 1) {
    auto c = std::make_shared<GirdData>();
    c->posX = x;
    c->posZ = z;
    c->mapGroup = group;
    if (id) c->id = id;
    if (block) {
        c->buildData = std::make_shared<BuildData>();
        c->buildData->id = block;
        c->buildData->type = type;
        c->buildData->mapGroup = group;
    }
    return c;
}

// The stand-in's system group as sign-in makes it: menu at (0, 0), friends at (0, 1).
GirdList SystemGroup(const std::string& group) {
    return {At(0, 0, group, "sys-cell-1", "sys-block-1", 2),
            At(0, 1, group, "sys-cell-2", "sys-block-2", 4)};
}
// Cell ids and block ids are both listed because a block can be moved to another cell: each has to
// be recognised without the other.
const std::vector<std::string> kStandInIds = {"sys-cell-1", "sys-block-1", "sys-cell-2",
                                              "sys-block-2"};

GirdDic ServerStreet() {
    GirdDic s;
    s.insert("their-sys",
             {At(0, 0, "their-sys", "t1", "tb1", 2), At(0, 1, "their-sys", "t2", "tb2", 4)});
    s.insert("home", {At(3, 0, "home", "h1", "hb1"), At(4, 0, "home", "h2")});
    return s;
}

std::size_t Cells(const GirdDic& d) {
    std::size_t n = 0;
    for (const auto& [g, cells] : d) n += cells.size();
    return n;
}

// The cells come nowhere near the map, by the rule that keeps received streets apart.
bool Clear(const GirdDic& map, const GirdList& cells) {
    // IsBeoccupied covers more than equal positions: cells that only come too close count as
    // occupied as well.
    return !StreetRules::IsBeoccupied(map, cells);
}

TEST(StandInMerge, TheUsersChangesGoIntoTheFetchedCopyAndTheStandInsOwnDoNot) {
    struct Case {
        const char* name;
        GirdDic standIn;
        bool emptyServer;
        bool changed;
        std::function<void(const GirdDic& merged)> check;
    };
    std::vector<Case> cases;
    {
        GirdDic d;
        d.insert("stand-in", SystemGroup("stand-in"));
        cases.push_back(
            {"nothing done on the stand-in", std::move(d), false, false, [](const GirdDic& m) {
                 EXPECT_EQ(StreetJson::ToJson(m), StreetJson::ToJson(ServerStreet()));
             }});
    }
    {
        GirdDic d;
        d.insert("stand-in", SystemGroup("stand-in"));
        d.insert("far", {At(20, 20, "far", nullptr, "user-block")});
        cases.push_back({"a group clear of the street stays where it stands", std::move(d), false,
                         true, [](const GirdDic& m) {
                             ASSERT_EQ(m.size(), 3u);
                             ASSERT_TRUE(m.contains("far"));
                             const GirdPtr& c = m.find("far")->front();
                             EXPECT_EQ(c->posX, 20);
                             EXPECT_EQ(c->posZ, 20);
                             EXPECT_EQ(*c->buildData->id, "user-block");
                         }});
    }
    {
        GirdDic d;
        d.insert("stand-in", SystemGroup("stand-in"));
        // No position here equals one of the server's. The closest pair is (3, 2) and (3, 0), so
        // it is the spacing rule that makes this group move.
        d.insert("near", {At(2, 2, "near"), At(3, 2, "near")});
        cases.push_back({"a group where the street stands moves beside it", std::move(d), false,
                         true, [](const GirdDic& m) {
                             ASSERT_TRUE(m.contains("near"));
                             // The moved group is tested against a fresh server street, not
                             // against `m`: `m` holds the group itself, which would then be in its
                             // own way. Where it lands is left open, as long as it is clear and
                             // keeps both cells.
                             GirdDic rest = ServerStreet();
                             EXPECT_TRUE(Clear(rest, *m.find("near")));
                             EXPECT_EQ(m.find("near")->size(), 2u);
                         }});
    }
    {
        GirdDic d;
        GirdList sys = SystemGroup("stand-in");
        sys.push_back(At(1, 0, "stand-in", nullptr, "joined-block"));
        d.insert("stand-in", std::move(sys));
        cases.push_back({"cells joined to the system group travel without the system cells",
                         std::move(d), false, true, [](const GirdDic& m) {
                             ASSERT_TRUE(m.contains("stand-in"));
                             const GirdList& g = *m.find("stand-in");
                             ASSERT_EQ(g.size(), 1u);
                             EXPECT_EQ(*g[0]->buildData->id, "joined-block");
                             // The server's four cells plus the joined one; the two system cells
                             // are gone.
                             EXPECT_EQ(Cells(m), 5u);
                         }});
    }
    {
        GirdDic d;
        GirdList sys = SystemGroup("stand-in");
        // After the swap "sys-cell-1" holds "sys-block-2". All four ids are still listed, so the
        // whole group is dropped.
        std::swap(sys[0]->buildData, sys[1]->buildData);  // moved about: still its own
        d.insert("stand-in", std::move(sys));
        d.insert("new", {At(30, 0, "new", nullptr, "sys-block-1", 2)});
        cases.push_back({"a stand-in block moved onto a new cell leaves the cell empty",
                         std::move(d), false, true, [](const GirdDic& m) {
                             ASSERT_TRUE(m.contains("new"));
                             EXPECT_EQ(m.find("new")->front()->buildData, nullptr);
                             EXPECT_FALSE(m.contains("stand-in"));
                         }});
    }
    {
        GirdDic d;
        d.insert("stand-in", SystemGroup("stand-in"));
        d.insert("home", {At(40, 40, "home")});  // an id the server's copy has
        cases.push_back({"a clashing group id is renamed, nothing is merged into it", std::move(d),
                         false, true, [](const GirdDic& m) {
                             ASSERT_EQ(m.size(), 3u);
                             EXPECT_EQ(m.find("home")->size(), 2u);
                             // Relies on GirdDic keeping insertion order: the server's two groups
                             // come first, so the added one is at index 2. Its new id is not fixed
                             // by the test, only that its cells carry it.
                             const GirdList& added = m.begin()[2].second;
                             EXPECT_EQ(added.front()->posX, 40);
                             EXPECT_EQ(added.front()->mapGroup, m.begin()[2].first);
                         }});
    }
    {
        GirdDic d;
        d.insert("stand-in", SystemGroup("stand-in"));
        d.insert("far", {At(20, 20, "far")});
        cases.push_back({"an empty server copy keeps the whole stand-in", std::move(d), true, true,
                         [](const GirdDic& m) {
                             ASSERT_EQ(m.size(), 2u);
                             EXPECT_EQ(m.front().first, "stand-in");
                             EXPECT_EQ(m.front().second.size(), 2u);
                         }});
    }
    {
        GirdDic d;
        d.insert("stand-in", SystemGroup("stand-in"));
        // The server copy goes from no cells to two, yet the result is false: the return value
        // tells whether the user added something, not whether the map was filled.
        cases.push_back({"an empty server copy and an untouched stand-in", std::move(d), true,
                         false, [](const GirdDic& m) { EXPECT_EQ(Cells(m), 2u); }});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        GirdDic server = c.emptyServer ? GirdDic{} : ServerStreet();
        EXPECT_EQ(MapSync::MergeStandIn(server, std::move(c.standIn), kStandInIds), c.changed);
        c.check(server);
        // Every block names the group that holds it.
        for (const auto& [g, cells] : server)
            for (const GirdPtr& cell : cells) {
                EXPECT_EQ(cell->mapGroup, g);
                if (cell->buildData) {
                    EXPECT_EQ(cell->buildData->mapGroup, g);
                }
            }
    }
}

}  // namespace

// A change brings the street to the same scene a full rebuild of the changed map makes, for
// every kind of change the street has, while rebuilding only what the change touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "StreetFixture.h"
#include "app/street/model/RoadTiling.h"
#include "app/street/model/StreetJson.h"
#include "app/street/model/StreetRules.h"
#include "app/ui/LabelPaint.h"
#include "engine/render/MeshRenderer.h"

namespace streettest {
namespace {

std::string Fmt(float v) {
    std::ostringstream o;
    const float r = std::round(v * 1000.f) / 1000.f;
    o << (r == 0 ? 0.f : r);
    return o.str();
}

// One line per shown node under the street's parent: its path of names, world position,
// layer, and what it draws; sorted, so the order children were made in does not count.
std::vector<std::string> Dump(GameSystem& gs) {
    gs.ShowWholeGround();
    std::vector<std::string> out;
    std::function<void(engine::Node*, const std::string&)> walk = [&](engine::Node* n,
                                                                      const std::string& path) {
        if (!n->activeSelf()) return;
        const std::string here = path + "/" + n->name();
        const engine::Vec3 p = n->position();
        std::string line = here + " @" + Fmt(p.x) + "," + Fmt(p.y) + "," + Fmt(p.z) + " L" +
                           std::to_string(n->layer());
        if (auto* r = n->GetComponent<engine::MeshRenderer>(); r && r->enabled()) {
            const engine::Color c = r->material.color;
            line += " m" + std::to_string(c.r) + "." + std::to_string(c.g) + "." +
                    std::to_string(c.b) + "." + std::to_string(c.a) + " t" +
                    std::to_string(r->material.texture.index) + " o" + Fmt(r->material.uvOffset.x) +
                    "," + Fmt(r->material.uvOffset.y) + " " + r->meshName;
        }
        if (auto* word = n->GetComponent<LabelPaint>()) line += " \"" + word->text + "\"";
        if (auto* board = n->GetComponent<Board>()) line += " board " + board->groupId;
        out.push_back(line);
        for (engine::Node* c : n->children()) walk(c, here);
    };
    walk(gs.girdPar.Get(), "");
    // The ground chunks: what each draws, in its drawing order.
    for (engine::Node* chunk : gs.GroundRoot()->children()) {
        auto* r = chunk->GetComponent<engine::MeshRenderer>();
        if (!chunk->activeSelf() || !r || !r->mesh) continue;
        std::string line = "ground t" + std::to_string(r->material.texture.index);
        const engine::Mesh& m = *r->mesh;
        for (std::size_t i = 0; i < m.indices.size(); ++i) {
            const auto v = static_cast<std::size_t>(m.indices[i]);
            line += " " + Fmt(m.positions[v].x) + "," + Fmt(m.positions[v].y) + "," +
                    Fmt(m.positions[v].z) + ":" + Fmt(m.uvs[v].x) + "," + Fmt(m.uvs[v].y);
        }
        out.push_back(line);
    }
    const engine::Vec3 s = gs.plane.Get()->localScale();
    out.push_back("plane " + Fmt(s.x) + "," + Fmt(s.y) + "," + Fmt(s.z));
    std::sort(out.begin(), out.end());
    return out;
}

struct StreetRebuild : StreetFixture {
    void SetUp() override {
        StreetFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        Seed();
    }
    void Seed() {
        map->girdDic.clear();
        // Two groups side by side and one apart, with blocks of several skins, an empty
        // cell in each, and a system block.
        std::vector<GirdPtr> a, b, c;
        for (int x = 0; x < 3; ++x)
            for (int z = 0; z < 3; ++z) a.push_back(Cell(x, z, "a"));
        for (int x = 5; x < 7; ++x)
            for (int z = 0; z < 2; ++z) b.push_back(Cell(x, z, "b"));
        c.push_back(Cell(0, 8, "c"));
        c.push_back(Cell(1, 8, "c"));
        for (size_t i = 0; i + 1 < a.size(); ++i)
            a[i]->buildData = Block("a" + std::to_string(i), 1, static_cast<int>(i % 6));
        b[0]->buildData = Block("b0", 1, 2);
        b[1]->buildData = Block("b1", 2);
        c[0]->buildData = Block("c0", 1, 4);
        a[0]->groupName = "家";
        AddGroup("a", a);
        AddGroup("b", b);
        AddGroup("c", c);
        gs->RefreshMap();
    }
    GirdPtr At(float x, float z) { return gs->GetGirdDataByPos({x, 0, z}); }
};

std::vector<std::string> RoadLines(const std::vector<RoadTile>& tiles);

TEST_F(StreetRebuild, EachKindOfChangeMatchesAFullRebuild) {
    struct Case {
        const char* name;
        std::function<void(StreetRebuild&)> change;  // ends with the street brought up to date
        bool roadsStay;                              // whether the road tiles stay as they were
    };
    const std::vector<Case> cases = {
        {"place a cell beside a group",
         [](StreetRebuild& t) {
             t.gs->PushGird(0, {3.2f, 0, 1.1f}, false, true);
         },
         false},
        {"place a cell far away: a new group",
         [](StreetRebuild& t) {
             t.gs->PushGird(1, {-9, 0, -9}, false, true);
         },
         false},
        {"move a block onto an empty cell, as a drop does",
         [](StreetRebuild& t) {
             GirdPtr from = t.At(0, 0), to = t.At(2, 2);
             Gird* tile = t.gs->GetGirdByGirdData(from);
             SceneObjectPool::Instance().ReturnInstance(&tile->model()->node());
             to->buildData = from->buildData;
             from->buildData.reset();
             t.gs->Touched(from);
             t.gs->Touched(to);
             t.gs->RefreshChanged();
         },
         true},
        {"swap two blocks across groups",
         [](StreetRebuild& t) {
             std::swap(t.At(1, 1)->buildData, t.At(5, 0)->buildData);
             t.gs->Touched(t.At(1, 1));
             t.gs->Touched(t.At(5, 0));
             t.gs->RefreshChanged();
         },
         true},
        {"delete a block",
         [](StreetRebuild& t) {
             t.At(0, 8)->buildData = nullptr;
             t.gs->Touched(t.At(0, 8));
             t.gs->RefreshChanged();
         },
         true},
        {"create a block on an empty cell",
         [](StreetRebuild& t) {
             t.At(1, 8)->buildData = Block("new", 1, 5);
             t.gs->Touched(t.At(1, 8));
             t.gs->RefreshChanged();
         },
         true},
        {"repaint a block and rename a group",
         [](StreetRebuild& t) {
             t.At(0, 1)->buildData->skin = 3;
             t.At(0, 0)->groupName = "新家";
             t.gs->Touched(t.At(0, 1));
             t.gs->Touched(t.At(0, 0));
             t.gs->RefreshChanged();
         },
         true},
        {"a block's fields edited in place, as the link editor does",
         [](StreetRebuild& t) {
             const std::shared_ptr<BuildData> b = t.At(2, 0)->buildData;
             b->skin = 5;
             b->name = "改名";
             t.gs->BlockEdited(b);
             t.gs->RefreshChanged();
         },
         true},
        {"a block put on an empty cell, then another cell's block removed",
         [](StreetRebuild& t) {
             t.gs->PushLinkModel(t.gs->GetGirdByGirdData(t.At(2, 2)), 1, "糖", "https://a.b/1", 1,
                                 "2999/1/1 0:00:00", 2, "put");
             t.At(0, 8)->buildData = nullptr;
             t.gs->Touched(t.At(0, 8));
             t.gs->RefreshChanged();
         },
         true},
        {"cells moved within a group with the same count: a push noted by group",
         [](StreetRebuild& t) {
             for (const GirdPtr& c : *t.map->girdDic.find("c")) c->posZ += 1;
             t.map->journal.Group("c");
             t.gs->RefreshChanged();
         },
         false},
        {"the map replaced by a copy under the same group ids",
         [](StreetRebuild& t) {
             const std::string json = StreetJson::ToJson(t.map->girdDic);
             t.map->girdDic = *StreetJson::Parse(json);
             t.map->girdDic.find("a")->front()->buildData->skin = 1;
             t.gs->RefreshChanged();
         },
         true},
        {"new group by building a cell",
         [](StreetRebuild& t) {
             t.gs->BuildGird({12, 0, 12});
         },
         false},
        {"new group at a chunk's edge: its roads reach into the next chunk",
         [](StreetRebuild& t) {
             t.gs->BuildGird({15, 0, 3});
         },
         false},
        {"a received street placed",
         [](StreetRebuild& t) {
             auto street = std::make_shared<GirdDic>();
             GirdPtr s1 = Cell(0, 0, "s"), s2 = Cell(1, 0, "s");
             s1->buildData = Block("s1", 1, 1);
             street->insert("s", {s1, s2});
             int ok = 0;
             t.gs->FillShareData(
                 {20, 0, 20}, street, [&] { ++ok; }, [] {});
             ASSERT_EQ(ok, 1);
             t.gs->RefreshChanged();
         },
         false},
        {"a group off the whole grid, removed again, then a cell placed",
         [](StreetRebuild& t) {
             t.gs->BuildGird({20.5f, 0, 3.25f});
             const GirdPtr odd = t.gs->GetGirdDataByPos({20.5f, 0, 3.25f});
             ASSERT_TRUE(odd && odd->mapGroup);
             t.map->girdDic.erase(*odd->mapGroup);
             t.gs->RefreshChanged();
             t.gs->PushGird(0, {3.2f, 0, 1.1f}, false, true);
         },
         false},
        {"a group removed",
         [](StreetRebuild& t) {
             t.map->girdDic.erase("b");
             t.gs->RefreshChanged();
         },
         false},
        {"nothing changed", [](StreetRebuild& t) { t.gs->RefreshChanged(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Seed();
        const std::vector<std::string> before = Dump(*gs);
        const std::vector<std::string> roadsBefore = RoadLines(Roads());
        c.change(*this);
        const std::vector<std::string> changed = Dump(*gs);
        if (std::string(c.name) != "nothing changed") {
            EXPECT_NE(changed, before);
        }
        EXPECT_EQ(RoadLines(Roads()) == roadsBefore, c.roadsStay);
        // The map itself too: the group ids a full rebuild sets on cells and blocks.
        const std::string mapAfterChange = StreetJson::ToJson(map->girdDic);
        gs->RefreshMap();
        EXPECT_EQ(changed, Dump(*gs));
        EXPECT_EQ(mapAfterChange, StreetJson::ToJson(map->girdDic));
        // A second change in a row starts from what the first left.
        At(0, 2)->buildData = Block("again", 1, 1);
        gs->Touched(At(0, 2));
        gs->RefreshChanged();
        const std::vector<std::string> again = Dump(*gs);
        gs->RefreshMap();
        EXPECT_EQ(again, Dump(*gs));
    }
}

// The road tiles in order, each with its tag, shape and look.
std::vector<std::string> RoadLines(const std::vector<RoadTile>& tiles) {
    std::vector<std::string> out;
    for (const RoadTile& t : tiles)
        out.push_back(Fmt(t.info.position.x) + "," + Fmt(t.info.position.y) + "," +
                      Fmt(t.info.position.z) + " d" +
                      std::to_string(static_cast<int>(t.info.roadDirc)) + " s" +
                      std::to_string(static_cast<int>(t.shape)) + " l" + std::to_string(t.look));
    return out;
}

// The road tiles a street shows: place, shape and look, in no order (the list keeps none).
std::vector<std::string> ShownLines(const std::vector<RoadTile>& tiles) {
    std::vector<std::string> out;
    for (const RoadTile& t : tiles)
        out.push_back(Fmt(t.info.position.x) + "," + Fmt(t.info.position.y) + "," +
                      Fmt(t.info.position.z) + " s" + std::to_string(static_cast<int>(t.shape)) +
                      " l" + std::to_string(t.look));
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> CellPlaces(const GirdList& cells) {
    std::vector<std::string> out;
    for (const GirdPtr& c : cells) out.push_back(Fmt(c->position().x) + "," + Fmt(c->position().z));
    return out;
}

// Whether a road of one group's ring stands where a road of the other's does.
bool RingsMeet(const GirdList& a, const GirdList& b) {
    for (const RoadInfo& x : RoadTiling::GetRoadInfos(a))
        for (const RoadInfo& y : RoadTiling::GetRoadInfos(b))
            if (StreetGeom::Equal(x.position, y.position)) return true;
    return false;
}

// Placements that move other groups or bring roads together: the roads the street shows
// are those of the whole map, and the groups' roads a later placement starts from are each
// group's own, tag and order alike.
TEST_F(StreetRebuild, PlacementsNearOtherGroupsKeepTheWholeMapsRoads) {
    struct Case {
        const char* name;
        ::Vec3 drop;
        int drops;            // cells dropped there one after another
        const char* watched;  // a group the drops do not grow
        bool moves;           // whether the watched group stands elsewhere afterwards
        bool meet;            // whether a's roads and b's share a place afterwards
    };
    const std::vector<Case> cases = {
        {"one cell beside a's row facing b: the roads meet", {3.2f, 0, 0.1f}, 1, "b", false, true},
        {"a second cell there: b is pushed away", {3.2f, 0, 0.1f}, 2, "b", true, true},
        {"beside b's row facing a", {4.6f, 0, 1.1f}, 1, "a", false, true},
        {"three cells on a's top row, toward c", {1.1f, 0, 2.8f}, 3, "c", false, false},
        {"beside c's cell, its row shifted", {0.4f, 0, 8.1f}, 1, "a", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Seed();
        const std::vector<std::string> watchedBefore = CellPlaces(*map->girdDic.find(c.watched));
        for (int i = 0; i < c.drops; ++i) gs->PushGird(0, c.drop, false, true);
        EXPECT_EQ(CellPlaces(*map->girdDic.find(c.watched)) != watchedBefore, c.moves);
        EXPECT_EQ(RingsMeet(*map->girdDic.find("a"), *map->girdDic.find("b")), c.meet);
        const std::vector<std::string> roads = ShownLines(gs->ShownRoadTiles());
        EXPECT_EQ(roads, ShownLines(StreetRules::GetStreetRoadTiles(map->girdDic)));
        // The groups' roads as the next placement reads them.
        gs->RefreshAllGroupInfo();
        const OrderedMap<std::string, GroupInfo> whole = StreetRules::GetAllGroupInfo(map->girdDic);
        ASSERT_EQ(gs->groupInfos.size(), whole.size());
        auto kept = gs->groupInfos.begin();
        for (const auto& [id, info] : whole) {
            EXPECT_EQ(kept->first, id);
            EXPECT_EQ(RoadLines(StreetRules::TilesOf(kept->second.roadInfos)),
                      RoadLines(StreetRules::TilesOf(info.roadInfos)));
            EXPECT_EQ(kept->second.girdDatas, info.girdDatas);
            ++kept;
        }
        const std::vector<std::string> shown = Dump(*gs);
        gs->RefreshMap();
        EXPECT_EQ(shown, Dump(*gs));
        EXPECT_EQ(roads, ShownLines(gs->ShownRoadTiles()));
        // A second placement in a row starts from the roads the first left.
        gs->PushGird(0, c.drop, false, true);
        const std::vector<std::string> again = ShownLines(gs->ShownRoadTiles());
        const std::vector<std::string> shownAgain = Dump(*gs);
        gs->RefreshMap();
        EXPECT_EQ(again, ShownLines(gs->ShownRoadTiles()));
        EXPECT_EQ(shownAgain, Dump(*gs));
    }
}

// A block change leaves every other tile, its block and the signboards where they were.
TEST_F(StreetRebuild, ABlockChangeTouchesOnlyItsCell) {
    engine::Node* other = TileAt(5, 0);
    engine::Node* otherModel = ChildNamed(other, "modle(Clone)");
    const std::vector<engine::Node*> boards = Boards();
    ASSERT_NE(otherModel, nullptr);
    At(1, 8)->buildData = Block("new", 1, 5);
    gs->Touched(At(1, 8));
    gs->RefreshChanged();
    EXPECT_EQ(ChildNamed(TileAt(5, 0), "modle(Clone)"), otherModel);
    EXPECT_EQ(Boards(), boards);
    EXPECT_NE(ChildNamed(TileAt(1, 8), "modle(Clone)"), nullptr);
}

// An edit made in place and not noted leaves the old look on the street; the check after a
// change finds it, wherever in the map it is.
TEST_F(StreetRebuild, AnEditNobodyNotedIsFound) {
    expectUnnoted = true;
    struct Case {
        const char* name;
        std::function<void(StreetRebuild&)> edit;
    };
    const std::vector<Case> cases = {
        {"a block removed", [](StreetRebuild& t) { t.At(5, 0)->buildData = nullptr; }},
        {"a block re-skinned", [](StreetRebuild& t) { t.At(0, 8)->buildData->skin = 2; }},
        {"a group renamed", [](StreetRebuild& t) { t.At(0, 2)->groupName = "别处"; }},
        {"a cell moved", [](StreetRebuild& t) { t.At(1, 8)->posX = 3; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Seed();
        unnoted.clear();
        c.edit(*this);
        gs->RefreshChanged();
        EXPECT_EQ(unnoted.size(), 1u);
        EXPECT_FALSE(gs->ShownDiffers().empty());
        // A full rebuild shows it.
        gs->RefreshMap();
        EXPECT_EQ(gs->ShownDiffers(), "");
    }
}

// Models moved by hand (as a held model is put down) leave the street showing the map.
TEST_F(StreetRebuild, AModelMovedByHandIsWhatTheStreetShows) {
    Gird* from = gs->GetGirdByGirdData(At(1, 0));
    Gird* onto = gs->GetGirdByGirdData(At(5, 0));
    Modle* moved = from->model();
    gs->PushModel(&moved->node(), onto);
    gs->PushModel(&onto->model()->node(), gs->GetGirdByGirdData(At(2, 2)));
    // As the caller brings the street up to date: the models stay where they were put.
    gs->RefreshChanged();
    EXPECT_EQ(gs->ShownDiffers(), "");
    EXPECT_EQ(gs->GetGirdByGirdData(At(2, 2))->model(), moved);
    EXPECT_EQ(onto->model(), nullptr);
    At(0, 8)->buildData = nullptr;
    gs->Touched(At(0, 8));
    gs->RefreshChanged();
    EXPECT_EQ(ChildNamed(TileAt(0, 8), "modle(Clone)"), nullptr);
}

// The lookup the drag marks ask is kept between drags and follows every kind of change.
TEST_F(StreetRebuild, TheDragLookupFollowsTheMap) {
    struct Case {
        const char* name;
        std::function<void(StreetRebuild&)> change;
    };
    const std::vector<Case> cases = {
        {"a cell placed beside a group, its row shifted",
         [](StreetRebuild& t) {
             t.gs->PushGird(0, {1.5f, 0, 1}, false, true);
         }},
        {"a cell dropped into open ground",
         [](StreetRebuild& t) {
             t.gs->BuildGird({9, 0, 4});
         }},
        {"a block moved: the cells stay where they were",
         [](StreetRebuild& t) {
             std::swap(t.At(0, 0)->buildData, t.At(2, 2)->buildData);
             t.gs->Touched(t.At(0, 0));
             t.gs->Touched(t.At(2, 2));
             t.gs->RefreshChanged();
         }},
        {"a received street placed",
         [](StreetRebuild& t) {
             auto street = std::make_shared<GirdDic>();
             street->insert("s", {Cell(0, 0, "s"), Cell(1, 0, "s")});
             t.gs->FillShareData(
                 {14, 0, 3}, street, [] {}, [] {});
             t.gs->RefreshChanged();
         }},
        {"the map replaced",
         [](StreetRebuild& t) {
             t.map->girdDic.clear();
             t.AddGroup("n", {Cell(4, 4, "n")});
             t.gs->RefreshMap();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Seed();
        ASSERT_NE(gs->Lookup().GirdAt({0, 0, 0}), nullptr);
        c.change(*this);
        for (float x = -3; x <= 18; x += 0.5f)
            for (float z = -3; z <= 10; z += 0.5f) {
                const ::Vec3 p{x, 0, z};
                EXPECT_EQ(gs->Lookup().GirdAt(p), StreetRules::GetGirdDataByPos(map->girdDic, p))
                    << x << "," << z;
            }
    }
}

// The street emptied under the controller (signing out) is built again in full.
TEST_F(StreetRebuild, AfterTheStreetWasClearedAChangeBuildsItAll) {
    gs->ClearingMap();
    EXPECT_TRUE(Tiles().empty());
    gs->RefreshChanged();
    const std::vector<std::string> changed = Dump(*gs);
    gs->RefreshMap();
    EXPECT_EQ(changed, Dump(*gs));
    EXPECT_EQ(Tiles().size(), 15u);
}

}  // namespace
}  // namespace streettest

// Building the street from the map: tiles, models, system blocks, roads with their looks,
// signboards, the ground plane, and reuse of pooled objects across rebuilds.
#include <set>

#include "StreetFixture.h"
#include "app/street/model/StreetRules.h"
#include "engine/render/MeshRenderer.h"

using namespace streettest;

namespace {

// One map and what a rebuild must make of it. Each inner list is one group, given as (x, z)
// positions; `plane` is the ground's scale along both x and z.
struct BuildCase {
    const char* name;
    std::vector<std::vector<std::pair<double, double>>> groups;
    size_t tiles, roads, boards;
    float plane;
};

}  // namespace

TEST_F(StreetFixture, RebuildMakesTilesRoadsBoardsAndPlane) {
    // Roads form a ring around the cells, corners included. One cell fills the middle of a 3 by 3
    // square, leaving 8 roads. Two neighbours sit in a 4 by 3 block, 12 - 2 = 10. Cells at x 0 and
    // x 2 span 5 by 3, 15 - 2 = 13, because the lane at x 1 belongs to both groups and is laid
    // once. Boards follow the number of groups, not of cells.
    const std::vector<BuildCase> cases = {
        {"empty map", {}, 0, 0, 0, 10},
        {"one cell", {{{0, 0}}}, 1, 8, 1, 10},
        {"two cells side by side", {{{0, 0}, {1, 0}}}, 2, 10, 1, 10},
        {"two groups sharing a lane", {{{0, 0}}, {{2, 0}}}, 2, 13, 2, 10},
        {"a cell at x 12 widens the ground", {{{12, 0}}}, 1, 8, 1, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The map is shared by all cases, so the groups of the last one have to go first.
        map->girdDic.clear();
        int g = 0;
        for (const auto& cells : c.groups) {
            std::vector<GirdPtr> list;
            for (auto [x, z] : cells) list.push_back(Cell(x, z));
            AddGroup("group" + std::to_string(g++), list);
        }
        gs->RefreshMap();
        EXPECT_EQ(Tiles().size(), c.tiles);
        EXPECT_EQ(Roads().size(), c.roads);
        EXPECT_EQ(Boards().size(), c.boards);
        EXPECT_FLOAT_EQ(gs->plane.Get()->localScale().x, c.plane);
        EXPECT_FLOAT_EQ(gs->plane.Get()->localScale().z, c.plane);

        // Every road once, none on a cell, and no road node besides the ground's.
        std::set<std::pair<float, float>> seen;
        for (const RoadTile& r : Roads()) {
            const ::Vec3 at = r.info.position;
            // insert() reports false for a position already in the set, which is how a lane laid
            // twice would show up.
            EXPECT_TRUE(seen.insert({at.x, at.z}).second);
            EXPECT_EQ(TileAt(at.x, at.z), nullptr);
        }
        EXPECT_TRUE(Active(gs->girdPar.Get(), "road(Clone)").empty());
        for (engine::Node* t : Tiles()) EXPECT_EQ(t->layer(), StreetLayers::kGird);
    }
}

TEST_F(StreetFixture, RoadTilesTakeTheLookOfTheirShape) {
    AddGroup("g", {Cell(0, 0)});
    gs->RefreshMap();
    struct LookCase {
        float x, z;
        RoadNearState look;
    };
    // One cell at (0, 0) gives a closed ring, so (0, 1) has road to its left and right, and a
    // corner such as (-1, 1) joins only two sides.
    const std::vector<LookCase> cases = {
        {0, 1, RoadNearState::LeftOpenRightOpen},     // straight between two corners
        {-1, 1, RoadNearState::TopOpenLeftOpen},      // the ring's top-left corner
        {1, -1, RoadNearState::BottomOpenRightOpen},  // the ring's bottom-right corner
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.z);
        const RoadTile* road = nullptr;
        for (const RoadTile& r : Roads())
            if (r.info.position.x == c.x && r.info.position.z == c.z) road = &r;
        ASSERT_NE(road, nullptr);
        EXPECT_EQ(road->look, static_cast<int>(c.look));
    }
}

TEST_F(StreetFixture, BlocksBecomeModelsOrSystemBuildings) {
    struct BlockCase {
        const char* name;
        std::shared_ptr<BuildData> block;
        const char* child;  // what stands on the tile, or null
        int layer;
        int material;  // expected skin material, -1 when not a model
    };
    // The highest valid skin index, which a block with a larger skin number must fall back to. The
    // case with skin 7 tests this only while there are fewer than eight materials.
    const int last = static_cast<int>(gs->modleMaterials.size()) - 1;
    const std::vector<BlockCase> cases = {
        {"skin within range", Block("b1", 1, 2), "modle(Clone)", 0, 2},
        {"skin past the end takes the last", Block("b2", 1, 7), "modle(Clone)", 0, last},
        {"empty id shows nothing", Block("", 1, 0), nullptr, 0, -1},
        {"menu", Block("m", 2), "BtnMenu(Clone)", StreetLayers::kGird, -1},
        {"home", Block("h", 3), "BtnHome(Clone)", StreetLayers::kGird, -1},
        {"friends", Block("f", 4), "BtnFriend(Clone)", StreetLayers::kGird, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        map->girdDic.clear();
        auto cell = Cell(0, 0);
        cell->buildData = c.block;
        AddGroup("g", {cell});
        gs->RefreshMap();
        engine::Node* tile = TileAt(0, 0);
        ASSERT_NE(tile, nullptr);
        Gird* gird = tile->GetComponent<Gird>();
        // The tile must hold the very record from the map, since lookups by record depend on it.
        EXPECT_EQ(gird->girdData, cell);
        std::vector<engine::Node*> standing;
        // Only active children made from a template count as standing on the tile. The tile's own
        // parts lack the "(Clone)" ending, and pooled objects are switched off.
        for (engine::Node* n : tile->children())
            if (n->activeSelf() && n->name().ends_with("(Clone)")) standing.push_back(n);
        if (!c.child) {
            EXPECT_TRUE(standing.empty());
            // The cell does have a block record here, but one with an empty id, and that must
            // count as no block.
            EXPECT_TRUE(GameSystem::IsNullGird(gird));
            continue;
        }
        ASSERT_EQ(standing.size(), 1u);
        EXPECT_EQ(standing[0]->name(), c.child);
        EXPECT_EQ(standing[0]->layer(), c.layer);
        // System buildings have -1 here and are not checked for a model or a skin.
        if (c.material >= 0) {
            EXPECT_EQ(gird->model(), standing[0]->GetComponent<Modle>());
            auto* body = standing[0]->GetComponent<engine::MeshRenderer>();
            EXPECT_EQ(body->material, gs->modleMaterials[static_cast<size_t>(c.material)]);
        }
    }
}

TEST_F(StreetFixture, RebuildsReusePooledObjects) {
    std::vector<GirdPtr> cells;
    for (int x = 0; x < 6; ++x) {
        cells.push_back(Cell(x, 0));
        cells.back()->buildData = Block("b" + std::to_string(x), 1, x);
    }
    AddGroup("g", cells);
    gs->RefreshMap();
    // Taken after the first build, when the pool has had to create everything. Each later rebuild
    // must give back what it took before taking again; otherwise these counts would grow with
    // every round.
    const size_t objects = gs->girdPar.Get()->childCount();
    const size_t tiles = gs->girds.size();
    for (int i = 0; i < 3; ++i) gs->RefreshMap();
    EXPECT_EQ(gs->girdPar.Get()->childCount(), objects);
    EXPECT_EQ(gs->girds.size(), tiles);
    EXPECT_EQ(Tiles().size(), 6u);
    // A reused tile still draws its own parts: only what the pool lent it goes back.
    for (engine::Node* tile : Tiles()) {
        // Without this a tile with no children would pass the loop below unchecked.
        ASSERT_GT(tile->childCount(), 0u);
        for (engine::Node* part : tile->children())
            EXPECT_TRUE(part->activeInHierarchy()) << tile->name() << "/" << part->name();
    }
}

TEST_F(StreetFixture, AfterARemovalTheTileIsEmptyAndLookupsSkipPooledTiles) {
    // Two cells are built and only one is left for the second rebuild, so a tile stays in the
    // pool. A lookup that also searched pooled tiles could return that one, switched off or at the
    // old place.
    auto x = Cell(5, 0), a = Cell(0, 0);
    a->buildData = Block("a");
    AddGroup("g", {x, a});
    gs->RefreshMap();
    // The block goes and the cell moves; the tile that showed it goes back to the pool
    // still remembering the record.
    a->buildData = nullptr;
    a->posX = 1;
    map->girdDic.clear();
    AddGroup("g", {a});
    gs->RefreshMap();
    // The record is the same object as before but now stands at x 1 without a block, so the tile
    // found must be active, moved and empty.
    Gird* tileA = gs->GetGirdByGirdData(a);
    ASSERT_NE(tileA, nullptr);
    EXPECT_TRUE(tileA->node().activeSelf());
    EXPECT_FLOAT_EQ(tileA->node().position().x, 1);
    EXPECT_TRUE(GameSystem::IsNullGird(tileA));
    // The record is no longer in the map, so it must not be found even if a pooled tile still
    // remembers it.
    EXPECT_EQ(gs->GetGirdByGirdData(x), nullptr);
    ASSERT_EQ(Boards().size(), 1u);
    // The board stands 0.6 left of its cell and 0.5 in front of it: from the cell at (1, 0) that
    // gives (0.4, -0.5).
    EXPECT_FLOAT_EQ(Boards()[0]->position().x, 0.4f);
    EXPECT_FLOAT_EQ(Boards()[0]->position().z, -0.5f);
    EXPECT_EQ(Boards()[0]->GetComponent<Board>()->groupId, "g");
}

TEST_F(StreetFixture, RebuildLogsTheMapAndSyncsGroupIds) {
    // The cell and its block both name a group other than the key they are stored under. The
    // rebuild must make the key win in both places.
    auto a = Cell(0, 0, "stale");
    a->buildData = Block("a");
    a->buildData->mapGroup = "stale";
    map->girdDic.insert("real", {a});
    // Searches all lines logged so far, and rfind with position 0 matches only at the start of a
    // line. The check for no dump must therefore come before the level is raised, as a dump once
    // logged would be found from then on.
    auto dumped = [&] {
        bool logged = false;
        for (const auto& l : logLines) logged |= l.rfind("*******************{", 0) == 0;
        return logged;
    };
    gs->RefreshMap();  // the whole street is a verbose line
    EXPECT_EQ(a->mapGroup, "real");
    EXPECT_EQ(a->buildData->mapGroup, "real");
    EXPECT_FALSE(dumped());
    Log::SetLevel(Log::Level::Verbose);
    gs->RefreshMap();
    // The log level is not part of the fixture's street, so it is set back here before later tests
    // log at the wrong level.
    Log::SetLevel(Log::Level::Info);
    EXPECT_TRUE(dumped());
}

TEST_F(StreetFixture, TapsOnTheDrawnStreetHitTheRightObjects) {
    // Colliders must sit where the street is drawn: a tap at a cell's centre picks its tile,
    // at a system building picks the building, at a signboard picks the board.
    auto home = Cell(0, 0);
    home->buildData = Block("h", 3);
    // Makes a block four cells wide and two deep, with the home building on (0, 0). Neighbours on
    // several sides matter: a collider out of place would catch a tap meant for the next cell.
    std::vector<GirdPtr> cells = {home};
    for (int x = 1; x < 4; ++x) cells.push_back(Cell(x, 0));
    for (int x = 0; x < 4; ++x) cells.push_back(Cell(x, 1));
    AddGroup("g", cells);
    gs->RefreshMap();
    Frame();
    // Picks take a bit mask of layers, so the layer number is shifted into its bit. Tiles, system
    // buildings and boards all answer on this one.
    const uint32_t gird = 1u << StreetLayers::kGird;
    const engine::Vec3 boardAt = Boards().at(0)->position();
    // Cells are found by the board's offset of (-0.6, -0.5) from its cell. The comparison allows
    // 1e-4 because the board's position is a float and the cell's a double, and 0.6 is exact in
    // neither.
    for (const auto& c : cells) {
        // The signboard stands in front of its cell and covers it.
        if (c == home || (std::abs(c->posX - 0.6 - boardAt.x) < 1e-4 &&
                          std::abs(c->posZ - 0.5 - boardAt.z) < 1e-4))
            continue;
        engine::Node* hit = Pick(ScreenOf({float(c->posX), 0.06f, float(c->posZ)}), gird);
        ASSERT_NE(hit, nullptr);
        ASSERT_EQ(hit->tag(), "Gird") << c->posX << "," << c->posZ << " hit at "
                                      << hit->position().x << "," << hit->position().z;
        EXPECT_EQ(hit->GetComponent<Gird>()->girdData, c);
    }
    // Aims 0.3 above the ground, at the building's body instead of the tile beneath it, as both
    // answer on the same layer.
    engine::Node* hitHome = Pick(ScreenOf({0, 0.3f, 0}), gird);
    ASSERT_NE(hitHome, nullptr);
    EXPECT_EQ(hitHome->tag(), "Home");
    engine::Node* board = Boards().at(0);
    engine::Node* hitBoard = Pick(ScreenOf(board->position() + engine::Vec3{0, 0.5f, 0}), gird);
    ASSERT_NE(hitBoard, nullptr);
    EXPECT_EQ(hitBoard->tag(), "Board");
    // The ground answers drops on its own layer.
    engine::Node* ground = Pick(ScreenOf({6, 0, 6}), 1u << StreetLayers::kGround);
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(ground->tag(), "Ground");
}

// The far view of the street: its chunk meshes, switching by zoom, keeping up with changes,
// picking while it shows; and the mark on the cell a dragged block would land on.
#include "StreetFixture.h"
#include "app/input/InputDriver.h"
#include "app/input/StreetInput.h"
#include "app/input/TouchModel.h"
#include "app/street/scene/DragHighlight.h"
#include "app/street/scene/StreetLod.h"
#include "engine/input/Input.h"
#include "engine/render/MeshRenderer.h"

#include <set>
#include <tuple>

using namespace streettest;

namespace {

// The street camera's view.
const engine::Vec3 kView = engine::Quat::Euler(40, 45, 0) * engine::Vec3::Forward();

// Palette indexes of a mesh's faces (quads), in order.
std::vector<int> FaceColors(const engine::Mesh& m) {
    // Each quad has four uvs in a row, so the first uv of every fourth one is enough to name its
    // colour: 12 uvs give three indexes. The bound i + 3 leaves out a tail of fewer than four.
    std::vector<int> out;
    for (std::size_t i = 0; i + 3 < m.uvs.size(); i += 4)
        out.push_back(LodPalette::IndexOfUv(m.uvs[i]));
    return out;
}

// Compares exactly, with no tolerance, and in order: two meshes that draw the same picture with
// their quads listed differently count as different. That suits the rebuild checks, where equal
// square lists must give equal meshes.
bool SameMesh(const std::shared_ptr<engine::Mesh>& a, const std::shared_ptr<engine::Mesh>& b) {
    // A missing mesh equals only another missing one; a chunk without blocks may have no box mesh
    // at all.
    if (!a || !b) return !a && !b;
    // The sizes are compared first because std::equal with three iterators reads the second range
    // as far as the first goes, which would run past a shorter one.
    return a->positions.size() == b->positions.size() &&
           std::equal(a->positions.begin(), a->positions.end(), b->positions.begin(),
                      [](engine::Vec3 p, engine::Vec3 q) { return p == q; }) &&
           a->indices == b->indices && a->uvs.size() == b->uvs.size() &&
           std::equal(a->uvs.begin(), a->uvs.end(), b->uvs.begin(),
                      [](engine::Vec2 p, engine::Vec2 q) { return p == q; });
}

// Base of the far view tests: takes the live StreetLod from the scene, lays out a known street and
// compares the chunks on show with ones built from scratch.
struct LodFixture : StreetFixture {
    StreetLod* lod = nullptr;
    void SetUp() override {
        StreetFixture::SetUp();
        // A fatal ASSERT only returns from the function it stands in, so the base SetUp can fail
        // and still come back here. Without this check the lines below would run on a half-made
        // scene.
        ASSERT_FALSE(HasFatalFailure());
        lod = StreetLod::Instance;
        ASSERT_NE(lod, nullptr);
    }
    // A street across several chunks: rows of cells with a block on every other one.
    void AddStreet() {
        // Group g starts at x = 14g, z = -9g and holds two rows of six. Cell i = 7 of g2 stands at
        // x = 28 + 1 = 29, z = 1 - 18 = -17. The tests below pick cells by index and rely on this
        // layout.
        for (int g = 0; g < 4; ++g) {
            std::vector<GirdPtr> cells;
            for (int i = 0; i < 12; ++i) {
                GirdPtr c = Cell(g * 14 + i % 6, (i / 6) * 1.0 - g * 9, "g" + std::to_string(g));
                // Odd indexes get a block, even ones stay empty; tests that remove, swap or add a
                // block choose their index by this. The skins for i = 1, 3, 5, 7, 9, 11 are 1, 3,
                // 5, 0, 2, 4.
                if (i % 2) c->buildData = Block("b" + std::to_string(g * 12 + i), 1, i % 7);
                cells.push_back(c);
            }
            AddGroup("g" + std::to_string(g), cells);
        }
        // The cells and blocks went straight into the map, so the whole street is built from it
        // once at the end.
        gs->RefreshMap();
    }
    // Every chunk as a fresh build of the same map and the roads the street shows would make
    // it (the shown roads keep no order; the rebuild tests check they are the map's).
    void ExpectLikeFreshBuild() { ExpectLikeFreshBuild(gs->ShownRoadTiles()); }
    // Lists the squares anew from the map, then compares the count of chunks, each chunk's squares
    // and both its meshes. Comparing squares as well as meshes tells a wrong listing from a wrong
    // or stale build.
    void ExpectLikeFreshBuild(const std::vector<RoadTile>& roads) {
        const auto fresh = StreetLod::SquaresOf(map->girdDic, roads);
        // The loop below visits only the chunks of the fresh listing; the count is what catches a
        // leftover chunk that should have gone.
        EXPECT_EQ(lod->chunkCount(), fresh.size());
        // The camera's present direction, not kView: the box meshes depend on the view, and one of
        // the tests turns the camera.
        const engine::Vec3 view = Cam().node().forward();
        for (const auto& [key, squares] : fresh) {
            SCOPED_TRACE(std::to_string(key.first) + "," + std::to_string(key.second));
            const std::vector<LodSquare>* shown = lod->ChunkSquares(key);
            // Guards the dereference below. It ends this helper only, so the calling test goes on
            // to its next step.
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(*shown, squares);
            const LodChunkMeshes built = StreetLod::BuildChunk(squares, view);
            EXPECT_TRUE(SameMesh(lod->ChunkMeshes(key)->flat, built.flat));
            EXPECT_TRUE(SameMesh(lod->ChunkMeshes(key)->boxes, built.boxes));
        }
    }
    // Sets the size and runs a frame, since the switch between the views and the rebuild of
    // changed chunks are read after a frame has passed.
    void Zoom(float size) {
        Cam().orthographicSize = size;
        Frame();
    }
};

}  // namespace

// Feeds hand-made squares to BuildChunk, with no scene, and reads the result back as palette
// indexes: one per merged rectangle in the flat mesh, one per face in the box mesh.
TEST(StreetLodChunk, MergesRunsAndKeepsTheFacesTheCameraSees) {
    using P = uint8_t;
    const P tile = LodPalette::kTile, road = LodPalette::kRoad;
    const P skin0 = LodPalette::kSkinTile, box0 = LodPalette::kSkinBox;
    struct Case {
        const char* name;
        std::vector<LodSquare> squares;
        std::vector<int> flat;  // palette index of each merged rectangle
        int boxFaces;
    };
    // The colour split case shows the merge joins only neighbours of one colour: tile, road, tile
    // stays three rectangles although two share a colour. In the off-grid case the squares at x =
    // 0.4 and x = 1 share a colour too, yet stay two.
    const std::vector<Case> cases = {
        {"a row of one colour is one rectangle",
         {{0, 0, tile}, {1, 0, tile}, {2, 0, tile}},
         {tile},
         0},
        {"a square of four is one rectangle",
         {{0, 0, road}, {1, 0, road}, {0, 1, road}, {1, 1, road}},
         {road},
         0},
        {"colours split the run",
         {{0, 0, tile}, {1, 0, road}, {2, 0, tile}},
         {tile, road, tile},
         0},
        {"a later square at the same place wins", {{0, 0, road}, {0, 0, tile}}, {tile}, 0},
        {"a square off the grid stands alone", {{0.4f, 0, tile}, {1, 0, tile}}, {tile, tile}, 0},
        {"a block is a box of three faces", {{0, 0, skin0, box0}}, {skin0}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LodChunkMeshes m = StreetLod::BuildChunk(c.squares, kView);
        ASSERT_TRUE(m.flat);
        std::vector<int> flat = FaceColors(*m.flat);
        std::vector<int> want = c.flat;
        // Both lists are sorted because the order in which rectangles come out is not being
        // tested, only which colours there are and how many of each.
        std::sort(flat.begin(), flat.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(flat, want);
        // A missing box mesh counts as no faces. From a view slanted to all axes, three of a box's
        // six faces can be seen, hence 3 for one block.
        EXPECT_EQ(m.boxes ? FaceColors(*m.boxes).size() : 0u, static_cast<std::size_t>(c.boxFaces));
        if (m.boxes) {
            for (int f : FaceColors(*m.boxes)) EXPECT_EQ(f, box0);
            // Every kept face turns towards the camera.
            for (std::size_t t = 0; t + 2 < m.boxes->indices.size(); t += 3) {
                const engine::Vec3 a = m.boxes->positions[m.boxes->indices[t]];
                const engine::Vec3 b = m.boxes->positions[m.boxes->indices[t + 1]];
                const engine::Vec3 d = m.boxes->positions[m.boxes->indices[t + 2]];
                // The cross product of two edges is the triangle's normal by its winding. A
                // negative dot with the view direction means the normal points against the view,
                // back at the camera; a flipped index order would change the sign.
                EXPECT_LT(engine::Dot(engine::Cross(b - a, d - a), kView), 0);
            }
        }
    }
}

// A chunk's list follows from what stands where alone, so a chunk can be listed again from
// what it holds: the same squares in any order of the groups, cells and roads give one list.
TEST(StreetLodChunk, TheListIsTheSameInAnyOrderOfCellsAndRoads) {
    // The pointer is passed by value but shares the cell it points to, so the block is set on that
    // cell; returning it lets the call stand inside the lists below.
    auto block = [](GirdPtr c, int skin) {
        c->buildData = Block("b" + std::to_string(skin), 1, skin);
        return c;
    };
    // Two cells on one place in either colour order, a road under a cell, cells off the
    // whole grid (which sort as they stand), and chunks with only whole places.
    const std::vector<GirdPtr> a = {block(Cell(3, 4), 2), Cell(1, 4), block(Cell(2.5, 1), 1),
                                    Cell(-1, 5)};
    const std::vector<GirdPtr> b = {Cell(3, 4), Cell(1, 1.25), block(Cell(20, 2), 4), Cell(20, 2),
                                    Cell(19, 2)};
    std::vector<RoadTile> roads(3);
    roads[0].info.position = {1, 0, 4};
    roads[1].info.position = {0, 0, 0};
    roads[2].info.position = {17, 0, 2};
    // The same content twice: backward has the groups, the cells in each group and the roads all
    // reversed, so any dependence on order would show in the comparison.
    GirdDic forward, backward;
    forward.insert("a", a);
    forward.insert("b", b);
    backward.insert("b", {b.rbegin(), b.rend()});
    backward.insert("a", {a.rbegin(), a.rend()});
    const std::vector<RoadTile> reversed(roads.rbegin(), roads.rend());
    const auto one = StreetLod::SquaresOf(forward, roads);
    EXPECT_EQ(one, StreetLod::SquaresOf(backward, reversed));
    // Fatal, as the lookups below use at(), which throws when a chunk is not in the result.
    ASSERT_EQ(one.size(), 3u);
    // Depth first, then x: (1, 4) sorts before (3, 4), and both after (1, 1.25).
    const auto place = [](const LodSquare& q) { return std::make_pair(q.z, q.x); };
    for (const auto& [key, list] : one)
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [&](const auto& l, const auto& r) {
            // A strict less lets equal places stand next to each other in either order, so this
            // check says nothing about two squares on one place; the checks through at() below
            // settle that.
            return place(l) < place(r);
        }));
    // At (1, 4) the road first, the cell drawn over it; at a place of two cells the plain
    // one first.
    const auto at = [&](float x, float z) {
        // Collects the ground colours at one place in list order. The exact comparison of floats
        // is fine for the whole numbers asked for here.
        std::vector<uint8_t> grounds;
        for (const LodSquare& q : one.at(StreetLod::ChunkOf(x, z)))
            if (q.x == x && q.z == z) grounds.push_back(q.ground);
        return grounds;
    };
    // The order decides what is seen, because BuildChunk lets a later square at the same place
    // win: here the tile covers the road.
    EXPECT_EQ(at(1, 4), (std::vector<uint8_t>{LodPalette::kRoad, LodPalette::kTile}));
    // In forward the blocked cell comes first, from group a, and the plain one later, from b; the
    // list still puts the plain one first, so the skin's colour is what shows.
    EXPECT_EQ(at(3, 4),
              (std::vector<uint8_t>{LodPalette::kTile, uint8_t(LodPalette::kSkinTile + 2)}));
    // The same rule with both cells inside one group, again with the blocked one inserted first.
    EXPECT_EQ(at(20, 2),
              (std::vector<uint8_t>{LodPalette::kTile, uint8_t(LodPalette::kSkinTile + 4)}));
}

TEST(StreetLodPalette, CellsTakeTheColourOfWhatStandsOnThem) {
    struct Case {
        const char* name;
        std::shared_ptr<BuildData> block;
        int ground, box;
    };
    auto noId = Block("");
    // Ground and box colours go in pairs: a cell that shows no block has the plain tile and kNone
    // for its box. Skin 40 is held to the last index, kSkinCount - 1, while the home building
    // takes its colours from the system range instead of the skins.
    const std::vector<Case> cases = {
        {"empty", nullptr, LodPalette::kTile, LodPalette::kNone},
        {"a block without id shows none", noId, LodPalette::kTile, LodPalette::kNone},
        {"skin 2", Block("a", 1, 2), LodPalette::kSkinTile + 2, LodPalette::kSkinBox + 2},
        {"a skin past the last takes the last", Block("a", 1, 40),
         LodPalette::kSkinTile + LodPalette::kSkinCount - 1,
         LodPalette::kSkinBox + LodPalette::kSkinCount - 1},
        {"the home building", Block("h", 3), LodPalette::kSystemTile + 1,
         LodPalette::kSystemBox + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GirdPtr cell = Cell(0, 0);
        cell->buildData = c.block;
        EXPECT_EQ(LodPalette::GroundOf(*cell), c.ground);
        EXPECT_EQ(LodPalette::BoxOf(*cell), c.box);
    }
}

TEST_F(LodFixture, ZoomSwitchesBetweenTheStreetAndTheFarView) {
    AddStreet();
    const uint32_t detail = StreetLodLayers::kDetailMask;
    const uint32_t far = 1u << StreetLodLayers::kLod;
    struct Step {
        float size;
        bool shown;
    };
    // Between the two sizes the view stays as it was, so a pinch there does not flicker.
    const std::vector<Step> steps = {{4, false}, {15, false}, {17, true}, {15, true}, {13, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.size);
        Zoom(s.size);
        EXPECT_EQ(lod->shown(), s.shown);
        EXPECT_EQ(lod->root()->activeSelf(), s.shown);
        // Compares all the detail layers at once: in the far view not one of them may be left in
        // the mask.
        EXPECT_EQ((Cam().cullingMask & detail) == 0, s.shown);
        EXPECT_EQ((Cam().cullingMask & far) != 0, s.shown);
        // The drop highlight and a held block draw either way.
        EXPECT_NE(Cam().cullingMask & (1u << StreetLodLayers::kOver), 0u);
    }
    // The last step, 13, has hidden the far view; its chunks must match the map all the same.
    ExpectLikeFreshBuild();

    // The options over a tapped cell live on the street's layers: the street shows with them.
    Zoom(40);
    ASSERT_TRUE(lod->shown());
    // The size stays at 40 from here on, so the options alone bring the street back, and hiding
    // them alone returns the far view.
    BuildSystem::Instance().ShowOption(TileAt(0, 0), OptionType::Create);
    Frame();
    EXPECT_FALSE(lod->shown());
    BuildSystem::Instance().HideOption();
    Frame();
    EXPECT_TRUE(lod->shown());
}

TEST_F(LodFixture, FarViewDrawsFewerTrianglesAndTapsStillPickTheCell) {
    AddStreet();
    // Backing off along the view direction keeps (20, 0, -10), a point amid the four groups, in
    // the centre of the picture. With an orthographic camera the distance does not change the
    // scale.
    Cam().node().SetPosition(engine::Vec3{20, 0, -10} - Cam().node().forward() * 300.f);
    Zoom(17);
    ASSERT_TRUE(lod->shown());
    gfx.render->RenderFrame();
    const uint64_t farTriangles = gfx.render->frameStats().triangles;
    // Switches by hand at an unchanged size of 17. RenderFrame is called directly instead of
    // Frame, since a frame would set the view from the size again.
    lod->Show(false);
    gfx.render->RenderFrame();
    const uint64_t detailTriangles = gfx.render->frameStats().triangles;
    // Without this an empty far view, drawing nothing, would pass the comparison below.
    EXPECT_GT(farTriangles, 0u);
    // The far view must need less than a third of the triangles: 300 would call for more than 900
    // in detail.
    EXPECT_LT(farTriangles * 3, detailTriangles);
    lod->Show(true);

    // Taps find what they find close up: the colliders stay where they are.
    gfx.physics->SyncTransforms();
    // Keeps the node each pick gives in the far view, in the order of g1's cells; the second pass
    // walks the same list, so index i means the same cell.
    std::vector<engine::Node*> far;
    for (const GirdPtr& c : *map->girdDic.find("g1")) {
        far.push_back(Pick(ScreenOf(ToEngine(c->position())), kGirdMask));
        EXPECT_NE(far.back(), nullptr);
    }
    lod->Show(false);
    std::size_t i = 0;
    for (const GirdPtr& c : *map->girdDic.find("g1"))
        EXPECT_EQ(Pick(ScreenOf(ToEngine(c->position())), kGirdMask), far[i++]);
    // Ties the picks to a known tile: g1's first cell stands at x = 14, z = -9. Agreement between
    // the two views alone would also hold if both picked the same wrong node.
    EXPECT_EQ(far.front(), TileAt(14, -9));
}

// Changes the map by the street's own calls and counts the chunks built in the next frame. The
// changes run one after another on one map, so each starts from what the earlier ones left.
TEST_F(LodFixture, ChangesRebuildOnlyTheChunksTheyTouch) {
    AddStreet();
    Zoom(30);
    ASSERT_TRUE(lod->shown());
    ExpectLikeFreshBuild();
    struct Change {
        const char* name;
        std::function<void()> apply;
        bool fewChunks;  // only the chunks around the change are built again
    };
    const std::vector<Change> changes = {
        {"a block re-skinned and uploaded",
         [&] {
             const std::shared_ptr<BuildData> b = (*map->girdDic.find("g0"))[1]->buildData;
             b->skin = 4;
             // The cell still points to the same block, only a field in it differs, so the street
             // is told of the block itself.
             gs->BlockEdited(b);
             gs->SyncMap();
         },
         true},
        {"a block removed",
         [&] {
             (*map->girdDic.find("g2"))[3]->buildData = nullptr;
             gs->Touched((*map->girdDic.find("g2"))[3]);
             gs->SyncMap();
             gs->RefreshChanged();
         },
         true},
        {"two blocks swapped across groups",
         [&] {
             // Index 3 of g0 holds a block and index 0 of g2 is empty, so the exchange carries the
             // block over to g2. Both cells are then told, as both chunks change colour.
             std::swap((*map->girdDic.find("g0"))[3]->buildData,
                       (*map->girdDic.find("g2"))[0]->buildData);
             gs->Touched((*map->girdDic.find("g0"))[3]);
             gs->Touched((*map->girdDic.find("g2"))[0]);
             gs->RefreshChanged();
         },
         true},
        {"a cell dropped beside a group",
         [&] {
             gs->PushGird(0, {6.2f, 0, 0}, true, true);
         },
         true},
        {"a new group in open ground",
         [&] {
             gs->PushGird(0, {30, 0, 20}, true, true);
         },
         true},
        {"a block dragged to open ground away from its group",
         [&] {
             // As a drop does it: the new cell first, then the block moved onto it.
             const GirdPtr from = (*map->girdDic.find("g2"))[5];
             // Remembers the cells by address, so the one PushGird adds can be found as the only
             // one not in the set, wherever the map put it.
             std::set<const GirdData*> before;
             for (const auto& [id, cells] : map->girdDic)
                 for (const GirdPtr& cell : cells) before.insert(cell.get());
             gs->PushGird(0, {60, 0, 60}, false, false);
             GirdPtr to;
             for (const auto& [id, cells] : map->girdDic)
                 for (const GirdPtr& cell : cells)
                     if (!before.contains(cell.get())) to = cell;
             // Ends only this lambda; the loop below still runs its checks for the change.
             ASSERT_NE(to, nullptr);
             // Hands the block over and empties the old cell in one step, so the block never
             // stands on two cells.
             to->buildData = std::exchange(from->buildData, nullptr);
             gs->Touched(from);
             gs->Touched(to);
             gs->RefreshChanged();
         },
         true},
        {"the whole map replaced",
         [&] {
             map->girdDic.clear();
             AddGroup("only", {Cell(0, 0), Cell(1, 0)});
             gs->RefreshMap();
         },
         false},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        // Taken before the change, as is the running total of builds below; the work of the change
        // is the difference between the totals.
        const std::size_t before = lod->chunkCount();
        const std::size_t builtBefore = lod->chunksBuilt();
        c.apply();
        // A change only marks the far view; the chunks are built in the next frame, after which
        // the mark must be gone.
        EXPECT_TRUE(lod->dirty());
        Frame();
        EXPECT_FALSE(lod->dirty());
        const std::size_t rebuilt = lod->chunksBuilt() - builtBefore;
        if (c.fewChunks) {
            EXPECT_GE(rebuilt, 1u);
            // With six chunks before, at most five may be built. The floor of 2 keeps the bound
            // sensible for a street of one chunk, where building that one is already the least
            // possible.
            EXPECT_LT(rebuilt, std::max<std::size_t>(before, 2));
        }
        ExpectLikeFreshBuild();
    }
}

// Each change goes through the street's catch-up, which names what moved; the far view lists
// only those chunks from what they hold and trusts the rest, and must show what a full build
// of the street shows. The street's own check also compares every chunk with a full listing.
TEST_F(LodFixture, MovedCellsRebuildTheirChunksAsAFullBuildWould) {
    AddStreet();
    Zoom(30);
    ASSERT_TRUE(lod->shown());
    using Pass = StreetLod::Pass;
    // Returns the map's own list by reference, so edits through it reach the map. The id must
    // exist, as the result of find is dereferenced unchecked.
    auto group = [&](const char* id) -> GirdList& { return *map->girdDic.find(id); };
    auto regroup = [&](const char* id) { map->journal.Group(id); };
    struct Change {
        const char* name;
        std::function<void()> apply;
        Pass pass;
        bool few;  // fewer chunks built again than there are
    };
    // The order of the cases counts: group "far" comes from the fourth and is extended by later
    // ones, and several cases undo or build on a cell added earlier.
    const std::vector<Change> changes = {
        {"a cell added to a group",
         [&] {
             group("g0").push_back(Cell(6, 0, "g0"));
             regroup("g0");
         },
         Pass::kChunks, true},
        {"a group pushed across a chunk border",
         [&] {
             // With the cell added by the case before, g0 spans x = 0 to 6 and now moves to 10 to
             // 16.
             for (const GirdPtr& c : group("g0")) c->posX += 10;
             regroup("g0");
         },
         Pass::kChunks, true},
        {"a group deleted, its records freed", [&] { map->girdDic.erase("g2"); }, Pass::kChunks,
         true},
        {"a new group in a new chunk",
         [&] {
             AddGroup("far", {Cell(80, 80), Cell(81, 80)});
         },
         Pass::kChunks, true},
        {"roads changing look next to a chunk border",
         [&] {
             group("g1").push_back(Cell(15, -7, "g1"));
             regroup("g1");
         },
         Pass::kChunks, true},
        {"a block changed in a group that stayed, with a cell added elsewhere",
         [&] {
             // Index 2 of g1 was empty. The block is told as a touched cell and the other group
             // through the journal; with both in one catch-up the pass must be the one for chunks,
             // not for blocks alone.
             group("g1")[2]->buildData = Block("new", 1, 5);
             gs->Touched(group("g1")[2]);
             group("g3").push_back(Cell(48, -27, "g3"));
             regroup("g3");
         },
         Pass::kChunks, true},
        {"a group's cells listed in another order, a cell added elsewhere",
         [&] {
             GirdList& g = group("g1");
             // Cell 3, which has a block, now comes first. No place changes, so the far view must
             // look as before at g1.
             std::rotate(g.begin(), g.begin() + 3, g.end());
             regroup("g1");
             group("far").push_back(Cell(82, 80, "far"));
             regroup("far");
         },
         Pass::kChunks, true},
        {"a cell removed, the last road taking a gone road's place in the list",
         [&] {
             // Takes away the cell the first case added at the end of g0, which stands at x = 16
             // since the group was pushed.
             group("g0").pop_back();
             regroup("g0");
         },
         Pass::kChunks, true},
        {"a second cell on a blocked cell's place, its colour drawn under",
         [&] {
             const GirdList& g1 = group("g1");
             const GirdPtr under =
                 *std::find_if(g1.begin(), g1.end(), [](const GirdPtr& c) { return c->buildData; });
             // After the rotation the first blocked cell of g1 is the one at (17, -9). The new
             // cell on its place is plain, so it sorts first and the block's colour stays on top.
             group("g3").push_back(Cell(under->posX, under->posZ, "g3"));
             regroup("g3");
         },
         Pass::kChunks, true},
        {"a block put on the cell shown under another at its place",
         [&] {
             // The last cell of g3 is the plain one the case before laid on g1's blocked cell. No
             // cell moves here, only a block appears, so the blocks pass is enough.
             GirdPtr added = group("g3").back();
             added->buildData = Block("over", 1, 5);
             gs->Touched(added);
         },
         Pass::kBlocks, true},
        {"the chunks listed from the map before the catch-up",
         [&] {
             group("far").push_back(Cell(84, 80, "far"));
             // Makes the far view list the map while it already holds the new cell but before the
             // journal names the group. What the chunks hold then no longer matches what the
             // catch-up starts from, so the whole street has to be listed.
             StreetLod::Changed();
             Frame();
             regroup("far");
         },
         Pass::kStreet, false},
        {"the camera turned",
         [&] {
             // Which faces a box keeps depends on the view, so a turn makes every chunk's boxes
             // out of date. The camera stays turned for the cases that follow.
             Cam().node().SetRotation(engine::Quat::Euler(40, 135, 0));
             group("far").push_back(Cell(83, 80, "far"));
             regroup("far");
         },
         Pass::kStreet, false},
        {"a cell off the whole grid",
         [&] {
             group("far").push_back(Cell(85.5, 80, "far"));
             regroup("far");
         },
         Pass::kStreet, false},
        {"the street back on the grid",
         [&] {
             // Removes the cell at x = 85.5. The pass is still a full one, since the chunks were
             // last listed with a place off the grid; the next case shows the chunk pass coming
             // back.
             group("far").pop_back();
             regroup("far");
         },
         Pass::kStreet, false},
        {"a cell added once the grid is kept again",
         [&] {
             group("far").push_back(Cell(80, 81, "far"));
             regroup("far");
         },
         Pass::kChunks, true},
        {"every group moved",
         [&] {
             // Every group is named, so no chunk is left whose content could be trusted.
             for (auto& [id, cells] : map->girdDic) {
                 for (const GirdPtr& c : cells) c->posZ += 20;
                 regroup(id.c_str());
             }
         },
         Pass::kStreet, false},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        // Counted before the change, so a change that adds a chunk does not loosen the bound
        // below.
        const std::size_t chunks = lod->chunkCount();
        c.apply();
        gs->RefreshChanged();
        EXPECT_TRUE(lod->dirty());
        // Read after the change is applied, because one case runs a frame of its own whose builds
        // must not be counted.
        const std::size_t builtBefore = lod->chunksBuilt();
        Frame();
        EXPECT_FALSE(lod->dirty());
        EXPECT_EQ(lod->lastPass(), c.pass);
        const std::size_t built = lod->chunksBuilt() - builtBefore;
        if (c.few) {
            EXPECT_GE(built, 1u);
            EXPECT_LT(built, chunks);
        }
        ExpectLikeFreshBuild();
        // The far view's own comparison with the map gives a text, empty when all agrees; it has
        // to reach the same verdict as the fresh build above.
        EXPECT_EQ(lod->Differs(map->girdDic, gs->ShownRoadTiles()), "");
    }
}

// The far view's own check finds a chunk that trusted what it should not have.
TEST_F(LodFixture, AnUntoldMoveIsReportedByTheCheck) {
    // The check is tried in both directions: it must be silent on a street in step, speak up for
    // an untold change and fall silent once the change is told.
    AddStreet();
    Zoom(30);
    ASSERT_TRUE(lod->shown());
    EXPECT_EQ(lod->Differs(map->girdDic, gs->ShownRoadTiles()), "");
    // The cell moves to another chunk without a word to the far view.
    GirdPtr moved = (*map->girdDic.find("g3"))[0];
    // From x = 42 to 82, far enough to land in another chunk. Moving back by the same 40 restores
    // the place, so only the block is left to tell later.
    moved->posX += 40;
    EXPECT_NE(lod->Differs(map->girdDic, gs->ShownRoadTiles()).find("far view: chunk"),
              std::string::npos);
    moved->posX -= 40;
    // Its block changes, and only its chunk's squares are told: the check sees the colour.
    moved->buildData = Block("untold", 1, 3);
    EXPECT_NE(lod->Differs(map->girdDic, gs->ShownRoadTiles()), "");
    // Once told, the same change is caught up by the blocks pass, as the cell stands where it was
    // listed.
    gs->Touched(moved);
    gs->RefreshChanged();
    Frame();
    EXPECT_EQ(lod->lastPass(), StreetLod::Pass::kBlocks);
    EXPECT_EQ(lod->Differs(map->girdDic, gs->ShownRoadTiles()), "");
}

// PlanDrop is asked directly, with no scene. Block A is lifted from (0, 0); (1, 0) is empty, (0,
// 1) holds C, and a cell of type 1 stands apart at (10, 0).
TEST(DropPlans, FollowTheDropRules) {
    GirdDic map;
    GirdPtr a = Cell(0, 0), b = Cell(1, 0), c = Cell(0, 1), fixed = Cell(10, 0, "g2");
    a->buildData = Block("A");
    c->buildData = Block("C");
    fixed->girdType = 1;
    map.insert("g1", {a, b, c});
    map.insert("g2", {fixed});
    struct Case {
        const char* name;
        ::Vec3 point;
        int type;
        DropKind kind;
        ::Vec3 cell;
    };
    // The point is rounded to a cell before the rules apply: (1.3, 0.2) gives (1, 0), -0.2 gives 0
    // and 0.5 gives 1. A refused drop still names its cell, 11 for 11.2.
    const std::vector<Case> cases = {
        {"onto the empty cell", {1.3f, 0, 0.2f}, 0, DropKind::Move, {1, 0, 0}},
        {"onto the other block", {0.1f, 0, 0.9f}, 0, DropKind::Swap, {0, 0, 1}},
        {"back onto its own cell", {-0.2f, 0, 0.3f}, 0, DropKind::Same, {0, 0, 0}},
        {"halves round up to the next cell", {0.5f, 0, 0}, 0, DropKind::Move, {1, 0, 0}},
        {"beside the group: the rule's side", {2.2f, 0, 0.1f}, 0, DropKind::NewCell, {2, 0, 0}},
        {"open ground", {5, 0, -6}, 0, DropKind::NewCell, {5, 0, -6}},
        {"beside a fixed cell with a fixed kind", {11.2f, 0, 0}, 1, DropKind::Refused, {11, 0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const DropPlan p = PlanDrop(map, a.get(), k.point, k.type);
        EXPECT_EQ(p.kind, k.kind);
        EXPECT_FLOAT_EQ(p.cell.x, k.cell.x);
        EXPECT_FLOAT_EQ(p.cell.z, k.cell.z);
    }
}

namespace {
// Adds the input to the far view fixture, with a two by two group: A at (0, 0), B at (0, 1) and
// the two cells at x = 1 empty. Drags are played through injected events, as a pointer would make
// them.
struct DragFixture : LodFixture {
    void SetUp() override {
        LodFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(InstallStreetInput(eng));
        AddGroup("g1", {Cell(0, 0), Cell(1, 0), Cell(0, 1), Cell(1, 1)});
        (*map->girdDic.find("g1"))[0]->buildData = Block("A");
        (*map->girdDic.find("g1"))[2]->buildData = Block("B", 1, 2);
        gs->RefreshMap();
        Frame();
    }
    void Inject(engine::InputEvent e) { gfx.input().Inject(e); }
    // The reader hands the move its previous frame's position: two frames to arrive.
    void MoveTo(engine::Vec2 p) {
        for (int i = 0; i < 2; ++i) {
            Inject(engine::InputEvent::Move(p));
            Frame();
        }
    }
    // The screen point of the middle of the model's collider box, so a press there lands on the
    // block and not on the tile. Without a model it gives a default point and reports nothing; the
    // tests check afterwards that something is held.
    engine::Vec2 ModelOn(float x, float z) {
        gfx.physics->SyncTransforms();
        engine::Node* m = ChildNamed(TileAt(x, z), "modle(Clone)");
        auto* box = m ? m->GetComponent<engine::BoxCollider>() : nullptr;
        if (!box) return {};
        return ScreenOf((box->worldMin() + box->worldMax()) * 0.5f);
    }
    const DragHighlight& Highlight() { return InputDriver::instance->touchModel->highlight(); }
    // The marker must exist: callers assert that it is not null first.
    engine::Color Shown() {
        engine::Node* ring = Highlight().marker()->Find("Ring");
        return ring->GetComponent<engine::MeshRenderer>()->material.color;
    }
};
}  // namespace

TEST_F(DragFixture, TheCellUnderADraggedBlockIsMarkedUntilTheDrop) {
    // Both passes use one scene. The second lifts the same block again, which works because the
    // first ends with it put back on (0, 0).
    for (bool far : {false, true}) {
        SCOPED_TRACE(far ? "zoomed out" : "close up");
        Zoom(far ? 20 : 4);
        ASSERT_EQ(lod->shown(), far);
        const engine::Vec2 start = ModelOn(0, 0);
        Inject(engine::InputEvent::Move(start));
        Inject(engine::InputEvent::Down(start));
        Frames(36);  // held still past the long press
        engine::Node* held = InputDriver::instance->touchModel->touchTra.Get();
        ASSERT_NE(held, nullptr);
        // Drawn over both views while held.
        EXPECT_EQ(held->layer(), StreetLodLayers::kOver);
        struct Over {
            const char* name;
            engine::Vec3 at;
            bool marked;
            DropKind kind;
        };
        const std::vector<Over> path = {
            {"the empty cell", {1, 0, 0}, true, DropKind::Move},
            {"the other block", {0, 0, 1}, true, DropKind::Swap},
            {"open ground beside the group", {2.2f, 0, 0}, true, DropKind::NewCell},
        };
        for (const Over& o : path) {
            SCOPED_TRACE(o.name);
            MoveTo(ScreenOf(o.at));
            ASSERT_NE(Highlight().marker(), nullptr);
            const engine::Vec3 m = Highlight().marker()->position();
            // The mark stands on the cell, not under the pointer: 2.2 is marked at 2.
            EXPECT_NEAR(m.x, std::round(o.at.x), 1e-4);
            EXPECT_NEAR(m.z, std::round(o.at.z), 1e-4);
            EXPECT_EQ(Shown(), DragHighlight::ColorOf(o.kind));
        }
        // Past the ground's edge the block would go back: no cell is marked.
        MoveTo(ScreenOf({4000, 0, 4000}));
        EXPECT_EQ(Highlight().marker(), nullptr);
        // Brings the mark back first, so the check after the release shows that the drop itself
        // clears it.
        MoveTo(ScreenOf({1, 0, 0}));
        ASSERT_NE(Highlight().marker(), nullptr);
        // Move and release come in the same frame, without the two frames MoveTo allows, so the
        // block must go back by where the pointer was released, though the mark stood on a good
        // cell until then.
        Inject(engine::InputEvent::Move(ScreenOf({4000, 0, 4000})));
        Inject(engine::InputEvent::Up(ScreenOf({4000, 0, 4000})));
        Frame();
        EXPECT_EQ(Highlight().marker(), nullptr);
        // Put back where it was lifted, on its own layer again.
        EXPECT_EQ(held->layer(), 0);
        EXPECT_NEAR(held->position().x, 0, 1e-3);
        // The same node as was lifted, not a new model built in its place.
        EXPECT_EQ(ChildNamed(TileAt(0, 0), "modle(Clone)"), held);
    }
}

// A drop lands where the mark was, and the street shows the map the drop left.
TEST_F(DragFixture, EachDropLandsOnTheMarkedCell) {
    struct Case {
        const char* name;
        engine::Vec3 over;
        DropKind kind;
    };
    const std::vector<Case> cases = {
        {"the empty cell", {1, 0, 0}, DropKind::Move},
        {"the other block", {0, 0, 1}, DropKind::Swap},
        {"open ground beside the group", {2.2f, 0, 0.1f}, DropKind::NewCell},
        {"open ground above the group", {0.2f, 0, 2.3f}, DropKind::NewCell},
        {"open ground away from the group", {6, 0, -5}, DropKind::NewCell},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every drop changes the map, so each case starts again from the same four cells and two
        // blocks.
        map->girdDic.clear();
        AddGroup("g1", {Cell(0, 0), Cell(1, 0), Cell(0, 1), Cell(1, 1)});
        (*map->girdDic.find("g1"))[0]->buildData = Block("A");
        (*map->girdDic.find("g1"))[2]->buildData = Block("B", 1, 2);
        gs->RefreshMap();
        Zoom(4);
        const engine::Vec2 start = ModelOn(0, 0);
        Inject(engine::InputEvent::Move(start));
        Inject(engine::InputEvent::Down(start));
        Frames(36);
        ASSERT_NE(InputDriver::instance->touchModel->touchTra.Get(), nullptr);
        MoveTo(ScreenOf(c.over));
        ASSERT_NE(Highlight().marker(), nullptr);
        EXPECT_EQ(Shown(), DragHighlight::ColorOf(c.kind));
        // Copied before the release, since the marker is gone after the drop.
        const engine::Vec3 mark = Highlight().marker()->position();
        Inject(engine::InputEvent::Up(ScreenOf(c.over)));
        Frame();
        GirdPtr landed;
        // Looks for block A by its id through the whole map, because a drop may have put it on a
        // cell that did not exist before, in this group or a new one.
        for (const auto& [id, cells] : map->girdDic)
            for (const GirdPtr& cell : cells)
                if (cell->buildData && cell->buildData->id == "A") landed = cell;
        ASSERT_NE(landed, nullptr);
        EXPECT_NEAR(landed->posX, mark.x, 1e-4);
        EXPECT_NEAR(landed->posZ, mark.z, 1e-4);
        // The map has the block on the marked cell; this checks that the street has a model on the
        // tile there, and the line after compares the whole street with the map.
        EXPECT_NE(ChildNamed(TileAt(mark.x, mark.z), "modle(Clone)"), nullptr);
        EXPECT_EQ(gs->ShownDiffers(), "");
    }
}

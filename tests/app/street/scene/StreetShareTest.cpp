// Share selection on the street, placing received streets, and the read-only view.
#include "StreetFixture.h"
#include "app/net/MapSync.h"

using namespace streettest;

namespace {

// The tests call the street's GameSystem directly and then check three things: the map data, the
// nodes in the scene, and the uploads and share deletions the fixture recorded. SelectCanvases
// picks the option canvases that currently show a share toggle, which is how the selection test
// sees toggles appear and vanish. The placing tests put a street into MapMgr's cache, hand it to
// FillShareData and follow what becomes of the cached share. The last test draws someone else's
// street under checkPar and checks that it stays separate from ours.
std::vector<OptionCanvas*> SelectCanvases(engine::Engine& eng) {
    std::vector<OptionCanvas*> out;
    for (OptionCanvas* c : eng.FindObjectsOfType<OptionCanvas>())
        if (c->shareObj.Get()->activeSelf()) out.push_back(c);
    return out;
}

}  // namespace

TEST_F(StreetFixture, ShareSelectionPutsTogglesOnBlocksAndTicksFollowTheSelection) {
    auto a = Cell(0, 0), b = Cell(1, 0), c = Cell(5, 0);
    a->buildData = Block("a");
    b->buildData = Block("b");
    c->buildData = Block("c");
    // Cell (0, 1) carries no building. It gets no toggle, hence three canvases for four cells, but
    // it still counts when its group is selected.
    AddGroup("g1", {a, b, Cell(0, 1)});
    AddGroup("g2", {c});
    gs->RefreshMap();
    // A block's options were open before: that canvas comes back from the pool.
    BuildSystem::Instance().ShowOption(&gs->GetGirdByGirdData(a)->node(), OptionType::Model);
    BuildSystem::Instance().HideOption();
    gs->ShowShareSelect();
    EXPECT_TRUE(gs->IsShare);
    auto canvases = SelectCanvases(eng);
    ASSERT_EQ(canvases.size(), 3u);
    for (OptionCanvas* cv : canvases) {
        EXPECT_FALSE(cv->shareSelectImg.Get()->activeSelf());
        // These belong to the Model options opened above, so a reused canvas must not bring them
        // along. activeInHierarchy also accepts them being hidden through a parent.
        EXPECT_FALSE(cv->deleteObj.Get()->activeInHierarchy());
        EXPECT_FALSE(cv->layout.Get()->activeInHierarchy());
    }

    OptionCanvas* onA = nullptr;
    // Found by its cell, since the order in which the canvases are returned is not relied on.
    for (OptionCanvas* cv : canvases)
        if (cv->girdData == a) onA = cv;
    ASSERT_NE(onA, nullptr);
    onA->Select();
    EXPECT_TRUE(gs->IsSelect(a));
    EXPECT_TRUE(onA->shareSelectImg.Get()->activeSelf());
    onA->Select();  // twice: unselected again
    EXPECT_FALSE(gs->IsSelect(a));
    EXPECT_FALSE(onA->shareSelectImg.Get()->activeSelf());

    // A signboard selects its whole group, empty cells included, and the ticks follow.
    gs->SelectGroup("g1");
    EXPECT_EQ(gs->shareSlelectGirds.size(), 3u);
    // Only c lies in g2, so its tick stays off while a and b show theirs.
    for (OptionCanvas* cv : canvases)
        EXPECT_EQ(cv->shareSelectImg.Get()->activeSelf(), cv->girdData != c);
    gs->SelectGroup("g1");  // no duplicates
    EXPECT_EQ(gs->shareSlelectGirds.size(), 3u);
    // An empty group id adds nothing and also leaves the current selection alone.
    gs->SelectGroup("");
    EXPECT_EQ(gs->shareSlelectGirds.size(), 3u);

    auto sent = gs->FitShareData();
    ASSERT_NE(sent, nullptr);
    // The three selected cells all belong to g1, so they go out as one entry.
    EXPECT_EQ(sent->size(), 1u);

    gs->CancelShareSelect();
    EXPECT_FALSE(gs->IsShare);
    EXPECT_TRUE(gs->shareSlelectGirds.empty());
    EXPECT_TRUE(SelectCanvases(eng).empty());
    // With nothing selected the result is null, not an empty street.
    EXPECT_EQ(gs->FitShareData(), nullptr);
}

TEST_F(StreetFixture, AReceivedStreetDroppedAtAPointIsPlacedOrRefused) {
    AddGroup("mine", {Cell(0, 0), Cell(1, 0)});
    gs->RefreshMap();
    struct DropCase {
        const char* name;
        ::Vec3 at;
        bool placed;
    };
    // Our cells are at x 0 and 1, so a drop at x 3 lands two units from the nearest one. The
    // refused case leaves the map as it was, so the next case starts from the same street.
    const std::vector<DropCase> cases = {
        {"too close to the street", {3, 0, 0}, false},
        {"open ground", {10, 0, 10}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uploads.clear();
        deletedShares.clear();
        // A new MapMgr starts each round with only share 42 in its cache.
        MapMgr::DestroyInstance();
        auto street = std::make_shared<GirdDic>();
        street->insert("shared", {Cell(0, 0, "shared"), Cell(0, 1, "shared")});
        MapMgr::Instance().AddShareStreetData("42", street);
        const size_t before = map->girdDic.size();
        // Counters rather than flags: exactly one callback may run, and only once.
        int ok = 0, failed = 0;
        gs->FillShareData(
            c.at, street, [&] { ++ok; }, [&] { ++failed; });
        EXPECT_EQ(ok, c.placed ? 1 : 0);
        EXPECT_EQ(failed, c.placed ? 0 : 1);
        EXPECT_EQ(map->girdDic.size(), before + (c.placed ? 1 : 0));
        // A placed street means one upload, share 42 deleted and the cache emptied. A refused one
        // changes none of these, so the share is still there to be dropped elsewhere.
        EXPECT_EQ(uploads.size(), c.placed ? 1u : 0u);
        EXPECT_EQ(deletedShares, c.placed ? std::vector<int>{42} : std::vector<int>{});
        EXPECT_EQ(MapMgr::Instance().shareStreetDatas.size(), c.placed ? 0u : 1u);
        if (c.placed) {
            EXPECT_NE(gs->GetGirdDataByPos({10, 0, 9.5f}), nullptr);
        }
    }
}

TEST_F(StreetFixture, APlacedShareIsDeletedOnlyOnceTheMapHoldingItIsStored) {
    struct Case {
        const char* name;
        bool automatic;  // from the share message, else dropped at a point
        bool uploadFails;
        const char* shareId;  // null: the share is not in the cache
        std::vector<int> deleted;
        std::vector<long long> waiting;  // until a later upload is confirmed
    };
    // An id that is a number ends up in exactly one list: deleted if the upload went through,
    // waiting if it failed. An id that is no number, or a street missing from the cache, ends up
    // in neither.
    const std::vector<Case> cases = {
        {"stored", false, false, "42", {42}, {}},
        {"upload failed", false, true, "42", {}, {42}},
        {"automatic, stored", true, false, "43", {43}, {}},
        {"automatic, upload failed", true, true, "43", {}, {43}},
        {"an id that is no number", true, false, "notanumber", {}, {}},
        {"not in the cache", true, false, nullptr, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        map->girdDic.clear();
        AddGroup("mine", {Cell(0, 0)});
        uploads.clear();
        deletedShares.clear();
        MapMgr::DestroyInstance();
        // Waiting ids live in MapSync and outlast the new MapMgr. Without the reset, 42 from
        // "upload failed" would still be waiting in "automatic, stored", which expects none.
        MapSync::Instance()->Reset();
        // Set before the placing, because the upload is already attempted inside FillShareData;
        // the checks below follow without any waiting.
        uploadFails = c.uploadFails;
        auto street = std::make_shared<GirdDic>();
        // The cell's own place equals the drop point used below, so both ways of placing can be
        // checked at (20, 0, 20).
        street->insert("mine", {Cell(20, 20, "mine")});  // same id as ours: renamed, not merged
        // FillShareData is given the street but no id, so the id can only come from this cache
        // entry.
        if (c.shareId) MapMgr::Instance().AddShareStreetData(c.shareId, street);
        if (c.automatic) {
            gs->FillShareData(street);
        } else {
            int ok = 0;
            gs->FillShareData(
                {20, 0, 20}, street, [&] { ++ok; }, [] {});
            // Success here means the street was placed; it is reported even when the upload fails.
            EXPECT_EQ(ok, 1);
        }
        // The street is on the map whatever the upload did, so it leaves the tray.
        ASSERT_EQ(map->girdDic.size(), 2u);
        EXPECT_EQ(uploads.size(), 1u);
        EXPECT_TRUE(MapMgr::Instance().shareStreetDatas.empty());
        EXPECT_EQ(deletedShares, c.deleted);
        EXPECT_EQ(MapSync::Instance()->SharesWaiting(), c.waiting);
        const GirdPtr placed = gs->GetGirdDataByPos({20, 0, 20});
        ASSERT_NE(placed, nullptr);
        EXPECT_NE(placed->mapGroup, "mine");
    }
    MapSync::Instance()->Reset();
}

TEST_F(StreetFixture, AnEmptyReceivedStreetDroppedAnywhereIsAcceptedAndLeavesTheTray) {
    AddGroup("mine", {Cell(0, 0)});
    gs->RefreshMap();
    auto street = std::make_shared<GirdDic>();
    MapMgr::Instance().AddShareStreetData("9", street);
    int ok = 0, failed = 0;
    // Even right on the street: there is nothing to come too close.
    gs->FillShareData(
        {0, 0, 0}, street, [&] { ++ok; }, [&] { ++failed; });
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(map->girdDic.size(), 1u);
    EXPECT_TRUE(uploads.empty());  // the map did not change
    // No upload has to be confirmed first, as the map holds nothing from this share, so it is
    // deleted straight away.
    EXPECT_EQ(deletedShares, std::vector<int>{9});
    EXPECT_TRUE(MapMgr::Instance().shareStreetDatas.empty());
}

TEST_F(StreetFixture, TheViewShowsAnotherStreetApartFromOurs) {
    AddGroup("mine", {Cell(0, 0)});
    gs->RefreshMap();
    engine::Node* view = gs->checkPar.Get();
    auto friendA = std::make_shared<GirdDic>();
    auto shown = Cell(3, 3, "fa");
    shown->buildData = Block("");  // an empty id still shows in the view
    friendA->insert("fa", {shown, Cell(4, 3, "fa")});
    friendA->insert("fb", {Cell(9, 9, "fb")});
    gs->RefreshOtherMap(friendA.get());
    EXPECT_EQ(Active(view, "gird(Clone)").size(), 3u);
    // One board for each group, fa and fb, however many cells a group has.
    EXPECT_EQ(Active(view, "Board(Clone)").size(), 2u);
    EXPECT_FALSE(Active(view, "road(Clone)").empty());
    for (engine::Node* n : view->children())
        if (n->activeSelf()) {
            EXPECT_EQ(n->layer(), StreetLayers::kCheck);
        }
    // Without this flag the loop would also pass if no model had been drawn at all.
    bool model = false;
    for (engine::Node* t : Active(view, "gird(Clone)"))
        if (engine::Node* m = ChildNamed(t, "modle(Clone)")) {
            model = true;
            EXPECT_EQ(m->layer(), StreetLayers::kCheck);
        }
    EXPECT_TRUE(model);
    // Boards at the view's own tiles.
    bool boardAtShown = false;
    // The board of fa stands 0.6 in x and 0.5 in z below cell (3, 3), so at (2.4, 2.5). The
    // tolerance absorbs float rounding.
    for (engine::Node* b : Active(view, "Board(Clone)"))
        boardAtShown |=
            std::abs(b->position().x - 2.4f) < 1e-4f && std::abs(b->position().z - 2.5f) < 1e-4f;
    EXPECT_TRUE(boardAtShown);
    // Our street is untouched and the view's tiles are not ours.
    EXPECT_EQ(Tiles().size(), 1u);
    EXPECT_EQ(gs->GetGirdByGirdData(shown), nullptr);
    EXPECT_TRUE(uploads.empty());

    // A second street replaces the first completely; an empty one leaves the view empty.
    auto friendB = std::make_shared<GirdDic>();
    friendB->insert("x", {Cell(-5, 0, "x")});
    gs->RefreshOtherMap(friendB.get());
    // Down from three tiles and two boards to one of each, so nothing active remains from the
    // first street.
    EXPECT_EQ(Active(view, "gird(Clone)").size(), 1u);
    EXPECT_EQ(Active(view, "Board(Clone)").size(), 1u);
    GirdDic none;
    gs->RefreshOtherMap(&none);
    EXPECT_TRUE(Active(view, "gird(Clone)").empty());
    EXPECT_TRUE(Active(view, "road(Clone)").empty());

    // Taps on the street's layer never reach the view.
    gs->RefreshOtherMap(friendA.get());
    Frame();
    for (engine::Node* t : Active(view, "gird(Clone)")) {
        // Aims just above the tile with a mask holding only the kGird layer. Hitting nothing, or
        // something of our own street, is fine; only a node below the view would be wrong.
        engine::Node* hit =
            Pick(ScreenOf(t->position() + engine::Vec3{0, 0.06f, 0}), 1u << StreetLayers::kGird);
        if (hit) {
            EXPECT_FALSE(hit->IsChildOf(view));
        }
    }
}

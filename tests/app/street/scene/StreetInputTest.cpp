// Pointer gestures on real frames: dragging the build button onto the ground and dragging
// a received street out of the tray.
#include "StreetFixture.h"
#include "app/street/scene/ShareStreetItem.h"
#include "app/ui/Prompts.h"
#include "engine/input/Input.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Widgets.h"

using namespace streettest;

namespace {

// Gestures are injected as input events with a frame after each step, so the components under test
// receive them through the engine's own dispatch instead of direct calls.
struct PointerFixture : StreetFixture {
    void Press(engine::Vec2 p) {
        // The move comes first so that the pointer is already at the point when the press arrives;
        // Release does the same before letting go.
        gfx.input().Inject(engine::InputEvent::Move(p));
        gfx.input().Inject(engine::InputEvent::Down(p));
        Frame();
    }
    void MoveTo(engine::Vec2 p) {
        gfx.input().Inject(engine::InputEvent::Move(p));
        Frame();
    }
    void Release(engine::Vec2 p) {
        gfx.input().Inject(engine::InputEvent::Move(p));
        gfx.input().Inject(engine::InputEvent::Up(p));
        Frame();
    }
    void Drag(engine::Vec2 from, engine::Vec2 to) {
        Press(from);
        // Eight equal steps, the last landing exactly on the target: from x = 100 to 160 the
        // pointer passes 107.5, 115 and so on up to 160.
        for (int i = 1; i <= 8; ++i) MoveTo(from + (to - from) * (static_cast<float>(i) / 8));
        Release(to);
    }
    // A UI square at a screen point (the canvas matches the screen 1:1 here).
    engine::Node* UiSquare(const char* name, engine::Vec2 at) {
        engine::Node* n = eng.CreateNode(name, UIManager::Instance()->CanvasTrans());
        auto* r = n->AddComponent<engine::RectTransform>();
        // With both anchors in the canvas corner, the anchored position can be given directly as a
        // screen point.
        r->SetAnchors({0, 0}, {0, 0});
        r->SetSizeDelta({120, 120});
        r->SetAnchoredPosition(at);
        n->AddComponent<engine::UIImage>();
        return n;
    }
    size_t ActivePreviews() {
        size_t n = 0;
        // The preview has the same node name as the laid tiles. Those hang under the street's
        // parent node, so having no parent is what tells a preview apart.
        for (engine::Node* g : eng.scenes().FindNodesNamed("gird(Clone)"))
            if (g->activeSelf() && !g->parent()) ++n;
        return n;
    }
};

}  // namespace

TEST_F(PointerFixture, DraggingTheBuildButtonOntoTheGroundLaysACell) {
    AddGroup("g", {Cell(0, 0)});
    gs->RefreshMap();
    engine::Node* btn = UiSquare("CreateBtn", {100, 100});
    btn->AddComponent<CreateBtn>();
    Frame();

    struct DragCase {
        const char* name;
        engine::Vec2 to;
        bool creates;
    };
    // Projected from cell (3, -3), which lies away from the only cell at (0, 0), so the drop must
    // add a new one exactly there.
    const engine::Vec2 ground = ScreenOf({3, 0, -3});
    const std::vector<DragCase> cases = {
        {"a short drag creates nothing", {160, 150}, false},
        {"a drop on open ground", ground, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uploads.clear();
        const size_t cells = map->CellCount();
        // Press and moves are written out instead of using Drag, because the preview has to be
        // examined while the button is still held.
        Press({100, 100});
        for (int i = 1; i <= 8; ++i)
            MoveTo(engine::Vec2{100, 100} + (c.to - engine::Vec2{100, 100}) * (i / 8.f));
        // The preview follows the pointer in front of the ground, inside the view.
        engine::Node* preview = nullptr;
        for (engine::Node* g : eng.scenes().FindNodesNamed("gird(Clone)"))
            if (g->activeSelf() && !g->parent()) preview = g;
        ASSERT_NE(preview, nullptr);
        const engine::Vec3 s = Cam().WorldToScreenPoint(preview->position());
        EXPECT_NEAR(s.x, c.to.x, 1);
        EXPECT_NEAR(s.y, c.to.y, 1);
        EXPECT_GT(s.z, Cam().nearClipPlane);
        // Depth from the camera: the preview must be nearer than the ground plane's centre, or the
        // ground could cover it.
        EXPECT_LT(s.z, Cam().WorldToScreenPoint(gs->plane.Get()->position()).z);
        Release(c.to);
        EXPECT_EQ(map->CellCount(), cells + (c.creates ? 1 : 0));
        EXPECT_EQ(uploads.size(), c.creates ? 1u : 0u);
        EXPECT_EQ(ActivePreviews(), 0u);  // the preview always goes back
        if (c.creates) {
            engine::Node* tile = TileAt(3, -3);
            ASSERT_NE(tile, nullptr);
            // The freshly laid tile also becomes the selected one, which later build actions work
            // on.
            EXPECT_EQ(BuildSystem::Instance().SelectObj(), tile);
        }
    }
}

// A refused drop must leave the map, the share record and the tray item as they were and show the
// tip; an accepted one changes all three and shows none.
TEST_F(PointerFixture, DraggingAReceivedStreetOutOfTheTray) {
    AddGroup("mine", {Cell(0, 0)});
    gs->RefreshMap();
    struct TrayCase {
        const char* name;
        ::Vec3 dropWorld;
        bool placed;
    };
    const std::vector<TrayCase> cases = {
        {"too close to the street", {2, 0, 0}, false},
        {"open ground", {0, 0, -6}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uploads.clear();
        deletedShares.clear();
        logLines.clear();
        auto street = std::make_shared<GirdDic>();
        street->insert("shared", {Cell(0, 0, "shared")});
        // Registered under the same pointer the item is given below. The key "7" comes back as the
        // number 7 in deletedShares once the street is placed.
        MapMgr::Instance().AddShareStreetData("7", street);
        engine::Node* item = UiSquare("ShareStreetItem(Clone)", {320, 80});
        item->AddComponent<ShareStreetItem>()->SetData(street);
        Frame();
        const size_t groups = map->girdDic.size();
        Drag({320, 80}, ScreenOf(ToEngine(c.dropWorld)));
        EXPECT_EQ(map->girdDic.size(), groups + (c.placed ? 1 : 0));
        EXPECT_EQ(deletedShares, c.placed ? std::vector<int>{7} : std::vector<int>{});
        EXPECT_EQ(item->activeSelf(), !c.placed);
        auto* tip = UIManager::Instance()->GetUI<CommonTipPanel>();
        // The panel may not exist if no tip has been shown yet, so the null test has to come
        // first.
        const bool tipShown =
            tip && tip->isShow && tip->tipText.Get()->text == ShareStreetItem::kPlaceFailed;
        EXPECT_EQ(tipShown, !c.placed);
        // Otherwise the tip from the refused drop would still be up and count against the next
        // case.
        if (tip) tip->Hide();
        if (c.placed) {
            // The shared cell sits at (0, 0) in its own street, so its tile at (0, -6) shows the
            // street was shifted to the drop point.
            EXPECT_NE(TileAt(0, -6), nullptr);
        }
        // Drops the registered street, so the next case can use key "7" on a new instance.
        MapMgr::DestroyInstance();
    }
}

// Item and press are put on opposite sides of the 250-pixel limit. Pressing at 270 - 55 = 215
// would be refused if the press counted, yet the drop is placed; pressing at 240 + 55 = 295 would
// pass, yet it is refused.
TEST_F(PointerFixture, ATrayDropIsJudgedByItsDistanceFromTheItemNotFromThePress) {
    AddGroup("mine", {Cell(0, 0)});
    gs->RefreshMap();
    const engine::Vec2 drop = ScreenOf({0, 0, -6});
    engine::Vec2 toCentre = engine::Vec2{320, 568} - drop;
    // Scaled to length one, so the distances in the cases are screen pixels. The line runs towards
    // the middle of the 640 x 1136 window, which keeps the item in view.
    toCentre = toCentre * (1 / std::sqrt(toCentre.x * toCentre.x + toCentre.y * toCentre.y));
    struct Case {
        const char* name;
        float itemFromDrop;
        // 55 is less than half the item's side of 60, so the press hits the item whichever way the
        // line runs.
        float pressFromItem;  // along the same line, inside the 120-pixel item
        bool placed;
    };
    const std::vector<Case> cases = {
        {"250 or more from the item, pressed nearer the drop", 270, -55, true},
        {"under 250 from the item, pressed farther away", 240, 55, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        deletedShares.clear();
        auto street = std::make_shared<GirdDic>();
        street->insert("shared", {Cell(0, 0, "shared")});
        MapMgr::Instance().AddShareStreetData("7", street);
        const engine::Vec2 at = drop + toCentre * c.itemFromDrop;
        engine::Node* item = UiSquare("ShareStreetItem(Clone)", at);
        item->AddComponent<ShareStreetItem>()->SetData(street);
        Frame();
        // Counted anew for each case, because the street placed by the first one stays in the map.
        const size_t groups = map->girdDic.size();
        Drag(at + toCentre * c.pressFromItem, drop);
        EXPECT_EQ(map->girdDic.size(), groups + (c.placed ? 1 : 0));
        EXPECT_EQ(deletedShares, c.placed ? std::vector<int>{7} : std::vector<int>{});
        EXPECT_EQ(item->activeSelf(), !c.placed);
        if (item->activeSelf()) eng.Destroy(item);
        MapMgr::DestroyInstance();
        Frame();
    }
}

// Calls OnBeginDrag directly with a press 45 and 40 pixels off the item's centre, so a preview
// placed at the press or the pointer would miss the half-pixel tolerance.
TEST_F(PointerFixture, TheTrayPreviewStartsAtTheItem) {
    engine::Node* item = UiSquare("ShareStreetItem(Clone)", {320, 80});
    auto* tray = item->AddComponent<ShareStreetItem>();
    tray->SetData(std::make_shared<GirdDic>());
    Frame();
    engine::PointerEventData e;
    e.pressPosition = {365, 120};  // a corner of the item
    e.position = {368, 124};
    tray->OnBeginDrag(e);
    engine::Node* preview = tray->dragStreetObj.Get();
    ASSERT_NE(preview, nullptr);
    auto* rect = preview->GetComponent<engine::RectTransform>();
    ASSERT_NE(rect, nullptr);
    // The anchored position is relative to the preview's parent, so the item's screen point is
    // converted into that space before comparing.
    const engine::Vec2 expected = rect->parentRect()->ScreenToLocal({320, 80});
    EXPECT_NEAR(rect->anchoredPosition().x, expected.x, 0.5f);
    EXPECT_NEAR(rect->anchoredPosition().y, expected.y, 0.5f);
    // No release follows the hand-made drag, so its state is reset here.
    tray->ResetState();
}

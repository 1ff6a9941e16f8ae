// Street gestures on real frames: the input mask's gate, long-press dragging of blocks and
// tap actions by tag.
#include <gtest/gtest.h>

#include "StreetFixture.h"
#include "app/input/TouchModel.h"
#include "engine/physics/Physics.h"

namespace inputtest {
namespace {

using StreetInput = StreetFixture;

TEST_F(StreetInput, PressOnAPanelNeverMovesTheCamera) {
    const Vec3 start = camNode->position();
    Press({225, 750});  // on the panel
    MoveTo({225, 300}, 10);
    MoveTo({100, 300}, 10);
    Release({100, 300});
    Frames(30);
    EXPECT_EQ(camNode->position(), start);
    EXPECT_FALSE(driver->blockRayCast);
}

TEST_F(StreetInput, PressOnTheStreetPansUntilReleaseEvenOverAPanel) {
    const Vec3 start = camNode->position();
    Press({225, 400});
    EXPECT_TRUE(driver->blockRayCast);
    MoveTo({225, 750}, 10);  // ends over the panel
    const Vec3 mid = camNode->position();
    EXPECT_NE(mid, start);
    MoveTo({225, 760}, 2);
    Release({225, 760});
    EXPECT_FALSE(driver->blockRayCast);
    // The pull goes on after the release until the camera reaches its target.
    Frames(120);
    EXPECT_NE(camNode->position(), mid);
    // Dragging the pointer up moves the street up: the camera goes down the map.
    EXPECT_LT(camNode->position().z, start.z);
}

TEST_F(StreetInput, ThePressFrameIsForwardedSoThePanGrabsWhereItBegan) {
    const Vec3 start = camNode->position();
    Press({225, 400});
    MoveTo({245, 400});
    Frame();  // a move's callback still sees the previous position; the next tick sees this one
    // 20 pixels at 2 * 5 world units per 800 pixels, against the drag.
    const float perPixel = 2 * cam->orthographicSize / 800;
    EXPECT_TRUE(engine::Approximately(touchCamera->targetPos,
                                      start - camNode->right() * (20 * perPixel), 1e-3f));
    Release({245, 400});
}

TEST_F(StreetInput, DropRoundsHalvesUp) {
    struct Case {
        Vec3 hit, cell;
    };
    const std::vector<Case> cases = {
        {{2.5f, 0, 0}, {3, 0, 0}},         {{-2.5f, 0, 0}, {-2, 0, 0}},
        {{2.49f, 0, -0.51f}, {2, 0, -1}},  {{-0.5f, 0, 0.5f}, {0, 0, 1}},
        {{0.2f, 0.7f, -3.5f}, {0, 0, -3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TouchModel::DropCell(c.hit), c.cell) << c.hit.x << "," << c.hit.z;
}

TEST_F(StreetInput, LongPressDragAndDrop) {
    struct Case {
        const char* name;
        Vec3 to;
        // Expected after the drop: block names on (0,0), (1,0), (2,0) and on `to`'s cell.
        std::string at00, at10, at20, atTo;
        int syncs;
    };
    const std::vector<Case> cases = {
        {"onto an empty cell moves the block", {1, 0, 0}, "", "A", "B", "A", 1},
        {"onto another block swaps the two", {2, 0, 0}, "B", "", "A", "A", 1},
        {"onto its own cell keeps it", {0, 0, 0}, "A", "", "B", "A", 1},
        {"onto bare ground makes a cell there", {0, 0, -5}, "", "", "B", "A", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        map.girdDic.clear();
        for (engine::Node* n : street->children()) eng.Destroy(n);
        Frame();
        syncs = 0;
        calls.clear();
        AddCell(0, 0, "g1", "A");
        AddCell(1, 0, "g1");
        AddCell(2, 0, "g1", "B");
        Frame();
        LongPressDrag({0, 0.3f, 0}, c.to);
        auto name = [&](float x, float z) {
            GirdPtr g = CellAt(x, z);
            return g && g->buildData && g->buildData->name ? *g->buildData->name : std::string();
        };
        EXPECT_EQ(name(0, 0), c.at00);
        EXPECT_EQ(name(1, 0), c.at10);
        EXPECT_EQ(name(2, 0), c.at20);
        EXPECT_EQ(name(c.to.x, c.to.z), c.atTo);
        EXPECT_EQ(syncs, c.syncs);
        // A cell that takes the block joins the source's group; a new cell in open
        // ground starts its own.
        ASSERT_TRUE(CellAt(c.to.x, c.to.z));
        EXPECT_EQ(CellAt(c.to.x, c.to.z)->mapGroup == CellAt(0, 0)->mapGroup, c.to.z == 0);
        EXPECT_TRUE(errors.empty());
    }
}

TEST_F(StreetInput, MovedPressPansAndLiftsNothing) {
    AddCell(0, 0, "g1", "A");
    engine::Node* model = street->GetChild(0)->GetChild(0);
    Frame();
    const Vec3 camStart = camNode->position();
    Press(Screen({0, 0.3f, 0}));
    MoveTo(Screen({0, 0.3f, 0}) + Vec2{40, 0}, 2);
    Frames(40);  // past the long press, still held
    MoveTo(Screen({0, 0.3f, 0}) + Vec2{80, 0}, 5);
    EXPECT_FALSE(driver->touchModel->touchTra);
    Release(gfx.input().PointerPosition());
    EXPECT_EQ(model->position(), (Vec3{0, 0.3f, 0}));
    EXPECT_NE(camNode->position(), camStart);
    EXPECT_EQ(syncs, 0);
}

TEST_F(StreetInput, HeldBlockStopsThePanAndDropOffTheGroundPutsItBack) {
    ground->SetLocalScale({4, 1, 4});  // the view reaches past the plane
    AddCell(0, 0, "g1", "A");
    engine::Node* model = street->GetChild(0)->GetChild(0);
    Frame();
    Press(Screen({0, 0.3f, 0}));
    Frames(40);
    ASSERT_EQ(driver->touchModel->touchTra.Get(), model);
    const Vec3 camStart = camNode->position();
    MoveTo({440, 10}, 10);  // past the plane's corner
    EXPECT_EQ(camNode->position(), camStart);
    EXPECT_NE(model->position(), (Vec3{0, 0.3f, 0}));
    Release({440, 10});
    EXPECT_EQ(model->position(), (Vec3{0, 0.3f, 0}));
    EXPECT_FALSE(driver->touchModel->touchTra);
    EXPECT_EQ(syncs, 0);
    ASSERT_TRUE(CellAt(0, 0)->buildData);
    EXPECT_EQ(*CellAt(0, 0)->buildData->name, "A");
}

// One street with every kind of pickable object; each row taps one of them.
struct TapStreet : StreetFixture {
    engine::Node* optionRoot = nullptr;

    engine::Node* Pickable(const std::string& name, const std::string& tag, Vec3 at,
                           engine::Node* parent = nullptr) {
        engine::Node* n = parent ? parent->CreateChild(name) : street->CreateChild(name);
        n->SetTag(tag);
        n->SetLayer(8);
        n->SetPosition(at);
        n->AddComponent<engine::BoxCollider>()->size = {0.8f, 0.2f, 0.8f};
        return n;
    }

    void SetUp() override {
        StreetFixture::SetUp();
        // Zooming would move the targets between frames; the home test turns it on itself.
        AppSettings::Instance().config.openCameraScale = false;
        AddCell(0, 0, "g1", "A");
        AddCell(1, 0, "g1");
        Pickable("g1", "Board", {-2, 0, 0});
        Pickable("BtnFriend(Clone)", "Friend", {-2, 0, 2});
        Pickable("BtnHome(Clone)", "Home", {0, 0, 2});
        Pickable("BtnMenu(Clone)", "Menu", {2, 0, 2});
        // An option panel: root > row > buttons, and "Delete" right under the root.
        optionRoot = street->CreateChild("OptionCanvas(Clone)");
        engine::Node* row = optionRoot->CreateChild("Row");
        Pickable("Link", "Option", {-2, 0, -2}, row);
        Pickable("Edit", "OptionEditor", {-1, 0, -2}, row);
        Pickable("Jump", "OptionJump", {0, 0, -2}, row);
        Pickable("Share", "OptionShare", {1, 0, -2}, row);
        Pickable("Tick", "OptionSelect", {2, 0, -2}, row);
        Pickable("Bin", "Delete", {1, 0, -3.5f}, optionRoot);
        Frame();
    }
};

// What each tag does in the real scene is walked by the journeys (tests/journeys).

TEST_F(TapStreet, MovedPressIsNoTap) {
    Press(Screen({1, 0, 0}));
    MoveTo(Screen({1, 0, 0}) + Vec2{3, 0});
    calls.clear();
    Release(gfx.input().PointerPosition());
    EXPECT_EQ(calls, std::vector<std::string>{});
}

TEST_F(TapStreet, SignboardForgetsTheSelectedCell) {
    Tap(Screen({0, 0, 0}));
    EXPECT_TRUE(driver->touchModel->selectObj);
    Tap(Screen({-2, 0, 0}));
    EXPECT_FALSE(driver->touchModel->selectObj);
}

TEST_F(TapStreet, HomeZoomsOutOnlyWithCameraZoomOn) {
    for (bool zoom : {false, true}) {
        SCOPED_TRACE(zoom);
        AppSettings::Instance().config.openCameraScale = zoom;
        cam->orthographicSize = 5;
        Tap(Screen({0, 0, 2}));
        Frames(30);
        // Home: as far out as the view stays on the ground.
        EXPECT_FLOAT_EQ(cam->orthographicSize, zoom ? touchCamera->MaxSize() : 5.f);
        if (zoom) {
            EXPECT_GT(cam->orthographicSize, 5.f);
        }
    }
}

}  // namespace
}  // namespace inputtest

// Street input over the real street scene: the controller, its templates and pool, the build
// options, and the input installed the way the main scene does it.
#include <gtest/gtest.h>

#include "PointerGestures.h"
#include "app/core/AppEngine.h"
#include "app/core/ConfigMgr.h"
#include "app/core/Log.h"
#include "app/input/InputDriver.h"
#include "app/input/StreetInput.h"
#include "app/input/StreetPort.h"
#include "app/input/TouchCamera.h"
#include "app/input/TouchModel.h"
#include "app/res/Loaders.h"
#include "app/res/ResTypes.h"
#include "app/res/ResourcesManager.h"
#include "app/res/SceneObjectPool.h"
#include "app/street/model/MapMgr.h"
#include "app/street/scene/BuildSystem.h"
#include "app/street/scene/GameSystem.h"
#include "app/street/scene/StreetScene.h"
#include "app/ui/UIManager.h"
#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/ui/UISystem.h"
#include "engine/window/Graphics.h"
#include "support/AppFixture.h"

namespace {

using engine::Vec2;
using engine::Vec3;

// Without a block name buildData stays null, which makes the cell an empty one. The id uses
// std::to_string on doubles, so group g1 at (0, 1) gives "g10.000000_1.000000".
GirdPtr Cell(double x, double z, const std::string& group, const std::string& block = {},
             int type = 1) {
    auto c = std::make_shared<GirdData>();
    c->posX = x;
    c->posZ = z;
    c->mapGroup = group;
    c->id = group + std::to_string(x) + "_" + std::to_string(z);
    if (!block.empty()) {
        c->buildData = std::make_shared<BuildData>();
        c->buildData->id = block;
        c->buildData->name = block;
        c->buildData->type = type;
        // A due date far ahead, so that the block does not depend on the day the test runs.
        c->buildData->dueTime = "2999/1/1 0:00:00";
        c->buildData->mapGroup = group;
    }
    return c;
}

// The fixture passes its own type to PointerGestures, which supplies Press, MoveTo, Release and
// Tap. Those take screen pixels, so tests convert world points with Screen or ScreenOfChild first.
struct RealStreet : support::AppFixture, PointerGestures<RealStreet> {
    RealStreet()
        : support::AppFixture(
              {.width = 640, .height = 1136, .loadFont = false, .draw = true, .resources = true}) {}
    // Shared with the controller through SetMap. A test edits girdDic directly and then calls
    // RefreshMap to bring the scene in line.
    std::shared_ptr<MapData> map = std::make_shared<MapData>();
    std::vector<std::string> uploads;
    GameSystem* gs = nullptr;
    engine::Camera* cam = nullptr;

    void SetUp() override {
        support::AppFixture::SetUp();
        // A failed ASSERT inside the base SetUp only returns from that function, so the failure
        // has to be checked here before going on.
        ASSERT_FALSE(HasFatalFailure());
        AppSettings::Instance().config.openCameraScale = true;
        gfx.physics->syncEveryQuery = true;
        Log::SetSink([](Log::Level, std::string_view, std::string_view) {});
        BuildStreetScene(eng);
        // The input is installed on a scene that is already built, and GameSystem::Instance is
        // read only after both steps.
        ASSERT_TRUE(InstallStreetInput(eng));
        gs = GameSystem::Instance;
        ASSERT_NE(gs, nullptr);
        gs->SetMap(map);
        // Stands in for the server: it keeps the JSON and reports success before returning, so a
        // save is complete within the call. The failure callback is never used. The size of
        // uploads is thus the number of saves.
        GameSystem::HooksOf(eng).mapUploader = [this](const std::string& json,
                                                      std::function<void()> ok,
                                                      std::function<void(const std::string&)>) {
            uploads.push_back(json);
            ok();
        };
        cam = StreetMainCamera(eng);
        // A square of four cells: block A at (0, 0), an empty cell at (1, 0), block B at (0, 1)
        // and a type 3 block at (1, 1), whose tile carries the home button.
        map->girdDic.insert("g1", {Cell(0, 0, "g1", "A"), Cell(1, 0, "g1"), Cell(0, 1, "g1", "B"),
                                   Cell(1, 1, "g1", "home", 3)});
        gs->RefreshMap();
        Frame();
    }
    void Frame() { eng.RunFrame(1.0 / 60); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    Vec2 Screen(Vec3 w) const {
        const Vec3 s = cam->WorldToScreenPoint(w);
        return {s.x, s.y};
    }
    // The centre of the collider of the active object named `name` on the tile at (x, z).
    Vec2 ScreenOfChild(float x, float z, const std::string& name) {
        gfx.physics->SyncTransforms();  // bounds are as of the last sync; a rebuild moved them
        // Only active tiles count, and positions are compared with a small tolerance because they
        // are floats. A matching child without a box collider in its subtree is passed over.
        for (engine::Node* tile : gs->girdPar->children()) {
            if (!tile->activeSelf() || tile->name() != "gird(Clone)") continue;
            if (std::abs(tile->position().x - x) > 1e-4f ||
                std::abs(tile->position().z - z) > 1e-4f)
                continue;
            for (engine::Node* c : tile->children())
                if (c->activeSelf() && c->name() == name)
                    if (auto* box = c->GetComponentInChildren<engine::BoxCollider>())
                        return Screen((box->worldMin() + box->worldMax()) * 0.5f);
        }
        // A fatal assertion cannot be used in a function that returns a value, so this records the
        // failure and the test goes on with pixel (0, 0).
        ADD_FAILURE() << "no " << name << " on " << x << "," << z;
        return {};
    }
    // An empty string stands for no cell, a cell without a block and a block without a name alike.
    std::string BlockAt(float x, float z) {
        GirdPtr g = StreetRules::GetGirdDataByPos(map->girdDic, {x, 0, z});
        return g && g->buildData && g->buildData->name ? *g->buildData->name : std::string();
    }
};

TEST_F(RealStreet, TapOnAnEmptyCellShowsOnlyTheCreateOption) {
    Tap(Screen({1, 0, 0}));
    OptionCanvas* options = BuildSystem::Instance().optionObj.Get();
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->node().activeInHierarchy());
    EXPECT_TRUE(options->createBtn->activeSelf());
    EXPECT_FALSE(options->jumpBtn->activeSelf());
    EXPECT_FALSE(options->editorBtn->activeSelf());
    // The panel hangs under the selected object, so its parent also shows which tile was picked.
    EXPECT_EQ(options->node().parent(), InputDriver::instance->touchModel->selectObj.Get());
    EXPECT_TRUE(uploads.empty());
}

TEST_F(RealStreet, LongPressDropsMoveSwapOrCreate) {
    struct Case {
        const char* name;
        Vec3 to;
        std::string atA, atTo;  // block names left on (0,0) and on the target
    };
    // The last target has no cell in the map, so the drop has to create one before A can be found
    // there.
    const std::vector<Case> cases = {
        {"onto the empty cell", {1, 0, 0}, "", "A"},
        {"onto the other block", {0, 0, 1}, "B", "A"},
        {"onto bare ground", {-3, 0, 0}, "", "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every drop changes the map, so each row builds it anew. uploads is cleared after the
        // refresh, which leaves only the drop's own save to be counted.
        map->girdDic.clear();
        map->girdDic.insert("g1", {Cell(0, 0, "g1", "A"), Cell(1, 0, "g1"), Cell(0, 1, "g1", "B"),
                                   Cell(1, 1, "g1", "home", 3)});
        gs->RefreshMap();
        Frame();
        uploads.clear();
        // Aims at the centre of the model's collider, so that the press picks the block and not
        // the tile under it.
        Press(ScreenOfChild(0, 0, "modle(Clone)"));
        // 36 frames of 1/60 s hold the pointer still for 0.6 s, long enough for the block to be
        // lifted.
        Frames(36);
        ASSERT_TRUE(InputDriver::instance->touchModel->touchTra);
        MoveTo(Screen(c.to), 12);
        Release(Screen(c.to));
        EXPECT_EQ(BlockAt(0, 0), c.atA);
        EXPECT_EQ(BlockAt(c.to.x, c.to.z), c.atTo);
        EXPECT_EQ(uploads.size(), 1u);
    }
}

TEST_F(RealStreet, HomeZoomsOut) {
    const float start = cam->orthographicSize;
    Tap(ScreenOfChild(1, 1, "BtnHome(Clone)"));
    // Half a second for the zoom to run to its end.
    Frames(30);
    // As far as the view stays on the ground.
    EXPECT_GT(cam->orthographicSize, start + 1);
    EXPECT_FLOAT_EQ(cam->orthographicSize, InputDriver::instance->touchCamera->MaxSize());
}

// Framing through the live controller: a placed received street brings the whole street into
// view, on the ground the scene draws.
TEST_F(RealStreet, PlacingAReceivedStreetShowsTheWholeStreet) {
    auto received = std::make_shared<GirdDic>();
    // The received cells lie at x 6 and 7, apart from the fixture's own cells at 0 and 1, so the
    // camera has to move or zoom to show them.
    received->insert("far", {Cell(6, 0, "far", "C"), Cell(7, 0, "far")});
    gs->FillShareData(received);
    gs->RefreshMap();
    Frames(40);
    TouchCamera* tc = InputDriver::instance->touchCamera;
    EXPECT_FALSE(tc->isSystem);
    ASSERT_TRUE(tc->panArea());
    const TouchCamera::Area a = *tc->panArea();
    // The rightmost cell is at x 7, and the pan area reaches one margin beyond it.
    EXPECT_FLOAT_EQ(a.maxX, 7 + TouchCamera::kStreetMargin);
    for (float x : {a.minX, a.maxX})
        for (float z : {a.minZ, a.maxZ}) {
            // Viewport coordinates run from 0 to 1 across the view. All four corners of the area
            // must fall inside, give or take a thousandth for rounding.
            const Vec3 v = cam->WorldToViewportPoint({x, 0, z});
            EXPECT_TRUE(v.x >= -1e-3f && v.x <= 1.001f && v.y >= -1e-3f && v.y <= 1.001f)
                << x << "," << z << ": " << v.x << "," << v.y;
        }
    gfx.physics->SyncTransforms();
    // A ray through each corner of the window must hit the ground layer, so the view shows nothing
    // beyond the ground.
    for (float x : {0.f, 1.f})
        for (float y : {0.f, 1.f}) {
            engine::RaycastHit hit;
            const Vec2 px{x * cam->pixelWidth(), y * cam->pixelHeight()};
            EXPECT_TRUE(gfx.physics->Raycast(cam->ScreenPointToRay(px), hit, 1000, kGroundMask))
                << x << "," << y;
        }
}

TEST_F(RealStreet, PanStopsAtTheGroundsEdge) {
    const Vec3 start = cam->node().position();
    bool overGround = true;
    // Ten drags of 500 pixels add up to far more than the 640 pixel window is wide, enough to push
    // the camera against the edge.
    for (int i = 0; i < 10; ++i) {
        Press({100, 568});
        MoveTo({600, 568}, 10);
        Release({600, 568});
        // The camera goes on moving after the release, so it is checked on each of the 20 frames
        // that follow. With &= a single bad frame keeps overGround false to the end.
        for (int f = 0; f < 20; ++f) {
            Frame();
            overGround &= InputDriver::instance->touchCamera->ClampMove(cam->node().position());
        }
    }
    EXPECT_TRUE(overGround);
    // Without this the test would also pass with a camera that never moved.
    EXPECT_GT(Distance(cam->node().position(), start), 1.f);
    EXPECT_TRUE(uploads.empty());
}

}  // namespace

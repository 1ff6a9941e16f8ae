// The street camera: bounds of the pan, pinch and wheel zoom, animated moves, and the
// friend view's camera.
#include <gtest/gtest.h>

#include "StreetFixture.h"
#include "app/input/CameraSpeedPanel.h"
#include "engine/tween/Tween.h"

namespace inputtest {
namespace {

using Camera = StreetFixture;
using engine::InputEvent;

TEST_F(Camera, PanStopsWhereTheGroundEnds) {
    const Vec3 start = camNode->position();
    bool alwaysOverGround = true;
    // Drag the street to the right again and again: the camera heads for the left edge.
    for (int i = 0; i < 12; ++i) {
        Press({20, 400});
        for (int f = 1; f <= 10; ++f) {
            MoveTo({20 + 40.f * f, 400});
            alwaysOverGround &= touchCamera->ClampMove(camNode->position());
        }
        Release({420, 400});
        for (int f = 0; f < 20; ++f) {
            Frame();
            alwaysOverGround &= touchCamera->ClampMove(camNode->position());
        }
    }
    EXPECT_TRUE(alwaysOverGround);
    EXPECT_LT(camNode->position().x, start.x - 5);
    // At the edge: one more step of the pull would leave the ground.
    const Vec3 p =
        engine::Lerp(camNode->position(), touchCamera->targetPos, touchCamera->moveSpeed * kFrame);
    EXPECT_FALSE(touchCamera->ClampMove(p));
}

// The pull ends at its target: a still touch leaves none behind, a pan drops its own once
// the camera stands there, so idle frames probe no ground.
TEST_F(Camera, PanTargetIsDroppedOnceReached) {
    const Vec3 start = camNode->position();
    Press({225, 400});
    Frames(3);  // still ticks aim at the camera's own place
    EXPECT_EQ(touchCamera->targetPos, Vec3{});
    EXPECT_EQ(camNode->position(), start);

    MoveTo({265, 430}, 4);
    Frame();
    const Vec3 target = touchCamera->targetPos;
    Release({265, 430});
    ASSERT_NE(target, Vec3{});
    ASSERT_FALSE(engine::Approximately(camNode->position(), target, 0.1f));
    Frames(300);
    EXPECT_EQ(touchCamera->targetPos, Vec3{});
    EXPECT_TRUE(engine::Approximately(camNode->position(), target, 2e-3f));
}

TEST_F(Camera, ZoomSpeedAndBoundsFollowThePlaneSize) {
    ground->SetLocalScale({30, 1, 30});  // n = 3: sizes 3 to 450
    touchCamera->defultScaleSpeed = 0.005f;
    struct Case {
        float size, enlarge;
        float speed;   // expected scaleSpeed of the step
        float lo, hi;  // expected new size range
    };
    const float d = 0.005f;
    const std::vector<Case> cases = {
        {3, 0, 3 * d, 3, 3},        {450, 0, 24, 450, 450},
        {3, 1e6f, 3 * d, 3, 3},      // spread far at the closest zoom: stays at 3
        {450, -1e6f, 24, 450, 450},  // pinch far at the farthest: stays at 450
        {100, 10, 0, 0, 100},        // spreading zooms in
        {100, -10, 0, 100, 450},     // pinching zooms out
    };
    eng.RunFrame(0.02);
    for (const Case& c : cases) {
        cam->orthographicSize = c.size;
        touchCamera->Zoom(c.enlarge);
        if (c.speed > 0) {
            EXPECT_NEAR(touchCamera->scaleSpeed, c.speed, 1e-4f) << c.size;
        }
        EXPECT_GE(cam->orthographicSize, c.lo) << c.size << " " << c.enlarge;
        EXPECT_LE(cam->orthographicSize, c.hi) << c.size << " " << c.enlarge;
        if (c.lo == 0) {
            EXPECT_LT(cam->orthographicSize, c.size);
        }
        if (c.hi == 450 && c.lo == 100) {
            EXPECT_GT(cam->orthographicSize, c.size);
        }
    }
}

TEST_F(Camera, PinchStartsOnItsSecondFrameAndNeedsCameraZoom) {
    using T = InputEvent::Type;
    auto& in = gfx.input();
    for (bool zoom : {true, false}) {
        SCOPED_TRACE(zoom);
        AppSettings::Instance().config.openCameraScale = zoom;
        cam->orthographicSize = 50;
        in.Inject(InputEvent::Touch(T::TouchDown, 1, {200, 400}));
        in.Inject(InputEvent::Touch(T::TouchDown, 2, {250, 400}));
        Frame();
        EXPECT_FLOAT_EQ(cam->orthographicSize, 50);  // first frame only records the fingers
        in.Inject(InputEvent::Touch(T::TouchMove, 2, {350, 400}));
        Frame();
        if (zoom) {
            EXPECT_LT(cam->orthographicSize, 50);
        } else {
            EXPECT_FLOAT_EQ(cam->orthographicSize, 50);
        }
        in.Inject(InputEvent::Touch(T::TouchUp, 1, {200, 400}));
        in.Inject(InputEvent::Touch(T::TouchUp, 2, {350, 400}));
        Frames(2);
        EXPECT_EQ(touchCamera->touchPos1, Vec2{});
    }
}

TEST_F(Camera, WheelZoomsInAwayFromTheUser) {
    cam->orthographicSize = 50;
    gfx.input().Inject(InputEvent::Move({225, 400}));
    gfx.input().Inject(InputEvent::Scroll({0, 2}));
    Frame();
    const float in = cam->orthographicSize;
    EXPECT_LT(in, 50);
    gfx.input().Inject(InputEvent::Scroll({0, -2}));
    Frame();
    EXPECT_GT(cam->orthographicSize, in);
}

TEST_F(Camera, AutomaticMoveIgnoresPansThenPanStartsFromTheNewPlace) {
    const Vec3 look = camNode->position() + touchCamera->recordOffset;
    EXPECT_NEAR(look.y, 0, 0.02f);  // the offset reaches the ground
    touchCamera->DoMoveTarget({4, 0, 3});
    Press({225, 400});
    MoveTo({100, 300}, 10);  // during the 0.4 s move
    Release({100, 300});
    Frames(30);
    EXPECT_FALSE(touchCamera->isSystem);
    EXPECT_TRUE(engine::Approximately(camNode->position(),
                                      Vec3{4, 0, 3} - touchCamera->recordOffset, 1e-3f));
    const Vec3 there = camNode->position();
    Press({225, 400});
    MoveTo({245, 400}, 4);
    Release({245, 400});
    Frames(60);
    EXPECT_NEAR(camNode->position().y, there.y, 1e-3f);
    EXPECT_LT(camNode->position().x, there.x);
    EXPECT_GT(camNode->position().x, there.x - 2);
}

TEST_F(Camera, FriendViewCameraDragsAndReturnsWhenHidden) {
    engine::Node* view = eng.CreateNode("CheckCamera");
    view->SetPosition({100, 50, 0});
    view->SetLocalEulerAngles({90, 0, 0});
    view->AddComponent<engine::Camera>()->rect = {0, 0, 0.5f, 0.5f};
    auto* cc = view->AddComponent<CheckCamera>();
    engine::PointerEventData e;
    e.position = {100, 100};
    cc->OnBegin(e);
    e.position = {150, 100};
    cc->OnMove(e);
    EXPECT_NE(view->position(), (Vec3{100, 50, 0}));
    view->SetActive(false);
    EXPECT_EQ(view->position(), (Vec3{100, 50, 0}));
}

TEST_F(Camera, SpeedPanelWritesTheZoomSpeed) {
    engine::Node* n = eng.CreateNode("CameraSpeedPanel", eng.scenes().FindNode("Canvas"));
    n->AddComponent<engine::RectTransform>();
    auto* slider = n->CreateChild("Slider")->AddComponent<engine::Slider>();
    auto* text = n->CreateChild("Text")->AddComponent<engine::UIText>();
    auto* panel = n->AddComponent<CameraSpeedPanel>();
    panel->slider = slider;
    panel->procressText = text;
    slider->SetValue(0.5f);
    panel->Add();
    Frame();
    EXPECT_FLOAT_EQ(touchCamera->defultScaleSpeed, (0.1f - 0.01f) * 0.5f);
    EXPECT_EQ(text->text, "min:0.01 max:0.1 current:0.045");
    panel->Less();
    Frame();
    EXPECT_FLOAT_EQ(touchCamera->defultScaleSpeed, (0.01f - 0.001f) * 0.5f);
}

}  // namespace
}  // namespace inputtest

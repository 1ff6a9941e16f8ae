// The street camera: bounds of the pan, pinch and wheel zoom, animated moves, and the
// friend view's camera.
#include <gtest/gtest.h>

#include <algorithm>

#include "StreetFixture.h"
#include "app/input/CameraSpeedPanel.h"
#include "engine/tween/Tween.h"

namespace inputtest {
namespace {

using Camera = StreetFixture;
using engine::InputEvent;

TEST_F(Camera, PanStopsWhereTheGroundEnds) {
    const Vec3 start = camNode->position();
    // Collects the result of each frame, so a single position off the ground fails the test even
    // if the camera comes back.
    bool alwaysOverGround = true;
    // Drag the street to the right again and again: the camera heads for the left edge.
    for (int i = 0; i < 12; ++i) {
        Press({20, 400});
        for (int f = 1; f <= 10; ++f) {
            MoveTo({20 + 40.f * f, 400});
            alwaysOverGround &= touchCamera->ClampMove(camNode->position());
        }
        Release({420, 400});
        // The camera keeps gliding to its target after the release, so the bounds are checked
        // through these idle frames too.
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
    // p repeats the pull's own step, a Lerp towards targetPos by speed times frame time. The
    // target therefore has to be still set here: the camera waits short of it because the step is
    // refused.
    EXPECT_FALSE(touchCamera->ClampMove(p));
}

// The pull ends at its target: a still touch leaves none behind, a pan drops its own once
// the camera stands there, so idle frames probe no ground.
TEST_F(Camera, PanTargetIsDroppedOnceReached) {
    const Vec3 start = camNode->position();
    Press({225, 400});
    Frames(3);  // still ticks aim at the camera's own place
    // A zero vector stands for "no target".
    EXPECT_EQ(touchCamera->targetPos, Vec3{});
    EXPECT_EQ(camNode->position(), start);

    MoveTo({265, 430}, 4);
    Frame();
    // Taken before the release and kept in a local, since the camera clears targetPos on arrival.
    const Vec3 target = touchCamera->targetPos;
    Release({265, 430});
    ASSERT_NE(target, Vec3{});
    // Were the camera already at the target, the arrival checked below would prove nothing.
    ASSERT_FALSE(engine::Approximately(camNode->position(), target, 0.1f));
    Frames(300);
    EXPECT_EQ(touchCamera->targetPos, Vec3{});
    // Each step covers a fraction of what is left, so the camera ends close to the target and not
    // exactly on it.
    EXPECT_TRUE(engine::Approximately(camNode->position(), target, 2e-3f));
}

TEST_F(Camera, ZoomSpeedAndBoundsFollowThePlaneSize) {
    ground->SetLocalScale({30, 1, 30});  // n = 3: sizes 3 to 450
    // Ground far enough that the view stays on it out to 450.
    ground->GetComponent<engine::BoxCollider>()->size = {60, 0.02f, 60};
    touchCamera->defultScaleSpeed = 0.005f;
    struct Case {
        float size, enlarge;
        float speed;   // expected scaleSpeed of the step
        float lo, hi;  // expected new size range
    };
    const float d = 0.005f;
    // At size 3 the step's speed is 3 * 0.005 = 0.015. At 450 it is 24, far above 450 * 0.005 =
    // 2.25, so it does not simply grow with the size. A speed of 0 means it is not checked.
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
        // A lower bound of 0 marks the row that must really zoom in; staying at 100 would pass the
        // range check alone.
        if (c.lo == 0) {
            EXPECT_LT(cam->orthographicSize, c.size);
        }
        // Likewise for the row that must really zoom out: only its range runs from 100 to 450.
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
        cam->orthographicSize = 6;
        in.Inject(InputEvent::Touch(T::TouchDown, 1, {200, 400}));
        in.Inject(InputEvent::Touch(T::TouchDown, 2, {250, 400}));
        Frame();
        EXPECT_FLOAT_EQ(cam->orthographicSize, 6);  // first frame only records the fingers
        // The gap between the fingers grows from 50 to 150 pixels, a spread, which makes the view
        // smaller and so zooms in.
        in.Inject(InputEvent::Touch(T::TouchMove, 2, {350, 400}));
        Frame();
        if (zoom) {
            EXPECT_LT(cam->orthographicSize, 6);
        } else {
            EXPECT_FLOAT_EQ(cam->orthographicSize, 6);
        }
        in.Inject(InputEvent::Touch(T::TouchUp, 1, {200, 400}));
        in.Inject(InputEvent::Touch(T::TouchUp, 2, {350, 400}));
        Frames(2);
        // With both fingers up the recorded position is back to zero, so the next pinch, as in the
        // second pass of this loop, starts by recording again.
        EXPECT_EQ(touchCamera->touchPos1, Vec2{});
    }
}

TEST_F(Camera, WheelZoomsInAwayFromTheUser) {
    cam->orthographicSize = 6;
    // The wheel event carries no position, so the pointer is first put over the street.
    gfx.input().Inject(InputEvent::Move({225, 400}));
    gfx.input().Inject(InputEvent::Scroll({0, 2}));
    Frame();
    const float in = cam->orthographicSize;
    EXPECT_LT(in, 6);
    gfx.input().Inject(InputEvent::Scroll({0, -2}));
    Frame();
    EXPECT_GT(cam->orthographicSize, in);
}

TEST_F(Camera, AutomaticMoveIgnoresPansThenPanStartsFromTheNewPlace) {
    // The offset leads from the camera to the ground point it looks at. Moving to a target thus
    // means standing at the target minus the offset, as checked after the move.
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
    // A short drag of 20 pixels after the ignored one of 125. Anything left over from the ignored
    // pan would carry the camera further than the 2 units allowed below.
    Press({225, 400});
    MoveTo({245, 400}, 4);
    Release({245, 400});
    Frames(60);
    // A pan slides the camera level with the ground, so its height stays the same.
    EXPECT_NEAR(camNode->position().y, there.y, 1e-3f);
    EXPECT_LT(camNode->position().x, there.x);
    EXPECT_GT(camNode->position().x, there.x - 2);
}

// The street's bounds, the framing and the pan, on a ground wide enough for the framing.
struct Framing : StreetFixture {
    void SetUp() override {
        StreetFixture::SetUp();
        ground->SetLocalScale({60, 1, 60});  // ground from -30 to 30
        // Hands out a pointer to the fixture's own map, so cells a test adds or clears later are
        // seen without setting the source again.
        touchCamera->streetSource = [this] { return &map.girdDic; };
    }
    // Both ends are included: 0 to 2 by 0 to 1 adds six cells, all under one id.
    void Group(const std::string& id, int x0, int x1, int z0, int z1) {
        for (int x = x0; x <= x1; ++x)
            for (int z = z0; z <= z1; ++z) AddCell(float(x), float(z), id);
    }
    // The ground point at the view's centre.
    Vec3 Look() const {
        const Vec3 p = camNode->position(), f = camNode->forward();
        // Follows the view direction until the height is zero: from a height of 10 with f.y = -0.5
        // that takes 20 units. The camera must not look level, or f.y would be zero.
        return p + f * (-p.y / f.y);
    }
    // The corners of the street's bounds plus margin.
    std::vector<Vec3> Corners() const {
        // The border holds, by index, 0 the largest z, 1 the smallest z, 2 the smallest x and 3
        // the largest x. Cells have to be on the map before this is called.
        const auto b = StreetRules::GetMapBorder(map.girdDic);
        const float m = TouchCamera::kStreetMargin;
        return {{b->at(2) - m, 0, b->at(1) - m},
                {b->at(2) - m, 0, b->at(0) + m},
                {b->at(3) + m, 0, b->at(1) - m},
                {b->at(3) + m, 0, b->at(0) + m}};
    }
    // Each corner of the view sees the ground.
    bool ViewOnGround() {
        // Brings the colliders up to date with nodes moved or rescaled since the last physics
        // step; the rays could otherwise meet the ground at its former size.
        gfx.physics->SyncTransforms();
        for (float x : {0.f, 1.f})
            for (float y : {0.f, 1.f}) {
                const Vec2 px{x * cam->pixelWidth(), y * cam->pixelHeight()};
                engine::RaycastHit hit;
                // The mask lets the ray meet layer 9 alone, so a building in the way does not
                // count as ground.
                if (!gfx.physics->Raycast(cam->ScreenPointToRay(px), hit, 1000, 1u << 9))
                    return false;
            }
        return true;
    }
};

TEST_F(Framing, ShowsTheWholeStreetOrItsCentralGroup) {
    struct Box {
        const char* id;
        int x0, x1, z0, z1;
    };
    struct Case {
        const char* name;
        std::vector<Box> groups;
        bool large;
        Vec3 centre;  // of the group shown, for a large street
    };
    // In the large street the groups centre on x = -8, 6 and 1, and the whole spans -9 to 7 with
    // its middle at -1. Group "c" is nearest and stands last, so simply taking the first group
    // would fail.
    const std::vector<Case> cases = {
        {"small: one cell", {{"a", 0, 0, 0, 0}}, false, {}},
        {"wide: a row of seven", {{"a", -3, 3, 4, 4}}, false, {}},
        {"tall: a column of five", {{"a", 2, 2, -2, 2}}, false, {}},
        {"large: three groups, the central one not first",
         {{"w", -9, -7, 0, 1}, {"e", 5, 7, 0, 1}, {"c", 0, 2, 0, 1}},
         true,
         {1, 0, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        map.girdDic.clear();
        for (const Box& g : c.groups) Group(g.id, g.x0, g.x1, g.z0, g.z1);
        // Each case starts with the camera looking at (20, 0, -20), 100 units back along its view,
        // so the framing has to move it and change its size.
        camNode->SetPosition(Vec3{20, 0, -20} - camNode->forward() * 100);
        cam->orthographicSize = 20;
        touchCamera->FrameStreet(false);
        EXPECT_TRUE(ViewOnGround());
        if (c.large) {
            EXPECT_FLOAT_EQ(cam->orthographicSize, touchCamera->frameSize);
            EXPECT_TRUE(engine::Approximately(Look(), c.centre, 1e-3f));
            // A large street does not fit the view, so the corner checks below do not apply to it.
            continue;
        }
        EXPECT_LE(cam->orthographicSize, touchCamera->frameSize);
        // Corners 0 and 3 are opposite ones, smallest x and z against largest x and z, so their
        // mean is the middle of the bounds.
        const Vec3 centre = cam->WorldToViewportPoint((Corners()[0] + Corners()[3]) * 0.5f);
        EXPECT_NEAR(centre.x, 0.5f, 1e-3f);
        EXPECT_NEAR(centre.y, 0.5f, 1e-3f);
        // Every corner in view, and one of them on its edge: no larger than needed.
        float reach = 0;
        for (const Vec3& corner : Corners()) {
            const Vec3 v = cam->WorldToViewportPoint(corner);
            EXPECT_GE(v.x, -1e-3f);
            EXPECT_LE(v.x, 1 + 1e-3f);
            EXPECT_GE(v.y, -1e-3f);
            EXPECT_LE(v.y, 1 + 1e-3f);
            reach = std::max({reach, std::abs(v.x - 0.5f), std::abs(v.y - 0.5f)});
        }
        // The viewport runs from 0 to 1, so an edge is 0.5 from the middle. A smaller reach would
        // mean a view wider than the street needs.
        EXPECT_NEAR(reach, 0.5f, 1e-3f);
    }
}

TEST_F(Framing, ZoomStaysWhereItIsWhenCameraZoomIsOff) {
    AppSettings::Instance().config.openCameraScale = false;
    Group("a", 0, 1, 0, 0);
    cam->orthographicSize = 6;
    touchCamera->FrameStreet(false);
    EXPECT_FLOAT_EQ(cam->orthographicSize, 6);
    // The camera still moves to the street: cells at x = 0 and 1 centre on 0.5. Only the size is
    // left alone.
    EXPECT_TRUE(engine::Approximately(Look(), Vec3{0.5f, 0, 0}, 1e-3f));
}

TEST_F(Framing, AnimatedFramingIgnoresPansUntilItEnds) {
    Group("a", 10, 12, 10, 10);
    touchCamera->FrameStreet(true);
    // Set by the call itself, before any frame runs, so the press that follows already meets the
    // lock.
    EXPECT_TRUE(touchCamera->isSystem);
    Press({225, 300});
    MoveTo({100, 300}, 10);
    Release({100, 300});
    Frames(30);
    EXPECT_FALSE(touchCamera->isSystem);
    // Cells 10 to 12 centre on 11, untouched by the drag made on the way.
    EXPECT_TRUE(engine::Approximately(Look(), Vec3{11, 0, 10}, 1e-3f));
}

// Dragging far every way: the view's centre stops at the street's bounds plus margin, and the
// view never passes the ground, at the largest zoom too.
TEST_F(Framing, PanStopsAtTheStreetsBoundsPlusMargin) {
    ground->SetLocalScale({20, 1, 20});  // ground from -10 to 10, close to the street
    Group("a", 0, 2, 0, 1);
    touchCamera->FrameStreet(false);
    ASSERT_TRUE(touchCamera->panArea());
    const TouchCamera::Area area = *touchCamera->panArea();
    // The outermost cells are at x = 0 and z = 1, so both bounds lie 2.5 beyond them: 0 - 2.5 and
    // 1 + 2.5.
    EXPECT_FLOAT_EQ(area.minX, -2.5f);
    EXPECT_FLOAT_EQ(area.maxZ, 3.5f);
    const std::vector<std::pair<Vec2, Vec2>> drags = {{{20, 300}, {420, 300}},
                                                      {{420, 300}, {20, 300}},
                                                      {{225, 80}, {225, 560}},
                                                      {{225, 560}, {225, 80}}};
    for (bool zoomedOut : {false, true}) {
        if (zoomedOut) {
            // Framing again undoes the close-in drags; the large pinches then run the size up to
            // its limit.
            touchCamera->FrameStreet(false);
            for (int i = 0; i < 20; ++i) touchCamera->Zoom(-1e5f);
            EXPECT_FLOAT_EQ(cam->orthographicSize, touchCamera->MaxSize());
        }
        for (const auto& [from, to] : drags) {
            SCOPED_TRACE(std::to_string(from.x) + "," + std::to_string(from.y) + " zoomed out " +
                         std::to_string(zoomedOut));
            bool inside = true, onGround = true;
            for (int i = 0; i < 6; ++i) {
                Press(from);
                MoveTo(to, 8);
                Release(to);
                for (int f = 0; f < 30; ++f) {
                    Frame();
                    const Vec3 l = Look();
                    inside &= l.x >= area.minX - 1e-3f && l.x <= area.maxX + 1e-3f &&
                              l.z >= area.minZ - 1e-3f && l.z <= area.maxZ + 1e-3f;
                    onGround &= ViewOnGround();
                }
            }
            EXPECT_TRUE(inside);
            EXPECT_TRUE(onGround);
            // Zoomed out, the wide view may reach the end of the ground before its centre reaches
            // the bounds, so nearness to an edge is asked for only close in.
            if (!zoomedOut) {
                // Close in, the bounds (not the ground) end the pan.
                const Vec3 l = Look();
                const float edge =
                    std::min({l.x - area.minX, area.maxX - l.x, l.z - area.minZ, area.maxZ - l.z});
                EXPECT_LT(edge, 0.3f) << l.x << "," << l.z;
            }
        }
    }
}

TEST_F(Camera, ZoomOutStopsBeforeTheViewPassesTheGround) {
    cam->orthographicSize = 5;
    for (int i = 0; i < 30; ++i) {
        gfx.input().Inject(InputEvent::Move({225, 400}));
        gfx.input().Inject(InputEvent::Scroll({0, -5}));
        Frame();
    }
    const float out = cam->orthographicSize;
    EXPECT_GT(out, 5);
    EXPECT_FLOAT_EQ(out, touchCamera->MaxSize());
    // The animated zoom-out aims at the same limit, so from here it must change nothing.
    touchCamera->DoMaxOrthographicSize();
    Frames(30);
    EXPECT_FLOAT_EQ(cam->orthographicSize, out);
    gfx.physics->SyncTransforms();
    for (float x : {0.f, 1.f})
        for (float y : {0.f, 1.f}) {
            engine::RaycastHit hit;
            const Vec2 px{x * cam->pixelWidth(), y * cam->pixelHeight()};
            EXPECT_TRUE(gfx.physics->Raycast(cam->ScreenPointToRay(px), hit, 1000, 1u << 9))
                << x << "," << y;
        }
    // Standing at the limit must not block the way back in.
    gfx.input().Inject(InputEvent::Scroll({0, 2}));
    Frame();
    EXPECT_LT(cam->orthographicSize, out);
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
    // Hiding the view puts the camera back where it stood before the drag.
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
    // The slider's position is a share of the current range, and Add and Less change the range by
    // a factor of ten around it.
    slider->SetValue(0.5f);
    panel->Add();
    Frame();
    // Half of the span from 0.01 to 0.1 is 0.045, with the minimum not added on top; Less then
    // gives (0.01 - 0.001) / 2 = 0.0045.
    EXPECT_FLOAT_EQ(touchCamera->defultScaleSpeed, (0.1f - 0.01f) * 0.5f);
    EXPECT_EQ(text->text, "min:0.01 max:0.1 current:0.045");
    panel->Less();
    Frame();
    EXPECT_FLOAT_EQ(touchCamera->defultScaleSpeed, (0.01f - 0.001f) * 0.5f);
}

}  // namespace
}  // namespace inputtest

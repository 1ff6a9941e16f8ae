// The first-run guide headless: its steps and what each opens, the highlight's hole (its
// start, its shrink onto the target, both shapes) and which touches pass through it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "app/core/ConfigMgr.h"
#include "app/core/GameRoot.h"
#include "app/guide/GuideHighLightPanel.h"
#include "app/guide/GuideMgr.h"
#include "app/ui/AppUiFixture.h"
#include "app/ui/InvitationPanel.h"
#include "app/ui/MainPanel.h"
#include "engine/render/Image.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/Controls.h"

namespace {

using apptest::AppUiFixture;

struct Guide : AppUiFixture {
    GameRoot* root = nullptr;

    void SetUp() override {
        AppUiFixture::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so the failure is
        // looked up here before anything is built on the fixture.
        ASSERT_FALSE(HasFatalFailure());
        // The root owns the local data the guide keeps its step in; it boots into "Login".
        eng.scenes().Register("Login", [](engine::Engine&) {});
        root = eng.CreateNode("GameRoot")->AddComponent<GameRoot>();
        Frames(2);
        ASSERT_EQ(GameRoot::Existing(), root);
        ASSERT_TRUE(root->data);
    }
    void TearDown() override {
        // The guide manager is a singleton that would carry over into the next test, so it goes
        // first, while the UI it worked with still exists.
        GuideMgr::DestroyInstance();
        AppUiFixture::TearDown();
    }

    UIState State(const std::string& name) { return mgr().GetUIState(name); }

    // The next frame as <build>/screenshots/panels/<name>.png, beside the panel gallery's.
    engine::Image Shoot(const std::string& name) {
        const std::string dir = std::string(STREET_BIN_DIR) + "/../screenshots/panels";
        std::filesystem::create_directories(dir);
        const std::string path = dir + "/" + name + ".png";
        // The callback writes to this local by reference, so the request has to finish within the
        // one Frame() below. Rendering must be switched on before calling Shoot.
        bool saved = false;
        gfx.render->RequestScreenshot(path, [&](bool ok, const std::string& why) {
            saved = ok;
            EXPECT_TRUE(ok) << why;
        });
        Frame();
        EXPECT_TRUE(saved) << path;
        engine::Image shot;
        EXPECT_TRUE(engine::Image::LoadPng(path, shot)) << path;
        return shot;
    }

    // A plain UI rectangle on the root canvas: centre (x, y), size w x h, canvas units.
    engine::RectTransform* Rect(float x, float y, float w, float h) {
        engine::Node* n = mgr().CanvasTrans()->CreateChild("Target");
        auto* rt = n->AddComponent<engine::RectTransform>();
        // With both anchors at the parent's bottom-left corner, the size delta is the full size
        // and the anchored position counts from that corner.
        rt->SetAnchors({0, 0}, {0, 0});
        rt->SetSizeDelta({w, h});
        rt->SetAnchoredPosition({x, y});
        return rt;
    }
};

TEST_F(Guide, EachStepOpensItsScreen) {
    struct Case {
        int step;
        bool guideOn;
        int stepAfter;
        bool welcome, main, highlight;
    };
    // Steps 0 and 1 open the welcome screen, step 2 the main screen with the highlight, the other
    // steps the main screen alone. With the guide off, Init moves the step to 100 whatever it was.
    const Case cases[] = {
        {0, true, 0, true, false, false},     {1, true, 1, true, false, false},
        {2, true, 2, false, true, true},      {3, true, 3, false, true, false},
        {100, true, 100, false, true, false}, {7, true, 7, false, true, false},
        {0, false, 100, false, true, false},  {2, false, 100, false, true, false},
    };
    for (const Case& c : cases) {
        mgr().CloseAllUI();
        Run(0.5);
        // Step and switch have to be in place before Init, which picks the screens from them and
        // may write the step back.
        root->localData().guideStep = c.step;
        root->configMgr.isGuide = c.guideOn;
        GuideMgr::Instance().Init();
        Frame();
        const std::string what = "step " + std::to_string(c.step) + (c.guideOn ? "" : " guide off");
        EXPECT_EQ(root->localData().guideStep, c.stepAfter) << what;
        EXPECT_EQ(State("InvitationPanel") == UIState::Show, c.welcome) << what;
        EXPECT_EQ(State("MainPanel") == UIState::Show, c.main) << what;
        EXPECT_EQ(State("GuideHighLightPanel") == UIState::Show, c.highlight) << what;
    }
}

TEST_F(Guide, TheWelcomeScreenHandsOverToTheHighlightOverTheMainScreensTarget) {
    GuideMgr::Instance().Init();
    auto* inv = mgr().GetUI<InvitationPanel>();
    ASSERT_NE(inv, nullptr);
    // Rendering is on only around the screenshot; the rest of the test reads panel states and
    // needs no pixels.
    gfx.render->enabled = true;
    inv->Open();
    Run(1.2);
    Shoot("InvitationPanel-page2");
    gfx.render->enabled = false;
    // Entering the game moves the step to 2, the one step that shows the highlight over the main
    // screen.
    inv->EnterGame();
    Run(1);
    EXPECT_EQ(root->localData().guideStep, 2);
    EXPECT_EQ(State("InvitationPanel"), UIState::Hide);
    EXPECT_EQ(State("MainPanel"), UIState::Show);
    auto* panel = mgr().GetUI<GuideHighLightPanel>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->rectTarget);
    EXPECT_EQ(panel->rectTarget->node().name(), "GuideInfoRect");
    // The hole must follow the main screen's own node, so the target is checked to lie within that
    // panel's tree.
    EXPECT_TRUE(panel->rectTarget->node().IsChildOf(&mgr().GetUI<MainPanel>()->node()));
}

TEST_F(Guide, TheMenuTapEndsTheGuideOnlyAtTheHighlightStep) {
    struct Case {
        int step, after;
    };
    // Only step 2 moves on, to 3. The other rows call Guide3 at the wrong step and must keep their
    // number.
    for (const Case c : {Case{2, 3}, Case{0, 0}, Case{3, 3}, Case{100, 100}}) {
        mgr().CloseAllUI();
        Run(0.5);
        root->localData().guideStep = c.step;
        // At step 2 the highlight is really opened first, so the check that it is not shown proves
        // Guide3 took it down.
        if (c.step == 2) GuideMgr::Instance().TrigerGuide();
        GuideMgr::Instance().Guide3();
        EXPECT_EQ(root->localData().guideStep, c.after) << c.step;
        EXPECT_NE(State("GuideHighLightPanel"), UIState::Show) << c.step;
    }
    // A later trigger (the profile closing) leaves the open main screen as it is.
    mgr().CloseAllUI();
    root->localData().guideStep = 3;
    GuideMgr::Instance().TrigerGuide();
    auto* main = mgr().GetUI<MainPanel>();
    // A second trigger that opened the main screen again would show up as a longer stack or as
    // another panel instance.
    const int stacked = mgr().uIBases.Count();
    GuideMgr::Instance().TrigerGuide();
    EXPECT_EQ(mgr().uIBases.Count(), stacked);
    EXPECT_EQ(State("MainPanel"), UIState::Show);
    EXPECT_EQ(mgr().GetUI<MainPanel>(), main);
}

TEST_F(Guide, WithoutItsTargetTheOverlayTakesEveryTouch) {
    auto* panel = mgr().OpenUI<GuideHighLightPanel>();
    ASSERT_NE(panel, nullptr);
    panel->SetCircleTarget(nullptr);
    Frame();
    // One point near the bottom-left, one at the centre and one near the top-right of the 640 x
    // 1136 canvas. The first Raycast guards the second against an empty result.
    for (engine::Vec2 p : {engine::Vec2{10, 10}, engine::Vec2{320, 568}, engine::Vec2{630, 1100}})
        EXPECT_TRUE(ui->Raycast(p) && ui->Raycast(p)->IsChildOf(&panel->node())) << p.x;
}

TEST_F(Guide, TouchesReachWhatLiesBelowOnlyInsideTheTarget) {
    engine::Node* below = mgr().CanvasTrans()->CreateChild("Below");
    auto* brt = below->AddComponent<engine::RectTransform>();
    // Anchors at opposite corners with a zero size delta stretch this node over the whole canvas,
    // so a touch the overlay lets through lands on its button wherever it falls.
    brt->SetAnchors({0, 0}, {1, 1});
    brt->SetSizeDelta({0, 0});
    below->AddComponent<engine::UIImage>();
    int clicks = 0;
    below->AddComponent<engine::Button>()->onClick.AddListener([&] { ++clicks; });
    engine::RectTransform* target = Rect(400, 300, 120, 80);  // (340, 260) to (460, 340)
    auto* panel = mgr().OpenUI<GuideHighLightPanel>();
    ASSERT_NE(panel, nullptr);
    panel->SetCircleTarget(target);
    // The hole starts far larger than the target; touches just past the corner are only meaningful
    // once it has shrunk.
    Run(1);
    struct Case {
        const char* what;
        engine::Vec2 at;
        bool reaches;
    };
    // The corner point (459, 339) is one unit inside both edges, (462, 342) two units outside
    // both. Measured from the centre they are 70.7 and 74.9 away, either side of the circle's
    // radius of 72.1.
    const Case cases[] = {
        {"target centre", {400, 300}, true},
        {"target corner", {459, 339}, true},
        {"just past the target's corner", {462, 342}, false},
        {"far away", {100, 1000}, false},
    };
    for (const Case& c : cases) {
        // Clicks are compared with the count before the tap, so one wrong row does not upset the
        // rows after it.
        const int before = clicks;
        Tap(c.at);
        EXPECT_EQ(clicks - before, c.reaches ? 1 : 0) << c.what;
    }
    // Closed, it no longer stands in the way.
    mgr().CloseUI(panel);
    Frame();
    const int before = clicks;
    Tap({100, 1000});
    EXPECT_EQ(clicks - before, 1);
}

TEST_F(Guide, TheCircleStartsAsLargeAsTheScreenAndSmoothsOntoTheTarget) {
    // The target sits at the canvas centre, which makes all four screen corners equally far away:
    // about 652.
    engine::RectTransform* target = Rect(320, 568, 200, 100);
    auto* panel = mgr().OpenUI<GuideHighLightPanel>();
    ASSERT_NE(panel, nullptr);
    panel->SetCircleTarget(target);
    CircleGuidanceController* c = panel->circleGuidanceController.Get();
    ASSERT_NE(c, nullptr);
    const float screen = std::hypot(320.f, 568.f);  // centre to a corner of the canvas
    // Half the target's diagonal, about 111.8, so the circle passes through the corners of the
    // rectangle.
    const float final = std::hypot(200.f, 100.f) / 2;
    // Read before any frame has run: SetCircleTarget itself sets the starting radius and the final
    // one.
    EXPECT_NEAR(c->shownRadius(), screen, 0.5f);
    EXPECT_NEAR(c->_radius, final, 0.01f);
    Run(0.25);
    const float early = c->shownRadius();
    EXPECT_LT(early, screen);
    // After a quarter of a second the radius must still be over 161.8, which rules out a jump
    // straight to the target.
    EXPECT_GT(early, final + 50);
    Run(0.5);
    EXPECT_LT(c->shownRadius(), early);
    Run(3);
    // The smoothing only creeps up on its end value, hence a tolerance here instead of the exact
    // match that the timed shrink allows.
    EXPECT_NEAR(c->shownRadius(), final, 0.5f);
    // Moved, the target takes the hole with it.
    target->SetAnchoredPosition({100, 200});
    Run(0.1);
    GuidanceMask* mask = c->GetComponent<GuidanceMask>();
    EXPECT_NEAR(mask->center.x, 100, 0.01f);
    EXPECT_NEAR(mask->center.y, 200, 0.01f);
}

TEST_F(Guide, ATimedShrinkIsLinearOverItsTime) {
    engine::RectTransform* target = Rect(320, 568, 200, 100);
    auto* panel = mgr().OpenUI<GuideHighLightPanel>();
    CircleGuidanceController* c = panel->circleGuidanceController.Get();
    // The last argument is the duration in seconds; with it the shrink runs linearly instead of
    // through the spring.
    c->SetTarget(target, true, 0.5f);
    const float start = c->_currentRadius, final = c->_radius;
    Run(0.25);
    // 0.25 s of 0.5 s is half the way. The tolerance of a twentieth of the distance allows for
    // whole frames.
    EXPECT_NEAR(c->shownRadius(), start - (start - final) * 0.5f, (start - final) * 0.05f);
    // Together 0.6 s, past the end of the 0.5 s, so the radius must stand exactly on its final
    // value.
    Run(0.35);
    EXPECT_FLOAT_EQ(c->shownRadius(), final);
    EXPECT_FLOAT_EQ(c->_currentRadius, start);  // the timed shrink leaves it
}

TEST_F(Guide, TheRectangleShrinksPerAxisOntoTheTargetsHalfSides) {
    engine::RectTransform* target = Rect(200, 700, 240, 60);
    auto* panel = mgr().OpenUI<GuideHighLightPanel>();
    panel->SetRectTarget(target);
    RectGuidanceController* r = panel->rectGuidanceController.Get();
    ASSERT_NE(r, nullptr);
    GuidanceMask* mask = r->GetComponent<GuidanceMask>();
    EXPECT_TRUE(r->node().activeInHierarchy());
    // The two shapes have a controller node each; choosing the rectangle switches the circle's
    // node off.
    EXPECT_FALSE(panel->circleGuidanceController->node().activeSelf());
    // Half the canvas is 320 x 568. From a target centred at (200, 700) the right edge is 440
    // away, so the starting half sides must exceed those halves to leave the screen uncovered.
    EXPECT_GT(mask->sliderX, 320);
    EXPECT_GT(mask->sliderY, 568);
    Run(3.5);
    EXPECT_NEAR(mask->sliderX, 120, 0.5f);
    EXPECT_NEAR(mask->sliderY, 30, 0.5f);
    EXPECT_EQ(mask->shape, GuidanceShape::Rect);
}

// Brightness of a pixel given in canvas units from the bottom-left (one unit a pixel here).
int Light(const engine::Image& shot, float x, float y) {
    // Image rows count from the top, canvas units from the bottom, hence the flip: y = 0 reads the
    // last row.
    const engine::Color c = shot.At(static_cast<int>(x), shot.height - 1 - static_cast<int>(y));
    return c.r + c.g + c.b;
}

TEST_F(Guide, TheOverlayDarkensAllButTheHoleInBothShapes) {
    gfx.render->enabled = true;
    // The main screen gives the hole something bright to show; without it inside and outside could
    // hardly be told apart.
    mgr().OpenUI<MainPanel>();
    engine::RectTransform* target = Rect(420, 380, 160, 120);  // (340, 320) to (500, 440)
    auto* panel = mgr().OpenUI<GuideHighLightPanel>();
    ASSERT_NE(panel, nullptr);
    panel->SetCircleTarget(target);
    // The shrink, frame by frame, for a person to look over.
    const double at[] = {0, 0.1, 0.25, 0.5, 1, 3};
    double now = 0;
    for (int i = 0; i < 6; ++i) {
        Run(at[i] - now);
        now = at[i];
        Shoot("GuideHighLightPanel-shrink-" + std::to_string(i));
    }
    const engine::Image circle = Shoot("GuideHighLightPanel-circle");
    const int inside = Light(circle, 420, 380), outside = Light(circle, 100, 1000);
    EXPECT_GT(inside, outside + 150) << "the hole is not lighter than the rest";
    // Half the diagonal (100) from the centre: just inside and just outside the circle.
    EXPECT_GT(Light(circle, 420 + 94, 380), outside + 150);
    // The light point before this one, x = 514, is already past the target's right edge at 500, so
    // only a circle can light it; 526 is outside both.
    EXPECT_NEAR(Light(circle, 420 + 106, 380), outside, 30);

    panel->SetRectTarget(target);
    Run(3);
    const engine::Image rect = Shoot("GuideHighLightPanel-rect");
    EXPECT_GT(Light(rect, 345, 325), Light(rect, 100, 1000) + 150) << "a corner of the hole";
    // These dark points are 5 units outside the rectangle but only 85 and 65 from its centre. The
    // circle of radius 100 would have lit them, so they prove that the shape changed.
    EXPECT_NEAR(Light(rect, 335, 380), Light(rect, 100, 1000), 30) << "left of the hole";
    EXPECT_NEAR(Light(rect, 420, 445), Light(rect, 100, 1000), 30) << "above the hole";
}

TEST(GuideSmoothing, ACriticallyDampedSpringArrivesWithoutOvershoot) {
    // The same velocity goes into each call, so it lives outside the loop; starting from zero each
    // time would lose the spring's momentum.
    float v = 0, x = 600;
    float lowest = x;
    // 180 steps of 1/60 s are 3 s, six times the smoothing time of 0.5 s.
    for (int i = 0; i < 180; ++i) {
        x = SmoothDamp(x, 100, v, 0.5f, 1.f / 60);
        // The end value alone would hide an overshoot that had swung back, so the lowest point on
        // the way is kept.
        lowest = std::min(lowest, x);
    }
    EXPECT_NEAR(x, 100, 0.1f);
    EXPECT_GE(lowest, 100);
}

}  // namespace

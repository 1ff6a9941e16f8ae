// Motions and effects: parabola positions, spinners, the button pop, the light sweep's
// settings, sprite-sheet frames and level switches.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "../ui/AppUiFixture.h"
#include "app/anim/AnimationMgr.h"
#include "app/anim/BtnScaleAni.h"
#include "app/anim/ImageFlashEffect.h"
#include "app/anim/Motion.h"
#include "app/anim/PlaySequenceTex.h"
#include "app/anim/RotateAni.h"
#include "app/anim/UpgradeCom.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Controls.h"

using apptest::AppUiFixture;

namespace {

// AnimationMgr::Reset runs after the base set-up and before the base tear-down, so it works while
// the app fixture is still up, and no test starts with what the one before left in AnimationMgr.
struct Motions : AppUiFixture {
    void SetUp() override {
        AppUiFixture::SetUp();
        AnimationMgr::Reset();
    }
    void TearDown() override {
        AnimationMgr::Reset();
        AppUiFixture::TearDown();
    }
    // Registers a centred template with a single Image and instantiates it under the canvas. The
    // name is pasted into the JSON as it is, so it must hold no quotes or backslashes. Callers
    // check the result for null before they use it.
    engine::Node* UiNode(const char* name, engine::Vec2 size) {
        AddTemplate(std::string(R"({"name": ")") + name +
                    R"(", "rect": {"anchor": "center", "size": [)" + std::to_string(size.x) + ", " +
                    std::to_string(size.y) + R"(]}, "components": [{"type": "Image"}]})");
        return ResourcesManager::Instance()->GetObjInstance(name, mgr().CanvasTrans());
    }
};

// The tolerance is absolute and per axis; `what` tells which step of which check failed.
void ExpectNear(engine::Vec3 a, engine::Vec3 b, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

// The sideways part of the path is linear in time, while the height is added on top of it. At the
// sampled quarters the lift is 0.5, 1, 0.5 and 0 of the height, so a 4t(1 - t) curve, with its
// 0.75 at t = 0.25, would not pass.
TEST_F(Motions, ParabolaGoesStraightInPlanRisingThenFalling) {
    struct Case {
        engine::Vec3 start, target;
        std::vector<engine::Vec3> path;  // after each step of 0.25 s
    };
    // A move along x, a move along z from a raised start, and a target equal to the start. In the
    // last one the distance is zero, yet the hop must still rise and fall without spoiling x and
    // z.
    const Case cases[] = {
        {{0, 0, 0}, {4, 0, 0}, {{1, 0.5f, 0}, {2, 1, 0}, {3, 0.5f, 0}, {4, 0, 0}}},
        {{1, 2, 1}, {1, 2, 5}, {{1, 2.5f, 2}, {1, 3, 3}, {1, 2.5f, 4}, {1, 2, 5}}},
        {{3, 0, 3}, {3, 0, 3}, {{3, 0.5f, 3}, {3, 1, 3}, {3, 0.5f, 3}, {3, 0, 3}}},
    };
    for (const Case& c : cases) {
        engine::Node* n = eng.CreateNode("Hop");
        // The start is not an argument of DoParabolaMotion, so the node has to stand there before
        // the call.
        n->SetPosition(c.start);
        int steps = 0, done = 0;
        auto m = MotionMgr::Instance().DoParabolaMotion(n, 1.f, c.target, 1.f);
        // The callbacks can be attached after the start because nothing moves until OnUpdate. They
        // capture locals of this loop pass, which is fine as long as the motion is finished within
        // the pass.
        m->durationAction = [&] { ++steps; };
        m->complete = [&] { ++done; };
        for (size_t i = 0; i < c.path.size(); ++i) {
            MotionMgr::Instance().OnUpdate(0.25f);
            ExpectNear(n->position(), c.path[i], "step " + std::to_string(i));
        }
        // After four steps the node is on its target, but the motion is still listed. The fifth
        // step only finishes it, so durationAction has run 4 times, not 5.
        EXPECT_EQ(done, 0);
        MotionMgr::Instance().OnUpdate(0.25f);  // the step that finds the time up
        EXPECT_EQ(done, 1);
        EXPECT_EQ(steps, 4);
        EXPECT_TRUE(MotionMgr::Instance().motionList.empty());
        EXPECT_FALSE(m->currValue.Get());  // cleared on removal
        // The handle m still reaches the motion after the list has dropped it, which lets the test
        // see that its fields were reset.
        EXPECT_EQ(m->hight, 0.f);
        MotionMgr::Instance().OnUpdate(0.25f);
        ExpectNear(n->position(), c.path.back(), "after the end");
    }
}

// The same motion object is started again from inside its own complete callback. Removal also
// clears a motion's fields, so that clearing must not wipe the values the restart has just
// written, nor may the removal drop the new entry.
TEST_F(Motions, AMotionStartedAgainFromItsCompletionRunsAgain) {
    engine::Node* n = eng.CreateNode("Hop");
    auto m = std::make_shared<ParabolaMotion>();
    int laps = 0;
    MotionMgr::Instance().DoParabolaMotion(m, n, 0.5f, {1, 0, 0}, 1.f);
    m->complete = [&] {
        // Only the first completion restarts the motion; without the check on laps it would go
        // back and forth for good.
        if (++laps == 1) MotionMgr::Instance().DoParabolaMotion(m, n, 0.5f, {0, 0, 0}, 1.f);
    };
    // A lap of 0.5 s takes two moving steps and a third that completes it. Two laps therefore need
    // six steps, and the two left over would expose an unwanted third lap.
    for (int i = 0; i < 8; ++i) MotionMgr::Instance().OnUpdate(0.25f);
    EXPECT_EQ(laps, 2);
    ExpectNear(n->position(), {0, 0, 0}, "back home");
    EXPECT_TRUE(MotionMgr::Instance().motionList.empty());
}

// RotateAni turns its node about local z and leaves the x and y angles alone. Rotate, used here
// with its default settings, turns its node about y.
TEST_F(Motions, SpinnersTurnAtTheirSpeeds) {
    engine::Node* a = eng.CreateNode("Spin");
    a->SetLocalEulerAngles({30, 20, 10});
    a->AddComponent<RotateAni>()->speed = 90;
    engine::Node* b = eng.CreateNode("Turn");
    b->SetEulerAngles({0, 10, 0});
    b->AddComponent<Rotate>();
    struct Row {
        int frames;
        float z, y;
    };
    // The rows build on each other, so they check after 1, 2 and 4 frames in total. At 90 degrees
    // a second a frame of 0.25 s adds 22.5, taking z from 10 to 32.5, 55 and 100. The other node
    // gains 25 a frame, from 10 to 35, 60 and 110.
    for (const Row& r : {Row{1, 32.5f, 35}, Row{1, 55, 60}, Row{2, 100, 110}}) {
        Frames(r.frames, 0.25);
        const engine::Vec3 ea = a->localEulerAngles();
        EXPECT_NEAR(ea.z, r.z, 1e-3f);
        EXPECT_NEAR(ea.x, 30, 1e-3f);
        EXPECT_NEAR(ea.y, 20, 1e-3f);
        EXPECT_NEAR(b->eulerAngles().y, r.y, 1e-3f);
    }
}

TEST_F(Motions, ButtonPopsOnATapAndASecondTapRestartsFromTheCurrentScale) {
    engine::Node* n = UiNode("PopButton", {200, 80});
    ASSERT_NE(n, nullptr);
    auto* button = n->AddComponent<engine::Button>();
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    auto* pop = n->AddComponent<BtnScaleAni>();
    // One frame passes before the first tap, so that the component is running and has its rest
    // scale in startValue.
    Frame();
    EXPECT_FLOAT_EQ(pop->startValue, 1);

    // Samples the x scale after each frame, so the peak can be found even though the pop is back
    // at rest when the run ends.
    auto run = [&](int frames) {
        std::vector<float> xs;
        for (int i = 0; i < frames; ++i) {
            Frame();
            xs.push_back(n->localScale().x);
        }
        return xs;
    };
    button->onClick.Invoke();
    EXPECT_EQ(clicks, 1);  // the button's own listeners still run
    std::vector<float> first = run(20);
    // The largest sample must be within 1e-4 of 1.1, so some frame has to show the top itself and
    // not just come near it.
    EXPECT_NEAR(*std::max_element(first.begin(), first.end()), 1.1f, 1e-4f);
    EXPECT_FLOAT_EQ(first.back(), 1);
    EXPECT_FLOAT_EQ(n->localScale().y, 1);

    button->onClick.Invoke();
    std::vector<float> part = run(3);
    const float reached = part.back();
    // These two asserts secure the premise of the second half: after three frames the pop is under
    // way, neither at rest nor at its top.
    ASSERT_GT(reached, 1.f);
    ASSERT_LT(reached, 1.1f);
    button->onClick.Invoke();  // mid-pop
    std::vector<float> again = run(20);
    // Up from where it was (no jump back to the rest scale), to the top, then to rest.
    const auto top = std::max_element(again.begin(), again.end());
    EXPECT_NEAR(*top, 1.1f, 1e-4f);
    // Samples before the peak may not drop below the scale at the moment of the second tap, apart
    // from rounding. A restart from 1 would fail here.
    for (auto it = again.begin(); it != top; ++it) EXPECT_GE(*it, reached - 1e-5f);
    EXPECT_FLOAT_EQ(again.back(), 1);
}

// Unlike the test above, nothing is added to the nodes: each template has to bring both its Button
// and its BtnScaleAni.
TEST_F(Motions, TheKitsButtonsPop) {
    for (const char* kit : {"IconButton", "MenuEntry", "CloseButton"}) {
        engine::Node* n = ResourcesManager::Instance()->GetObjInstance(kit, mgr().CanvasTrans());
        ASSERT_NE(n, nullptr) << kit;
        Frame();
        auto* button = n->GetComponent<engine::Button>();
        ASSERT_NE(button, nullptr) << kit;
        ASSERT_NE(n->GetComponent<BtnScaleAni>(), nullptr) << kit;
        button->onClick.Invoke();
        float top = 1;
        for (int i = 0; i < 20; ++i) {
            Frame();
            top = std::max(top, n->localScale().x);
        }
        EXPECT_NEAR(top, 1.1f, 1e-4f) << kit;
        EXPECT_FLOAT_EQ(n->localScale().x, 1) << kit;
    }
}

TEST_F(Motions, FlashSettingsAreCheckedAndApplied) {
    engine::Node* n = UiNode("FlashCard", {300, 200});
    ASSERT_NE(n, nullptr);
    auto* image = n->GetComponent<engine::UIImage>();
    image->spriteName = "some/picture";
    auto* flash = n->AddComponent<ImageFlashEffect>();
    // Messages from building the card are dropped, so the next check can only match what
    // UpdateParam logs.
    logLines.clear();
    EXPECT_FALSE(flash->UpdateParam());
    // The text is matched with the spelling the component uses, so correcting it there means
    // changing it here as well.
    EXPECT_TRUE(Logged("Metarial is miss"));

    flash->Material = "LightSweep";
    flash->Duration = 4;
    flash->Interval = 3;
    flash->Color = engine::Color{255, 240, 200, 255};
    flash->Power = 0.5f;
    flash->OffSet = 0.1f;
    EXPECT_TRUE(flash->UpdateParam());
    EXPECT_TRUE(Logged("ImageFlashEffect.UpdateParam:Duration need less Interval"));
    // An Interval of 3 is shorter than the Duration of 4. UpdateParam logs this, writes 4.5 back
    // to the component, passes the same value to the material and still returns true.
    EXPECT_FLOAT_EQ(flash->Interval, 4.5f);
    ASSERT_TRUE(flash->mDynaMaterial);
    // The settings land on a copy, as the name shows, and not on the material called LightSweep.
    EXPECT_EQ(flash->mDynaMaterial->name, "LightSweep(Copy)");
    EXPECT_FLOAT_EQ(flash->mDynaMaterial->lightInterval, 4.5f);
    EXPECT_FLOAT_EQ(flash->mDynaMaterial->lightPower, 0.5f);
    EXPECT_FLOAT_EQ(flash->mDynaMaterial->lightOffSetX, 0.1f);
    EXPECT_EQ(flash->mDynaMaterial->lightColor, (engine::Color{255, 240, 200, 255}));
    EXPECT_TRUE(flash->mDynaMaterial->mainTexture.empty());
    EXPECT_EQ(image->spriteName, "some/picture");  // the image keeps its picture

    flash->OverrideTexture = "other/picture";
    EXPECT_TRUE(flash->UpdateParam());
    EXPECT_EQ(flash->mDynaMaterial->mainTexture, "other/picture");
    EXPECT_TRUE(image->spriteName.empty());  // the sweep's material shows the picture now

    // The band crosses during Duration and is gone for the rest of the interval.
    flash->SetPhaseTime(0);
    const float start = flash->BandCenter().value();
    flash->SetPhaseTime(2);
    const float middle = flash->BandCenter().value();
    flash->SetPhaseTime(4);
    const float end = flash->BandCenter().value();
    EXPECT_LT(start, 0.f);
    // Halfway through the Duration of 4 the centre is at 0.5, and OffSet shifts it by 0.1 to 0.6.
    // The start lies below 0 and the end above 1, so the band enters and leaves beyond the
    // picture's edges.
    EXPECT_NEAR(middle, 0.5f + 0.1f, 1e-5f);
    EXPECT_GT(end, 1.f);
    // 4.2 lies after the Duration of 4 but before the Interval of 4.5, in the pause where
    // BandCenter returns an empty optional.
    flash->SetPhaseTime(4.2f);
    EXPECT_FALSE(flash->BandCenter());
}

// The template names a Material, so the missing image is the reason left for the refusal. The
// component stays on the node, without a material copy.
TEST_F(Motions, FlashNeedsAnImage) {
    AddTemplate(R"({"name": "FlashText", "rect": {"anchor": "center", "size": [100, 40]},
                    "components": [{"type": "Text", "text": "x"},
                                   {"type": "ImageFlashEffect", "Material": "LightSweep"}]})");
    logLines.clear();
    engine::Node* n =
        ResourcesManager::Instance()->GetObjInstance("FlashText", mgr().CanvasTrans());
    ASSERT_NE(n, nullptr);
    Frame();
    EXPECT_TRUE(Logged("FlashEffec need component type of Image、RawImage"));
    EXPECT_FALSE(n->GetComponent<ImageFlashEffect>()->mDynaMaterial);
}

TEST_F(Motions, SheetOfEightByTwoRunsTopRowThenBottomRowThenAgain) {
    engine::Node* n = eng.CreateNode("Sheet");
    auto* r = n->AddComponent<engine::MeshRenderer>();
    r->mesh = engine::Mesh::Quad();
    auto* seq = n->AddComponent<PlaySequenceTex>();
    seq->X = 8;
    seq->Y = 2;
    seq->speed = 0.25f;
    // A frame far shorter than the 0.25 s tick lets the component set itself up without moving on.
    // One cell of an 8 by 2 sheet measures 1/8 by 1/2, hence the scale.
    Frame(0.001);  // creation: the top-left frame, before any tick
    EXPECT_EQ(r->material.uvScale, (engine::Vec2{0.125f, 0.5f}));
    EXPECT_EQ(r->material.uvOffset, (engine::Vec2{0, 0}));
    EXPECT_FLOAT_EQ(seq->defaultOffsetY, 0.5f);
    // Drops the 0.001 s already counted, so that each following frame of 0.25 s makes exactly one
    // tick.
    seq->time = 0;
    // The first tick shows the frame already shown; then one frame a tick.
    for (int tick = 1; tick <= 34; ++tick) {
        Frame(0.25);
        // Tick 1 gives frame 0, tick 9 gives frame 8 (column 0 of the second row) and tick 17 is
        // back at frame 0. The 34 ticks cover two full rounds and the start of a third.
        const int frame = (tick - 1) % 16;
        ASSERT_EQ(seq->ShownColumn(), frame % 8) << "tick " << tick;
        ASSERT_EQ(seq->ShownRow(), frame / 8) << "tick " << tick;
        ASSERT_FLOAT_EQ(r->material.uvOffset.y, 0.5f * static_cast<float>(frame / 8));
    }
}

TEST_F(Motions, SheetWithoutAMeshSaysSo) {
    engine::Node* n = eng.CreateNode("NoMesh");
    logLines.clear();
    n->AddComponent<PlaySequenceTex>();
    Frames(3, 0.25);
    EXPECT_TRUE(Logged("Can not find material for gameobject!!!"));
}

TEST_F(Motions, StaticLevelsShowTheirObjectAndHideTheLowerOnes) {
    struct Row {
        int index;
        bool overlay;
        bool result;
        std::vector<bool> shown;  // after the call, from all shown
    };
    // Only levels below the index are hidden, so {1, false} leaves level 2 as it was. With overlay
    // nothing is hidden. The indexes 3 and -1 lie outside the three levels: the call returns false
    // and changes nothing.
    const Row rows[] = {
        {2, false, true, {false, false, true}}, {2, true, true, {true, true, true}},
        {1, false, true, {false, true, true}},  {3, false, false, {true, true, true}},
        {-1, false, false, {true, true, true}},
    };
    for (const Row& r : rows) {
        // Each row gets its own root and levels, because `shown` assumes that all three are active
        // before the call.
        engine::Node* root = eng.CreateNode("Levels");
        auto* up = root->AddComponent<UpgradeCom>();
        std::vector<engine::Node*> levels;
        for (int i = 0; i < 3; ++i) {
            engine::Node* l = eng.CreateNode("L" + std::to_string(i), root);
            levels.push_back(l);
            up->sceneObjs.emplace_back(l);
        }
        std::vector<engine::Node*> told;
        up->AddComplete([&](engine::Node* x) { told.push_back(x); });
        EXPECT_EQ(up->UpdateCom(r.index, r.overlay), r.result) << r.index;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(levels[static_cast<size_t>(i)]->activeSelf(), r.shown[static_cast<size_t>(i)])
                << r.index << " " << r.overlay << " level " << i;
        // The callback hears of a successful switch once, with the level now shown, and of a
        // refused one not at all.
        EXPECT_EQ(told.size(), r.result ? 1u : 0u);
        if (r.result) {
            EXPECT_EQ(told[0], levels[static_cast<size_t>(r.index)]);
        }
    }
}

// Each successful call puts an instance of the named template under the node. Without overlay the
// earlier one stays as a child but is switched off, so the second call leaves two children with
// only the last active.
TEST_F(Motions, DynamicLevelsComeFromThePoolUnderTheNode) {
    AddTemplate(R"({"name": "LevelA"})");
    AddTemplate(R"({"name": "LevelB"})");
    engine::Node* root = eng.CreateNode("Levels");
    auto* up = root->AddComponent<UpgradeCom>();
    up->upgradeType = UpgradeType::Dynamic;
    up->resNames = {"LevelA", "LevelB"};
    std::vector<std::string> told;
    const int id = up->AddComplete([&](engine::Node* x) { told.push_back(x->name()); });
    ASSERT_TRUE(up->UpdateCom(0, false));
    ASSERT_TRUE(up->UpdateCom(1, false));
    EXPECT_EQ(told, (std::vector<std::string>{"LevelA(Clone)", "LevelB(Clone)"}));
    ASSERT_EQ(root->childCount(), 2u);
    EXPECT_FALSE(root->GetChild(0)->activeSelf());
    EXPECT_TRUE(root->GetChild(1)->activeSelf());
    // Two names allow the indexes 0 and 1, so 2 is refused.
    EXPECT_FALSE(up->UpdateCom(2, false));
    up->RemoveComplete(id);
    // A value outside the enumeration must make UpdateCom return false, even with an index that
    // worked before.
    up->upgradeType = static_cast<UpgradeType>(7);
    EXPECT_FALSE(up->UpdateCom(0, true));
    EXPECT_EQ(told.size(), 2u);
}

}  // namespace

// Boolean parameters driving open/close motions.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/window/Graphics.h"

namespace engine {
namespace {

// Records the alpha that the animator writes. It starts at -1, outside the 0 to 1 range of the
// motions, so a check for 0 proves that a key was really applied.
class FakeGroup : public Component, public AlphaTarget {
public:
    float GetAlpha() const override { return alpha; }
    void SetAlpha(float a) override { alpha = a; }
    float alpha = -1;
};

// Gives each test a fresh engine with one panel that carries the alpha recorder and an animator
// loaded with the panel preset. The raw pointers refer to objects made through the engine and are
// not deleted here.
class AnimatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        panel = engine.CreateNode("Panel");
        group = panel->AddComponent<FakeGroup>();
        anim = panel->AddComponent<Animator>();
        anim->ApplyPanelPreset();
    }
    // Advances in fixed 0.05 s steps, so motion times do not depend on the machine: Frames(6) is
    // 0.3 s.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.RunFrame(0.05);
    }
    Engine engine;
    Node* panel = nullptr;
    FakeGroup* group = nullptr;
    Animator* anim = nullptr;
};

TEST_F(AnimatorTest, IsOpenPlaysOpenThenClose) {
    anim->SetBool("isopen", true);
    EXPECT_TRUE(anim->GetBool("isopen"));
    EXPECT_EQ(anim->currentMotion(), "Open");
    EXPECT_EQ(group->alpha, 0);  // the first key applies at once
    // After 0.1 s the motion must be under way but unfinished, so alpha lies strictly between its
    // end values.
    Frames(2);
    EXPECT_TRUE(anim->IsPlaying());
    EXPECT_GT(group->alpha, 0);
    EXPECT_LT(group->alpha, 1);
    // Brings the total to 0.3 s, by which time the open motion has to be over and resting on its
    // last key.
    Frames(4);
    EXPECT_FALSE(anim->IsPlaying());
    EXPECT_EQ(group->alpha, 1);
    EXPECT_EQ(panel->localScale(), (Vec3{1, 1, 1}));

    anim->SetBool("isopen", true);  // same value: nothing restarts
    EXPECT_FALSE(anim->IsPlaying());
    anim->SetBool("isopen", false);
    EXPECT_EQ(anim->currentMotion(), "Close");
    Frames(6);
    EXPECT_EQ(group->alpha, 0);
    EXPECT_TRUE(Approximately(panel->localScale(), {0.85f, 0.85f, 0.85f}));
}

// A parameter set on an inactive panel is remembered but starts nothing, hence the empty motion
// name until activation.
TEST_F(AnimatorTest, ParameterSetWhileInactivePlaysOnActivation) {
    panel->SetActive(false);
    anim->SetBool("isopen", true);
    EXPECT_EQ(anim->currentMotion(), "");
    panel->SetActive(true);
    EXPECT_EQ(anim->currentMotion(), "Open");
    Frames(6);
    EXPECT_EQ(group->alpha, 1);
    // Deactivated and back: the parameter holds, the open motion plays again.
    panel->SetActive(false);
    panel->SetActive(true);
    EXPECT_TRUE(anim->IsPlaying());
    EXPECT_EQ(anim->currentMotion(), "Open");
}

TEST_F(AnimatorTest, ConfiguredFromTemplateFields) {
    // The type has to be registered before it can be found and added by name below.
    RegisterGraphicsTypes(engine);
    const TypeInfo* info = engine.types().Find("Animator");
    ASSERT_NE(info, nullptr);
    Node* n = engine.CreateNode("Configured");
    n->SetActive(false);  // fields are set before Awake, as a template loader does
    auto* a = static_cast<Animator*>(engine.types().AddTo(*n, "Animator"));
    ASSERT_NE(a, nullptr);
    const nlohmann::json motions = nlohmann::json::parse(R"([
        {"name": "Grow", "keys": [{"time": 0, "scale": 1}, {"time": 0.2, "scale": 2, "ease": "Linear"}]},
        {"name": "Shrink", "keys": [{"time": 0, "scale": 2}, {"time": 0.1, "scale": 1}]}])");
    const nlohmann::json transitions = nlohmann::json::parse(
        R"([{"parameter": "big", "value": true, "motion": "Grow"}, {"parameter": "big", "value": false, "motion": "Shrink"}])");
    std::string error;
    ASSERT_TRUE(info->FindField("motions")->setJson(*a, motions, &error)) << error;
    ASSERT_TRUE(info->FindField("transitions")->setJson(*a, transitions, &error)) << error;
    n->SetActive(true);
    ASSERT_EQ(a->motions.size(), 2u);
    a->SetBool("big", true);
    // 0.1 s is half of the 0.2 s linear segment from 1 to 2, so the scale is 1.5; two more frames
    // reach the last key.
    Frames(2);
    EXPECT_TRUE(Approximately(n->localScale(), {1.5f, 1.5f, 1.5f}));
    Frames(2);
    EXPECT_EQ(n->localScale(), (Vec3{2, 2, 2}));
    // Calls the method by name with a string argument; turning "big" false triggers the second
    // transition.
    EXPECT_TRUE(engine.types().Invoke(*a, "SetBoolFalse", "big"));
    EXPECT_EQ(a->currentMotion(), "Shrink");
}

// The curve sits on the later key and shapes the segment leading up to it. Its value blends the
// two scales and may exceed 1, which carries the scale past the end value.
TEST_F(AnimatorTest, AKeyCurveShapesItsSegment) {
    Node* n = engine.CreateNode("Curved");
    auto* a = n->AddComponent<Animator>();
    a->motions = {nlohmann::json::parse(R"({"name": "Grow", "keys": [
        {"time": 0, "scale": 1},
        {"time": 1, "scale": 3, "curve": {"keys": [[0, 0, 0, 0], [0.5, 1.5, 0, 0], [1, 1, 0, 0]],
                                          "postWrap": "Clamp"}}]})")
                      .get<Motion>()};
    a->Play("Grow");
    struct Row {
        int frames;  // of 0.05 s
        float scale;
    };
    // Half way past the end value, then settling on it.
    for (const Row& r : {Row{5, 2.5f}, Row{5, 4}, Row{10, 3}}) {
        Frames(r.frames);
        EXPECT_NEAR(n->localScale().x, r.scale, 1e-4f) << a->motionTime();
    }
}

// Covers both ways to reach a missing motion, through a transition and by a direct Play(); neither
// may leave the animator playing.
TEST_F(AnimatorTest, UnknownMotionIsAWarningNotACrash) {
    anim->transitions.push_back({"broken", true, "Nowhere"});
    anim->SetBool("broken", true);
    EXPECT_EQ(anim->currentMotion(), "");
    anim->Play("Nowhere");
    EXPECT_FALSE(anim->IsPlaying());
}

}  // namespace
}  // namespace engine

// The tweening library driven through the engine's frames (fixed 0.1 s frames: exact sums).
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/render/Camera.h"
#include "engine/tween/Tween.h"

namespace engine {
namespace {

// A copy would free the shared state twice.
static_assert(!std::is_copy_constructible_v<TweenSystem> &&
              !std::is_copy_assignable_v<TweenSystem>);

// Stands in for the UI's layout rectangle and group control.
class FakeRect : public Component, public AnchoredPositionTarget, public AlphaTarget {
public:
    Vec2 GetAnchoredPosition() const override { return pos; }
    void SetAnchoredPosition(Vec2 p) override { pos = p; }
    float GetAlpha() const override { return alpha; }
    void SetAlpha(float a) override { alpha = a; }
    Vec2 pos;
    float alpha = 1;
};

class Tweens : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine drives the system from RunFrame, so the tests never step it by hand: a tween
        // made here first advances in the next Frames call.
        tweens = &engine.AddSubsystem<TweenSystem>(engine);
        node = engine.CreateNode("n");
        rect = node->AddComponent<FakeRect>();
    }
    // With the default step, n frames cover n tenths of a second, so a 0.4 s tween needs four
    // frames.
    void Frames(int n, double dt = 0.1) {
        for (int i = 0; i < n; ++i) engine.RunFrame(dt);
    }
    Engine engine;
    TweenSystem* tweens = nullptr;
    Node* node = nullptr;
    FakeRect* rect = nullptr;
};

TEST_F(Tweens, EveryTargetKindReachesItsEndValue) {
    Node* camNode = engine.CreateNode("cam");
    Camera* cam = camNode->AddComponent<Camera>();
    Node* child = node->CreateChild("child");
    node->SetPosition({10, 0, 0});
    float generic = 0;
    // The X and Y tweens run on one rect at the same time, so each may write only its own axis. If
    // either wrote back a whole stored position, the final {-1000, 50} would lose one half.
    tweens->AnchorPosX(rect, -1000, 0.4f);
    tweens->AnchorPosY(rect, 50, 0.4f);
    tweens->LocalMove(child, {1, 2, 3}, 0.3f);
    tweens->Scale(camNode, 2.f, 0.2f);
    tweens->Fade(rect, 0.25f, 0.3f);
    tweens->OrthoSize(cam, 9, 0.3f);
    // There is no target object here. The getter supplies the start value and the setter receives
    // each step, and both refer to the local variable, which must outlive the tween.
    tweens->To(nullptr, std::function<float()>([&] { return generic; }),
               std::function<void(float)>([&](float v) { generic = v; }), 7.f, 0.1f);
    // The longest tween lasts 0.4 s, so the fifth frame is a spare one.
    Frames(5);
    EXPECT_EQ(rect->pos, (Vec2{-1000, 50}));
    EXPECT_EQ(child->localPosition(), (Vec3{1, 2, 3}));
    // LocalMove works in the parent's space: the parent at x 10 plus the local x of 1 gives 11 in
    // the world.
    EXPECT_TRUE(Approximately(child->position(), {11, 2, 3}));
    EXPECT_EQ(camNode->localScale(), (Vec3{2, 2, 2}));
    EXPECT_EQ(rect->alpha, 0.25f);
    EXPECT_EQ(cam->orthographicSize, 9.f);
    EXPECT_EQ(generic, 7.f);
    EXPECT_EQ(tweens->activeCount(), 0u);
}

TEST_F(Tweens, WorldMoveUnderAMovedParent) {
    Node* child = node->CreateChild("child");
    node->SetPosition({5, 0, 0});
    // Move takes a world position. With the parent at x 5, reaching world 0 means a local x of -5,
    // which the last check confirms.
    tweens->Move(child, {0, 0, 0}, 0.2f);
    Frames(2);
    EXPECT_TRUE(Approximately(child->position(), {0, 0, 0}));
    EXPECT_TRUE(Approximately(child->localPosition(), {-5, 0, 0}));
}

TEST_F(Tweens, DefaultEaseIsOutQuadAndOthersCanBeChosen) {
    struct Case {
        std::optional<Ease> ease;
        float atHalf;  // value after half the time, from 0 to 1
    };
    // Expected values follow from t = 0.5: OutQuad gives 1 - 0.5 * 0.5 = 0.75, InQuad 0.5 * 0.5 =
    // 0.25. The empty ease leaves the tween with its default.
    const Case cases[] = {{std::nullopt, 0.75f},
                          {Ease::Linear, 0.5f},
                          {Ease::InQuad, 0.25f},
                          {Ease::InOutQuad, 0.5f}};
    for (const Case& c : cases) {
        rect->pos = {0, 0};
        Tween t = tweens->AnchorPosX(rect, 1, 1.f);
        if (c.ease) t.SetEase(*c.ease);
        Frames(5);
        EXPECT_NEAR(rect->pos.x, c.atHalf, 1e-4f);
        Frames(5);
        // The halfway check allows for rounding, but a finished tween must land on its end value
        // exactly.
        EXPECT_EQ(rect->pos.x, 1.f);
    }
    EXPECT_GT(EaseValue(Ease::OutBack, 0.7f), 1.f);  // overshoots
    Ease parsed;
    EXPECT_TRUE(ParseEase("OutBack", parsed));
    EXPECT_EQ(parsed, Ease::OutBack);
    EXPECT_FALSE(ParseEase("Wobbly", parsed));
}

TEST_F(Tweens, StartValueIsReadWhenTheTweenStarts) {
    // A jump (zero-length tween) issued just before a slide sets where the slide starts.
    rect->pos = {0, 0};
    tweens->AnchorPosX(rect, 600, 0);
    // Both tweens advance in the same frame, in the order they were made. The jump puts x at 600
    // first, the slide reads that as its start, and after 0.1 of 0.4 s it stands at 600 * 0.75 =
    // 450.
    tweens->AnchorPosX(rect, 0, 0.4f).SetEase(Ease::Linear);
    Frames(1);
    EXPECT_NEAR(rect->pos.x, 450, 1e-3f);
    Frames(3);
    EXPECT_EQ(rect->pos.x, 0);
    // With a delay the start value is read after the delay.
    tweens->AnchorPosY(rect, 100, 0.2f).SetDelay(0.2f).SetEase(Ease::Linear);
    Frames(1);
    rect->pos.y = 50;  // changed during the delay
    // The first of these frames uses up the delay and the second runs half of the tween: from 50
    // towards 100 gives 75. A start value read at creation would have been 0 and given 50.
    Frames(2);
    EXPECT_NEAR(rect->pos.y, 75, 1e-3f);
}

TEST_F(Tweens, CallbacksAndSequenceOrder) {
    std::vector<std::string> log;
    Sequence s = tweens->CreateSequence();
    // Join starts the fade together with the x tween, and the callback takes no time. The timeline
    // is x from 0 to 0.2, fade from 0 to 0.1, callback at 0.2, a pause until 0.4, then y until
    // 0.5.
    s.Append(tweens->AnchorPosX(rect, 10, 0.2f).OnComplete([&] { log.push_back("x done"); }))
        .Join(tweens->Fade(rect, 0, 0.1f).OnComplete([&] { log.push_back("fade done"); }))
        .AppendCallback([&] { log.push_back("callback"); })
        .AppendInterval(0.2f)
        .Append(tweens->AnchorPosY(rect, 5, 0.1f).OnComplete([&] { log.push_back("y done"); }));
    s.OnComplete([&] { log.push_back("sequence done"); });
    EXPECT_FLOAT_EQ(s.Duration(), 0.5f);
    // The fade ends in the first frame. The second ends x and also reaches the callback, which
    // must run after x's own completion.
    Frames(2);
    EXPECT_EQ(log, (std::vector<std::string>{"fade done", "x done", "callback"}));
    EXPECT_EQ(rect->pos.y, 0);  // not started during the interval
    // The last frame ends both y and the sequence, and the inner completion is reported before the
    // outer one.
    Frames(3);
    EXPECT_EQ(log, (std::vector<std::string>{"fade done", "x done", "callback", "y done",
                                             "sequence done"}));
    EXPECT_EQ(rect->pos, (Vec2{10, 5}));
    EXPECT_FALSE(s.IsActive());
}

TEST_F(Tweens, KillByTarget) {
    struct Case {
        const char* name;
        bool complete;
        bool killNode;  // kill through the node instead of the component
        // Expected final x; a negative value means x must stay where it was when the tween was
        // killed.
        float x;
        int completions;
    };
    const Case cases[] = {
        {"kill leaves the value where it is", false, false, -1, 0},
        {"kill with complete jumps to the end", true, false, 100, 1},
        {"killing the node reaches its components' tweens", false, true, -1, 0},
    };
    for (const Case& c : cases) {
        rect->pos = {0, 0};
        int completions = 0;
        Tween t = tweens->AnchorPosX(rect, 100, 1.f).SetEase(Ease::Linear).OnComplete([&] {
            ++completions;
        });
        // A tween on an unrelated node must survive the kill, which also keeps the returned count
        // at 1.
        Tween other = tweens->Scale(engine.CreateNode("other"), 3.f, 1.f);
        Frames(3);
        // Three linear frames of a 1 s tween bring x to about 30.
        const float before = rect->pos.x;
        EXPECT_TRUE(tweens->IsTweening(rect)) << c.name;
        EXPECT_EQ(tweens->Kill(c.killNode ? static_cast<Object*>(node) : rect, c.complete), 1)
            << c.name;
        EXPECT_FALSE(t.IsActive()) << c.name;
        EXPECT_TRUE(other.IsActive()) << c.name;
        // Ten more frames would carry a surviving tween to 100. They also let the other tween run
        // out before the next case.
        Frames(10);
        EXPECT_EQ(rect->pos.x, c.x < 0 ? before : c.x) << c.name;
        EXPECT_EQ(completions, c.completions) << c.name;
    }
}

TEST_F(Tweens, DestroyedTargetEndsSilently) {
    int completions = 0;
    Tween t = tweens->Fade(rect, 0, 0.5f).OnComplete([&] { ++completions; });
    Frames(1);
    engine.Destroy(node);
    // These frames run well past the 0.4 s that were left, so a late completion would show up in
    // the count.
    Frames(10);
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(t.IsActive());
    EXPECT_EQ(tweens->activeCount(), 0u);
}

TEST_F(Tweens, CallbackStartingATweenStartsItNextFrame) {
    tweens->AnchorPosX(rect, 1, 0.1f).OnComplete([&] {
        tweens->AnchorPosY(rect, 1, 0.1f).SetEase(Ease::Linear);
    });
    Frames(1);
    // The y tween made inside the callback has not moved in the frame that created it. The next
    // frame covers its whole 0.1 s.
    EXPECT_EQ(rect->pos, (Vec2{1, 0}));
    Frames(1);
    EXPECT_EQ(rect->pos, (Vec2{1, 1}));
}

TEST_F(Tweens, StaleHandlesAndBadTargetsDoNothing) {
    Tween t = tweens->AnchorPosX(rect, 1, 0.1f);
    Frames(2);
    Tween reused = tweens->AnchorPosY(rect, 1, 1.f);  // may take the same slot
    // The first tween has ended, so its handle is stale. Completing or delaying through it must
    // not touch a newer tween, even one that occupies the same slot.
    t.Kill(true);
    t.SetDelay(5);
    EXPECT_TRUE(reused.IsActive());
    Node* plain = engine.CreateNode("plain");
    auto* cam = plain->AddComponent<Camera>();
    // Camera does not provide an anchored position, so the call returns an inactive handle instead
    // of starting a tween.
    EXPECT_FALSE(tweens->AnchorPosX(cam, 1, 1).IsActive());  // a camera is no layout rectangle
    EXPECT_FALSE(Tween{}.IsActive());
}

TEST_F(Tweens, LoopsAndYoyo) {
    // Each loop is one leg of 0.2 s, so two loops with yoyo go to 1 and back to 0 in 0.4 s.
    tweens->AnchorPosX(rect, 1, 0.2f).SetEase(Ease::Linear).SetLoops(2, true);
    Frames(1);
    EXPECT_NEAR(rect->pos.x, 0.5f, 1e-4f);
    Frames(2);
    EXPECT_NEAR(rect->pos.x, 0.5f, 1e-4f);  // on the way back
    Frames(1);
    EXPECT_EQ(rect->pos.x, 0);
    EXPECT_EQ(tweens->activeCount(), 0u);
}

TEST_F(Tweens, TimeScaleAndUnscaled) {
    engine.time().SetTimeScale(0);
    tweens->AnchorPosX(rect, 1, 0.1f);
    tweens->AnchorPosY(rect, 1, 0.1f).SetUnscaled();
    // At time scale 0 the x tween gets no time at all, while the unscaled y tween gets the full
    // 0.1 s and finishes.
    Frames(1);
    EXPECT_EQ(rect->pos, (Vec2{0, 1}));
}

}  // namespace
}  // namespace engine

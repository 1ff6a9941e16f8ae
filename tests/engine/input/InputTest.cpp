// Input state across frames: events queue until NewFrame, then age frame by frame.
#include <gtest/gtest.h>

#include "engine/input/Input.h"

namespace engine {
namespace {

using T = InputEvent::Type;

TEST(InputTest, TouchPhasesFollowTheFinger) {
    Input in;
    struct Step {
        std::vector<InputEvent> events;
        int count;
        TouchPhase phase;  // of finger 7
        Vec2 delta;
    };
    // One finger's life, one row per frame. The two moves in the third row merge: from (10, 10)
    // over (14, 10) to (15, 12) gives a delta of (5, 2). The lift at (16, 12) counts as movement
    // too, hence (1, 0) in its last frame.
    const Step steps[] = {
        {{InputEvent::Touch(T::TouchDown, 7, {10, 10})}, 1, TouchPhase::Began, {0, 0}},
        {{}, 1, TouchPhase::Stationary, {0, 0}},
        {{InputEvent::Touch(T::TouchMove, 7, {14, 10}),
          InputEvent::Touch(T::TouchMove, 7, {15, 12})},
         1,
         TouchPhase::Moved,
         {5, 2}},
        {{}, 1, TouchPhase::Stationary, {0, 0}},
        {{InputEvent::Touch(T::TouchUp, 7, {16, 12})}, 1, TouchPhase::Ended, {1, 0}},
    };
    int frame = 0;
    for (const Step& s : steps) {
        for (const InputEvent& e : s.events) in.Inject(e);
        in.NewFrame();
        ASSERT_EQ(in.TouchCount(), s.count) << "frame " << frame;
        // Looked up again after each NewFrame instead of keeping a pointer into state that the
        // frame may have rebuilt.
        const Touch* t = in.FindTouch(7);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->phase, s.phase) << "frame " << frame;
        EXPECT_EQ(t->deltaPosition, s.delta) << "frame " << frame;
        // The start stays at the point of the first contact however far the finger moves.
        EXPECT_EQ(t->startPosition, (Vec2{10, 10}));
        ++frame;
    }
    in.NewFrame();
    EXPECT_EQ(in.TouchCount(), 0);  // gone the frame after it ended
}

TEST(InputTest, TapWithinOneFrameStillReportsBeganThenEnded) {
    Input in;
    in.Inject(InputEvent::Touch(T::TouchDown, 1, {5, 5}));
    in.Inject(InputEvent::Touch(T::TouchMove, 1, {6, 5}));
    in.NewFrame();
    EXPECT_EQ(in.FindTouch(1)->phase, TouchPhase::Began);  // Began wins over a move in its frame
    // Queued after the first NewFrame, so the lift shows in the second frame and each phase can be
    // seen for one frame.
    in.Inject(InputEvent::Touch(T::TouchUp, 1, {6, 5}));
    in.NewFrame();
    EXPECT_EQ(in.FindTouch(1)->phase, TouchPhase::Ended);
}

TEST(InputTest, TwoFingersAreTrackedApart) {
    Input in;
    in.Inject(InputEvent::Touch(T::TouchDown, 1, {0, 0}));
    in.Inject(InputEvent::Touch(T::TouchDown, 2, {100, 0}));
    in.NewFrame();
    in.Inject(InputEvent::Touch(T::TouchMove, 2, {90, 0}));
    in.Inject(InputEvent::Touch(T::TouchCancel, 1, {0, 0}));
    in.NewFrame();
    // A cancelled touch is still listed in the frame of its cancel, as an ended one is, so a
    // reader gets to see the final phase.
    ASSERT_EQ(in.TouchCount(), 2);
    EXPECT_EQ(in.FindTouch(1)->phase, TouchPhase::Cancelled);
    EXPECT_EQ(in.FindTouch(2)->phase, TouchPhase::Moved);
    EXPECT_EQ(in.FindTouch(2)->position, (Vec2{90, 0}));
}

TEST(InputTest, ButtonFlagsAcrossFrames) {
    Input in;
    struct Step {
        std::vector<InputEvent> events;
        // Down and up tell what happened during the frame, held is the state at its end. That is
        // why a quick click has the first two set and held clear.
        bool down, held, up;
    };
    const Step steps[] = {
        {{InputEvent::Down({1, 1})}, true, true, false},
        {{}, false, true, false},
        {{InputEvent::Up({2, 2})}, false, false, true},
        {{}, false, false, false},
        // A click inside one frame: pressed and released, not held.
        {{InputEvent::Down({3, 3}), InputEvent::Up({3, 3})}, true, false, true},
        // A release with no press is not reported.
        {{InputEvent::Up({3, 3})}, false, false, false},
    };
    int frame = 0;
    // The same Input runs through all rows, so each row builds on the state left by the ones
    // before; moving a row changes what the others should expect.
    for (const Step& s : steps) {
        for (const InputEvent& e : s.events) in.Inject(e);
        in.NewFrame();
        EXPECT_EQ(in.GetMouseButtonDown(), s.down) << frame;
        EXPECT_EQ(in.GetMouseButton(), s.held) << frame;
        EXPECT_EQ(in.GetMouseButtonUp(), s.up) << frame;
        ++frame;
    }
}

TEST(InputTest, PointerWheelKeysAndText) {
    Input in;
    in.Inject(InputEvent::Move({10, 20}));
    in.Inject(InputEvent::Move({15, 25}));
    in.Inject(InputEvent::Scroll({0, 1}));
    in.Inject(InputEvent::Scroll({0, 2}));
    in.Inject(InputEvent::KeyPress(Key::Backspace, true));
    in.Inject(InputEvent::Editing("ni", 2));
    in.NewFrame();
    EXPECT_EQ(in.PointerPosition(), (Vec2{15, 25}));
    // The pointer starts at the origin, so the two moves add up to (15, 25): first (10, 20), then
    // (5, 5).
    EXPECT_EQ(in.PointerDelta(), (Vec2{15, 25}));
    // Scroll steps within a frame are summed, 1 + 2 = 3, where a pointer position is replaced by
    // the latest one.
    EXPECT_EQ(in.Wheel(), (Vec2{0, 3}));
    EXPECT_TRUE(in.GetKeyDown(Key::Backspace));
    EXPECT_EQ(in.Composition(), "ni");
    EXPECT_EQ(in.CompositionCursor(), 2);
    // Two moves, two scrolls, a key and an edit: the event list keeps each one, even where the
    // state merges them.
    EXPECT_EQ(in.Events().size(), 6u);

    in.Inject(InputEvent::Text("你"));
    in.Inject(InputEvent::Text("好"));
    in.NewFrame();
    // Texts arriving in one frame are joined in the order of their arrival.
    EXPECT_EQ(in.TextThisFrame(), "你好");
    EXPECT_EQ(in.Composition(), "");  // the commit ends the composition
    // The down flag lasts one frame. No release was injected, so the key itself still counts as
    // held.
    EXPECT_FALSE(in.GetKeyDown(Key::Backspace));
    EXPECT_TRUE(in.GetKey(Key::Backspace));
    // Wheel and pointer delta belong to a single frame and fall back to zero without new events.
    EXPECT_EQ(in.Wheel(), (Vec2{0, 0}));
    EXPECT_EQ(in.PointerDelta(), (Vec2{0, 0}));
    in.NewFrame();
    EXPECT_EQ(in.TextThisFrame(), "");
}

TEST(InputTest, ResetReleasesEverythingNextFrame) {
    Input in;
    in.Inject(InputEvent::Down({1, 1}));
    in.Inject(InputEvent::KeyPress(Key::A, true));
    in.Inject(InputEvent::Touch(T::TouchDown, 3, {1, 1}));
    in.NewFrame();
    // Reset gives no instant silence: the next frame reports the held button and key as released,
    // so code waiting for a release still gets one. The touch becomes Cancelled, not Ended, so it
    // cannot pass for a finished tap, and it leaves the list a frame later.
    in.Reset();
    in.NewFrame();
    EXPECT_FALSE(in.GetMouseButton());
    EXPECT_TRUE(in.GetMouseButtonUp());
    EXPECT_TRUE(in.GetKeyUp(Key::A));
    EXPECT_EQ(in.FindTouch(3)->phase, TouchPhase::Cancelled);
    in.NewFrame();
    EXPECT_EQ(in.TouchCount(), 0);
}

TEST(InputTest, TextInputControlIsToldWhenAFieldTakesFocus) {
    Input in;
    std::vector<bool> calls;
    // The four numbers, the field's rectangle, are ignored; the list records just the on and off
    // notices.
    in.SetTextInputControl([&](bool on, float, float, float, float) { calls.push_back(on); });
    in.StartTextInput(0, 0, 100, 30);
    EXPECT_TRUE(in.TextInputActive());
    in.StopTextInput();
    in.StopTextInput();  // no second notice
    EXPECT_EQ(calls, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace engine

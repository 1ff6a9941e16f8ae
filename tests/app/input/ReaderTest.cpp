// The gesture readers: which callbacks each frame raises, and what they see.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/input/InputBase.h"
#include "app/input/InputDriver.h"
#include "engine/core/Engine.h"
#include "engine/window/Graphics.h"

namespace {

using engine::InputEvent;
using engine::Vec2;
using Frame = std::vector<InputEvent>;
using Calls = std::vector<std::string>;

// Members are destroyed in reverse order, so gfx goes before the engine it was installed on.
struct ReaderFixture : ::testing::Test {
    engine::Engine eng;
    engine::Graphics gfx;

    void SetUp() override {
        engine::WindowOptions wo;
        wo.headless = true;
        wo.loadFont = false;
        std::string error;
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without
        // graphics.
        ASSERT_TRUE(engine::InstallGraphics(eng, wo, gfx, &error)) << error;
    }

    // Runs one engine frame per entry, then the reader; each frame's callbacks as
    // "name@x,y" with the position the reader shows the callback.
    std::vector<Calls> Play(InputBase& r, const std::vector<Frame>& frames) {
        std::vector<Calls> out;
        Calls* cur = nullptr;
        // cur is captured by reference, so one set of callbacks writes into whichever frame's list
        // is current. A second Play on the same reader assigns new callbacks, because the earlier
        // ones refer to that call's own local.
        auto rec = [&](const char* name) {
            return [&cur, name](InputBase& in) {
                cur->push_back(std::string(name) + "@" + std::to_string(int(in.touchPos.x)) + "," +
                               std::to_string(int(in.touchPos.y)));
            };
        };
        r.onClickDown = rec("down");
        r.onBegin = rec("begin");
        r.onTouchStationary = rec("still");
        r.onMove = rec("move");
        r.onClickUp = rec("up");
        r.onCancel = rec("cancel");
        r.onEnd = rec("end");
        for (const Frame& f : frames) {
            // All events of one entry go in before the frame runs, so they count as the same
            // frame. The reader is updated by hand afterwards and sees the state that frame
            // produced.
            for (const InputEvent& e : f) gfx.input().Inject(e);
            eng.RunFrame(1.0 / 60);
            out.emplace_back();
            // emplace_back may move the lists, so the pointer is taken again for each frame.
            cur = &out.back();
            r.OnUpdate();
        }
        return out;
    }
};

InputEvent Down(float x, float y) {
    return InputEvent::Down({x, y});
}
InputEvent Up(float x, float y) {
    return InputEvent::Up({x, y});
}
InputEvent Move(float x, float y) {
    return InputEvent::Move({x, y});
}
InputEvent Finger(InputEvent::Type t, int id, float x, float y) {
    return InputEvent::Touch(t, id, {x, y});
}

// frames and expected run in parallel. An empty Frame is a frame without new input, and an empty
// Calls means that no callback may fire in it.
struct ReaderCase {
    const char* name;
    InputType type;
    bool multi;
    std::vector<Frame> frames;
    std::vector<Calls> expected;
};

TEST_F(ReaderFixture, CallbacksPerFrame) {
    using T = InputEvent::Type;
    // The two readers differ on purpose in this table. The mouse raises "still" on the press frame
    // and "cancel" before "end" on a release; touch does neither. On a move from 10,20 to 30,20
    // the mouse callback still sees 10,20, while touch moving from 10,20 to 15,20 already sees
    // 15,20.
    const std::vector<ReaderCase> cases = {
        {"mouse held still ticks every frame, the press frame too",
         InputType::Mouse,
         false,
         {{Move(10, 20), Down(10, 20)}, {}, {Up(10, 20)}},
         {{"down@10,20", "begin@10,20", "still@10,20"},
          {"still@10,20"},
          {"up@10,20", "cancel@10,20", "end@10,20"}}},
        {"mouse move shows the previous position",
         InputType::Mouse,
         false,
         {{Move(10, 20), Down(10, 20)}, {Move(30, 20)}, {Up(30, 20)}},
         {{"down@10,20", "begin@10,20", "still@10,20"},
          {"move@10,20"},
          {"up@30,20", "cancel@30,20", "end@30,20"}}},
        {"mouse right button is no gesture",
         InputType::Mouse,
         false,
         {{InputEvent::Down({5, 5}, engine::MouseButton::Right)},
          {InputEvent::Up({5, 5}, engine::MouseButton::Right)}},
         {{}, {}}},
        {"touch begin, move, end",
         InputType::Touch,
         false,
         {{Finger(T::TouchDown, 1, 10, 20)},
          {Finger(T::TouchMove, 1, 15, 20)},
          {},
          {Finger(T::TouchUp, 1, 15, 20)}},
         {{"down@10,20", "begin@10,20"},
          {"move@15,20"},
          {"still@15,20"},
          {"up@15,20", "end@15,20"}}},
        {"touch cancel",
         InputType::Touch,
         false,
         {{Finger(T::TouchDown, 1, 10, 20)}, {Finger(T::TouchCancel, 1, 10, 20)}},
         {{"down@10,20", "begin@10,20"}, {"cancel@10,20"}}},
        {"touch with multi set reads nothing",
         InputType::Touch,
         true,
         {{Finger(T::TouchDown, 1, 10, 20)},
          {Finger(T::TouchMove, 1, 15, 20)},
          {Finger(T::TouchUp, 1, 15, 20)}},
         {{}, {}, {}}},
        {"second finger is ignored",
         InputType::Touch,
         false,
         {{Finger(T::TouchDown, 1, 10, 20)},
          {Finger(T::TouchDown, 2, 90, 90)},
          {Finger(T::TouchMove, 2, 99, 99)},
          {Finger(T::TouchUp, 2, 99, 99)}},
         {{"down@10,20", "begin@10,20"}, {"still@10,20"}, {"still@10,20"}, {"still@10,20"}}},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a new reader, but all rows share one engine and one input, whose state
        // carries over.
        std::unique_ptr<InputBase> r;
        if (c.type == InputType::Mouse)
            r = std::make_unique<WindowsInputSystem>(gfx.input(), eng.time());
        else
            r = std::make_unique<TouchInputSystem>(gfx.input(), eng.time());
        r->multi = c.multi;
        EXPECT_EQ(Play(*r, c.frames), c.expected);
        // A row may end with a finger still down, as the last one does with finger 1. The first
        // frame takes in the release and the second has no new events, so a following row starts
        // from rest.
        gfx.input().Inject(InputEvent{InputEvent::Type::ReleaseAll});
        eng.RunFrame(1.0 / 60);
        eng.RunFrame(1.0 / 60);
    }
}

TEST_F(ReaderFixture, GestureEndZeroesPositionsAndEndsStreetInput) {
    engine::Node* n = eng.CreateNode("Driver");
    n->AddComponent<InputDriver>();
    WindowsInputSystem r(gfx.input(), eng.time());
    // Set by hand, since this scene has no input mask to set it. If it is false at the end, the
    // reader's end of gesture cleared it.
    InputDriver::instance->blockRayCast = true;
    Play(r, {{Move(40, 50), Down(40, 50)}, {Move(60, 70)}});
    EXPECT_EQ(r.touchStartPos, (engine::Vec3{40, 50, 0}));
    // The move callback saw 40,50, but once the update is over the reader holds the new position.
    EXPECT_EQ(r.touchPos, (engine::Vec3{60, 70, 0}));
    EXPECT_TRUE(InputDriver::instance->blockRayCast);
    // The press lives on in the reader and the input between the two Play calls, so this release
    // ends the same gesture.
    Play(r, {{Up(60, 70)}});
    EXPECT_EQ(r.touchStartPos, engine::Vec3{});
    EXPECT_EQ(r.touchPos, engine::Vec3{});
    EXPECT_FALSE(InputDriver::instance->blockRayCast);
}

}  // namespace

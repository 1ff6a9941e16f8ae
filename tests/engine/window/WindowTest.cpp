// The SDL window path on SDL's dummy video driver: events become input and app notices.
#include <gtest/gtest.h>

#include <SDL.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Platform.h"
#include "engine/window/Graphics.h"

namespace engine {
namespace {

// Keeps every pause notice in order of arrival, so a test can detect a repeated or missing one as
// well as a wrong final state.
class RecordPause : public Component {
public:
    std::vector<bool> notices;

protected:
    void OnApplicationPause(bool paused) override { notices.push_back(paused); }
};

// Installs real window graphics into an engine, then lets each test queue SDL events and run a
// frame to have them handled. Members are destroyed in reverse order, so gfx goes before the
// engine it was installed into.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This must precede the start of SDL video, which picks its driver then; the last argument
        // replaces a value already in the environment.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        WindowOptions o;
        o.headless = false;
        o.width = 450;
        o.height = 800;
        o.loadFont = false;
        o.sizeFile.clear();  // the size a user left must not change what these tests see
        std::string error;
        // A skip in SetUp also keeps the test body from running, so no test meets the null pause
        // or an absent window.
        if (!InstallGraphics(engine, o, gfx, &error)) GTEST_SKIP() << "no SDL video: " << error;
        pause = engine.CreateNode("p")->AddComponent<RecordPause>();
    }
    // SDL copies the event into its queue, so the caller's local may go out of scope; nothing
    // reacts until the next RunFrame.
    static void Push(SDL_Event e) { SDL_PushEvent(&e); }
    static SDL_Event Window(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        return e;
    }
    Engine engine;
    Graphics gfx;
    RecordPause* pause = nullptr;
};

TEST_F(WindowTest, OpensAPortraitOutput) {
    EXPECT_EQ(gfx.window->width(), 450);
    EXPECT_EQ(gfx.window->height(), 800);
    EXPECT_FALSE(gfx.window->headless());
}

// SDL measures from the top-left. The mouse comes in pixels, so y = 200 becomes 800 - 200 = 600.
// Fingers come as fractions of the window: 0.5 * 450 = 225 and (1 - 0.25) * 800 = 600. The touch
// is looked up by SDL's finger id.
TEST_F(WindowTest, MouseAndFingerEventsArriveBottomLeft) {
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    down.button.x = 100;
    down.button.y = 200;
    Push(down);
    SDL_Event finger{};
    finger.type = SDL_FINGERDOWN;
    finger.tfinger.fingerId = 42;
    finger.tfinger.x = 0.5f;
    finger.tfinger.y = 0.25f;
    Push(finger);
    engine.RunFrame(0.016);
    const Input& in = gfx.input();
    EXPECT_TRUE(in.GetMouseButtonDown());
    EXPECT_EQ(in.PointerPosition(), (Vec2{100, 600}));
    ASSERT_NE(in.FindTouch(42), nullptr);
    EXPECT_EQ(in.FindTouch(42)->position, (Vec2{225, 600}));
    EXPECT_EQ(in.FindTouch(42)->phase, TouchPhase::Began);
}

// A composition is the input method's unfinished text: it shows up separately from typed text, and
// the committed text that follows must clear it.
TEST_F(WindowTest, TextAndEditingEvents) {
    SDL_Event edit{};
    edit.type = SDL_TEXTEDITING;
    // The event holds a fixed-size array; the bounded copy also terminates the string.
    SDL_strlcpy(edit.edit.text, "zhong", sizeof(edit.edit.text));
    edit.edit.start = 5;
    Push(edit);
    engine.RunFrame(0.016);
    EXPECT_EQ(gfx.input().Composition(), "zhong");
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    SDL_strlcpy(text.text.text, "中", sizeof(text.text.text));
    Push(text);
    engine.RunFrame(0.016);
    EXPECT_EQ(gfx.input().TextThisFrame(), "中");
    EXPECT_EQ(gfx.input().Composition(), "");
}

// Each step needs its own frame, because the paused state is read between the two window events.
// Comparing the whole notice list proves exactly one pause and one resume. Quitting only raises a
// request; the frame still returns to the test.
TEST_F(WindowTest, MinimiseRestoreAndQuitReachTheApp) {
    Push(Window(SDL_WINDOWEVENT_MINIMIZED));
    engine.RunFrame(0.016);
    EXPECT_TRUE(engine.applicationPaused());
    Push(Window(SDL_WINDOWEVENT_RESTORED));
    engine.RunFrame(0.016);
    EXPECT_FALSE(engine.applicationPaused());
    EXPECT_EQ(pause->notices, (std::vector<bool>{true, false}));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Push(quit);
    engine.RunFrame(0.016);
    EXPECT_TRUE(engine.quitRequested());
}

// No button-up event is pushed: losing focus alone must end the hold, and it must be reported as a
// release in that frame so that code waiting for one is not left hanging.
TEST_F(WindowTest, FocusLossReleasesHeldButtons) {
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    Push(down);
    engine.RunFrame(0.016);
    ASSERT_TRUE(gfx.input().GetMouseButton());
    Push(Window(SDL_WINDOWEVENT_FOCUS_LOST));
    engine.RunFrame(0.016);
    EXPECT_FALSE(gfx.input().GetMouseButton());
    EXPECT_TRUE(gfx.input().GetMouseButtonUp());
}

// The text is written through the platform and read straight from SDL, then read back through the
// platform, so both directions are covered.
TEST_F(WindowTest, ClipboardGoesThroughSdl) {
    engine.platform().clipboard().SetText("复制的文字");
    // The dummy driver keeps SDL's own clipboard copy.
    char* text = SDL_GetClipboardText();
    EXPECT_STREQ(text, "复制的文字");
    // SDL allocates the returned string and the caller has to give it back with SDL_free.
    SDL_free(text);
    EXPECT_EQ(engine.platform().clipboard().GetText(), "复制的文字");
}

// The dummy driver has no OpenGL: the window draws in software and says why, unless software
// was asked for.
TEST(WindowRenderer, FallsBackToSoftwareWithALogLine) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    for (bool forced : {false, true}) {
        Engine e;
        // The capture starts before InstallGraphics because the line about the renderer is logged
        // while the graphics are being installed.
        LogCapture log(e.log());
        WindowOptions o;
        o.headless = false;
        o.loadFont = false;
        o.sizeFile.clear();
        o.forceSoftware = forced;
        Graphics g;
        std::string error;
        if (!InstallGraphics(e, o, g, &error)) GTEST_SKIP() << "no SDL video: " << error;
        EXPECT_STREQ(g.renderer().BackendName(), "software");
        // Both passes end in software; the message is expected only when that was a fallback and
        // not the caller's choice.
        EXPECT_EQ(log.ContainsSubstring("no accelerated renderer"), !forced) << forced;
        e.Shutdown();
    }
}

// A resized window opens at that size next time; a broken size file is ignored.
TEST(WindowSize, RememberedBetweenRuns) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // The process id keeps test processes running side by side out of each other's size file.
    const std::string dir = testing::TempDir() + "window-size-" + std::to_string(::getpid());
    // Here sizeFile keeps its default, unlike in the other tests, and the data path is set first
    // so that the remembered size is kept in this test's directory. The 450 x 800 asked for
    // applies only when no usable size is stored.
    auto open = [&](Engine& e, Graphics& g) {
        e.platform().SetPersistentDataPath(dir);
        WindowOptions o;
        o.headless = false;
        o.width = 450;
        o.height = 800;
        o.loadFont = false;
        std::string error;
        return InstallGraphics(e, o, g, &error);
    };
    {
        Engine e;
        Graphics g;
        if (!open(e, g)) GTEST_SKIP() << "no SDL video";
        EXPECT_EQ(g.window->width(), 450);
        g.window->Resize(600, 900);
        e.Shutdown();
    }
    {
        Engine e;
        Graphics g;
        ASSERT_TRUE(open(e, g));
        EXPECT_EQ(g.window->width(), 600);
        EXPECT_EQ(g.window->height(), 900);
        e.Shutdown();
    }
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // next open. A negative width and a textual height are both unusable, and the window falls
    // back to the requested 450.
    std::ofstream(dir + "/window.json") << "{\"width\": -3, \"height\": \"tall\"}";
    {
        Engine e;
        Graphics g;
        ASSERT_TRUE(open(e, g));
        EXPECT_EQ(g.window->width(), 450);
        e.Shutdown();
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace engine

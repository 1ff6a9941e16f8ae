// Replayable sessions: what a script may say, and that a played script drives the street.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "StreetFixture.h"
#include "app/input/ScriptPlayer.h"
#include "engine/render/RenderSystem.h"

namespace inputtest {
namespace {

// Errors are compared as whole strings, so a change to a message or to the list of actions must be
// made here too.
TEST(ScriptLoad, RefusesBadStepsWithTheirPlace) {
    struct Case {
        const char* text;
        const char* error;  // empty: accepted
    };
    // Steps are counted from 1: in [{"wait": 1}, 7] the 7 is step 2. Which extra members a step
    // may have depends on its action: "within" goes with tapText but not with wait, and "frames"
    // with move but not with tap. A step holding only a comment is accepted. With two actions the
    // message names wait before tap, though the step has them the other way round.
    const std::vector<Case> cases = {
        {R"([])", ""},
        {R"([{"wait": 0.5}, {"tap": [10, 20]}, {"move": [1, 2], "frames": 5}, {"wheel": -1},
             {"text": "糖果"}, {"press": [0, 0]}, {"release": [0, 0]}, {"screenshot": "a.png"}, {"clipboard": ""}])",
         ""},
        {R"({"wait": 1})", "a script is a JSON list of steps"},
        {R"([{"wait": 1}, 7])", "step 2: a step must be an object"},
        {R"([{"jump": 1}])",
         "step 1: no action (one of wait, press, move, release, tap, wheel, text, clipboard, "
         "screenshot, "
         "tapText, tapNode, tapTag, tapCell, expectText, expectNoText, expectNode, waitIdle, "
         "typeFile, dumpUi)"},
        {R"([{"comment": "only a note"}, {"tapText": "登录", "within": 2, "comment": "x"},
             {"tapCell": [3, -2]}, {"tapTag": "Board", "near": [1.5, 2]},
             {"press": {"cell": [1, 2]}}, {"move": {"ground": [0.5, 1]}, "frames": 3},
             {"release": {"node": "MainPanel.greateBtn"}}, {"expectNoText": "a"},
             {"waitIdle": 3}, {"typeFile": "code.txt", "within": 10}, {"dumpUi": "ui.json"}])",
         ""},
        {R"([{"tapText": ""}])", "step 1: tapText needs a text"},
        {R"([{"tapCell": [1.5, 2]}])", "step 1: tapCell needs [x, z] in whole cells"},
        {R"([{"tapText": "a", "within": -1}])", "step 1: within needs seconds from 0 to 600"},
        {R"([{"wait": 1, "within": 2}])", "step 1: unknown member \"within\""},
        {R"([{"tapTag": "Gird", "near": 3}])", "step 1: near needs [x, z] in street units"},
        {R"([{"press": {"cell": [1.5, 2]}}])",
         "step 1: press needs [x, y] in pixels, {\"cell\": [x, z]}, {\"ground\": [x, z]} or "
         "{\"node\": name}"},
        {R"([{"tap": [1, 2], "wait": 1}])", "step 1: one action per step: wait and tap"},
        {R"([{"tap": [1]}])", "step 1: tap needs [x, y] in pixels"},
        {R"([{"tap": [1, "2"]}])", "step 1: tap needs [x, y] in pixels"},
        {R"([{"wait": -1}])", "step 1: wait needs seconds >= 0"},
        {R"([{"move": [1, 2], "frames": 0}])",
         "step 1: frames needs a whole number from 1 to 100000"},
        {R"([{"tap": [1, 2], "frames": 3}])", "step 1: unknown member \"frames\""},
        {R"([{"screenshot": ""}])", "step 1: screenshot needs a file path"},
        {R"([{"text": 5}])", "step 1: text needs a text"},
        {R"([{"clipboard": ["a"]}])", "step 1: clipboard needs a text"},
        {R"([{"wait": 1},)", "not JSON"},
    };
    for (const Case& c : cases) {
        ScriptPlayer p;
        std::string error;
        const bool ok = p.LoadText(c.text, &error);
        EXPECT_EQ(ok, std::string(c.error).empty()) << c.text;
        // Also covers the accepted scripts, which must leave the error empty.
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(ScriptLoad, FailedLoadKeepsThePreviousScript) {
    ScriptPlayer p;
    ASSERT_TRUE(p.LoadText(R"([{"wait": 1}, {"tap": [5, 5]}])", nullptr));
    // The first step is good and the second is not, so a loader that stored steps as it read them
    // would leave one step instead of the two from before. The null error pointer must be accepted
    // on failure as well.
    EXPECT_FALSE(p.LoadText(R"([{"wait": 1}, {"tap": 5}])", nullptr));
    EXPECT_EQ(p.steps().size(), 2u);
    std::string error;
    EXPECT_FALSE(p.LoadFile("/nonexistent/script.json", &error));
    EXPECT_EQ(error, "cannot read /nonexistent/script.json");
}

using ScriptRun = StreetFixture;

TEST_F(ScriptRun, TapsInScreenshotPixelsAndSavesAPicture) {
    AddCell(1, 0, "g1");
    Frame();
    // The cell's pixel as a screenshot shows it: y from the top.
    const Vec2 p = Screen({1, 0, 0});
    // Script pixels count from the top and Screen counts from the bottom of the 800 pixel window,
    // so a y of 300 becomes 500.
    const int x = static_cast<int>(p.x), y = 800 - static_cast<int>(p.y);
    const auto shot = std::filesystem::temp_directory_path() / "street-input-script.png";
    // Removes a picture left by an earlier run, so that the check at the end proves this run wrote
    // one.
    std::filesystem::remove(shot);
    const std::string text = "[{\"wait\": 0.1}, {\"tap\": [" + std::to_string(x) + ", " +
                             std::to_string(y) + "]}, {\"screenshot\": \"" + shot.string() + "\"}]";
    ScriptPlayer player;
    std::string error;
    ASSERT_TRUE(player.LoadText(text, &error)) << error;
    const double before = eng.time().time();
    ASSERT_TRUE(player.Run(eng, gfx.input(), gfx.render, 1.0 / 50, &error)) << error;
    // At 0.02 s a frame the wait of 0.1 s takes five frames, the tap two and the screenshot one:
    // eight frames or 0.16 s in all.
    EXPECT_NEAR(eng.time().time() - before, 5 * 0.02 + 2 * 0.02 + 0.02, 1e-9);
    // The full list is compared, so the tap must reach the empty tile and set off nothing else. A
    // wrong y would miss the tile.
    EXPECT_EQ(calls,
              (std::vector<std::string>{"CancelShareSelect", "ShowOption:Create:gird(Clone)"}));
    EXPECT_TRUE(std::filesystem::exists(shot));
    std::filesystem::remove(shot);
}

TEST_F(ScriptRun, UnsavableScreenshotFailsTheRun) {
    // A path below a plain file can never be written.
    const auto blocker = std::filesystem::temp_directory_path() / "street-input-blocker";
    { std::ofstream(blocker) << "x"; }
    // The parent is a regular file, so no directory can be made there and the write fails whatever
    // rights the user has.
    const std::string path = (blocker / "x.png").string();
    ScriptPlayer player;
    // The script itself is valid and loads; the failure comes only when the step is run.
    ASSERT_TRUE(player.LoadText("[{\"screenshot\": \"" + path + "\"}, {\"wait\": 0.05}]", nullptr));
    std::string error;
    EXPECT_FALSE(player.Run(eng, gfx.input(), gfx.render, 1.0 / 60, &error));
    // The message must name the path, but its wording is left open.
    EXPECT_NE(error.find(path), std::string::npos);
    std::filesystem::remove(blocker);
}

}  // namespace
}  // namespace inputtest

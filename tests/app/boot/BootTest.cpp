// Runs the real app binary headless and reads what it prints.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/Child.h"
#include "support/Files.h"

namespace fs = std::filesystem;

namespace {

struct RunResult {
    int exitCode = -1;
    std::string output;  // stdout and stderr, in order
};

// Each test gets a temporary folder of its own, which holds the app's data, its captured output
// and any screenshot, so tests share no saved state.
class BootTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = support::MakeTempDir("street-boot");
        dataDir = dir / "data";  // made by the app itself
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a folder that can't be removed from throwing out of the
        // tear-down.
        fs::remove_all(dir, ec);
    }
    // A headless run with the test's data folder, the repository's assets and `more`.
    RunResult RunStreet(const std::vector<std::string>& more) const {
        const std::string bin = STREET_BIN_DIR "/street";
        const std::string assets = STREET_SOURCE_DIR "/assets";
        std::vector<std::string> argv = {bin,        "--headless", "--data-dir", dataDir.string(),
                                         "--assets", assets};
        argv.insert(argv.end(), more.begin(), more.end());
        // Both streams go to this one file, which keeps their lines in the order they were
        // written.
        const std::string out = (dir / "output.txt").string();
        RunResult r;
        {
            // The inner block ends the Child's life before the file is read. The wait is given a
            // limit of two minutes.
            support::Child app(argv, {out, out});
            r.exitCode = app.wait(std::chrono::minutes(2));
        }
        r.output = support::ReadFile(out);
        return r;
    }
    fs::path dir;
    fs::path dataDir;
};

TEST_F(BootTest, HeadlessBootReachesLoginAndExitsCleanly) {
    const RunResult r = RunStreet({"--frames", "30"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const auto boot = r.output.find("scene loaded: Boot");
    const auto login = r.output.find("scene loaded: Login");
    ASSERT_NE(boot, std::string::npos) << r.output;
    ASSERT_NE(login, std::string::npos) << r.output;
    // Both lines are known to exist here, so comparing their positions proves that Boot was loaded
    // before Login.
    EXPECT_LT(boot, login);
    EXPECT_TRUE(fs::exists(dataDir / "Save.txt")) << "quitting saves the local data once";
}

TEST_F(BootTest, BadArgumentsAreRefused) {
    // A frame count of zero, an unknown option and a settings file that isn't there. Each must end
    // with exit code 2 and a message under the program's own prefix.
    const std::vector<std::vector<std::string>> bad = {
        {"--frames", "0"}, {"--bogus"}, {"--settings", "/nonexistent/settings.json"}};
    for (const auto& args : bad) {
        const RunResult r = RunStreet(args);
        EXPECT_EQ(r.exitCode, 2) << args[0] << "\n" << r.output;
        EXPECT_NE(r.output.find("street: "), std::string::npos) << args[0];
    }
}

TEST_F(BootTest, ScreenshotOfTheLastFrame) {
    const fs::path shot = dir / "shot.png";
    const RunResult r = RunStreet({"--frames", "3", "--screenshot", shot.string()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    ASSERT_TRUE(fs::exists(shot)) << r.output;
    // Only the file's presence and a size above zero are checked, not the picture itself.
    EXPECT_GT(fs::file_size(shot), 0u);
}

}  // namespace

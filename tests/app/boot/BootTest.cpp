// Runs the real app binary headless and reads what it prints.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

struct RunResult {
    int exitCode = -1;
    std::string output;
};

// Arguments are fixed by the test (no outside text), so a shell command line is safe here.
RunResult RunStreet(const std::string& args) {
    const std::string cmd = std::string(STREET_BIN_DIR) + "/street " + args + " 2>&1";
    RunResult r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) r.output.append(buf.data(), n);
    const int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class BootTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("street-boot-" + std::to_string(rd()));
        fs::create_directories(dir);
        dataDir = dir / "data";  // made by the app itself
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string Common() const {
        return "--headless --data-dir '" + dataDir.string() + "' --assets '" +
               std::string(STREET_SOURCE_DIR) + "/assets'";
    }
    fs::path dir;
    fs::path dataDir;
};

TEST_F(BootTest, HeadlessBootReachesLoginAndExitsCleanly) {
    const RunResult r = RunStreet(Common() + " --frames 30");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const auto boot = r.output.find("scene loaded: Boot");
    const auto login = r.output.find("scene loaded: Login");
    ASSERT_NE(boot, std::string::npos) << r.output;
    ASSERT_NE(login, std::string::npos) << r.output;
    EXPECT_LT(boot, login);
    EXPECT_TRUE(fs::exists(dataDir / "Save.txt")) << "quitting saves the local data once";
}

TEST_F(BootTest, BadArgumentsAreRefused) {
    for (const char* args : {"--frames 0", "--bogus", "--settings /nonexistent/settings.json"}) {
        const RunResult r = RunStreet(Common() + " " + args);
        EXPECT_EQ(r.exitCode, 2) << args << "\n" << r.output;
        EXPECT_NE(r.output.find("street: "), std::string::npos) << args;
    }
}

TEST_F(BootTest, ScreenshotOfTheLastFrame) {
    const fs::path shot = dir / "shot.png";
    const RunResult r = RunStreet(Common() + " --frames 3 --screenshot '" + shot.string() + "'");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    ASSERT_TRUE(fs::exists(shot)) << r.output;
    EXPECT_GT(fs::file_size(shot), 0u);
}

}  // namespace

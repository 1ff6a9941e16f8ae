// The log's levels: what each lowest level lets through, verbose text made only when heard,
// and where the default sink sends each level.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/core/AppEngine.h"
#include "app/core/Log.h"
#include "app/res/ResourcesManager.h"
#include "engine/core/Engine.h"

namespace {

// Collects what the log lets through by installing a sink that captures this fixture. The sink,
// level and switch are shared by the whole process, so TearDown must put all three back; a sink
// left behind would write into a destroyed fixture.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetSink([this](Log::Level level, std::string_view text, std::string_view) {
            lines.emplace_back(level, std::string(text));
        });
    }
    void TearDown() override {
        Log::SetSink({});
        Log::SetLevel(Log::Level::Info);
        Log::IsLog = true;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& l : lines) out.push_back(l.second);
        return out;
    }
    std::vector<std::pair<Log::Level, std::string>> lines;
};

TEST_F(LogTest, EachLevelHearsItselfAndAbove) {
    using L = Log::Level;
    struct Case {
        L lowest;
        bool isLog;
        std::vector<std::string> heard;
    };
    // For example, at Info with the switch on, "v" and "pv" fall below the level and the other
    // four lines pass. With the switch off even "e" is silent, and only platform lines at or above
    // the level remain.
    const std::vector<Case> cases = {
        {L::Verbose, true, {"v", "i", "w", "e", "pv", "pi"}},
        {L::Info, true, {"i", "w", "e", "pi"}},
        {L::Warning, true, {"w", "e"}},
        {L::Error, true, {"e"}},
        // The switch silences the app's lines; platform lines keep to the level alone.
        {L::Verbose, false, {"pv", "pi"}},
        {L::Info, false, {"pi"}},
    };
    for (const Case& c : cases) {
        lines.clear();
        Log::SetLevel(c.lowest);
        Log::IsLog = c.isLog;
        Log::Verbose("v");
        Log::Print("i");
        Log::PrintWarn("w");
        Log::PrintErr("e");
        Log::WritePlatform(L::Verbose, "pv");
        Log::WritePlatform(L::Info, "pi");
        EXPECT_EQ(Texts(), c.heard) << static_cast<int>(c.lowest) << " " << c.isLog;
    }
    // The last case left the switch off and the level at Info, so both are set again before
    // checking that the sink receives each line's own level.
    Log::IsLog = true;
    Log::SetLevel(L::Verbose);
    lines.clear();
    Log::Verbose("v");
    Log::PrintWarn("w");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].first, L::Verbose);
    EXPECT_EQ(lines[1].first, L::Warning);
}

TEST_F(LogTest, VerboseTextIsMadeOnlyWhenHeard) {
    int made = 0;
    auto costly = [&made] {
        ++made;
        return std::string("whole street");
    };
    Log::Verbose(costly);  // the default level is Info
    EXPECT_FALSE(Log::VerboseOn());
    Log::SetLevel(Log::Level::Verbose);
    // The level now allows verbose text but the switch does not; both are needed for VerboseOn()
    // to be true.
    Log::IsLog = false;
    Log::Verbose(costly);
    EXPECT_FALSE(Log::VerboseOn());
    // Neither blocked call ran the function, so its cost is paid only when the text will be
    // written.
    EXPECT_EQ(made, 0);
    EXPECT_TRUE(lines.empty());
    Log::IsLog = true;
    EXPECT_TRUE(Log::VerboseOn());
    Log::Verbose(costly);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(Texts(), std::vector<std::string>{"whole street"});
}

// Without a sink, operators read stdout and developers catch faults on stderr.
TEST_F(LogTest, DefaultSinkSendsWarningsAndErrorsToStderr) {
    // An empty sink brings back the default output, replacing the collector installed by SetUp.
    Log::SetSink({});
    Log::SetLevel(Log::Level::Verbose);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Log::Verbose("trace");
    Log::Print("scene loaded: Main");
    Log::PrintWarn("GET /x 500 3 ms");
    Log::PrintErr("查找资源失败：res:Nope");
    // Both captures end before the checks, so that the message of a failed check reaches the real
    // stdout.
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "trace\nscene loaded: Main\n");
    EXPECT_EQ(err, "GET /x 500 3 ms\n查找资源失败：res:Nope\n");
}

// A missing resource is a fault of the build: an error even at the quietest level.
TEST_F(LogTest, AMissingResourceIsAnError) {
    engine::EngineOptions o;
    o.headless = true;
    engine::Engine eng(o);
    // The app code finds its engine through this pointer. It is cleared only after Shutdown, so
    // tear-down can still use it, and it must be cleared because the engine is a local object that
    // dies with this test.
    AppEngine::Set(&eng);
    Log::SetLevel(Log::Level::Error);
    EXPECT_EQ(ResourcesManager::Instance()->GetResByName("NoSuchPanel"), nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, Log::Level::Error);
    EXPECT_EQ(lines[0].second, "查找资源失败：res:NoSuchPanel");
    eng.Shutdown();
    AppEngine::Set(nullptr);
}

}  // namespace

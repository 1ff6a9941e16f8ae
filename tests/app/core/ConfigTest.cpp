/*
 * Exercises the two routes by which outside text becomes configuration: JSON documents and
 * key=value assignments applied to the shared AppSettings instance, and argument lists parsed into
 * an AppOptions. The settings tests use a fixture because AppSettings outlives a single test,
 * while the option tests work on local objects and need none. Both routes answer with a bool and
 * put the reason for a refusal in an error string, and the tables of cases check the bool for good
 * and bad input side by side.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/ConfigMgr.h"
#include "app/root/AppMain.h"

namespace {

class ConfigTest : public ::testing::Test {
protected:
    // Destroying on both sides gives each test the defaults, whatever ran earlier in the process,
    // and leaves no changed settings behind for later tests.
    void SetUp() override { AppSettings::DestroyInstance(); }
    void TearDown() override { AppSettings::DestroyInstance(); }
    AppSettings& s() { return AppSettings::Instance(); }
};

TEST_F(ConfigTest, TheShippedSettingsFileReads) {
    std::string error;
    ASSERT_TRUE(
        s().LoadFile(std::string(STREET_SOURCE_DIR) + "/assets/settings/settings.json", &error))
        << error;
    EXPECT_FALSE(s().serverBaseUrl.empty());
    EXPECT_FALSE(s().timeProbeUrl.empty());
    EXPECT_TRUE(s().config.IsDevelopment());
    EXPECT_EQ(s().logLevel, Log::Level::Info);  // a run prints what an operator needs
    EXPECT_TRUE(s().frameStreet);
}

TEST_F(ConfigTest, EnumsByNameOrNumber) {
    std::string error;
    ASSERT_TRUE(
        s().Apply({{"appMode", "Release"}, {"timeType", 1}, {"testAccount", "Account9"}}, &error))
        << error;
    EXPECT_EQ(s().config.appMode, AppMode::Release);
    EXPECT_FALSE(s().config.IsDevelopment());
    EXPECT_EQ(s().config.timeType, TimeType::NetWork);
    EXPECT_EQ(s().config.testAccount, TestAccount::Account9);
    // The digit in an enumerator's name is not its number: Account9 has the value 5, so a numeric
    // setting must use 5.
    EXPECT_EQ(static_cast<int>(s().config.testAccount), 5);
    ASSERT_TRUE(s().Apply({{"logLevel", "verbose"}}, &error)) << error;
    EXPECT_EQ(s().logLevel, Log::Level::Verbose);
    ASSERT_TRUE(s().Apply({{"logLevel", 2}}, &error)) << error;
    EXPECT_EQ(s().logLevel, Log::Level::Warning);
}

TEST_F(ConfigTest, ABadValueChangesNothing) {
    // Each object pairs a valid isGuide=false with one bad value. Since isGuide starts as true,
    // finding it false afterwards would mean that Apply had written part of a document it then
    // refused. The last entry is an array, which is refused for not being an object.
    const std::vector<nlohmann::json> bad = {
        {{"isGuide", false}, {"appMode", "Nightly"}}, {{"isGuide", false}, {"timeType", 7}},
        {{"isGuide", false}, {"rayCast", "yes"}},     {{"isGuide", false}, {"serverBaseUrl", 12}},
        {{"isGuide", false}, {"logLevel", "loud"}},   nlohmann::json::array(),
    };
    for (const auto& doc : bad) {
        std::string error;
        EXPECT_FALSE(s().Apply(doc, &error)) << doc.dump();
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(s().config.isGuide) << doc.dump();
    }
}

TEST_F(ConfigTest, FileErrorsAreReported) {
    const auto dir = std::filesystem::temp_directory_path() / "street-config-test";
    std::filesystem::create_directories(dir);
    const auto broken = dir / "broken.json";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before LoadFile opens it.
    std::ofstream(broken) << "{ \"isGuide\": ";
    std::string error;
    EXPECT_FALSE(s().LoadFile(broken.string(), &error));
    EXPECT_NE(error.find("not valid JSON"), std::string::npos);
    EXPECT_FALSE(s().LoadFile((dir / "absent.json").string(), &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST_F(ConfigTest, CommandLineOverrides) {
    struct Case {
        const char* assignment;
        bool ok;
    };
    // All cases act on the same settings, so the accepted ones add up and are checked together
    // after the loop. "1.0" has to stay text for version although it could be read as a number,
    // and appMode=2 selects Release.
    const std::vector<Case> cases = {
        {"isGuide=false", true}, {"version=1.0", true},   {"serverBaseUrl=http://h:1", true},
        {"appMode=2", true},     {"isPush=maybe", false}, {"=x", false},
        {"novalue", false},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(s().Override(c.assignment, &error), c.ok) << c.assignment << ": " << error;
    }
    EXPECT_FALSE(s().config.isGuide);
    EXPECT_EQ(s().config.version, "1.0");
    EXPECT_EQ(s().serverBaseUrl, "http://h:1");
    EXPECT_EQ(s().config.appMode, AppMode::Release);
    // The fallback passed here is true, so the check fails if the override reached only config and
    // left no isGuide key in raw.
    EXPECT_EQ(s().raw.value("isGuide", true), false);
}

TEST(AppOptionsTest, Parse) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
    };
    // Frame counts must be above zero and frame times must be real, non-negative numbers, so "0",
    // "-1" and "nan" are refused. --verbose takes no value, which leaves the "yes" after it as a
    // stray argument.
    const std::vector<Case> cases = {
        {{}, true},
        {{"--headless", "--frames", "30", "--frame-time", "0.02"}, true},
        {{"--settings", "a.json", "--data-dir", "d", "--assets", "a", "--server", "http://s",
          "--screenshot", "x.png"},
         true},
        {{"--frames"}, false},
        {{"--frames", "0"}, false},
        {{"--frames", "ten"}, false},
        {{"--frame-time", "-1"}, false},
        {{"--frame-time", "nan"}, false},
        {{"--bogus"}, false},
        {{"--set", "isGuide=false"}, true},
        {{"--verbose"}, true},
        {{"--verbose", "yes"}, false},
    };
    for (const auto& c : cases) {
        AppOptions o;
        std::string error;
        EXPECT_EQ(ParseAppOptions(c.args, o, &error), c.ok)
            << (c.args.empty() ? "" : c.args[0]) << " " << error;
    }
    AppOptions o;
    ASSERT_TRUE(ParseAppOptions(
        {"--headless", "--frames", "30", "--frame-time", "0.05", "--data-dir", "d"}, o, nullptr));
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.frames, 30);
    EXPECT_DOUBLE_EQ(o.frameTime, 0.05);
    EXPECT_EQ(o.dataDir, "d");
    EXPECT_FALSE(o.verbose);
    // A null error pointer is accepted, and the same options object can be parsed into again.
    ASSERT_TRUE(ParseAppOptions({"--headless", "--verbose"}, o, nullptr));
    EXPECT_TRUE(o.verbose);
}

}  // namespace

// File helpers, the log capture and the web views.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/Engine.h"
#include "engine/platform/Files.h"
#include "engine/platform/Platform.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Exercises the services around the engine: file helpers on a real temporary folder, log capture,
// web views and data paths. File tests get an empty folder from the fixture, which is deleted
// again afterwards, while the other tests build their own logger or engine. Failures are checked
// through return values plus error text or callbacks, since callers are expected to carry on after
// them.
struct EngineCoreFiles : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("engine-files-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The seed can repeat between runs, so files left by an interrupted run must go before a
        // test counts directory entries.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string P(const char* name) const { return (dir / name).string(); }
};

TEST_F(EngineCoreFiles, AtomicWriteReplacesWholeFilesAndLeavesNoTemporaries) {
    std::string path = P("Save.txt");
    std::string big(1 << 20, 'x');
    ASSERT_TRUE(files::WriteFileAtomic(path, "first"));
    // Going from 5 bytes to 1 MiB and then down to 4 shows that no tail of the longer content
    // survives a shorter write.
    ASSERT_TRUE(files::WriteFileAtomic(path, big));
    EXPECT_EQ(files::ReadFile(path).value(), big);
    // The explicit length keeps the bytes after the embedded zero, where a plain C string would
    // end.
    std::string binary("a\0b\xff", 4);
    ASSERT_TRUE(files::WriteFileAtomic(path, binary));
    EXPECT_EQ(files::ReadFile(path).value(), binary);
    // The single entry is Save.txt itself, so all three writes removed their temporary files.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(EngineCoreFiles, FailuresSayWhyAndTouchNothing) {
    std::string error;
    EXPECT_FALSE(files::WriteFileAtomic(P("no/such/folder/x.txt"), "data", &error));
    EXPECT_FALSE(error.empty());
    // The write must not create missing parent folders on its way to failing.
    EXPECT_FALSE(files::Exists(P("no")));

    error.clear();
    EXPECT_FALSE(files::ReadFile(P("missing.txt"), &error).has_value());
    EXPECT_FALSE(error.empty());

    EXPECT_TRUE(files::RemoveFile(P("missing.txt"))) << "removing a missing file succeeds";
    EXPECT_TRUE(files::MakeDirs(P("a/b/c")));
    EXPECT_TRUE(files::MakeDirs(P("a/b/c")));
    // RemoveFile refuses this folder, and the b inside it stays.
    EXPECT_FALSE(files::RemoveFile(P("a")));
    EXPECT_TRUE(files::IsDirectory(P("a/b")));
    ASSERT_TRUE(files::WriteFileAtomic(P("f"), "x"));
    EXPECT_FALSE(files::MakeDirs(P("f")));
    EXPECT_FALSE(files::ReadFile(P("a")).has_value());
}

TEST(EngineCoreLog, KeepsTextUnchangedAndRestoresTheSink) {
    Logger log;
    std::vector<std::string> outer;
    // While the capture is in scope it takes the messages in place of this sink. Its destructor
    // puts the sink back, so outer receives only the warning logged after the block.
    log.SetSink([&](LogLevel, std::string_view t) { outer.emplace_back(t); });
    {
        LogCapture cap(log);
        log.Info("注册委托失败！存在同名的委托事件，请先移除:key");
        log.Error("e");
        EXPECT_TRUE(cap.Contains("注册委托失败！存在同名的委托事件，请先移除:key"));
        EXPECT_EQ(cap.Count(LogLevel::Error), 1u);
    }
    log.Warning("after");
    EXPECT_EQ(outer, std::vector<std::string>{"after"});
}

TEST(EngineCoreWebView, HeadlessRecordsAndDesktopRefusesNonWebAddresses) {
    Engine e;
    // An engine with default options gets the recording view, which notes addresses instead of
    // opening them.
    auto* rec = dynamic_cast<RecordingWebView*>(&e.platform().webView());
    ASSERT_NE(rec, nullptr);
    rec->Load("https://item.jd.com/1.html");
    EXPECT_EQ(rec->loaded(), std::vector<std::string>{"https://item.jd.com/1.html"});

    SystemBrowserWebView browser;
    // The command true ignores its arguments and exits with success, so accepted rows open nothing
    // on the machine running the test.
    browser.SetOpener("true");  // stands in for xdg-open
    std::vector<std::string> errors;
    WebView::Listener l;
    l.pageError = [&](int, const std::string& m) { errors.push_back(m); };
    browser.SetListener(l);
    struct Row {
        const char* url;
        bool opened;
    };
    // The scheme is matched without regard to case. Text such as --help has no scheme and could be
    // taken for an option by the opener.
    const std::vector<Row> rows = {
        {"https://v.douyin.com/abc/", true}, {"HTTP://example.com", true},
        {"file:///etc/passwd", false},       {"--help", false},
        {"javascript:alert(1)", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.url);
        EXPECT_EQ(browser.Load(r.url), r.opened);
    }
    // One callback for each refused row, none for the two that opened.
    EXPECT_EQ(errors.size(), 3u);
    // A valid address still fails when the opener cannot be started.
    browser.SetOpener("/nonexistent/opener");
    EXPECT_FALSE(browser.Load("https://example.com"));
}

TEST(EngineCoreDataFolders, SettableAndDefaultedPerApp) {
    EngineOptions o;
    o.dataPath = "/tmp/x-data";
    o.assetPath = "/tmp/x-assets";
    Engine e(o);
    EXPECT_EQ(e.platform().persistentDataPath(), "/tmp/x-data");
    EXPECT_EQ(e.platform().assetPath(), "/tmp/x-assets");
    e.platform().SetPersistentDataPath("/tmp/y");
    EXPECT_EQ(e.platform().persistentDataPath(), "/tmp/y");
    // The default folder ends in the app's name, which keeps the data of different apps apart.
    EXPECT_TRUE(PlatformServices::DefaultDataPath("street").ends_with("/street"));
}

}  // namespace

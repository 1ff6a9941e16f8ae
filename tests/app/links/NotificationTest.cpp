// Due-date notices outside the app's screens: recorded headless, handed to the desktop's
// notify-send as plain arguments, and nothing at all when it is missing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/account/SDKMgr.h"
#include "app/core/Log.h"
#include "support/Files.h"

namespace {

struct Notifications : testing::Test {
    std::vector<std::string> logLines;
    std::string dir;

    void SetUp() override {
        NotificationMgr::DestroyInstance();
        dir = support::MakeTempDir("street-notify");
        Log::SetSink([this](Log::Level, std::string_view text, std::string_view) {
            logLines.emplace_back(text);
        });
    }
    void TearDown() override {
        Log::SetSink({});
        NotificationMgr::DestroyInstance();
        std::filesystem::remove_all(dir);
    }

    // A stand-in for notify-send that writes each argument it got on a line of `out`.
    std::string FakeProgram(const std::string& out) {
        const std::string path = dir + "/notify-send";
        std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                            << out << ".part && mv " << out << ".part " << out << "\n";
        chmod(path.c_str(), 0755);
        return path;
    }
    // The lines the program wrote, once it has run (it runs beside the caller).
    static std::vector<std::string> LinesOnceWritten(const std::string& path) {
        for (int i = 0; i < 2000 && !std::filesystem::exists(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::vector<std::string> lines;
        std::ifstream in(path);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
};

TEST_F(Notifications, HeadlessTheyAreRecordedAndLogged) {
    NotificationMgr::Instance().Notify("糖块提醒", "1 个糖块已到期：过期饼干");
    auto* rec = dynamic_cast<RecordingNotificationSender*>(&NotificationMgr::Instance().sender());
    ASSERT_NE(rec, nullptr) << "without a host's sender the recorder serves";
    ASSERT_EQ(rec->sent.size(), 1u);
    EXPECT_EQ(rec->sent[0].title, "糖块提醒");
    EXPECT_EQ(rec->sent[0].text, "1 个糖块已到期：过期饼干");
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_EQ(logLines[0], "notification: 糖块提醒: 1 个糖块已到期：过期饼干");
}

TEST_F(Notifications, TheDesktopSenderPassesTheTextsAsArgumentsOnly) {
    const std::string out = dir + "/args.txt", marker = dir + "/ran";
    auto sender = std::make_unique<DesktopNotificationSender>();
    sender->SetProgram(FakeProgram(out));
    NotificationMgr::Instance().SetSender(std::move(sender));
    // Block names are the user's: neither an option nor a shell command may come of them.
    const std::string name = "-u critical",
                      text = "$(touch " + marker + "); `touch " + marker + "`";
    NotificationMgr::Instance().Notify(name, text);
    const std::vector<std::string> expected = {"--app-name=Sugar Street", "--", name, text};
    EXPECT_EQ(LinesOnceWritten(out), expected);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(Notifications, AMissingNotifySendShowsNothingAndBreaksNothing) {
    auto sender = std::make_unique<DesktopNotificationSender>();
    sender->SetProgram(dir + "/no-such-program");
    NotificationMgr::Instance().SetSender(std::move(sender));
    NotificationMgr::Instance().Notify("糖块提醒", "1 个糖块即将到期");
    ASSERT_FALSE(logLines.empty());
    EXPECT_EQ(logLines.front(), "notification: 糖块提醒: 1 个糖块即将到期");
}

}  // namespace

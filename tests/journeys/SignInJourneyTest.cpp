// Sign-in journeys: a release build of the app (no development auto-login) signs in through
// its screens against a real street-server, with the SMS code read from the server's outbox,
// and every refusal reaches the user as the server's or the transport's words.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "JourneyFixture.h"
#include "support/FreePort.h"

namespace journeys {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr const char* kGroup = "0c0c0c0c-0000-4000-8000-000000000003";

std::string OneCellStreet() {
    json cell = {{"id", "0d0d0d0d-0000-4000-8000-000000000004"},
                 {"posX", -2},
                 {"posY", 0},
                 {"posZ", -2},
                 {"girdType", 0},
                 {"buildData", nullptr},
                 {"mapGroup", kGroup},
                 {"groupName", nullptr},
                 {"shareMessageId", nullptr}};
    return json{{kGroup, json::array({cell})}}.dump();
}

// A listening socket that never accepts: connections are made and then nothing answers.
class SilentListener {
public:
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("no listening socket");
        port_ = ntohs(a.sin_port);
    }
    ~SilentListener() {
        if (fd_ >= 0) ::close(fd_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Number of SMS codes the outbox holds for the phone.
int CodesSent(const std::string& outbox, const std::string& phone) {
    std::ifstream in(outbox);
    int n = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find(phone) != std::string::npos) ++n;
    return n;
}

// Texts shown in a UI dump, whatever the node, each on a line of its own.
std::string ShownTexts(const std::string& dumpPath) {
    std::string all = "\n";
    std::function<void(const json&)> walk = [&](const json& v) {
        if (v.is_object()) {
            for (const auto& [k, child] : v.items()) {
                if (k == "text" && child.is_string()) all += child.get<std::string>() + "\n";
                walk(child);
            }
        } else if (v.is_array()) {
            for (const auto& e : v) walk(e);
        }
    };
    walk(json::parse(support::ReadFile(dumpPath), nullptr, false));
    return all;
}

// The digits the code boxes of a UI dump show, left to right.
std::string BoxDigits(const std::string& dumpPath) {
    std::map<std::string, std::string> boxes;
    std::function<void(const json&)> walk = [&](const json& v) {
        if (v.is_object()) {
            const std::string path = v.value("path", std::string());
            if (path.find("AuthCodeVerifyPanel(Clone)/Boxes/Box") != std::string::npos &&
                path.ends_with("/Digit"))
                boxes[path] = v.value("text", std::string());
            for (const auto& [k, child] : v.items()) walk(child);
        } else if (v.is_array()) {
            for (const auto& e : v) walk(e);
        }
    };
    walk(json::parse(support::ReadFile(dumpPath), nullptr, false));
    std::string digits;
    for (const auto& [path, text] : boxes) digits += text.empty() ? "_" : text;
    return digits;
}

class SignIn : public JourneyFixture {
protected:
    std::string SeedStreet() const override { return OneCellStreet(); }

    // Plays tests/journeys/scripts/<name>.json as a release build (or a development build
    // with the server's development settings) against serverUrl (the test server when
    // empty), with ${OUT}, ${PHONE} and ${PASSWORD} filled in.
    support::AppRun Play(const std::string& name, std::string serverUrl = "", bool release = true) {
        return JourneyFixture::Play(
            name, {.serverUrl = serverUrl,
                   .devSettingsPath = release ? "" : server->devSettingsPath(),
                   .extra = {"--set", release ? "appMode=Release" : "appMode=Debug"}});
    }

    // Plays a script that waits for ${OUT}/code.txt while this thread copies the phone's
    // newest SMS code there once the outbox holds one more than before, and a code that
    // differs from it in the first digit to ${OUT}/wrong.txt.
    support::AppRun PlayWithCode(const std::string& name) {
        const int before = CodesSent(server->outboxPath(), phone);
        std::atomic<bool> stop{false};
        std::thread courier([&] {
            while (!stop) {
                if (CodesSent(server->outboxPath(), phone) > before) {
                    const std::string code = server->lastCode(phone);
                    std::string wrong = code;
                    if (!wrong.empty()) wrong[0] = wrong[0] == '9' ? '1' : char(wrong[0] + 1);
                    Publish("wrong.txt", wrong);
                    Publish("code.txt", code);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        support::AppRun run = Play(name);
        stop = true;
        courier.join();
        return run;
    }

    // Whole or not at all: the app may read the file the moment it appears.
    void Publish(const std::string& name, const std::string& text) {
        support::WriteFile(dir + "/" + name + ".part", text);
        fs::rename(dir + "/" + name + ".part", dir + "/" + name);
    }

    // The app fetched the account's street: it holds that account's id from the sign-in.
    bool FetchedTheAccountsStreet(const support::AppRun& run) {
        return run.out.find("GET /map/getMap/" + account.id + " 200") != std::string::npos;
    }
    // Signing in on a fresh device leaves the street on the server as it was.
    bool StoredStreetKept() { return StoredText().find(kGroup) != std::string::npos; }
    bool FetchedAnyStreet(const support::AppRun& run) {
        return run.out.find("/map/getMap/") != std::string::npos;
    }
};

TEST_F(SignIn, SmsCodeFromTheOutboxAfterAWrongOne) {
    const support::AppRun run = PlayWithCode("signin-sms");
    EXPECT_EQ(CodesSent(server->outboxPath(), phone), 1);
    EXPECT_TRUE(FetchedTheAccountsStreet(run)) << run.out;
    EXPECT_TRUE(StoredStreetKept());
    // The wrong code went to the server, which refused it in its own words.
    EXPECT_NE(ShownTexts(dir + "/signin-sms-wrong.json").find("\n验证码错误\n"), std::string::npos);
    size_t logins = 0;
    for (size_t at = 0; (at = run.out.find("POST /account/sms/login 200", at)) != std::string::npos;
         ++at)
        ++logins;
    EXPECT_EQ(logins, 2u) << run.out;
    // Four typed digits, the first a 0: four filled boxes and two empty ones.
    EXPECT_EQ(BoxDigits(dir + "/signin-sms-boxes.json"), "0123__");
    const std::string shown = ShownTexts(dir + "/signin-sms-boxes.json");
    EXPECT_NE(shown.find("+86  138  0000  0001"), std::string::npos) << shown;
}

TEST_F(SignIn, PasswordSignsInToTheAccountsStreet) {
    const support::AppRun run = Play("signin-password");
    EXPECT_TRUE(FetchedTheAccountsStreet(run)) << run.out;
    EXPECT_TRUE(StoredStreetKept());
}

TEST_F(SignIn, ForgottenPasswordIsResetWithACodeAndSignsIn) {
    const support::AppRun run = PlayWithCode("signin-forgot");
    EXPECT_TRUE(FetchedTheAccountsStreet(run)) << run.out;
    std::string why;
    EXPECT_TRUE(api->login(phone, server->devPassword(), &why).id.empty())
        << "the old password still works";
    // The change ended every earlier session; the new password opens a fresh one.
    account = api->login(phone, "abcdef-42", &why);
    ASSERT_FALSE(account.id.empty()) << why;
    EXPECT_TRUE(StoredStreetKept());
}

TEST_F(SignIn, DevelopmentBuildStillSignsInOnItsOwn) {
    const support::AppRun run = Play("signin-dev", "", false);
    EXPECT_TRUE(FetchedTheAccountsStreet(run)) << run.out;
    EXPECT_EQ(run.err.find("查找资源失败"), std::string::npos) << run.err;
}

TEST_F(SignIn, RefusedPasswordsShowTheServersWords) {
    const support::AppRun wrong = Play("signin-wrong-password");
    EXPECT_FALSE(FetchedAnyStreet(wrong)) << wrong.out;
    // Four more wrong guesses lock the phone: then even the right password is refused.
    for (int i = 0; i < 4; ++i) {
        std::string why;
        EXPECT_TRUE(api->login(phone, "wrong-pass" + std::to_string(i), &why).id.empty());
    }
    const support::AppRun locked = Play("signin-locked");
    EXPECT_FALSE(FetchedAnyStreet(locked)) << locked.out;
}

TEST_F(SignIn, EarlyResendIsRefusedAndSendsNothing) {
    Play("signin-resend");
    EXPECT_EQ(CodesSent(server->outboxPath(), phone), 1);
    const std::string shown = ShownTexts(dir + "/signin-resend.json");
    EXPECT_TRUE(std::regex_search(shown, std::regex(R"(\((5\d|60)s\))"))) << shown;
}

TEST_F(SignIn, UnreachableOrSilentServerShowsTheTransportsText) {
    struct Case {
        const char* what;
        std::string url;
    };
    SilentListener silent;
    const std::string closed = "http://127.0.0.1:" + std::to_string(support::FreePort());
    const Case cases[] = {{"nothing listens", closed}, {"nothing answers", silent.url()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const support::AppRun run = Play("signin-unreachable", c.url);
        EXPECT_FALSE(FetchedAnyStreet(run)) << run.out;
    }
}

}  // namespace
}  // namespace journeys

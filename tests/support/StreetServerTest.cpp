/*
 * Starts real server processes and checks them from outside: address, accounts, log, outbox and
 * exit status. A test of the fixture gives its folder to a StreetServer and talks to it over HTTP
 * through ApiClient, so whatever outlives a restart has to come from the files in that folder. The
 * server is a local of the test body and is gone before TearDown removes the folder. The last two
 * tests need no server and cover the client alone.
 */
#include "support/StreetServer.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/ApiClient.h"
#include "support/Files.h"

namespace {

using support::ApiClient;
using support::ServerOptions;
using support::StreetServer;

class StreetServerTest : public testing::Test {
protected:
    void SetUp() override { dir = support::MakeTempDir("street-server-support"); }
    void TearDown() override {
        // After a failed check the folder stays, so the server's log and database can still be
        // read.
        if (!HasFailure()) std::filesystem::remove_all(dir);
    }
    std::string dir;
};

TEST_F(StreetServerTest, DevelopmentAccountSignsInAndSurvivesARestartOnTheSamePort) {
    StreetServer server({.dir = dir});
    ASSERT_GT(server.port(), 0);
    EXPECT_EQ(server.url(), "http://127.0.0.1:" + std::to_string(server.port()));
    ASSERT_EQ(server.devPhones().size(), 3u);
    ASSERT_FALSE(server.devPassword().empty());

    ApiClient api(server.url());
    std::string why;
    const support::Account a = api.login(server.devPhones()[0], server.devPassword(), &why);
    ASSERT_FALSE(a.id.empty()) << why << "\n" << server.log();
    // Compared as a string after the restart: the map has to come back character for character,
    // not merely as equal JSON.
    const std::string street = R"({"girdDic":{}})";
    const support::Reply saved =
        api.post("/map/update", {{"accountId", a.id}, {"mapData", street}}, a.token);
    ASSERT_EQ(saved.code(), 200) << saved.text();

    const int port = server.port();
    server.restart();
    EXPECT_EQ(server.port(), port);
    EXPECT_TRUE(server.running());
    // The same URL, secret and database: the old session still reads the account's map.
    std::string map;
    EXPECT_TRUE(api.storedMap(a, &map, &why)) << why << "\n" << server.log();
    EXPECT_EQ(map, street);

    // exitStatus() tells how the process ended only once stop() has waited for it, hence this
    // order.
    server.stop();
    EXPECT_FALSE(server.running());
    EXPECT_EQ(server.exitStatus(), 0) << server.log();
    const std::string log = server.log();
    // Port 0 lets the system pick a free port; the second start has to ask for the very port the
    // first one was given.
    EXPECT_NE(log.find("--- start 1 on port 0"), std::string::npos) << log;
    EXPECT_NE(log.find("--- start 2 on port " + std::to_string(port)), std::string::npos) << log;
}

TEST_F(StreetServerTest, ARestartWaitsForItsPortToBeFreeAgain) {
    StreetServer server({.dir = dir, .devAccounts = false});
    const int port = server.port();
    server.stop();
    // Someone else holds the port for a moment.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    // Held until the server has found it busy, however long a loaded machine takes to start it.
    std::thread release([fd, &server] {
        // The deadline ends the loop even if the server never reports a busy port, so join() below
        // cannot hang; the check on the log then fails instead.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (server.log().find("cannot listen") == std::string::npos &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::close(fd);
    });
    // The port must be let go while restart() is under way, hence the thread: closing the socket
    // before would leave nothing to wait for, closing it afterwards would be too late.
    server.restart();
    release.join();
    EXPECT_EQ(server.port(), port);
    // Shows that the server really met the busy port; without it the test would also pass if the
    // port had been free all along.
    EXPECT_NE(server.log().find("cannot listen"), std::string::npos) << server.log();
    EXPECT_EQ(ApiClient(server.url()).get("/account/sms?phone=13900000001").code(), 200);
}

TEST_F(StreetServerTest, SmsSignInReadsTheCodeFromTheOutbox) {
    StreetServer server({.dir = dir, .devAccounts = false});
    EXPECT_TRUE(server.devSettingsPath().empty());
    ApiClient api(server.url());
    std::string why;
    const support::Account a = api.smsLogin("13900000123", server.outboxPath(), &why);
    EXPECT_FALSE(a.id.empty()) << why;
    EXPECT_FALSE(server.lastCode("13900000123").empty());
    // No code was asked for this number, which differs from the other in its last digit only, so
    // the lookup must match the whole phone.
    EXPECT_EQ(server.lastCode("13900000124"), "");
}

TEST_F(StreetServerTest, AGivenDevelopmentSettingsFileIsUsedAsItIs) {
    support::WriteFile(dir + "/mine.json",
                       R"({"testPhones":["13800000077"],"developerPassword":"pw-77"})");
    StreetServer server({.dir = dir, .devSettingsPath = dir + "/mine.json"});
    // The list in the file replaces the three default phones; it is not added to them.
    EXPECT_EQ(server.devPhones(), std::vector<std::string>{"13800000077"});
    EXPECT_EQ(server.devPassword(), "pw-77");
    std::string why;
    EXPECT_FALSE(ApiClient(server.url()).login("13800000077", "pw-77", &why).id.empty()) << why;
    // A wrong password for the same phone shows that the sign-in above did depend on the password.
    EXPECT_TRUE(ApiClient(server.url()).login("13800000077", "pw-78", &why).id.empty());
}

TEST_F(StreetServerTest, AServerThatCannotStartThrowsWithItsLog) {
    try {
        StreetServer server({.dir = dir, .extra = {"--no-such-option", "1"}});
        FAIL() << "started";
    } catch (const std::runtime_error& e) {
        // The option's name must be in the exception text itself, so that a failed start can be
        // understood without opening the log.
        EXPECT_NE(std::string(e.what()).find("no-such-option"), std::string::npos) << e.what();
    }
}

TEST_F(StreetServerTest, TwoServersShareAFolderWithoutMixingTheirLogs) {
    StreetServer a({.dir = dir});
    StreetServer b({.dir = dir});
    EXPECT_NE(a.port(), b.port());
    EXPECT_NE(a.logPath(), b.logPath());
    // The second server finds the dev-settings.json of the first and keeps it. A new random
    // password written over it would leave the first server with one the file no longer holds.
    EXPECT_EQ(a.devPassword(), b.devPassword());
}

TEST_F(StreetServerTest, RunsUnderALauncher) {
    // env stands in for taskset and the like: a program that runs its arguments.
    StreetServer server({.dir = dir, .launcher = {"/usr/bin/env", "STREET_UNDER_LAUNCHER=1"}});
    EXPECT_EQ(ApiClient(server.url()).get("/account/sms?phone=13900000001").code(), 200);
}

TEST(ApiClientTest, NoServerIsAFailedExchange) {
    // Nothing is expected to listen on port 1, so there is no HTTP reply at all; status 0 and
    // code() -1 keep that apart from an answer with an error in it.
    support::Reply r = ApiClient("http://127.0.0.1:1").get("/");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.code(), -1);
    EXPECT_NE(r.text().find("no answer"), std::string::npos);
}

TEST(ApiClientTest, QueryParametersAreEncoded) {
    // An unencoded & would split the value into two parameters; the order of the parameters is the
    // order given.
    EXPECT_EQ(support::PathWithQuery("/a", {{"q", "x y&z"}, {"n", "1"}}), "/a?q=x%20y%26z&n=1");
}

}  // namespace

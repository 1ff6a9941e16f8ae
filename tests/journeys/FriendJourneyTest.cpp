// Friend journeys: two devices, each a real street app signed in as its own test account,
// against one real street-server. A finds B by nickname and asks; B's badge comes with the
// poll and B accepts from the friend panel; both list each other; A cancels a removal once
// and then removes B. The apps run at the same time and wait for each other through what
// the server tells them, as two people would.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "JourneyFixture.h"

namespace journeys {
namespace {

using json = nlohmann::json;

constexpr const char* kNameA = "街角甜心";
constexpr const char* kNameB = "糖果小铺";
constexpr const char* kGroup = "0e0e0e0e-0000-4000-8000-000000000005";

class FriendJourney : public JourneyFixture {
protected:
    std::string SeedStreet() const override {
        return json{{kGroup, json::array({SeedCell(kGroup, -2, -2)})}}.dump();
    }

    void SetUp() override {
        JourneyFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        std::string why;
        b = api->login(server->devPhones()[1], server->devPassword(), &why);
        ASSERT_FALSE(b.id.empty()) << why;
        Rename(account, kNameA);
        Rename(b, kNameB);
    }

    void Rename(const support::Account& who, const std::string& name) {
        const support::Reply r =
            api->post("/account/update", {{"accountId", who.id}, {"userName", name}}, who.token);
        ASSERT_EQ(r.code(), 200) << r.text();
    }

    // The script with both accounts' ids filled in as well.
    json Steps(const std::string& name) const {
        std::string text = Script(name).dump();
        for (const auto& [key, value] : {std::pair{std::string("${A_ID}"), account.id},
                                         std::pair{std::string("${B_ID}"), b.id}})
            for (size_t at; (at = text.find(key)) != std::string::npos;)
                text.replace(at, key.size(), value);
        return json::parse(text);
    }

    // Plays the scripts on two devices at once: A as the first test account, B as the second.
    void PlayBoth(const std::string& scriptA, const std::string& scriptB) {
        auto play = [this](const std::string& script, const std::string& testAccount) {
            return support::RunApp(
                {.dir = dir,
                 .name = script,
                 .serverUrl = server->url(),
                 .devSettingsPath = server->devSettingsPath(),
                 .extra = {"--set", "appMode=Debug", "--set", "testAccount=" + testAccount, "--set",
                           "isGuide=false"}},
                Steps(script));
        };
        support::AppRun runB{};
        std::thread deviceB([&] { runB = play(scriptB, "Account2"); });
        const support::AppRun runA = play(scriptA, "Account1");
        deviceB.join();
        EXPECT_EQ(runA.exitCode, 0) << "A's log:\n" << runA.out << runA.err;
        EXPECT_EQ(runB.exitCode, 0) << "B's log:\n" << runB.out << runB.err;
    }

    // The account's friends as the server lists them: id -> deleted.
    std::map<std::string, bool> FriendsOf(const support::Account& who) {
        const support::Reply r = api->get(
            support::PathWithQuery("/friend/getFriends", {{"accountId", who.id}}), who.token);
        EXPECT_EQ(r.code(), 200) << r.text();
        std::map<std::string, bool> out;
        for (const json& f : r.data()) out[f.value("accountId", "")] = f.value("deleted", false);
        return out;
    }

    support::Account b;
};

TEST_F(FriendJourney, FoundAskedAcceptedThenRemoved) {
    PlayBoth("friend-a", "friend-b");

    // B's badge came with the poll and counted the one request; answering it cleared it.
    const auto badge = Shown(dir + "/b-badge.json", "MainPanel(Clone)/ShowBtn/RedDot/Text");
    ASSERT_EQ(badge.size(), 1u);
    EXPECT_EQ(badge[0].value("text", ""), "1");
    EXPECT_TRUE(Shown(dir + "/b-friends.json", "ShowBtn/RedDot").empty());
    EXPECT_TRUE(Shown(dir + "/b-friends.json", "MessageTab/RedDot").empty());

    // Both listed each other before the removal.
    EXPECT_FALSE(Shown(dir + "/a-friends.json", "FriendItem(Clone)/SendBtn").empty());
    EXPECT_FALSE(Shown(dir + "/b-friends.json", "FriendItem(Clone)/SendBtn").empty());

    // A no longer has B; B keeps A marked removed, without the way to write.
    EXPECT_TRUE(FriendsOf(account).empty());
    const auto ofB = FriendsOf(b);
    ASSERT_EQ(ofB.count(account.id), 1u);
    EXPECT_TRUE(ofB.at(account.id));
    EXPECT_TRUE(Shown(dir + "/b-removed.json", "FriendItem(Clone)/SendBtn").empty());
    EXPECT_FALSE(Shown(dir + "/b-removed.json", "FriendItem(Clone)/Name").empty());
}

}  // namespace
}  // namespace journeys

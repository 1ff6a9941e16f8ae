// Sharing journeys: two devices, each a real street app signed in as its own test account,
// against one real street-server; the accounts are made friends through the server first.
// A writes to B and sends a group of two blocks from the street; B's badge counts them until
// B opens the conversation, where B accepts the share and places it at once; a second share
// is accepted and dragged from the main screen's tray onto open ground. What B's map holds
// is read back from the server.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "JourneyFixture.h"

namespace journeys {
namespace {

using json = nlohmann::json;

constexpr const char* kNameA = "街角甜心";
constexpr const char* kNameB = "糖果小铺";
constexpr const char* kGroup = "0e0e0e0e-0000-4000-8000-000000000007";
constexpr const char* kFarGroup = "0e0e0e0e-0000-4000-8000-000000000008";

struct Cell {
    double x = 0, z = 0;
    std::string group, block, shareMessageId;
};

// A member's text; empty when missing or not text (null).
std::string TextOf(const json& obj, const char* key) {
    return obj.is_object() && obj.contains(key) && obj[key].is_string()
               ? obj[key].get<std::string>()
               : std::string();
}

std::vector<Cell> CellsOf(const std::string& streetText) {
    std::vector<Cell> out;
    const json street = json::parse(streetText, nullptr, false);
    if (!street.is_object()) return out;
    for (const auto& [group, cells] : street.items())
        for (const json& c : cells)
            out.push_back({c.value("posX", 0.0), c.value("posZ", 0.0), group,
                           c.contains("buildData") ? TextOf(c["buildData"], "name") : "",
                           TextOf(c, "shareMessageId")});
    return out;
}

class ShareJourney : public JourneyFixture {
protected:
    std::string SeedStreet() const override {
        return json{
            {kGroup,
             json::array({SeedCell(kGroup, -2, -2,
                                   SeedBlock(kGroup, 1, "左边的店", "https://item.jd.com/1.html")),
                          SeedCell(kGroup, -1, -2,
                                   SeedBlock(kGroup, 2, "右边的店", "https://v.douyin.com/2/")),
                          SeedCell(kGroup, 0, -2)})}}
            .dump();
    }

    void SetUp() override {
        JourneyFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        std::string why;
        b = api->login(server->devPhones()[1], server->devPassword(), &why);
        ASSERT_FALSE(b.id.empty()) << why;
        Rename(account, kNameA);
        Rename(b, kNameB);
        // Friends through the server: A asks, B agrees and has read the request.
        ASSERT_EQ(
            api->post("/friend/add", {{"accountId", account.id}, {"friendId", b.id}}, account.token)
                .code(),
            200);
        ASSERT_EQ(api->get(support::PathWithQuery(
                               "/friend/agreedFriend",
                               {{"accountId", b.id}, {"friendId", account.id}, {"agreed", "True"}}),
                           b.token)
                      .code(),
                  200);
        for (const json& m : Inbox(b))
            api->put(support::PathWithQuery("/friend/updateStatus", {{"id", m.value("id", "")}}),
                     {{"id", std::stoll(m.value("id", "0"))}}, b.token);
    }

    void Rename(const support::Account& who, const std::string& name) {
        const support::Reply r =
            api->post("/account/update", {{"accountId", who.id}, {"userName", name}}, who.token);
        ASSERT_EQ(r.code(), 200) << r.text();
    }

    json Inbox(const support::Account& who) {
        const support::Reply r = api->get(
            support::PathWithQuery("/friend/getMesaage", {{"accountId", who.id}}), who.token);
        EXPECT_EQ(r.code(), 200) << r.text();
        return r.data().is_array() ? r.data() : json::array();
    }
    int Unread(const support::Account& who) {
        int n = 0;
        for (const json& m : Inbox(who)) n += m.value("status", true) ? 0 : 1;
        return n;
    }

    std::string StoredOf(const support::Account& who) {
        std::string street, why;
        EXPECT_TRUE(api->storedMap(who, &street, &why)) << why;
        return street;
    }

    // The script with the accounts' ids and any extra values filled in.
    json Steps(const std::string& name, std::map<std::string, std::string> vars = {}) const {
        std::string text =
            support::ReadFile(STREET_SOURCE_DIR "/tests/journeys/scripts/" + name + ".json");
        vars["${OUT}"] = dir;
        vars["${A_ID}"] = account.id;
        vars["${B_ID}"] = b.id;
        for (const auto& [key, value] : vars)
            for (size_t at; (at = text.find(key)) != std::string::npos;)
                text.replace(at, key.size(), value);
        return json::parse(text);
    }

    void PlayAs(const std::string& script, const std::string& testAccount,
                std::map<std::string, std::string> vars = {}) {
        const support::AppRun run =
            support::RunApp({.dir = dir,
                             .name = script,
                             .dataDir = dir + "/device-" + testAccount,
                             .serverUrl = server->url(),
                             .devSettingsPath = server->devSettingsPath(),
                             .extra = {"--set", "appMode=Debug", "--set",
                                       "testAccount=" + testAccount, "--set", "isGuide=false"}},
                            Steps(script, std::move(vars)));
        EXPECT_EQ(run.exitCode, 0) << script << "'s log:\n" << run.out << run.err;
    }

    // The run's screenshots, kept under <build>/screenshots/share-journey for a person to see.
    void TearDown() override {
        namespace fs = std::filesystem;
        const fs::path keep = fs::path(STREET_BIN_DIR) / ".." / "screenshots" / "share-journey";
        std::error_code ec;
        fs::create_directories(keep, ec);
        for (const auto& e : fs::directory_iterator(dir, ec))
            if (e.path().extension() == ".png")
                fs::copy_file(e.path(), keep / e.path().filename(),
                              fs::copy_options::overwrite_existing, ec);
        JourneyFixture::TearDown();
    }

    support::Account b;
};

TEST_F(ShareJourney, MessageAndSharesReachTheFriendAndArePlaced) {
    const std::string before = StoredOf(account);
    PlayAs("share-a", "Account1");
    if (HasFailure()) return;

    // The chat text and the share wait unread in B's inbox.
    json share;
    int chats = 0;
    for (const json& m : Inbox(b)) {
        if (m.value("messageType", -1) == 0 && m.value("message", "") == "晚上好，送你一条街")
            ++chats;
        if (m.value("messageType", -1) == 3) share = m;
    }
    EXPECT_EQ(chats, 1) << "the bubble shown at once did not send twice";
    ASSERT_TRUE(share.is_object()) << Inbox(b).dump();
    EXPECT_EQ(share.value("agreed", -1), 2);
    const std::string shareId = share.value("id", "");
    EXPECT_EQ(Unread(b), 2);
    // The sent street is the group with both blocks; the sender's map is unchanged.
    const std::vector<Cell> sent = CellsOf(share.value("message", ""));
    ASSERT_EQ(sent.size(), 3u) << share.dump();
    EXPECT_NE(sent[0].group, kGroup) << "a shared group travels under a new id";
    EXPECT_EQ(sent[0].block, "左边的店");
    EXPECT_EQ(sent[1].block, "右边的店");
    EXPECT_EQ(sent[2].block, "");
    EXPECT_EQ(StoredOf(account), before);

    PlayAs("share-b-accept", "Account2");
    if (HasFailure()) return;
    const auto badge = Shown(dir + "/b-unread.json", "MainPanel(Clone)/ShowBtn/RedDot/Text");
    ASSERT_EQ(badge.size(), 1u);
    EXPECT_EQ(badge[0].value("text", ""), "2");
    EXPECT_TRUE(Shown(dir + "/b-read.json", "ShowBtn/RedDot").empty())
        << "opening the conversation read both";
    EXPECT_EQ(Unread(b), 0);

    // Accepted and placed: B's stored map holds both blocks, stamped with the share's id.
    std::vector<Cell> placed;
    for (const Cell& c : CellsOf(StoredOf(b)))
        if (c.shareMessageId == shareId) placed.push_back(c);
    ASSERT_EQ(placed.size(), 3u) << StoredOf(b);
    std::vector<std::string> blocks;
    for (const Cell& c : placed) blocks.push_back(c.block);
    EXPECT_EQ(blocks, (std::vector<std::string>{"左边的店", "右边的店", ""}));

    // A second share, sent and answered on the server, goes by hand from the tray.
    const json far = {
        {kFarGroup,
         json::array({SeedCell(kFarGroup, 40, 40,
                               SeedBlock(kFarGroup, 3, "远方的店", "https://item.taobao.com/3")),
                      SeedCell(kFarGroup, 41, 40)})}};
    ASSERT_EQ(api->post("/friend/share/street",
                        {{"accountId", account.id}, {"friendId", b.id}, {"streetData", far.dump()}},
                        account.token)
                  .code(),
              200);
    // Open ground to the right of B's street, level with its middle.
    double maxX = -std::numeric_limits<double>::infinity(), minZ = 1e9, maxZ = -1e9;
    for (const Cell& c : CellsOf(StoredOf(b))) {
        maxX = std::max(maxX, c.x);
        minZ = std::min(minZ, c.z);
        maxZ = std::max(maxZ, c.z);
    }
    const long dropX = std::lround(maxX + 5), dropZ = std::lround((minZ + maxZ) / 2);
    PlayAs("share-b-tray", "Account2",
           {{"${DROP_X}", std::to_string(dropX)}, {"${DROP_Z}", std::to_string(dropZ)}});
    if (HasFailure()) return;
    EXPECT_TRUE(Shown(dir + "/b-dropped.json", "ShareStreetItem(Clone)").empty())
        << "the dropped street left the tray";
    std::vector<Cell> dropped;
    for (const Cell& c : CellsOf(StoredOf(b)))
        if (c.block == "远方的店" || (!dropped.empty() && c.group == dropped[0].group))
            dropped.push_back(c);
    ASSERT_EQ(dropped.size(), 2u) << StoredOf(b);
    // Where the finger let go, give or take the rounding of the point the ray hit.
    EXPECT_LE(std::abs((dropped[0].x + dropped[1].x) / 2 - static_cast<double>(dropX)), 1.0);
    EXPECT_LE(std::abs(dropped[0].z - static_cast<double>(dropZ)), 1.0);
    EXPECT_EQ(placed.size(), 3u);
}

}  // namespace
}  // namespace journeys

// The friend card against a real server: the profile and the street of each kind of account
// (a friend with a street, one who hides it, one without a map, a stranger, oneself), drawn
// in the card's street view of the real street scene.
#include <chrono>
#include <filesystem>

#include "../ui/AppUiFixture.h"
#include "OwnServer.h"
#include "app/account/UserMgr.h"
#include "app/core/ConfigMgr.h"
#include "app/core/GameManager.h"
#include "app/social/FriendInfoPanel.h"
#include "app/social/FriendMgr.h"
#include "app/street/model/StreetJson.h"
#include "app/street/scene/GameSystem.h"
#include "app/street/scene/StreetScene.h"
#include "engine/net/Http.h"
#include "support/ApiClient.h"
#include "support/StreetServer.h"

namespace {

using apptest::AppUiFixture;

// A handle whose node is gone counts as not shown. The whole chain of parents is asked, so a node
// that is on by itself but sits under a page that is off is not shown either.
bool Shown(const engine::Handle<engine::Node>& h) {
    return h.Get() && h.Get()->activeInHierarchy();
}

std::string TextOf(const engine::Handle<engine::UIText>& h) {
    return h.Get() ? h.Get()->text : "<none>";
}

// Writes a street in the app's own saved form: one group "g" with one piece per cell. The cells
// {0,0}, {1,0}, {0,1} give three pieces with the ids c0_0, c1_0 and c0_1, so the cells must differ
// for the ids to differ.
std::string StreetText(const std::vector<std::pair<int, int>>& cells) {
    GirdDic d;
    GirdList list;
    for (auto [x, z] : cells) {
        auto c = std::make_shared<GirdData>();
        c->posX = x;
        c->posZ = z;
        c->mapGroup = "g";
        c->id = "c" + std::to_string(x) + "_" + std::to_string(z);
        list.push_back(c);
    }
    d.insert("g", std::move(list));
    return StreetJson::ToJson(d);
}

// Sets up five accounts, one for each row of the test's table. me asks pal, shy and fresh to be
// friends and they agree; stranger is left out. pal and shy have a street, and shy then hides it.
class FriendCardTest : public AppUiFixture {
protected:
    void SetUp() override {
        AppUiFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        StartOwnServer("card", dir, server, api);
        std::string why;
        for (auto* a : {&me, &pal, &shy, &fresh, &stranger}) {
            *a = api->smsLogin("139000002" + std::to_string(10 + (a - &me)), server->outboxPath(),
                               &why);
            // A login that failed leaves the id empty; why then carries the reason into the
            // message.
            ASSERT_FALSE(a->id.empty()) << why;
        }
        // Each friendship takes two calls, signed by different accounts: me asks with its own
        // token, then the other side agrees with its token. The ids swap places between the calls
        // because accountId names the one who is acting.
        for (auto* f : {&pal, &shy, &fresh}) {
            api->post("/friend/add", {{"accountId", me.id}, {"friendId", f->id}}, me.token);
            ASSERT_EQ(api->get(support::PathWithQuery(
                                   "/friend/agreedFriend",
                                   {{"accountId", f->id}, {"friendId", me.id}, {"agreed", "True"}}),
                               f->token)
                          .code(),
                      200);
        }
        // fresh gets no map here; its row in the table depends on that.
        for (auto* f : {&pal, &shy})
            ASSERT_EQ(
                api->post("/map/update",
                          {{"accountId", f->id}, {"mapData", StreetText({{0, 0}, {1, 0}, {0, 1}})}},
                          f->token)
                    .code(),
                200);
        // shy hides a street that does exist, so a card without a street view for shy cannot be
        // put down to a missing map.
        ASSERT_EQ(api->put(support::PathWithQuery("/map/view/",
                                                  {{"accountId", shy.id}, {"viewed", "false"}}),
                           json::object(), shy.token)
                      .code(),
                  200);
        // The app side is signed in by writing the id and token directly. The name is set here
        // alone and never sent to the server, which the check for oneself relies on.
        UserMgr::Instance().userData.accountId = me.id;
        UserMgr::Instance().userData.token = me.token;
        UserMgr::Instance().userData.userName = "我自己";
        // The main scene as the app makes it: the coordinator first, then the street.
        eng.CreateNode("GameManager")->AddComponent<GameManager>();
        BuildStreetScene(eng);
        ASSERT_NE(GameSystem::Instance, nullptr);
        GameSystem::Instance->SetMap(std::make_shared<MapData>());
        // Reports success at once and sends nothing, so saving the player's own street never
        // reaches the server.
        GameSystem::HooksOf(eng).mapUploader = [](const std::string&, std::function<void()> ok,
                                                  std::function<void(const std::string&)>) {
            ok();
        };
        // Waits until pal, shy and fresh are all in the store, so the test starts with the
        // friendships known to the app.
        ASSERT_TRUE(Pump([] { return FriendMgr::Instance().friendList.size() == 3; }));
    }
    void TearDown() override {
        server.reset();
        AppUiFixture::TearDown();
    }

    // The limit is real time, not frame time, because the answers come from a running server. The
    // condition is tested first, so one that already holds runs no frame. False means the time ran
    // out.
    bool Pump(const std::function<bool()>& done, double limitSeconds = 15) {
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(static_cast<int>(limitSeconds * 1000));
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Frame(0.02);
            eng.http().WaitForActivity(5);
        }
        return true;
    }
    // Runs frames until no request is in flight (and a little more for the answers).
    void Settle() {
        Pump([this] { return eng.http().pendingCount() == 0; });
        Run(0.3);
    }
    // A running total over the log, so a caller compares the figures before and after a step.
    size_t MapRequests() const {
        size_t n = 0;
        for (const auto& l : logLines)
            if (l.starts_with("GET /map/getMap/"))  // the request's line, once it answered
                ++n;
        return n;
    }
    // Counts direct children that are switched on and bear the tile's name; tiles that are present
    // but off are left out.
    size_t ViewTiles() const {
        size_t n = 0;
        for (engine::Node* t : GameSystem::Instance->checkPar->children())
            if (t->activeSelf() && t->name() == "gird(Clone)") ++n;
        return n;
    }

    using json = nlohmann::json;
    std::string dir;
    std::unique_ptr<support::StreetServer> server;
    std::unique_ptr<support::ApiClient> api;
    support::Account me, pal, shy, fresh, stranger;
};

// One card goes through all the accounts in turn, so each must also clear what the one before
// left. fresh expects 0 tiles although pal's street drew 3 earlier.
TEST_F(FriendCardTest, EachKindOfAccountShowsItsProfileAndStreetOrWhyNot) {
    struct Case {
        const char* name;
        const support::Account* who;
        bool profile, deleteBtn;  // the profile's fields and the delete entry shown
        bool street;              // the street view shown, with `tiles` tiles
        size_t tiles;
        bool notFriend, hidden;  // mapTip, mapTip2
        bool asks;               // a street request is made
    };
    const Case cases[] = {
        {"a friend with a street", &pal, true, true, true, 3, false, false, true},
        {"a friend who hides the street", &shy, true, true, false, 0, false, true, false},
        {"a friend without a map", &fresh, true, true, true, 0, false, false, true},
        {"a stranger", &stranger, false, false, false, 0, true, false, false},
        {"oneself", &me, true, false, false, 0, true, false, false},
    };
    auto* card = mgr().OpenUI<FriendInfoPanel>();
    ASSERT_NE(card, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FriendData record;
        // Only the id is filled in; whatever else the card shows has to come from elsewhere.
        record.accountId = c.who->id;
        card->SetAccountId(record);
        Settle();
        EXPECT_TRUE(Shown(card->userInfo));
        EXPECT_EQ(Shown(card->infoContent), c.profile);
        EXPECT_EQ(Shown(card->infoTip), !c.profile);
        EXPECT_EQ(Shown(card->infoDeleteBtn), c.deleteBtn);
        if (c.profile) {
            EXPECT_EQ(TextOf(card->accountIdText), "id:" + c.who->id);
            // None of the accounts ever gave a birthday, so both fields read as not filled in.
            EXPECT_EQ(TextOf(card->birthdayText), "未填写");
            EXPECT_EQ(TextOf(card->ageText), "未填写");
        }
        // The server never heard this name, so seeing it proves that one's own card reads the
        // signed-in user's data. pal never chose a name and is shown as a fixed prefix with the
        // id.
        if (c.who == &me) {
            EXPECT_EQ(TextOf(card->nameText), "我自己");
        } else if (c.who == &pal) {
            EXPECT_EQ(TextOf(card->nameText), "Pellavine" + pal.id);
        }

        // Taken after the profile has settled and before the street page opens, so only requests
        // caused by the turn are counted: 1 for pal, 0 for shy.
        const size_t asked = MapRequests();
        card->RightClick();
        Settle();
        EXPECT_FALSE(Shown(card->userInfo));
        EXPECT_TRUE(Shown(card->showContent));
        EXPECT_TRUE(GameManager::instance->checkTar->activeSelf());
        EXPECT_EQ(Shown(card->showMapObj), c.street);
        EXPECT_EQ(Shown(card->mapTip), c.notFriend);
        EXPECT_EQ(Shown(card->mapTip2), c.hidden);
        EXPECT_EQ(MapRequests() - asked, c.asks ? 1u : 0u);
        if (c.street) {
            EXPECT_EQ(ViewTiles(), c.tiles);
        }
        // Back to the profile page, which the next round expects to find in front.
        card->LeftClick();
    }
    mgr().CloseUI(card);
    // Gives the closing time to finish; the street view's target in the scene must go off with the
    // card.
    Run(0.5);
    EXPECT_FALSE(GameManager::instance->checkTar->activeSelf());
}

}  // namespace

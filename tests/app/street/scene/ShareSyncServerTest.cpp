// The street's sync with a real street-server: the main scene's share fill, placing a
// received street, a map fetch that fails at sign-in and succeeds later, and the share
// record that goes only once the map holding its street is stored.
#include <fstream>

#include "../../net/NetFixture.h"
#include "app/account/LoginMgr.h"
#include "app/net/MapSync.h"
#include "app/res/Loaders.h"
#include "app/res/ResTypes.h"
#include "app/res/ResourcesManager.h"
#include "app/res/SceneObjectPool.h"
#include "app/social/FriendMgr.h"
#include "app/street/model/FileTools.h"
#include "app/street/model/MapMgr.h"
#include "app/street/model/StreetJson.h"
#include "app/street/scene/GameSystem.h"
#include "app/street/scene/StreetScene.h"
#include "app/ui/UIBase.h"
#include "engine/window/Graphics.h"
#include "support/Files.h"
#include "support/StreetServer.h"

namespace {

class ShareSyncServerTest : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        server = std::make_unique<support::StreetServer>(support::ServerOptions{
            .dir = support::MakeTempDir("share-sync"), .devAccounts = false});
        AppSettings::Instance().serverBaseUrl = server->url();
        AppSettings::Instance().config.appMode = AppMode::Release;
        AppSettings::Instance().devSettingsPath.clear();
        LoginMgr::DestroyInstance();
        MapMgr::DestroyInstance();
        FriendMgr::DestroyInstance();
        engine::RegisterGraphicsTypes(eng);
        RegisterAppUiTypes(eng.types());
        RegisterResTypes(eng.types());
        RegisterStreetSceneTypes(eng.types());
        SceneObjectPool::DestroyInstance();
        ResourcesManager::Instance()->LoadAll(LoaderType::Resources, "");
        eng.scenes().Register("Main", [this](engine::Engine& e) {
            ++mainLoads;
            BuildStreetScene(e);
        });
        sync = MapSync::Instance();
        sync->Reset();
        sync->Data() = LocalData{};
        sync->retryBaseSeconds = 0.2;
        sync->maxRetrySeconds = 0.5;
        // As the app's main scene does: a map that arrives later is shown at once.
        sync->onMapReplaced = [] {
            if (GameSystem::Instance) GameSystem::Instance->RefreshMap();
        };
        eng.RunFrame(1.0);  // app time 0 would read as "no code request pending"
    }
    void TearDown() override {
        sync->onMapReplaced = {};
        sync->Reset();
        server.reset();
        NetFixture::TearDown();
        SceneObjectPool::DestroyInstance();
    }

    // The login answer for a phone by SMS code.
    JsonValue LoginAnswer(const std::string& phone) {
        LoginMgr& m = LoginMgr::Instance();
        m.phoneNumber = phone;
        m.codeType = CodeType::Login;
        m.requestAuthCodeTimer = 0;
        Result sent = Run([&](JsonAction ok, TextAction fail) { m.RequestAuthCode(ok, fail); });
        EXPECT_TRUE(sent.ok) << sent.msg;
        Result login = Run([&](JsonAction ok, TextAction fail) {
            m.CheckPhoneAuthCode(server->lastCode(phone), ok, fail);
        });
        EXPECT_TRUE(login.ok) << login.msg;
        return login.doc;
    }
    // Signs in and waits for the main scene; the map fetch fails when the server is stopped
    // between the login answer and the fetch.
    UserData SignIn(const std::string& phone, bool serverDownForTheFetch = false) {
        const JsonValue doc = LoginAnswer(phone);
        if (serverDownForTheFetch) server->stop();
        const int before = mainLoads;
        LoginMgr::Instance().LoginSuccess(doc);
        EXPECT_TRUE(Pump([&] { return mainLoads > before && GameSystem::Instance; }));
        gs = GameSystem::Instance;
        gs->SetMap(sync->Data().mapData);
        return UserMgr::Instance().userData;
    }
    void As(const UserData& u) { UserMgr::Instance().userData = u; }

    // `from` shares a street of one group with one empty cell at (x, z) with `to`, who
    // accepts it; returns the street's group id.
    std::string ShareAccepted(const UserData& from, const UserData& to, double x, double z) {
        FriendMgr& f = FriendMgr::Instance();
        auto cell = std::make_shared<GirdData>();
        cell->posX = x;
        cell->posZ = z;
        cell->id = "shared-cell";
        cell->mapGroup = "shared-group";
        GirdDic street;
        street.insert("shared-group", {cell});
        As(from);
        EXPECT_TRUE(Run([&](JsonAction ok, TextAction fail) {
                        f.ShareStreet(from.accountId, to.accountId, StreetJson::ToJson(street), ok,
                                      fail);
                    }).ok);
        As(to);
        Result inbox = Run(
            [&](JsonAction ok, TextAction fail) { f.GetMessage(to.accountId, ok, fail, false); });
        EXPECT_TRUE(inbox.ok) << inbox.msg;
        std::string messageId;
        for (const auto& m : inbox.doc["data"])
            if (m["messageType"] == 3) messageId = JsonText(m["id"]);
        EXPECT_FALSE(messageId.empty());
        EXPECT_TRUE(Run([&](JsonAction ok, TextAction fail) {
                        f.AgreedShare(messageId, true, ok, fail);
                    }).ok);
        return "shared-group";
    }
    // Two friends: the first signs in last, so the local map is theirs.
    std::pair<UserData, UserData> Friends(const std::string& phoneA, const std::string& phoneB) {
        const UserData a = SignIn(phoneA);
        UserMgr::DestroyInstance();
        const UserData b = SignIn(phoneB);
        FriendMgr& f = FriendMgr::Instance();
        As(a);
        EXPECT_TRUE(Run([&](JsonAction ok, TextAction fail) {
                        f.AddFriend(a.accountId, b.accountId, ok, fail);
                    }).ok);
        As(b);
        EXPECT_TRUE(Run([&](JsonAction ok, TextAction fail) {
                        f.AgreedFriend(b.accountId, a.accountId, true, ok, fail);
                    }).ok);
        return {a, b};
    }

    std::string ServerMap(const std::string& accountId) {
        Result r = Run([&](JsonAction ok, TextAction fail) {
            MapMgr::Instance().GetMap(accountId, ok, fail);
        });
        EXPECT_TRUE(r.ok) << r.msg;
        return JsonText(r.doc["data"].value("mapData", JsonValue()));
    }
    size_t SharesOnServer(const std::string& accountId) {
        Result r = Run([&](JsonAction ok, TextAction fail) {
            MapMgr::Instance().GetShareStreet(accountId, ok, fail);
        });
        EXPECT_TRUE(r.ok) << r.msg;
        return r.doc["data"].size();
    }
    std::string LocalMap() { return StreetJson::ToJson(sync->Data().mapData->girdDic); }
    size_t ActiveTilesAt(float x, float z) {
        size_t n = 0;
        for (engine::Node* t : GameSystem::Instance->girdPar.Get()->children())
            if (t->activeSelf() && t->name() == "gird(Clone)" && t->position().x == x &&
                t->position().z == z)
                ++n;
        return n;
    }
    bool FirstFill() {
        bool built = false;
        MapMgr::Instance().FirstFillShareStreetData([&] { built = true; });
        return Pump([&] { return built; });
    }

    std::unique_ptr<support::StreetServer> server;
    int mainLoads = 0;
    MapSync* sync = nullptr;
    GameSystem* gs = nullptr;
};

TEST_F(ShareSyncServerTest, TheFirstFillStampsNoShareIdAndAPlacedShareGoesOnceStored) {
    const auto [a, b] = Friends("13900000201", "13900000202");
    const std::string group = ShareAccepted(b, a, 20, 20);
    UserMgr::DestroyInstance();
    SignIn("13900000201");
    ASSERT_TRUE(FirstFill());
    MapMgr& maps = MapMgr::Instance();
    ASSERT_EQ(maps.shareStreetDatas.size(), 1u);
    const auto [recordId, street] = maps.shareStreetDatas.front();
    for (const GirdPtr& c : *street->find(group)) EXPECT_EQ(c->shareMessageId, std::nullopt);

    bool placed = false;
    gs->FillShareData(
        {20, 0, 20}, street, [&] { placed = true; }, [] {});
    ASSERT_TRUE(placed);
    EXPECT_TRUE(maps.shareStreetDatas.empty());
    // A share record's id is no message id: it finds no group.
    EXPECT_EQ(gs->GetShareDataByShareId(recordId), nullptr);
    ASSERT_TRUE(
        Pump([&] { return !sync->Data().mapNotUploaded && SharesOnServer(a.accountId) == 0; }));
    EXPECT_EQ(ServerMap(a.accountId), LocalMap());
}

TEST_F(ShareSyncServerTest, WhatTheUserDidWhileTheMapWasUnknownIsMergedIntoTheServersCopy) {
    const auto [a, b] = Friends("13900000211", "13900000212");
    const std::string group = ShareAccepted(b, a, 20, 20);
    UserMgr::DestroyInstance();
    SignIn("13900000211");
    ASSERT_TRUE(FirstFill());
    gs->PushGird(0, {6.2f, 0, 5.9f}, true, true);  // a cell the server stores
    ASSERT_TRUE(Pump([&] { return ServerMap(a.accountId) == LocalMap(); }));
    const std::string before = LocalMap();

    // The device holds another account's map, and the fetch at sign-in fails: a stand-in.
    sync->Data().mapAccountId = "someone-else";
    sync->retryBaseSeconds = 3600;  // no background fetch until the sign-in below
    SignIn("13900000211", true);
    ASSERT_TRUE(sync->uploadsBlocked());
    ASSERT_EQ(sync->Data().mapData->girdDic.size(), 1u);  // the system group only
    gs->PushGird(0, {-8, 0, -8}, true, true);
    const StreetPtr shared = MapMgr::Instance().shareStreetDatas.front().second;
    const std::string recordId = MapMgr::Instance().shareStreetDatas.front().first;
    bool placed = false;
    gs->FillShareData(
        {12, 0, -12}, shared, [&] { placed = true; }, [] {});
    ASSERT_TRUE(placed);
    EXPECT_EQ(sync->SharesWaiting(), std::vector<long long>{std::stoll(recordId)});

    // Signing in again while the server is still unreachable keeps all of it.
    server->restart();
    sync->retryBaseSeconds = 0.2;
    SignIn("13900000211", true);
    ASSERT_TRUE(sync->uploadsBlocked());
    EXPECT_NE(gs->GetGirdDataByPos({-8, 0, -8}), nullptr);
    EXPECT_NE(gs->GetGirdDataByPos({12, 0, -12}), nullptr);
    EXPECT_EQ(sync->SharesWaiting(), std::vector<long long>{std::stoll(recordId)});

    // The server comes back: the background fetch merges and stores the result.
    server->restart();
    ASSERT_TRUE(
        Pump([&] { return !sync->uploadsBlocked() && !sync->Data().mapNotUploaded; }, 30, 0.05));
    const GirdDic& merged = sync->Data().mapData->girdDic;
    const StreetPtr old = StreetJson::Parse(before);
    ASSERT_NE(old, nullptr);
    for (const auto& [id, cells] : *old) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(merged.contains(id));
        EXPECT_EQ(merged.find(id)->size(), cells.size());
    }
    EXPECT_EQ(merged.size(), old->size() + 2);  // the new cell's group and the shared one
    EXPECT_TRUE(merged.contains(group));
    EXPECT_EQ(ServerMap(a.accountId), LocalMap());
    EXPECT_TRUE(Pump([&] { return SharesOnServer(a.accountId) == 0; }));
    EXPECT_TRUE(sync->SharesWaiting().empty());
    EXPECT_EQ(ActiveTilesAt(6, 6), 1u);  // the street was rebuilt from the merged map
}

TEST_F(ShareSyncServerTest, AStandInSavedByTheLastRunIsMergedAtTheNextSignIn) {
    const UserData a = SignIn("13900000231");
    gs->PushGird(0, {6.2f, 0, 5.9f}, true, true);
    ASSERT_TRUE(Pump([&] { return ServerMap(a.accountId) == LocalMap(); }));
    sync->Data().mapAccountId = "someone-else";
    sync->retryBaseSeconds = 3600;
    SignIn("13900000231", true);
    ASSERT_TRUE(sync->uploadsBlocked());
    gs->PushGird(0, {-8, 0, -8}, true, true);

    // The app stops and starts again: the local data comes back from the save file.
    const std::string path = server->dir() + "/save.bin";
    ASSERT_TRUE(FileTools::Desrlize(path, sync->Data()));
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    auto saved = FileTools::Serlize<LocalData>(bytes);
    ASSERT_NE(saved, nullptr);
    sync->Reset();
    sync->Data() = *saved;
    UserMgr::DestroyInstance();
    server->restart();
    SignIn("13900000231");
    EXPECT_FALSE(sync->uploadsBlocked());
    EXPECT_NE(gs->GetGirdDataByPos({6, 0, 6}), nullptr);
    EXPECT_NE(gs->GetGirdDataByPos({-8, 0, -8}), nullptr);
    EXPECT_EQ(sync->Data().mapData->girdDic.size(), 3u);
    EXPECT_TRUE(
        Pump([&] { return !sync->Data().mapNotUploaded && ServerMap(a.accountId) == LocalMap(); }));
}

TEST_F(ShareSyncServerTest, ANewAccountsRetriedFetchGivesItTheSystemGroup) {
    SignIn("13900000221", true);
    ASSERT_TRUE(sync->uploadsBlocked());
    server->restart();
    ASSERT_TRUE(Pump([&] { return !sync->uploadsBlocked(); }, 30, 0.05));
    const GirdDic& map = sync->Data().mapData->girdDic;
    ASSERT_EQ(map.size(), 1u);
    const GirdList& cells = map.front().second;
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0]->groupName, "系统菜单");
    EXPECT_EQ(cells[0]->buildData->type, 2);
    EXPECT_EQ(cells[1]->buildData->type, 4);
    EXPECT_EQ(sync->Data().mapAccountId, UserMgr::Instance().userData.accountId);
}

}  // namespace

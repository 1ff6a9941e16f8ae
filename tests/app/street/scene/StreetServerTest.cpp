// The street against a real street-server: a signed-in user builds on the street, the change
// goes up as the whole map, and a fresh sign-in with no local copy brings the same street
// back and draws it.
#include <filesystem>
#include <fstream>

#include "../../net/NetFixture.h"
#include "app/account/LoginMgr.h"
#include "app/net/MapSync.h"
#include "app/res/Loaders.h"
#include "app/res/ResTypes.h"
#include "app/res/ResourcesManager.h"
#include "app/res/SceneObjectPool.h"
#include "app/street/model/MapMgr.h"
#include "app/street/model/StreetJson.h"
#include "app/street/scene/GameSystem.h"
#include "app/street/scene/StreetScene.h"
#include "app/ui/UIBase.h"
#include "engine/window/Graphics.h"
#include "support/StreetServer.h"

namespace {

// Each test runs against its own server, which stores its data in a temporary directory made for
// that test, with the app's singletons rebuilt and the local data emptied. SignIn asks for a code,
// checks it and hands the reply to LoginSuccess, then waits until the Main scene has been built
// again. Replies arrive through callbacks, so the helpers set local flags and let Pump run until
// one changes. The test compares the street as JSON text, local against server, and counts tile
// nodes to see what was drawn.
class StreetServerTest : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        // The process id keeps test processes running side by side out of each other's directory;
        // remove_all then clears what an earlier process with the same id may have left.
        dir = ::testing::TempDir() + "/street-flow-" + std::to_string(getpid());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        AppSettings::Instance().config.appMode = AppMode::Release;
        AppSettings::Instance().devSettingsPath.clear();
        LoginMgr::DestroyInstance();
        MapMgr::DestroyInstance();
        engine::RegisterGraphicsTypes(eng);
        RegisterAppUiTypes(eng.types());
        RegisterResTypes(eng.types());
        RegisterStreetSceneTypes(eng.types());
        SceneObjectPool::DestroyInstance();
        ResourcesManager::Instance()->LoadAll(LoaderType::Resources, "");
        // Counting the builds lets SignIn tell a newly built Main from the one already loaded.
        eng.scenes().Register("Main", [this](engine::Engine& e) {
            ++mainLoads;
            BuildStreetScene(e);
        });
        sync = MapSync::Instance();
        sync->Data() = LocalData{};
        eng.RunFrame(1.0);
        // The url is known only once the server object exists, so serverBaseUrl is set after it.
        server = std::make_unique<support::StreetServer>(
            support::ServerOptions{.dir = dir, .devAccounts = false});
        AppSettings::Instance().serverBaseUrl = server->url();
    }
    void TearDown() override {
        server.reset();
        NetFixture::TearDown();
        SceneObjectPool::DestroyInstance();
    }

    std::string OutboxCode(const std::string& phone) { return server->lastCode(phone); }
    void SignIn(const std::string& phone) {
        LoginMgr& m = LoginMgr::Instance();
        m.phoneNumber = phone;
        m.codeType = CodeType::Login;
        m.requestAuthCodeTimer = 0;
        bool done = false, ok = false;
        JsonValue doc;
        // Both callbacks set done but only success sets ok, so a refusal ends the wait at once and
        // fails on the ok check instead of keeping Pump waiting.
        m.RequestAuthCode([&](const JsonValue&) { done = ok = true; },
                          [&](const std::string&) { done = true; });
        ASSERT_TRUE(Pump([&] { return done; }));
        ASSERT_TRUE(ok);
        done = ok = false;
        m.CheckPhoneAuthCode(
            OutboxCode(phone), [&](const JsonValue& d) { done = ok = true, doc = d; },
            [&](const std::string&) { done = true; });
        ASSERT_TRUE(Pump([&] { return done; }));
        ASSERT_TRUE(ok);
        // Must be read before LoginSuccess. On a second sign-in GameSystem::Instance can still be
        // the first scene's, so only a higher count proves that Main was rebuilt.
        const int before = mainLoads;
        m.LoginSuccess(doc);
        ASSERT_TRUE(Pump([&] { return mainLoads > before && GameSystem::Instance; }));
    }
    // Fetches the signed-in account's map and waits for it. An error leaves the text empty, which
    // matches no real street.
    std::string ServerMap() {
        bool done = false;
        std::string text;
        MapMgr::Instance().GetMap(
            UserMgr::Instance().userData.accountId,
            [&](const JsonValue& d) {
                done = true, text = JsonText(d["data"].value("mapData", JsonValue()));
            },
            [&](const std::string&) { done = true; });
        EXPECT_TRUE(Pump([&] { return done; }));
        return text;
    }
    // Returns a count, not a yes or no, so a cell drawn twice shows up as 2. The exact float
    // comparison relies on tiles standing at whole coordinates.
    size_t ActiveTilesAt(float x, float z) {
        size_t n = 0;
        for (engine::Node* t : GameSystem::Instance->girdPar.Get()->children())
            if (t->activeSelf() && t->name() == "gird(Clone)" && t->position().x == x &&
                t->position().z == z)
                ++n;
        return n;
    }

    std::string dir;
    int mainLoads = 0;
    MapSync* sync = nullptr;
    std::unique_ptr<support::StreetServer> server;
};

TEST_F(StreetServerTest, ABuiltCellComesBackAfterAFreshSignIn) {
    SignIn("13900000101");
    GameSystem* gs = GameSystem::Instance;
    gs->SetMap(sync->Data().mapData);
    FillSharesThenBuild();  // nothing shared yet: the street is built once the fetch ends
    ASSERT_TRUE(Pump([&] { return gs->girdPar.Get()->childCount() > 0; }));
    // The point is deliberately off centre: x 6.2 and z 5.9 must both snap to 6.
    gs->PushGird(0, {6.2f, 0, 5.9f}, true, true);
    EXPECT_EQ(ActiveTilesAt(6, 6), 1u);
    const std::string local = StreetJson::ToJson(sync->Data().mapData->girdDic);
    // The upload finishes at some later time, so each try does a complete fetch, with ServerMap's
    // own Pump running inside this one.
    EXPECT_TRUE(Pump([&] { return ServerMap() == local; }));

    // As after a reinstall: nothing local, the server's copy is the street.
    sync->Data() = LocalData{};
    SignIn("13900000101");
    // Main was built again by the sign-in, so the pointer from before is fetched anew.
    gs = GameSystem::Instance;
    gs->SetMap(sync->Data().mapData);
    gs->RefreshMap();
    EXPECT_EQ(StreetJson::ToJson(sync->Data().mapData->girdDic), local);
    EXPECT_EQ(ActiveTilesAt(6, 6), 1u);
}

}  // namespace

/*
 * Checks that the fixture gives each test a fresh app and that nothing crosses from one app to the
 * next. The fixture tests read the engine, window, UI, log and data folder that SetUp left, then
 * rebuild them by hand or boot with options switched off. Two plain tests need no fixture object:
 * one dirties process-wide singletons and resets them, the other puts fakes on one engine and
 * looks for them on others. The last fixture test proves its point only in its TearDown, after the
 * test body has ended.
 */
#include "support/AppFixture.h"

#include <filesystem>
#include <functional>

#include "app/account/LoginMgr.h"
#include "app/account/LoginNetMgr.h"
#include "app/account/SDKMgr.h"
#include "app/account/UserMgr.h"
#include "app/core/AppEngine.h"
#include "app/core/BrokerMgr.h"
#include "app/core/ConfigMgr.h"
#include "app/core/GameData.h"
#include "app/input/StreetPort.h"
#include "app/res/SceneObjectPool.h"
#include "app/social/FriendMgr.h"
#include "app/social/MessageItem.h"
#include "app/street/model/AssetData.h"
#include "app/street/model/MapMgr.h"
#include "app/street/scene/BuildSystem.h"
#include "app/street/scene/GameSystem.h"
#include "app/ui/InvitationPanel.h"
#include "engine/platform/Platform.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/UISystem.h"

namespace {

using support::AppFixture;

// Adds nothing: it runs the tests with the default options under a suite name of their own.
class AppFixtureTest : public AppFixture {};

TEST_F(AppFixtureTest, BuildsTheEngineAsTheAppDoes) {
    EXPECT_EQ(AppEngine::Get(), &eng);
    // ASSERT rather than EXPECT, because gfx.render is dereferenced below.
    ASSERT_NE(gfx.window, nullptr);
    ASSERT_NE(gfx.render, nullptr);
    EXPECT_NE(ui, nullptr);
    // The `draw` option defaults to false, so the renderer exists but is switched off.
    EXPECT_FALSE(gfx.render->enabled);
    EXPECT_NE(eng.types().Find("Gird"), nullptr);
    EXPECT_NE(eng.types().Find("SDKMgr"), nullptr);
    // The settings singleton and the engine's platform must name the same folder, or the app would
    // read and write in two places.
    EXPECT_EQ(AppSettings::Instance().dataDir, dataDir());
    EXPECT_EQ(eng.platform().persistentDataPath(), dataDir());
    Log::Print("heard");
    EXPECT_TRUE(log.Has("heard"));
    Frames(3);
    EXPECT_EQ(eng.time().frameCount(), 3u);
}

TEST_F(AppFixtureTest, TearDownAndSetUpGiveAFreshEngineAndFolder) {
    // A copy, because dataDir() returns a reference to a member that must hold another path after
    // SetUp().
    const std::string first = dataDir();
    // Leaves one trace in a singleton and one in the engine's scene; both must be gone after the
    // rebuild.
    UserMgr::Instance().userData.accountId = "1";
    eng.CreateNode("LeftOver");
    TearDown();
    EXPECT_FALSE(std::filesystem::exists(first));
    SetUp();
    EXPECT_NE(dataDir(), first);
    EXPECT_TRUE(std::filesystem::is_directory(dataDir()));
    // The new engine sits in the same inline storage, so the reference `eng` has the same address
    // as before.
    EXPECT_EQ(AppEngine::Get(), &eng);
    EXPECT_EQ(eng.scenes().FindNode("LeftOver"), nullptr);
    EXPECT_EQ(UserMgr::Instance().userData.accountId, "");
    ASSERT_NE(gfx.render, nullptr);
    Frame();
    // The frame count starts over with the new engine: one frame reads 1.
    EXPECT_EQ(eng.time().frameCount(), 1u);
}

// Names only two options, so the others keep their defaults. `ui` is still true here, yet the test
// expects a null pointer, since the UI needs graphics.
class BareAppFixtureTest : public AppFixture {
protected:
    BareAppFixtureTest() : AppFixture({.graphics = false, .appTypes = false}) {}
};

TEST_F(BareAppFixtureTest, OptionsLeaveOutWhatATestDoesNotNeed) {
    EXPECT_EQ(gfx.window, nullptr);
    EXPECT_EQ(ui, nullptr);
    EXPECT_EQ(eng.types().Find("Gird"), nullptr);
}

// Marks the plain singletons a test may leave behind, then checks each is back.
TEST(AppFixtureResetTest, EverySingletonStartsFresh) {
    // `touch` leaves something behind and `fresh` tells whether the reset undid it.
    struct Case {
        const char* name;
        std::function<void()> touch;
        std::function<bool()> fresh;
    };
    // Most rows ask HasInstance(), because calling Instance() in the check would itself make the
    // object. The two log rows compare values instead: the switch must be on again and the level
    // back at Info.
    const Case cases[] = {
        {"AppSettings", [] { AppSettings::Instance().serverBaseUrl = "http://left.over"; },
         [] { return !AppSettings::HasInstance(); }},
        {"AssetData", [] { AssetData::Instance(); }, [] { return !AssetData::HasInstance(); }},
        {"GameData", [] { GameData::Instance(); }, [] { return !GameData::HasInstance(); }},
        {"BrokerMgr", [] { BrokerMgr::Instance(); }, [] { return !BrokerMgr::HasInstance(); }},
        {"UserMgr", [] { UserMgr::Instance().userData.accountId = "1"; },
         [] { return !UserMgr::HasInstance(); }},
        {"LoginMgr", [] { LoginMgr::Instance(); }, [] { return !LoginMgr::HasInstance(); }},
        {"LoginNetMgr", [] { LoginNetMgr::Instance(); },
         [] { return !LoginNetMgr::HasInstance(); }},
        {"NotificationMgr", [] { NotificationMgr::Instance(); },
         [] { return !NotificationMgr::HasInstance(); }},
        {"FriendMgr", [] { FriendMgr::Instance(); }, [] { return !FriendMgr::HasInstance(); }},
        {"MapMgr", [] { MapMgr::Instance(); }, [] { return !MapMgr::HasInstance(); }},
        {"BuildSystem", [] { BuildSystem::Instance(); },
         [] { return !BuildSystem::HasInstance(); }},
        {"SceneObjectPool", [] { SceneObjectPool::Instance(); },
         [] { return !SceneObjectPool::HasInstance(); }},
        {"log switch", [] { Log::IsLog = false; }, [] { return Log::IsLog; }},
        {"log level", [] { Log::SetLevel(Log::Level::Error); },
         [] { return Log::GetLevel() == Log::Level::Info; }},
    };
    // The reset runs after each row, so a failure belongs to the row named in the message and not
    // to an earlier one.
    for (const Case& c : cases) {
        c.touch();
        AppFixture::ResetAppState();
        EXPECT_TRUE(c.fresh()) << c.name;
    }
}

// A fake set on one app reaches neither another app in the same process nor the next
// test's app: hooks live in their app's engine.
TEST(AppHooksTest, AFakeReachesOnlyItsOwnApp) {
    struct Case {
        const char* name;
        std::function<void(engine::Engine&)> touch;
        std::function<bool(engine::Engine&)> fresh;
    };
    using E = engine::Engine;
    // An unset hook converts to false, which is what most rows test. The street port row has to
    // call its hook, since that one is set even on a fresh engine.
    const Case cases[] = {
        {"map upload", [](E& e) { GameSystem::HooksOf(e).mapUploader = [](auto&&...) {}; },
         [](E& e) { return !GameSystem::HooksOf(e).mapUploader; }},
        {"share delete", [](E& e) { GameSystem::HooksOf(e).shareRecordDeleter = [](long long) {}; },
         [](E& e) { return !GameSystem::HooksOf(e).shareRecordDeleter; }},
        {"street framing", [](E& e) { GameSystem::HooksOf(e).showStreet = [](bool) {}; },
         [](E& e) { return !GameSystem::HooksOf(e).showStreet; }},
        {"guide", [](E& e) { InvitationPanel::trigerGuide(e) = [] {}; },
         [](E& e) { return !InvitationPanel::trigerGuide(e); }},
        {"message read", [](E& e) { MessageItem::onRead(e) = [] {}; },
         [](E& e) { return !MessageItem::onRead(e); }},
        {"street port", [](E& e) { StreetPort::Current(e).IsShare = [] { return true; }; },
         [](E& e) {
             // The live scene's hooks: with no street, nothing is shared.
             return !StreetPort::Current(e).IsShare();
         }},
    };
    for (const Case& c : cases) {
        // Both engines are alive at once, so a hook kept in a global would show up in `other`.
        E mine, other;
        c.touch(mine);
        // Proves that the fake was really set; without this the checks on the other engines could
        // pass for nothing.
        EXPECT_FALSE(c.fresh(mine)) << c.name;
        EXPECT_TRUE(c.fresh(other)) << c.name;
        // Made while `mine` still holds its fake, it stands for the app of the next test.
        E next;
        EXPECT_TRUE(c.fresh(next)) << c.name;
    }
}

// Its shutdown calls back into a member of the derived fixture, declared after the engine's
// owner: TearDown must end the engine while that member still lives.
class Recorder : public engine::Component {
public:
    // Borrowed from the test and must outlive the component; while null, OnDestroy records
    // nothing.
    std::vector<std::string>* out = nullptr;
    void OnDestroy() override {
        if (out) out->push_back("destroyed");
    }
};

class ShutdownOrderTest : public AppFixture {
protected:
    ShutdownOrderTest() : AppFixture({.graphics = false}) {}
    // The check has to follow the base call, which is what ends the engine. Exactly one entry is
    // expected, so a second OnDestroy would fail as well.
    void TearDown() override {
        AppFixture::TearDown();
        EXPECT_EQ(seen, std::vector<std::string>{"destroyed"});
    }
    // Destroyed before the AppFixture part of the object, so an engine that lived on until the
    // base destructor would write into a dead vector.
    std::vector<std::string> seen;
};

// The body only shows that the component survives a frame. The entry that TearDown then finds can
// come only from the shutdown.
TEST_F(ShutdownOrderTest, TheEngineEndsInTearDown) {
    eng.CreateNode("Recorder")->AddComponent<Recorder>()->out = &seen;
    Frame();
    EXPECT_TRUE(seen.empty());
}

}  // namespace

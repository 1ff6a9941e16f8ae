// The app booted headless on the real root and scenes: the login component's development
// sign-in by password through LoginMgr, the map fetched from a real street-server, the
// system blocks added to the empty map, the main scene entered once; and the save file
// keeping the map's account and its not-yet-uploaded mark.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/account/Login.h"
#include "app/account/SDKMgr.h"
#include "app/account/UserMgr.h"
#include "app/core/AppEngine.h"
#include "app/core/GameRoot.h"
#include "app/core/Log.h"
#include "app/net/MapSync.h"
#include "app/root/AppMain.h"
#include "app/street/model/AssetData.h"
#include "app/street/model/FileTools.h"
#include "app/street/model/Save.h"
#include "app/util/Guid.h"
#include "engine/core/Engine.h"
#include "engine/net/Http.h"
#include "support/AppFixture.h"
#include "support/StreetServer.h"

namespace {

std::shared_ptr<LocalData> ForeignLocalData() {
    auto d = std::make_shared<LocalData>();
    for (int g = 0; g < 3; ++g) {
        auto cell = std::make_shared<GirdData>();
        cell->id = NewGuid();
        cell->posX = g * 4;
        const std::string group = NewGuid();
        cell->mapGroup = group;
        d->mapData->girdDic.insert(group, {cell});
    }
    d->mapAccountId = "another-account";
    return d;
}

// The sign-in path alone: the account types, no window.
class HeadlessAppTest : public support::AppFixture {
protected:
    HeadlessAppTest() : support::AppFixture({.graphics = false, .appTypes = false}) {}
};

TEST_F(HeadlessAppTest, BootsSignsInFetchesTheMapAndEntersMainOnce) {
    const std::string dir = dataDir() + "/server";
    std::filesystem::create_directories(dir);
    const std::string devSettings = dir + "/dev-settings.json";
    std::ofstream(devSettings)
        << R"({"testPhones":["13800000011"],"developerPassword":"dev-pass-1"})";
    support::StreetServer server({.dir = dir, .devSettingsPath = devSettings});

    // A save left by another account: its map must not survive this account's sign-in.
    ASSERT_TRUE(Save::SaveData(*ForeignLocalData()));

    AppSettings& s = AppSettings::Instance();
    s.serverBaseUrl = server.url();
    s.devSettingsPath = devSettings;
    s.config.appMode = AppMode::Debug;
    s.config.testAccount = TestAccount::Account1;
    s.config.isGuide = false;
    UserMgr::DestroyInstance();

    RegisterAccountTypes(eng.types());
    RegisterAppScenes(eng);
    eng.scenes().Register("Login",
                          [](engine::Engine& e) { e.CreateNode("Login")->AddComponent<Login>(); });
    int mainLoads = 0;
    eng.scenes().AddLoadedListener([&](const std::string& name) { mainLoads += name == "Main"; });
    eng.LoadScene("Boot");

    for (int i = 0; i < 3000 && mainLoads == 0; ++i) {
        eng.RunFrame(1.0 / 60);
        eng.http().WaitForActivity(2);
    }
    for (int i = 0; i < 30; ++i) eng.RunFrame(1.0 / 60);
    EXPECT_EQ(mainLoads, 1);

    const UserData& u = UserMgr::Instance().userData;
    EXPECT_EQ(u.phone, "13800000011");
    EXPECT_TRUE(u.hasPassword);
    GameRoot* root = GameRoot::Existing();
    ASSERT_TRUE(root && root->data);
    const LocalData& local = *root->data;
    EXPECT_EQ(local.mapAccountId, u.accountId);
    EXPECT_FALSE(local.mapNotUploaded);
    ASSERT_EQ(local.mapData->girdDic.size(), 1u);  // the foreign map gave way to the system group
    EXPECT_EQ(local.mapData->girdDic.front().second.at(0)->groupName, "系统菜单");
}

TEST(MapOwnerSaveTest, TheMarkTravelsWithTheSaveAndOldFilesStillLoad) {
    const std::string path = ::testing::TempDir() + "/owner-save.bin";
    LocalData d;
    d.mapAccountId = "1001";
    d.mapNotUploaded = true;
    d.mapIsStandIn = true;
    d.standInIds = {"cell-a", "block-a"};
    d.guideStep = 7;
    ASSERT_TRUE(FileTools::Desrlize(path, d));
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    auto back = FileTools::Serlize<LocalData>(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->mapAccountId, "1001");
    EXPECT_TRUE(back->mapNotUploaded);
    EXPECT_TRUE(back->mapIsStandIn);
    EXPECT_EQ(back->standInIds, (std::vector<std::string>{"cell-a", "block-a"}));

    // The same record as older layouts wrote it: layout 2 without the stand-in, layout 1
    // without the account and the mark either.
    d.mapAccountId.clear();
    d.mapNotUploaded = false;
    d.mapIsStandIn = false;
    d.standInIds.clear();
    ASSERT_TRUE(FileTools::Desrlize(path, d));
    std::ifstream in2(path, std::ios::binary);
    const std::vector<char> current((std::istreambuf_iterator<char>(in2)), {});
    struct Old {
        std::uint32_t layout;
        std::size_t tail;  // bytes that layout did not write
    };
    for (const Old o : {Old{2, 1 + 8}, Old{1, 1 + 8 + 1 + 1 + 8}}) {
        SCOPED_TRACE(o.layout);
        std::vector<char> v = current;
        ASSERT_GT(v.size(), o.tail + 8);
        v.resize(v.size() - o.tail);
        std::memcpy(v.data() + 4, &o.layout, sizeof o.layout);
        auto old = FileTools::Serlize<LocalData>(v);
        ASSERT_TRUE(old);
        EXPECT_EQ(old->guideStep, 7);
        EXPECT_EQ(old->mapAccountId, "");
        EXPECT_FALSE(old->mapNotUploaded);
        EXPECT_FALSE(old->mapIsStandIn);
    }
}

}  // namespace

// The account rules that need no server: password rule, hash form, reading the login
// result, age, the code-request cooldown, the system blocks and the native bridge.

#include <fstream>

#include "../net/NetFixture.h"
#include "app/account/DevSettings.h"
#include "app/account/LoginMgr.h"
#include "app/account/MD5Tool.h"
#include "app/account/SDKMgr.h"
#include "app/net/MapSync.h"
#include "engine/platform/Platform.h"

namespace {

// Feeds the account rules tables of inputs and expected results, through static calls for the
// password, hash, age and settings rules and through live singletons for the login record, the
// code requests, the system blocks and the native bridge. The singletons outlive a test, so the
// record tests destroy UserMgr before each case and at the end, and LoginMgrTest makes a new
// LoginMgr in SetUp. Time passes for LoginMgr and the bridge only while frames run, so those tests
// step the engine by hand before reading the collected answers.
TEST(PasswordRuleTest, NeedsTwoOfLetterDigitAndSpecial) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", false},       {"abcdef", false},     {"123456", false}, {"abc123", true},
        {"123 456", true}, {"12-34", true},       {"ABC123", true},  {"ABCDEF", false},
        {"a!", true},      {"中文中文12", false}, {"!!!!", false},   {"\\\\12", false},
        {"abc\\", false},  {"x~", true},
    };
    for (const auto& [pw, pass] : cases) EXPECT_EQ(LoginMgr::CheckPassWard(pw), pass) << pw;
}

TEST(MD5ToolTest, WritesUpperCaseHexOfUtf8) {
    // The third row needs the literal to reach the hash as UTF-8 bytes; the same text in another
    // encoding would give another digest.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"密码", "A8105204604A0B11E916F3879AAE3B0B"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(MD5Tool::EncryptMD5_32(in), out) << in;
}

TEST(UserMgrTest, ReadsTheLoginResultUpToTheFirstMissingMember) {
    // The reply mixes types on purpose for the reader: accountId and age arrive as numbers and are
    // kept as text, while skin arrives as the text "7" and is kept as the number 7.
    const JsonValue full = JsonValue::parse(R"({"code":200,"data":{
        "accountId":1001,"token":"t","avatar":"http://a/x.png","phone":"13800000001",
        "password":"SHOULD-NOT-BE-KEPT","userName":"u","birthday":"2000.1.2","skin":"7",
        "age":24,"gender":"1","mapStatus":false,"updateStatus":true,"hasPassword":true}})");
    // edit changes a private copy of the full reply before it is read, and check looks at the
    // record afterwards.
    struct Case {
        const char* name;
        std::function<void(JsonValue&)> edit;
        std::function<void(const UserData&)> check;
    };
    const std::vector<Case> cases = {
        {"full", [](JsonValue&) {},
         [](const UserData& u) {
             EXPECT_EQ(u.accountId, "1001");
             EXPECT_EQ(u.token, "t");
             // The reply does carry a password, so an empty field shows that it was not copied
             // into the record.
             EXPECT_EQ(u.password, "");
             EXPECT_EQ(u.skin, 7);
             EXPECT_EQ(u.age, "24");
             EXPECT_FALSE(u.mapStatus);
             EXPECT_TRUE(u.updateStatus);
             EXPECT_TRUE(u.hasPassword);
         }},
        {"null booleans",
         [](JsonValue& j) {
             j["data"]["mapStatus"] = nullptr, j["data"]["updateStatus"] = nullptr;
         },
         [](const UserData& u) {
             // Null is judged per member: a null mapStatus ends as true, a null updateStatus as
             // false.
             EXPECT_TRUE(u.mapStatus);
             EXPECT_FALSE(u.updateStatus);
         }},
        {"skin not a number", [](JsonValue& j) { j["data"]["skin"] = "x"; },
         [](const UserData& u) { EXPECT_EQ(u.skin, 0); }},
        {"missing birthday stops", [](JsonValue& j) { j["data"].erase("birthday"); },
         [](const UserData& u) {
             EXPECT_EQ(u.userName, "u");  // read before the gap
             EXPECT_EQ(u.skin, -1);       // never reached
         }},
        {"boolean of another type stops", [](JsonValue& j) { j["data"]["mapStatus"] = "yes"; },
         [](const UserData& u) {
             EXPECT_EQ(u.gender, "1");
             // The reply says true here, so false shows that reading ended at mapStatus, one
             // member earlier.
             EXPECT_FALSE(u.updateStatus);
         }},
        {"no data", [](JsonValue& j) { j.erase("data"); },
         [](const UserData& u) { EXPECT_EQ(u.accountId, "old"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new record per case, then two markers: "old" tells that accountId was not written, and
        // -1 tells an untouched skin from the 0 that unreadable text gives.
        UserMgr::DestroyInstance();
        UserMgr::Instance().userData.accountId = "old";
        UserMgr::Instance().userData.skin = -1;
        JsonValue j = full;
        c.edit(j);
        UserMgr::Instance().UpdateLoginData(j);
        c.check(UserMgr::Instance().userData);
    }
    UserMgr::DestroyInstance();
}

TEST(UserMgrTest, AgeCountsWholeYears) {
    // Born on 2000-12-31: the day before the birthday in 2024 still gives 23, and the birthday
    // itself gives 24 from midnight. On 2025/1/1 the years differ by 25, but that year's birthday
    // is still ahead, so the age stays 24.
    const std::vector<std::tuple<std::string, int>> cases = {
        {"2024/12/30 12:00:00", 23}, {"2024/12/31 0:00:00", 24}, {"2025/1/1 0:00:00", 24}};
    for (const auto& [now, age] : cases)
        EXPECT_EQ(UserMgr::GetAge(2000, 12, 31, DateTime::Parse(now)), age) << now;
    // An empty nickname falls back to a fixed prefix followed by the account id.
    EXPECT_EQ(UserMgr::DisplayName("", "1001"), "Pellavine1001");
}

TEST(DevSettingsTest, ReadsTheFileAndRefusesWrongShapes) {
    const std::string path = ::testing::TempDir() + "/dev-settings-test.json";
    struct Case {
        std::string text;
        bool ok;
    };
    const std::vector<Case> cases = {
        {R"({"testPhones":["13800000001","13800000002"],"developerPassword":"p","developerSmsCode":"246810"})",
         true},
        {R"({"testPhones":"13800000001"})", false},
        {R"({"developerSmsCode":"12ab56"})", false},
        {"not json", false},
    };
    for (const Case& c : cases) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // Load opens the file.
        std::ofstream(path) << c.text;
        DevSettings d;
        std::string why;
        EXPECT_EQ(DevSettings::Load(path, d, &why), c.ok) << c.text << " " << why;
        if (c.ok) {
            // Accounts map to the phone list by position: Account2 takes the second entry.
            EXPECT_EQ(d.PhoneFor(TestAccount::Account2), "13800000002");
        }
        if (c.ok) {
            // The list has two phones, so an account beyond its end gets an empty string instead
            // of a failure.
            EXPECT_EQ(d.PhoneFor(TestAccount::Account18), "");
        }
    }
}

class LoginMgrTest : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        // Drops the time of the last code request along with the old instance; otherwise a window
        // opened by an earlier test could refuse the first request here.
        LoginMgr::DestroyInstance();
        AppSettings::Instance().config.appMode = AppMode::Debug;  // no request leaves the app
    }
    // Steps in whole seconds, one frame each, so a fractional length is rounded up to the next
    // second.
    void Advance(double seconds) {
        for (double t = 0; t < seconds; t += 1.0) eng.RunFrame(1.0);
    }
};

TEST_F(LoginMgrTest, CodeRequestsKeepASixtySecondWindow) {
    LoginMgr& m = LoginMgr::Instance();
    std::vector<std::string> results;
    auto ask = [&] {
        m.RequestAuthCode([&](const JsonValue&) { results.push_back("sent"); },
                          [&](const std::string& msg) { results.push_back(msg); });
    };
    // Requests fall at 5, 35, 66 and 125 s. The one at 35 is refused and does not restart the
    // window, since the one at 66 is sent only 31 s later. That one does open a new window, so
    // 125, 59 s on, is refused again.
    Advance(5);
    ask();
    Advance(30);
    ask();
    Advance(31);  // 61 s after the first
    ask();
    Advance(59);
    ask();
    EXPECT_EQ(results, (std::vector<std::string>{"sent", "请求过于频繁，请稍后再试", "sent",
                                                 "请求过于频繁，请稍后再试"}));
}

TEST_F(LoginMgrTest, SystemBlocksOnlyForAnEmptyMap) {
    LocalData& local = MapSync::Instance()->Data();
    // The blocks are created only in an empty map, so the test puts a fresh one in place first.
    local.mapData = std::make_shared<MapData>();
    LoginMgr::Instance().CreateSystemBlockData();
    ASSERT_EQ(local.mapData->girdDic.size(), 1u);
    const auto& [group, cells] = local.mapData->girdDic.front();
    ASSERT_EQ(cells.size(), 2u);
    // Pairs of posZ and block type: the two cells lie one behind the other in the same group.
    const std::vector<std::tuple<double, int>> expected = {{0.0, 2}, {1.0, 4}};
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(cells[i]->posX, 0);
        EXPECT_EQ(cells[i]->posZ, std::get<0>(expected[i]));
        EXPECT_EQ(cells[i]->groupName, "系统菜单");
        EXPECT_EQ(cells[i]->mapGroup, group);
        ASSERT_TRUE(cells[i]->buildData);
        EXPECT_EQ(cells[i]->buildData->type, std::get<1>(expected[i]));
        EXPECT_EQ(cells[i]->buildData->mapGroup, group);
        // More than 99 calendar years apart, so at least 100: in practice a system block does not
        // run out.
        EXPECT_GT(DateTime::Parse(*cells[i]->buildData->dueTime).Year(),
                  DateTime::Parse(*cells[i]->buildData->createTime).Year() + 99);
    }
    // The map now holds the system group, so a second call must leave it alone and not add a
    // duplicate.
    LoginMgr::Instance().CreateSystemBlockData();
    EXPECT_EQ(local.mapData->girdDic.size(), 1u);
}

TEST_F(LoginMgrTest, DevelopmentCodeCheckUsesTheSettingsCode) {
    const std::string path = ::testing::TempDir() + "/dev-code.json";
    std::ofstream(path) << R"({"developerSmsCode":"246810"})";
    AppSettings::Instance().devSettingsPath = path;
    std::vector<std::string> results;
    LoginMgr::Instance().CheckPhoneAuthCode(
        "111111", [&](const JsonValue&) { results.push_back("ok"); },
        [&](const std::string& m) { results.push_back("fail:" + m); });
    LoginMgr::Instance().CheckPhoneAuthCode(
        "246810", [&](const JsonValue&) { results.push_back("ok"); },
        [&](const std::string& m) { results.push_back("fail:" + m); });
    // The answers may arrive in later frames; the loop waits up to 80 frames of 0.02 s, or 1.6 s,
    // and ends early once both are in.
    for (int i = 0; i < 80 && results.size() < 2; ++i) eng.RunFrame(0.02);
    // A wrong code fails with an empty message, and the answers keep the order of the calls.
    EXPECT_EQ(results, (std::vector<std::string>{"fail:", "ok"}));
    // AppSettings is shared, so a path left here would hand this developer code to later tests.
    AppSettings::Instance().devSettingsPath.clear();
}

TEST_F(LoginMgrTest, NativeAnswersGoToTheFirstCallbackOfTheirKey) {
    RegisterAccountTypes(eng.types());
    auto host = std::make_unique<engine::DesktopNativeHost>(eng);
    eng.platform().SetNativeHost(std::move(host));
    eng.platform().clipboard().SetText("https://item.jd.com/1.html");
    SDKMgr* sdk = SDKMgr::Instance();
    // An answer before any registration is dropped.
    sdk->CallBack(R"({"key":"ReadCilpBoard","msg":"early"})");
    eng.RunFrame(0.02);  // the bridge finds its host on its first frame
    std::vector<std::string> first, second;
    sdk->ReadCilpBoard([&](const std::string& t) { first.push_back(t); });
    sdk->ReadCilpBoard([&](const std::string& t) { second.push_back(t); });
    for (int i = 0; i < 5; ++i) eng.RunFrame(0.02);
    // Both reads registered under one key, and the first callback receives both answers. The exact
    // list also proves that "early" was not stored and delivered later.
    EXPECT_EQ(first, (std::vector<std::string>{"https://item.jd.com/1.html",
                                               "https://item.jd.com/1.html"}));
    EXPECT_TRUE(second.empty());
    sdk->JumpLink(1, "");
    EXPECT_TRUE(Logged("type:1 link:"));
}

}  // namespace

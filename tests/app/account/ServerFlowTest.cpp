// Sign-in, password, map and friend flows of the app's managers against a real street-server
// on 127.0.0.1 (SQLite, SMS codes read from its outbox).

#include <filesystem>
#include <fstream>
#include <optional>

#include "../net/NetFixture.h"
#include "app/account/Login.h"
#include "app/account/LoginMgr.h"
#include "app/account/LoginNetMgr.h"
#include "app/net/HttpMgr.h"
#include "app/net/MapSync.h"
#include "app/social/FriendMgr.h"
#include "app/street/model/MapMgr.h"
#include "app/street/model/StreetJson.h"
#include "support/StreetServer.h"

namespace {
// Runs sign-in, password, map sync and friend calls through the app's singletons and checks both
// the answer and the state the managers keep afterwards. A test calls StartServer first, because
// that sets the base URL, then SmsSignIn, which takes the code from the server's outbox and waits
// for the main scene. Run hands a call its two callbacks and gives back the outcome as a Result,
// while Pump turns frames until a condition holds. UserMgr holds the current session and MapSync
// the local map, so tests drop or overwrite these to play a sign-out, a change of user or a
// restart.
class ServerFlowTest : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        // The process id and test name keep two runs from sharing a database; the folder is still
        // wiped first, since process ids come round again.
        dir = ::testing::TempDir() + "/flow-" + std::to_string(getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        AppSettings::Instance().config.appMode = AppMode::Release;
        AppSettings::Instance().devSettingsPath.clear();
        // LoginMgr remembers the phone number, code type, cooldown and reset ticket between calls,
        // so each test begins with a new instance.
        LoginMgr::DestroyInstance();
        // Stands in for the real main scene: loading it only raises a counter, which is how the
        // tests notice that a sign-in has run to its end.
        eng.scenes().Register("Main", [this](engine::Engine&) { ++mainLoads; });
        sync = MapSync::Instance();
        // MapSync is a singleton, so the map, its owner's id and the not-uploaded mark of the
        // previous test would otherwise still be there.
        sync->Data() = LocalData{};
        // A short base delay lets the tests that wait for a retry see it soon after the server
        // returns.
        sync->retryBaseSeconds = 0.5;
        eng.RunFrame(1.0);  // app time 0 would read as "no request pending"
    }
    void TearDown() override {
        // The server goes before the base fixture, in the reverse order of their creation.
        server.reset();
        NetFixture::TearDown();
    }
    // The first call starts the server on a port of its own; later ones bring it back there.
    void StartServer(const std::string& devSettings = "") {
        // With a server object already there, only restart() runs: devSettings is ignored and
        // serverBaseUrl keeps the address from the first start.
        if (server) return server->restart();
        // One argument decides both options: a non-empty path turns development accounts on and
        // names their file, an empty one leaves them off.
        server = std::make_unique<support::StreetServer>(support::ServerOptions{
            .dir = dir, .devAccounts = !devSettings.empty(), .devSettingsPath = devSettings});
        AppSettings::Instance().serverBaseUrl = server->url();
    }

    // Needs a started server and a code already requested for this phone, so callers ask for it
    // only after RequestAuthCode has succeeded.
    std::string OutboxCode(const std::string& phone) { return server->lastCode(phone); }

    // Signs in by SMS code through LoginMgr and waits until the main scene was asked for.
    void SmsSignIn(const std::string& phone) {
        LoginMgr& m = LoginMgr::Instance();
        // RequestAuthCode and CheckPhoneAuthCode take neither the phone number nor the code type
        // as arguments; they work from these fields, which therefore have to be set first.
        m.phoneNumber = phone;
        m.codeType = CodeType::Login;
        // A cooldown left by an earlier request would get this one refused, and some tests sign in
        // twice in quick succession.
        m.requestAuthCodeTimer = 0;
        Result sent = Run([&](JsonAction ok, TextAction fail) { m.RequestAuthCode(ok, fail); });
        // ASSERT_TRUE needs a function returning void, so this helper reports through test
        // failures. A failure leaves the helper, not the test that called it.
        ASSERT_TRUE(sent.ok) << sent.msg;
        Result login = Run([&](JsonAction ok, TextAction fail) {
            m.CheckPhoneAuthCode(OutboxCode(phone), ok, fail);
        });
        ASSERT_TRUE(login.ok) << login.msg;
        // Compared with the count before the call, not with zero, because a test may sign in
        // repeatedly: the second time before is 1 and the wait ends at 2.
        const int before = mainLoads;
        // The login answer alone doesn't open the scene: LoginSuccess goes on to fetch the
        // account's map, so frames have to be pumped until the scene is asked for.
        m.LoginSuccess(login.doc);
        ASSERT_TRUE(Pump([&] { return mainLoads > before; }));
    }

    std::string ServerMapText(const std::string& accountId) {
        Result r = Run([&](JsonAction ok, TextAction fail) {
            MapMgr::Instance().GetMap(accountId, ok, fail);
        });
        // EXPECT and not ASSERT, since this function returns a value. An answer without mapData
        // falls back to a null JSON value before it is turned into text.
        EXPECT_TRUE(r.ok) << r.msg;
        return JsonText(r.doc["data"].value("mapData", JsonValue()));
    }

    std::string dir;
    // Goes up by one with each load of "Main"; never reset within a test, so compare it with an
    // earlier reading.
    int mainLoads = 0;
    MapSync* sync = nullptr;
    // Null until the first StartServer. It stays set after stop(), which is what makes the next
    // StartServer a restart on the same database.
    std::unique_ptr<support::StreetServer> server;
};

// A phone number the fresh database has never seen gets an account id and a token straight away,
// but no password; the later password test builds on that state.
TEST_F(ServerFlowTest, SmsSignInFetchesTheMapAndEntersTheMainSceneOnce) {
    StartServer();
    SmsSignIn("13900000001");
    const UserData& u = UserMgr::Instance().userData;
    EXPECT_FALSE(u.accountId.empty());
    EXPECT_FALSE(u.token.empty());
    EXPECT_TRUE(u.password.empty());
    EXPECT_FALSE(u.hasPassword);
    // No map on the server yet: only the system group.
    ASSERT_EQ(sync->Data().mapData->girdDic.size(), 1u);
    // The local map is tagged with the account it belongs to. Sign-in relies on this tag to tell a
    // user's own pending map from somebody else's.
    EXPECT_EQ(sync->Data().mapAccountId, u.accountId);
    // Ten more frames, 0.2 s of app time, give a second scene load the chance to show up before
    // the count is checked.
    for (int i = 0; i < 10; ++i) eng.RunFrame(0.02);
    EXPECT_EQ(mainLoads, 1);
    EXPECT_TRUE(sync->Data().isAgreenPrivacy);
}

TEST_F(ServerFlowTest, CodeRefusalsAndTheCooldown) {
    StartServer();
    LoginMgr& m = LoginMgr::Instance();
    m.phoneNumber = "13900000002";
    // This success sets up two cases at once: it starts the cooldown that "again at once" runs
    // into, and it leaves a real code outstanding for "wrong code" to miss.
    ASSERT_TRUE(Run([&](JsonAction ok, TextAction fail) { m.RequestAuthCode(ok, fail); }).ok);
    struct Case {
        const char* name;
        std::function<void(JsonAction, TextAction)> start;
        std::string msg;
    };
    // The cases share one LoginMgr and run in this order. "bad phone" comes last because it
    // overwrites the phone number the other two depend on.
    const std::vector<Case> cases = {
        {"again at once", [&](JsonAction ok, TextAction fail) { m.RequestAuthCode(ok, fail); },
         "请求过于频繁，请稍后再试"},
        {"wrong code",
         [&](JsonAction ok, TextAction fail) { m.CheckPhoneAuthCode("000000", ok, fail); },
         "验证码错误"},
        {"bad phone",
         [&](JsonAction ok, TextAction fail) {
             // Without this the cooldown would answer first, and the malformed number would never
             // be looked at.
             m.requestAuthCodeTimer = 0;
             m.phoneNumber = "12345";
             m.RequestAuthCode(ok, fail);
         },
         "手机号格式不正确"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = Run(c.start);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.msg, c.msg);
    }
    // The failed request cleared the cooldown.
    EXPECT_EQ(m.requestAuthCodeTimer, 0);
}

// Follows one account through three passwords states: none, "abc123" set while signed in, then
// "reset789" set by ticket.
TEST_F(ServerFlowTest, PasswordSetLoginChangeAndReset) {
    StartServer();
    const std::string phone = "13900000003";
    SmsSignIn(phone);
    LoginNetMgr& net = LoginNetMgr::Instance();
    const std::string firstToken = UserMgr::Instance().userData.token;
    Result set = Run([&](JsonAction ok, TextAction fail) {
        // The arguments are phone, new password, old password and reset ticket. The last two may
        // both be empty here because an account made by SMS has no password to prove.
        net.ChangePassWord(phone, "abc123", "", "", ok, fail);
    });
    ASSERT_TRUE(set.ok) << set.msg;
    EXPECT_NE(UserMgr::Instance().userData.token, firstToken);  // the old session was revoked

    struct Case {
        const char* name;
        std::function<void(JsonAction, TextAction)> start;
        bool ok;
        std::string msg;
    };
    // The refused change has to leave the password alone: the third case still signs in with
    // "abc123", which would fail if "new456" had been stored.
    const std::vector<Case> cases = {
        {"wrong old password",
         [&](JsonAction ok, TextAction fail) {
             net.ChangePassWord(phone, "new456", "nope12", "", ok, fail);
         },
         false, "原密码错误"},
        {"wrong password login",
         [&](JsonAction ok, TextAction fail) {
             LoginMgr::Instance().Login(phone, "abc124", ok, fail);
         },
         false, "账号或密码错误"},
        {"password login",
         [&](JsonAction ok, TextAction fail) {
             LoginMgr::Instance().Login(phone, "abc123", ok, fail);
         },
         true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = Run(c.start);
        EXPECT_EQ(r.ok, c.ok) << r.msg;
        // The message is compared for refusals only; a success is judged by its data instead.
        if (!c.ok) {
            EXPECT_EQ(r.msg, c.msg);
        }
        if (c.ok) {
            // A missing hasPassword reads as false, so the field has to be present and true.
            EXPECT_EQ(r.doc["data"].value("hasPassword", false), true);
        }
    }

    // Forgotten password: code, ticket, new password, sign-in with it.
    UserMgr::DestroyInstance();
    LoginMgr& m = LoginMgr::Instance();
    m.phoneNumber = phone;
    // With this code type a correct code yields a reset ticket in LoginMgr, where the Login type
    // leads to a sign-in.
    m.codeType = CodeType::FogetPassWard;
    m.requestAuthCodeTimer = 0;
    ASSERT_TRUE(Run([&](JsonAction ok, TextAction fail) { m.RequestAuthCode(ok, fail); }).ok);
    Result check = Run(
        [&](JsonAction ok, TextAction fail) { m.CheckPhoneAuthCode(OutboxCode(phone), ok, fail); });
    ASSERT_TRUE(check.ok) << check.msg;
    ASSERT_FALSE(m.resetTicket.empty());
    Result reset = Run([&](JsonAction ok, TextAction fail) {
        // The ticket takes the place of the old password, which stays empty.
        net.ChangePassWord(phone, "reset789", "", m.resetTicket, ok, fail);
    });
    ASSERT_TRUE(reset.ok) << reset.msg;
    // The ticket is cleared once used, so another reset has to start from a new code.
    EXPECT_TRUE(m.resetTicket.empty());
    EXPECT_TRUE(
        Run([&](JsonAction ok, TextAction fail) { m.Login(phone, "reset789", ok, fail); }).ok);
    // The reset replaces the password: "abc123" worked a few steps earlier and must be refused
    // now.
    EXPECT_FALSE(
        Run([&](JsonAction ok, TextAction fail) { m.Login(phone, "abc123", ok, fail); }).ok);
}

TEST_F(ServerFlowTest, MapRoundTripAndRetryAfterTheServerWasDown) {
    StartServer();
    SmsSignIn("13900000004");
    const std::string me = UserMgr::Instance().userData.accountId;
    LocalData& local = sync->Data();
    // After the first sign-in the local map holds just the system group, so this text is not the
    // empty map; that makes it distinguishable from the second upload.
    const std::string text = StreetJson::ToJson(local.mapData->girdDic);
    Result up = Run(
        [&](JsonAction ok, TextAction fail) { MapMgr::Instance().UpdateMap(text, me, ok, fail); });
    ASSERT_TRUE(up.ok) << up.msg;
    EXPECT_FALSE(local.mapNotUploaded);
    // Compared as text, so the server has to hand back the very string it was sent.
    EXPECT_EQ(ServerMapText(me), text);

    // A change made while the server is down stays marked and is retried.
    server->stop();
    // Removes the only group. The new text differs from the one the server holds, so the last
    // check can succeed only if this change got there.
    local.mapData->girdDic.erase(local.mapData->girdDic.front().first);
    const std::string emptied = StreetJson::ToJson(local.mapData->girdDic);
    Result down = Run([&](JsonAction ok, TextAction fail) {
        MapMgr::Instance().UpdateMap(emptied, me, ok, fail);
    });
    EXPECT_FALSE(down.ok);
    EXPECT_TRUE(local.mapNotUploaded);
    EXPECT_TRUE(sync->retryScheduled());
    StartServer();
    // Nothing calls UpdateMap again: the scheduled retry has to send the map by itself while
    // frames are pumped, and clear the mark on success.
    ASSERT_TRUE(Pump([&] { return !local.mapNotUploaded; }, 30, 0.1));
    EXPECT_EQ(ServerMapText(me), emptied);
}

TEST_F(ServerFlowTest, PendingLocalMapWinsAtTheNextSignInOfItsAccount) {
    StartServer();
    SmsSignIn("13900000005");
    const std::string me = UserMgr::Instance().userData.accountId;
    LocalData& local = sync->Data();
    // Puts a non-empty map on the server first, so that the next sign-in has two different maps to
    // choose between.
    ASSERT_TRUE(Run([&](JsonAction ok, TextAction fail) {
                    MapMgr::Instance().UpdateMap(StreetJson::ToJson(local.mapData->girdDic), me, ok,
                                                 fail);
                }).ok);
    // As if the app had quit after a failed upload of an emptied map.
    local.mapData->girdDic.clear();
    local.mapNotUploaded = true;
    // Only the session is dropped. MapSync keeps the emptied map, its mark and its owner's id, as
    // saved data would after a restart.
    UserMgr::DestroyInstance();
    SmsSignIn("13900000005");
    ASSERT_TRUE(Pump([&] { return !local.mapNotUploaded; }));
    // "{}" shows that the local map was sent up; had the fetched one won, the system group would
    // still be in the text.
    EXPECT_EQ(ServerMapText(me), "{}");
}

TEST_F(ServerFlowTest, FailedFetchNeverUploadsAnotherAccountsMap) {
    StartServer();
    SmsSignIn("13900000006");
    LocalData& local = sync->Data();
    // Makes the local map look like one left by a different user, the situation in which uploading
    // it under the new session would overwrite the wrong data.
    local.mapAccountId = "someone-else";
    // The server goes away between the login answer and the map fetch.
    LoginMgr& m = LoginMgr::Instance();
    // The steps of SmsSignIn are written out here because the server has to stop after the code
    // check and before LoginSuccess.
    m.phoneNumber = "13900000006";
    m.requestAuthCodeTimer = 0;
    ASSERT_TRUE(Run([&](JsonAction ok, TextAction fail) { m.RequestAuthCode(ok, fail); }).ok);
    Result login = Run([&](JsonAction ok, TextAction fail) {
        m.CheckPhoneAuthCode(OutboxCode("13900000006"), ok, fail);
    });
    ASSERT_TRUE(login.ok);
    server->stop();
    const int before = mainLoads;
    m.LoginSuccess(login.doc);
    // A failed fetch doesn't keep the user out: the main scene still opens, with uploads blocked
    // until the server's map is known.
    ASSERT_TRUE(Pump([&] { return mainLoads > before; }));
    EXPECT_TRUE(sync->uploadsBlocked());
    ASSERT_EQ(local.mapData->girdDic.size(), 1u);  // only the system group on an empty map
    Result up = Run([&](JsonAction ok, TextAction fail) {
        MapMgr::Instance().UpdateMap("{}", UserMgr::Instance().userData.accountId, ok, fail);
    });
    EXPECT_FALSE(up.ok);
    // Once the server is back the fetch succeeds and uploads are allowed again.
    StartServer();
    // No new sign-in is made; the fetch is repeated while frames are pumped, and its success is
    // what lifts the block.
    ASSERT_TRUE(Pump([&] { return !sync->uploadsBlocked(); }, 30, 0.1));
    EXPECT_EQ(local.mapAccountId, UserMgr::Instance().userData.accountId);
}

TEST_F(ServerFlowTest, DevelopmentAutoLoginWithTheSettingsFile) {
    const std::string settings = dir + "/dev-settings.json";
    std::ofstream(settings)
        << R"({"testPhones":["13800000001","13800000002"],"developerPassword":"dev-pass-1","developerSmsCode":"246810"})";
    // Server and app read the same file, so the phones and credentials the app sends are the ones
    // the server was set up with.
    StartServer(settings);
    AppSettings::Instance().devSettingsPath = settings;
    AppSettings::Instance().config.appMode = AppMode::Debug;
    // Account2 selects the second entry of testPhones, hence the number ending in 2 that is
    // expected below.
    AppSettings::Instance().config.testAccount = TestAccount::Account2;
    // True means only that the automatic sign-in was begun; its end is seen by the scene load.
    // Zero is a good enough starting count, as nothing signed in before.
    ASSERT_TRUE(Login::DevAutoLogin());
    ASSERT_TRUE(Pump([&] { return mainLoads > 0; }));
    EXPECT_EQ(UserMgr::Instance().userData.phone, "13800000002");
    EXPECT_FALSE(UserMgr::Instance().userData.token.empty());
}

TEST_F(ServerFlowTest, FriendOperationsBetweenTwoAccounts) {
    StartServer();
    SmsSignIn("13900000007");
    // A copy, not a reference, because the UserMgr that owns the data is destroyed on the next
    // line.
    const UserData a = UserMgr::Instance().userData;
    UserMgr::DestroyInstance();
    SmsSignIn("13900000008");
    const UserData b = UserMgr::Instance().userData;
    FriendMgr& f = FriendMgr::Instance();
    // Changes the acting user by putting a saved session, token included, back into UserMgr; no
    // further sign-in is needed.
    auto as = [&](const UserData& u) { UserMgr::Instance().userData = u; };

    as(b);
    ASSERT_TRUE(Run([&](JsonAction ok, TextAction fail) {
                    f.AddFriend(b.accountId, a.accountId, ok, fail);
                }).ok);
    // A repeated request is refused and, as the single inbox entry below shows, leaves no second
    // message for the other side.
    Result again = Run(
        [&](JsonAction ok, TextAction fail) { f.AddFriend(b.accountId, a.accountId, ok, fail); });
    EXPECT_FALSE(again.ok);
    as(a);
    Result inbox =
        Run([&](JsonAction ok, TextAction fail) { f.GetMessage(a.accountId, ok, fail, false); });
    ASSERT_TRUE(inbox.ok);
    ASSERT_EQ(inbox.doc["data"].size(), 1u);
    EXPECT_EQ(inbox.doc["data"][0]["messageType"], 1);
    // The one who answers comes first and the one who asked second, the reverse of the AddFriend
    // call.
    ASSERT_TRUE(Run([&](JsonAction ok, TextAction fail) {
                    f.AgreedFriend(a.accountId, b.accountId, true, ok, fail);
                }).ok);
    Result friends =
        Run([&](JsonAction ok, TextAction fail) { f.GetFriends(a.accountId, ok, fail, false); });
    ASSERT_TRUE(friends.ok);
    ASSERT_EQ(friends.doc["data"].size(), 1u);
    EXPECT_EQ(JsonText(friends.doc["data"][0]["accountId"]), b.accountId);
    ASSERT_TRUE(Run([&](JsonAction ok, TextAction fail) {
                    // Chinese characters, spaces and an ampersand would come back changed if the
                    // text were not encoded properly on its way.
                    f.SendMessage(a.accountId, b.accountId, "你好 & bye", ok, fail);
                }).ok);
    Result talk = Run([&](JsonAction ok, TextAction fail) {
        f.GetFriendMessage(a.accountId, b.accountId, ok, fail, false);
    });
    ASSERT_TRUE(talk.ok);
    EXPECT_EQ(JsonText(talk.doc["data"].back()["message"]), "你好 & bye");
    Result found =
        Run([&](JsonAction ok, TextAction fail) { f.SelectAccounts(b.accountId, ok, fail); });
    ASSERT_TRUE(found.ok);
    EXPECT_FALSE(found.doc["data"].empty());
    // Acting for the other account is refused by the server.
    Result forged =
        Run([&](JsonAction ok, TextAction fail) { f.GetFriends(b.accountId, ok, fail, false); });
    EXPECT_FALSE(forged.ok);
    bool deleted = false;
    std::string why;
    // DeleteFriend's callbacks carry no JSON document, so Run doesn't fit; two variables record
    // the outcome and the wait ends with either.
    f.DeleteFriend(
        a.accountId, b.accountId, [&] { deleted = true; }, [&](const std::string& m) { why = m; });
    ASSERT_TRUE(Pump([&] { return deleted || !why.empty(); }));
    EXPECT_TRUE(deleted) << why;
}

TEST_F(ServerFlowTest, ProfileSharesAndMapVisibilityBetweenFriends) {
    StartServer();
    SmsSignIn("13900000009");
    const UserData a = UserMgr::Instance().userData;
    UserMgr::DestroyInstance();
    SmsSignIn("13900000010");
    const UserData b = UserMgr::Instance().userData;
    FriendMgr& f = FriendMgr::Instance();
    MapMgr& maps = MapMgr::Instance();
    auto as = [&](const UserData& u) { UserMgr::Instance().userData = u; };
    as(a);
    // The friendship is made first, because the shares and the map visibility checked below are
    // between friends.
    ASSERT_TRUE(Run([&](JsonAction ok, TextAction fail) {
                    f.AddFriend(a.accountId, b.accountId, ok, fail);
                }).ok);
    as(b);
    ASSERT_TRUE(Run([&](JsonAction ok, TextAction fail) {
                    f.AgreedFriend(b.accountId, a.accountId, true, ok, fail);
                }).ok);

    // Profile: the body's null avatar and password are accepted, the nickname changes once.
    struct Step {
        const char* name;
        std::function<void(JsonAction, TextAction)> start;
        bool ok;
        std::string msg;
    };
    UserInfoNetMgr* info = UserInfoNetMgr::Instance();
    const std::string street = R"({"g1":[]})";
    // All steps run as b, in this order: the second rename needs the first to have used up the
    // change, and "sugar-1" must be registered before it can be shared.
    const std::vector<Step> steps = {
        {"profile save",
         [&](JsonAction ok, TextAction fail) {
             info->EditorUserInfo(std::string("小明"), std::nullopt, std::string("2000.1.2"),
                                  std::string("1"), 2, ok, fail);
         },
         true, ""},
        {"second rename",
         [&](JsonAction ok, TextAction fail) {
             info->EditorUserInfo(std::string("小红"), std::nullopt, std::nullopt, std::nullopt, 2,
                                  ok, fail);
         },
         false, "昵称只能修改一次"},
        {"hide own map",
         [&](JsonAction ok, TextAction fail) { maps.ViewMap(b.accountId, false, ok, fail); }, true,
         ""},
        {"register a sugar block",
         [&](JsonAction ok, TextAction fail) {
             maps.AddSugar(b.accountId, 0, "n", "https://item.jd.com/1.html", 1, "2030/1/1 0:00:00",
                           "sugar-1", ok, fail);
         },
         true, ""},
        {"share the block",
         [&](JsonAction ok, TextAction fail) {
             f.ShareSugar(b.accountId, a.accountId, "sugar-1", ok, fail);
         },
         true, ""},
        {"share a street",
         [&](JsonAction ok, TextAction fail) {
             f.ShareStreet(b.accountId, a.accountId, street, ok, fail);
         },
         true, ""},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        Result r = Run(st.start);
        EXPECT_EQ(r.ok, st.ok) << r.msg;
        if (!st.ok) {
            EXPECT_EQ(r.msg, st.msg);
        }
    }

    as(a);
    Result hidden =
        Run([&](JsonAction ok, TextAction fail) { maps.GetMap(b.accountId, ok, fail); });
    EXPECT_FALSE(hidden.ok);
    Result inbox =
        Run([&](JsonAction ok, TextAction fail) { f.GetMessage(a.accountId, ok, fail, false); });
    ASSERT_TRUE(inbox.ok);
    std::string shareId;
    // The inbox can hold several kinds of message, so the share is found by its type; with more
    // than one match the last id is kept.
    for (const auto& m : inbox.doc["data"])
        if (m["messageType"] == 3) shareId = JsonText(m["id"]);
    ASSERT_FALSE(shareId.empty());
    ASSERT_TRUE(Run([&](JsonAction ok, TextAction fail) { f.UpdateStatus(shareId, ok, fail); }).ok);
    ASSERT_TRUE(
        Run([&](JsonAction ok, TextAction fail) { f.AgreedShare(shareId, true, ok, fail); }).ok);
    EXPECT_TRUE(
        Run([&](JsonAction ok, TextAction fail) { maps.GetShareSugar(a.accountId, ok, fail); }).ok);

    bool filled = false, failed = false;
    // Fills shareStreetDatas with pairs of record id and street. Its callbacks take no arguments,
    // so two flags tell success from failure.
    maps.UpdateShareStreetData([&] { filled = true; }, [&] { failed = true; });
    ASSERT_TRUE(Pump([&] { return filled || failed; }));
    ASSERT_TRUE(filled);
    ASSERT_EQ(maps.shareStreetDatas.size(), 1u);
    const std::string recordId = maps.shareStreetDatas.front().first;
    // "g1" is the group name in the street text that b shared, so finding it shows that the
    // content arrived and not just a record.
    EXPECT_TRUE(maps.shareStreetDatas.front().second->contains("g1"));

    bool deleted = false;
    std::string why;
    maps.DeleteShareRecord(
        std::stoll(recordId), [&] { deleted = true; }, [&](const std::string& m) { why = m; });
    ASSERT_TRUE(Pump([&] { return deleted || !why.empty(); }));
    EXPECT_TRUE(deleted) << why;
    EXPECT_TRUE(Logged("删除街区分享的记录成功"));

    // An avatar upload carries one PNG part.
    static const unsigned char kPng[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
        0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
        0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
        0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF, 0x89, 0x99,
        0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    std::string answer;
    bool up = false;
    // The length is given explicitly because the image contains zero bytes, at which a plain C
    // string would end.
    HttpMgr::Instance()->UpLoadHead(
        std::string(reinterpret_cast<const char*>(kPng), sizeof kPng),
        [&](const std::string& t) { up = true, answer = t; },
        [&](const std::string& m) { answer = m; });
    // Both callbacks write into answer, so one condition covers either outcome and up tells which
    // of them ran.
    ASSERT_TRUE(Pump([&] { return !answer.empty(); }));
    EXPECT_TRUE(up) << answer;
    // A delivered request isn't enough: the code inside the body must be 200 as well, and a body
    // without one counts as 0.
    EXPECT_EQ(JsonValue::parse(answer, nullptr, false).value("code", 0), 200) << answer;
}

}  // namespace

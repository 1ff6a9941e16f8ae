// The friend and message store: its reading and merge rules as tables, then its polling,
// unread counts and kept answers against a real street-server.
#include <filesystem>

#include "../net/NetFixture.h"
#include "OwnServer.h"
#include "app/core/GameManager.h"
#include "app/res/ResourcesManager.h"
#include "app/social/FriendMgr.h"
#include "support/ApiClient.h"
#include "support/Files.h"
#include "support/StreetServer.h"

namespace {

// Wraps a literal in the code/msg/data envelope that the store's Apply methods read. The text is
// parsed, so "null" becomes a JSON null under data, which the tables use as an answer with nothing
// in it.
JsonValue Answer(const char* dataJson) {
    return JsonValue{{"code", 200}, {"msg", "成功"}, {"data", JsonValue::parse(dataJson)}};
}

// The store is made while the fixture is constructed, so it already exists when SetUp runs. The
// UserMgr is renewed in SetUp, which keeps an account id or token left by an earlier test from
// deciding whose messages count as one's own.
class FriendStoreTest : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        UserMgr::DestroyInstance();
        // The inbox table sends one message from this same id to show that one's own messages are
        // skipped.
        UserMgr::Instance().userData.accountId = "100";
    }
    // A fresh store per test, made before the reference is taken.
    FriendMgr& f = (FriendMgr::DestroyInstance(), FriendMgr::Instance());
};

// Each case feeds its answers in turn to ApplyFriendList and compares the whole list, order
// included. Ids and deleted flags are held side by side, so entry n of both vectors describes the
// same friend.
TEST_F(FriendStoreTest, FriendListMerges) {
    struct Case {
        const char* name;
        std::vector<const char*> answers;  // applied in order
        std::vector<std::string> ids;
        std::vector<bool> deleted;
    };
    // A numeric id is read as text, and null is accepted for avatar, userName and deleted, where
    // it reads as false. A missing member, a wrong type or a null id rejects the whole answer and
    // empties the list, even entries an earlier answer stored. In the third case the second answer
    // names only "3", so "2" stays in place and "3" turns deleted: {"2", "3"} with {false, true}.
    const std::vector<Case> cases = {
        {"first arrival order",
         {R"([{"accountId":"2","avatar":null,"userName":"b","deleted":false},
                                     {"accountId":1,"avatar":"","userName":null,"deleted":null}])"},
         {"2", "1"},
         {false, false}},
        {"listed twice is stored once",
         {R"([{"accountId":"2","avatar":"","userName":"b","deleted":false},
              {"accountId":"2","avatar":"","userName":"b2","deleted":false}])"},
         {"2"},
         {false}},
        {"a later poll updates and keeps the missing",
         {R"([{"accountId":"2","avatar":"","userName":"b","deleted":false},
              {"accountId":"3","avatar":"","userName":"c","deleted":false}])",
          R"([{"accountId":"3","avatar":"","userName":"c","deleted":true}])"},
         {"2", "3"},
         {false, true}},
        {"null data empties",
         {R"([{"accountId":"2","avatar":"","userName":"b","deleted":false}])", "null"},
         {},
         {}},
        {"a missing member empties",
         {R"([{"accountId":"2","avatar":"","userName":"b","deleted":false}])",
          R"([{"accountId":"3","avatar":"","userName":"c"}])"},
         {},
         {}},
        {"a text for a boolean empties",
         {R"([{"accountId":"2","avatar":"","userName":"b","deleted":"false"}])"},
         {},
         {}},
        {"a null id empties",
         {R"([{"accountId":null,"avatar":"","userName":"","deleted":false}])"},
         {},
         {}},
    };
    for (const auto& c : cases) {
        // All cases share one store, and merging keeps friends an answer doesn't mention, so
        // without this the entries of one case would show up in the next.
        f.friendList.clear();
        for (const char* a : c.answers) f.ApplyFriendList(Answer(a));
        std::vector<std::string> ids;
        std::vector<bool> deleted;
        // The comma operator makes both pushes the body of the loop, which keeps the two vectors
        // the same length.
        for (const auto& d : f.friendList) ids.push_back(d.accountId), deleted.push_back(d.deleted);
        EXPECT_EQ(ids, c.ids) << c.name;
        EXPECT_EQ(deleted, c.deleted) << c.name;
    }
    // The table's last case leaves the list empty, so this friend lands at index 0.
    f.ApplyFriendList(Answer(R"([{"accountId":"2","avatar":"","userName":"b","deleted":true}])"));
    // Taken by value: a change to the copy must not reach the stored entry.
    FriendData copy = f.friendList[0];
    copy.userName = "changed";
    EXPECT_EQ(f.friendList[0].userName, "b");
    f.DeleteFriend("2");
    // -1 is the answer for an id that isn't in the list. DeleteFriend takes the entry out, unlike
    // the deleted flag from the server, which leaves it listed.
    EXPECT_EQ(f.CotainsFriend("2"), -1);
}

// Unread means an entry whose status is false, whatever its type. The table checks which messages
// are stored and the count that follows from them; the part after it checks single fields and
// local reading.
TEST_F(FriendStoreTest, InboxMergesAndUnreadCounts) {
    // The placeholders are id, sender, type, status and agreed, in that order. Status and agreed
    // stand without quotes, so callers pass JSON literals such as false, null or 2, while the type
    // arrives as text and has to be read as a number.
    const char* kMsg = R"({"id":"%s","friendId":"%s","message":"hi","messageType":"%s",
                           "status":%s,"userName":"n","createTime":"t","agreed":%s})";
    auto msg = [&](const char* id, const char* from, const char* type, const char* status,
                   const char* agreed) {
        // snprintf cuts off what doesn't fit, which would leave broken JSON. The template and
        // these short arguments stay well under 512; a long message text would need a larger
        // buffer.
        char buf[512];
        std::snprintf(buf, sizeof buf, kMsg, id, from, type, status, agreed);
        return std::string(buf);
    };
    struct Case {
        const char* name;
        std::vector<std::string> answers;
        std::vector<std::string> ids;
        int unread;
    };
    // In the replacement case id "1" arrives first with status false and agreed 2, then with true
    // and 1. It stays a single entry and its unread count falls from 1 to 0. The last case lacks
    // most members, so even the good message stored before it is dropped.
    const std::vector<Case> cases = {
        {"appended in order",
         {"[" + msg("1", "2", "0", "false", "null") + "," + msg("2", "3", "1", "false", "2") + "]"},
         {"1", "2"},
         2},
        {"own messages skipped", {"[" + msg("1", "100", "0", "false", "null") + "]"}, {}, 0},
        {"empty id skipped", {"[" + msg("", "2", "0", "false", "null") + "]"}, {}, 0},
        {"server state replaces the stored one",
         {"[" + msg("1", "2", "1", "false", "2") + "]",
          "[" + msg("1", "2", "1", "true", "1") + "]"},
         {"1"},
         0},
        {"an unreadable element empties",
         {"[" + msg("1", "2", "0", "false", "null") + "]", R"([{"id":"5","friendId":"2"}])"},
         {},
         0},
    };
    for (const auto& c : cases) {
        f.leaveMessages.clear();
        for (const auto& a : c.answers) {
            // The code is text here and a number in Answer; the store takes both forms.
            JsonValue doc{{"code", "200"}, {"msg", ""}, {"data", JsonValue::parse(a)}};
            f.ApplyLeaveMessages(doc);
        }
        std::vector<std::string> ids;
        for (const auto& m : f.leaveMessages) ids.push_back(m.id);
        EXPECT_EQ(ids, c.ids) << c.name;
        EXPECT_EQ(f.GetLeaveUnReadMessageCount(), c.unread) << c.name;
    }
    f.leaveMessages.clear();
    // The joined string is a temporary that lives until the end of this statement, long enough for
    // Answer to parse it.
    f.ApplyLeaveMessages(Answer(
        ("[" + msg("7", "2", "0", "false", "null") + "," + msg("8", "2", "1", "false", "2") + "]")
            .c_str()));
    // A null agreed is stored as -1, which keeps "no answer field" apart from 0, refused.
    EXPECT_EQ(f.leaveMessages[0].agreed, -1);
    EXPECT_EQ(f.leaveMessages[1].messageType, 1);
    // The argument is a message type, not an id: only message "8" has type 1.
    EXPECT_EQ(f.GetLeaveMessage(1).size(), 1u);
    EXPECT_EQ(f.GetLeaveUnReadMessageCount(), 2);
    // Marks "7" read in the store alone, without a request, so the count drops from 2 to 1 at
    // once.
    f.UpdateLeaveStaus("7");
    EXPECT_EQ(f.GetLeaveUnReadMessageCount(), 1);
}

// Covers the single-record reader, then the per-friend conversations, then the list of accounts
// with a request under way. None of it needs a server.
TEST_F(FriendStoreTest, RecordReadersDefaultsAndConversations) {
    // Numbers and text are read across types: accountId 7 becomes "7" and age 12 becomes "12". A
    // skin that isn't a number falls back to 0, and a null mapStatus reads as true.
    FriendInfo i = FriendInfo::Read(JsonValue::parse(
        R"({"userName":null,"accountId":7,"avatar":"","birthday":"","gender":"1","age":12,
            "skin":"x","mapStatus":null})"));
    EXPECT_EQ(i.accountId, "7");
    EXPECT_EQ(i.age, "12");
    EXPECT_EQ(i.skin, 0);
    EXPECT_TRUE(i.mapStatus);
    // Null is tolerated but absence is not: an object without the other members throws.
    EXPECT_THROW(FriendInfo::Read(JsonValue::parse(R"({"userName":""})")), std::exception);

    MessageData m;
    m.id = "1";
    m.message = "a";
    f.AddMessage("2", m);
    // The id is still "1", so this replaces the stored text instead of adding a second message.
    // Only the change to "2" below adds one, which gives two messages with "b" in front.
    m.message = "b";
    f.AddMessage("2", m);
    m.id = "2";
    f.AddMessage("2", m);
    // Asserted because the lines below dereference the result, which is empty for a friend with no
    // conversation.
    ASSERT_TRUE(f.GetFriendMessageDatas("2"));
    EXPECT_EQ(f.GetFriendMessageDatas("2")->size(), 2u);
    EXPECT_EQ(f.GetFriendMessageDatas("2")->front().message, "b");
    EXPECT_EQ(f.ContainsMessageId("2", "2"), 1);
    EXPECT_FALSE(f.GetFriendMessageDatas("3"));
    f.AddApplyAcount("5");
    f.AddApplyAcount("5");
    EXPECT_EQ(f.applyingAccount.size(), 1u);
    EXPECT_TRUE(f.IsApplyIng("5"));
}

// Two accounts on one real server; the store polls for account B.
class FriendPollTest : public FriendStoreTest {
protected:
    // The base SetUp goes first because it puts the placeholder account "100" in UserMgr, which
    // B's real id and token replace at the end. A login that fails stops here with its reason,
    // before a test runs with an empty account.
    void SetUp() override {
        FriendStoreTest::SetUp();
        StartOwnServer("social", dir, server, api);
        std::string why;
        a = api->smsLogin("13900000101", server->outboxPath(), &why);
        ASSERT_FALSE(a.id.empty()) << why;
        b = api->smsLogin("13900000102", server->outboxPath(), &why);
        ASSERT_FALSE(b.id.empty()) << why;
        UserMgr::Instance().userData.accountId = b.id;
        UserMgr::Instance().userData.token = b.token;
    }
    void TearDown() override {
        server.reset();
        FriendStoreTest::TearDown();
    }
    // One poll of both lists, waited for.
    void Poll() {
        // Counts the two refresh callbacks. They also come after a failed request, as the
        // stopped-server test relies on, so the wait ends either way.
        int done = 0;
        f.refreshFriendList = [&] { ++done; };
        f.refreshMessageList = [&] { ++done; };
        // One step of the whole interval makes the poll due in this call, so no test has to wait
        // for real seconds.
        f.OnUpdate(FriendMgr::kPollSeconds);
        ASSERT_TRUE(Pump([&] { return done == 2; }));
        // Both callbacks refer to the local counter, so they are taken off before it goes out of
        // scope.
        f.refreshFriendList = nullptr;
        f.refreshMessageList = nullptr;
    }
    // Counts log lines since the start of the test, for both list requests together, since their
    // paths share the /friend/get prefix. The spaces around the number keep it from matching
    // inside a longer one. The total only grows, so callers compare it with an earlier count.
    int Statuses(int status) const {
        int n = 0;
        for (const auto& l : logLines)
            if (l.find("/friend/get") != std::string::npos &&
                l.find(" " + std::to_string(status) + " ") != std::string::npos)
                ++n;
        return n;
    }
    std::string dir;
    std::unique_ptr<support::StreetServer> server;
    std::unique_ptr<support::ApiClient> api;
    support::Account a, b;
};

TEST_F(FriendPollTest, PollsMergeCountUnreadAndKeepTheirAnswerOnNotModified) {
    f.OnUpdate(FriendMgr::kPollSeconds - 0.5f);
    // Gives a request sent too early the chance to finish and be logged. The frames add 0.1 s,
    // which still leaves 4.6 s, short of the interval.
    for (int i = 0; i < 5; ++i) eng.RunFrame(0.02);
    EXPECT_EQ(Statuses(200), 0) << "no poll before five seconds";

    // A asks B. The request reaches B as an unread message of type 1, and A isn't in B's friend
    // list until B agrees.
    api->post("/friend/add", {{"accountId", a.id}, {"friendId", b.id}}, a.token);
    Poll();
    ASSERT_EQ(f.leaveMessages.size(), 1u);
    EXPECT_EQ(f.leaveMessages[0].messageType, 1);
    EXPECT_EQ(f.GetLeaveUnReadMessageCount(), 1);
    EXPECT_TRUE(f.friendList.empty());

    // Nothing changed: both polls answer 304 and the store keeps what it had.
    const int fresh = Statuses(200);
    Poll();
    // One 304 for each list. The poll before was answered with 200, so these are the first two.
    EXPECT_EQ(Statuses(304), 2);
    EXPECT_EQ(Statuses(200), fresh);
    EXPECT_EQ(f.leaveMessages.size(), 1u);

    bool agreed = false;
    // Goes through the store as B, the answering side, so B's id comes first and the asker's
    // second.
    f.AgreedFriend(
        b.id, a.id, true, [&](const JsonValue&) { agreed = true; }, nullptr);
    ASSERT_TRUE(Pump([&] { return agreed; }));
    api->post("/friend/send/message",
              {{"accountId", a.id}, {"content", "你好"}, {"friendId", b.id}}, a.token);
    Poll();
    ASSERT_EQ(f.friendList.size(), 1u);
    EXPECT_EQ(f.friendList[0].accountId, a.id);
    ASSERT_EQ(f.leaveMessages.size(), 2u);
    // The answered request keeps its place at index 0 with its new state, and the chat message is
    // appended after it. Of the two only the chat is still unread.
    EXPECT_EQ(f.leaveMessages[0].agreed, 1);
    EXPECT_EQ(f.GetLeaveUnReadMessageCount(), 1);

    // Read locally at once, then by the server's answer.
    const std::string chat = f.leaveMessages[1].id;
    f.UpdateLeaveStaus(chat);
    EXPECT_EQ(f.GetLeaveUnReadMessageCount(), 0);
    bool read = false;
    f.UpdateStatus(
        chat, [&](const JsonValue&) { read = true; }, nullptr);
    ASSERT_TRUE(Pump([&] { return read; }));
    // A poll replaces stored state with the server's, so a message marked read only in the store
    // could come back unread. The count staying at 0 shows that the server took the change.
    Poll();
    EXPECT_EQ(f.GetLeaveUnReadMessageCount(), 0);
    EXPECT_TRUE(f.leaveMessages[1].status);

    // The friend ends it: the entry stays, marked deleted.
    api->del(support::PathWithQuery("/friend/delete", {{"accountId", a.id}, {"friendId", b.id}}),
             a.token);
    Poll();
    ASSERT_EQ(f.friendList.size(), 1u);
    EXPECT_TRUE(f.friendList[0].deleted);
}

TEST_F(FriendPollTest, LongShareIsListedByReferenceAndFetchedWhole) {
    api->post("/friend/add", {{"accountId", a.id}, {"friendId", b.id}}, a.token);
    // B accepts with B's own token, directly through the API, since the store's way of agreeing is
    // covered above.
    api->get(support::PathWithQuery("/friend/agreedFriend",
                                    {{"accountId", b.id}, {"friendId", a.id}, {"agreed", "True"}}),
             b.token);
    const std::string small = R"({"g":{}})";
    // The padding makes this 20016 characters against 8 for the small one, enough for the server
    // to list it by reference.
    const std::string big = R"({"g":{"pad":")" + std::string(20000, 'x') + R"("}})";
    for (const auto& street : {small, big})
        ASSERT_EQ(
            api->post("/friend/share/street",
                      {{"accountId", a.id}, {"friendId", b.id}, {"streetData", street}}, a.token)
                .code(),
            200);
    Poll();
    std::vector<MessageData> shares = f.GetLeaveMessage(3);
    ASSERT_EQ(shares.size(), 2u);
    // A short street comes inside the message with no reference; a long one comes with an empty
    // message and a reference to fetch it by.
    EXPECT_TRUE(shares[0].contentRef.empty());
    EXPECT_FALSE(shares[1].contentRef.empty());
    EXPECT_TRUE(shares[1].message.empty());
    for (size_t i = 0; i < shares.size(); ++i) {
        std::optional<std::string> text;
        // The same call serves both kinds, so callers needn't look at contentRef first. The
        // failure callback fills text too, which ends the wait and puts the reason in the
        // mismatch.
        f.GetMessageContent(
            shares[i], [&](const std::string& t) { text = t; },
            [&](const std::string& m) { text = "failed: " + m; });
        ASSERT_TRUE(Pump([&] { return text.has_value(); }));
        EXPECT_EQ(*text, i == 0 ? small : big);
    }
}

TEST_F(FriendPollTest, FailedPollChangesNothingAndNamesAndHeads) {
    // Friend "5" exists only in the store, so finding it afterwards proves that the failed poll
    // left the list alone. The name table below uses it too.
    f.ApplyFriendList(Answer(R"([{"accountId":"5","avatar":"","userName":"e","deleted":false}])"));
    server->stop();
    Poll();
    EXPECT_EQ(f.friendList.size(), 1u) << "a failed request keeps the list";
    server->restart();

    struct Case {
        const char* name;
        std::string id, expect;
    };
    UserMgr::Instance().userData.userName = "我";
    api->post("/account/update", {{"accountId", a.id}, {"userName", "阿甲"}}, a.token);
    // The four sources in turn: UserMgr for one's own id, the friend list, the server, and an
    // empty name for an account the server doesn't know. The callback comes in all four, so a
    // caller isn't left waiting.
    const std::vector<Case> cases = {
        {"own id, no request", b.id, "我"},
        {"a friend", "5", "e"},
        {"from the server", a.id, "阿甲"},
        {"unknown account", "999999", ""},
    };
    for (const auto& c : cases) {
        std::optional<std::string> got;
        f.GetUserName(c.id, [&](const std::string& n) { got = n; });
        ASSERT_TRUE(Pump([&] { return got.has_value(); })) << c.name;
        EXPECT_EQ(*got, c.expect) << c.name;
    }

    // Inbox rows ask on every redraw: a stranger's name is looked up once, callers waiting
    // together share that answer, and later ones are answered at once, even with no server.
    f.otherNames.clear();
    std::optional<std::string> first, second;
    f.GetUserName(a.id, [&](const std::string& n) { first = n; });
    f.GetUserName(a.id, [&](const std::string& n) { second = n; });
    // No frame has run since the two calls, so the lookup is still open: one id with two callbacks
    // queued under it.
    ASSERT_EQ(f.pendingNames.size(), 1u);
    EXPECT_EQ(f.pendingNames.begin()->second.size(), 2u) << "one request for both";
    ASSERT_TRUE(Pump([&] { return first && second; }));
    EXPECT_EQ(*second, "阿甲");
    EXPECT_FALSE(f.otherNames.contains("999999")) << "an unknown account is asked again";
    server->stop();
    std::optional<std::string> cached;
    f.GetUserName(a.id, [&](const std::string& n) { cached = n; });
    // Checked without pumping, so the name has to arrive inside the call itself.
    EXPECT_EQ(cached, "阿甲");
    server->restart();

    // This fixture loads no assets: the default head the boot would have drawn.
    ResourcesManager::Instance()->headIcon =
        std::make_shared<engine::ImageAsset>("headIcon", engine::Image(4, 4));
    engine::ImagePtr head;
    f.GetHead("", [&](const engine::ImagePtr& h) { head = h; });
    ASSERT_TRUE(head);
    EXPECT_EQ(head->name(), "headIcon");
    head.reset();
    // The server is up again but has no such file, so the download fails and the default head is
    // handed over instead. Clearing head first makes the wait end on this answer and not the one
    // before.
    f.GetHead(server->url() + "/no-such-head.png", [&](const engine::ImagePtr& h) { head = h; });
    ASSERT_TRUE(Pump([&] { return head != nullptr; }));
    EXPECT_EQ(head->name(), "headIcon");
    EXPECT_TRUE(f.friendHeads.empty()) << "failures are not cached";

    // A real head: downloaded once, then answered from the cache at once.
    const std::string png = dir + "/head.png";
    // Six pixels wide against the default head's four, so the width tells which one was delivered.
    ASSERT_TRUE(engine::Image(6, 6, engine::Color::Hex(0x336699)).SavePng(png));
    support::Reply up = api->upload(support::ReadFile(png), a.token);
    ASSERT_EQ(up.code(), 200) << up.text();
    const std::string address = up.data()["avatar"];
    head.reset();
    f.GetHead(address, [&](const engine::ImagePtr& h) { head = h; });
    ASSERT_TRUE(Pump([&] { return head != nullptr; }));
    EXPECT_EQ(head->width(), 6);
    engine::ImagePtr again;
    f.GetHead(address, [&](const engine::ImagePtr& h) { again = h; });
    // Compares pointers: the cache hands out the same asset, without another frame.
    EXPECT_EQ(again, head);
}

}  // namespace

// Friends, chat and shares between two and three users, over HTTP against a real server.
#include "Harness.h"

namespace streettest {
namespace {

// Plays out friend requests, chat, shares and account search between logged-in users and checks
// what each side sees afterwards. The helpers wrap one endpoint each and use the token of their
// first user, so a test reads as who does what to whom. Requests and shares arrive as messages in
// the receiver's inbox; tests look them up there, take the id where an answer needs one, and then
// read the friend or share lists for the effect. The order of steps matters, because later checks
// build on the state left by earlier ones.
class ServerSocial : public ServerTest {
protected:
    Reply friendsOf(const User& u) const {
        return server->get(path("/friend/getFriends", {{"accountId", u.id}}), u.token);
    }
    Reply inboxOf(const User& u) const {
        return server->get(path("/friend/getMesaage", {{"accountId", u.id}}), u.token);
    }
    Reply conversation(const User& u, const User& other) const {
        return server->get(
            path("/friend/getFriendMessages", {{"accountId", u.id}, {"friendId", other.id}}),
            u.token);
    }
    // The text is any JSON value, not just a string, so that tests can send a number or null as
    // content.
    Reply send(const User& from, const User& to, const json& text) const {
        return server->post("/friend/send/message",
                            {{"accountId", from.id}, {"content", text}, {"friendId", to.id}},
                            from.token);
    }
    Reply request(const User& from, const User& to) const {
        return server->post("/friend/add", {{"accountId", from.id}, {"friendId", to.id}},
                            from.token);
    }
    // The friendId names the one who asked, not a message id, and the answer travels as the word
    // True or False in the query.
    Reply answer(const User& me, const User& requester, bool yes) const {
        return server->get(path("/friend/agreedFriend", {{"accountId", me.id},
                                                         {"friendId", requester.id},
                                                         {"agreed", yes ? "True" : "False"}}),
                           me.token);
    }
    Reply shareStreet(const User& from, const User& to, const json& street) const {
        return server->post("/friend/share/street",
                            {{"accountId", from.id}, {"friendId", to.id}, {"streetData", street}},
                            from.token);
    }
    // Gives the first entry whose field equals the value, or null if there is none, so callers
    // test with is_object() or is_null(). The list is const, so every entry looked at must have
    // the key: reading a missing one is undefined.
    static json find(const json& list, const char* key, const std::string& value) {
        for (auto& e : list)
            if (e[key] == value) return e;
        return nullptr;
    }
};

// Follows one request from a to b to its acceptance and another from c to a to its refusal, with
// the refused calls tried while the first is still open.
TEST_P(ServerSocial, FriendRequestAcceptRefuseAndItsRefusals) {
    User a = server->login(phone(1)), b = server->login(phone(2)), c = server->login(phone(3));
    ASSERT_EQ(request(a, b).code(), 200);
    // In an inbox friendId is the sender, so the request is found in b's messages under a's id.
    json req = find(inboxOf(b).data(), "friendId", a.id);
    ASSERT_TRUE(req.is_object());
    EXPECT_EQ(req["messageType"], 1);
    // The field agreed is 2 while the request waits, 1 once accepted and 0 once refused, as the
    // later checks show.
    EXPECT_EQ(req["agreed"], 2);
    EXPECT_EQ(req["status"], false);
    for (const char* m :
         {"id", "friendId", "message", "messageType", "status", "userName", "createTime", "agreed"})
        EXPECT_TRUE(req.contains(m)) << m;

    struct Case {
        const char* name;
        User from, to;
        int code;
        const char* msg;
    };
    // The second case depends on the open request above and must run before b answers it. The
    // unknown receiver needs no token, as the request is signed with the sender's.
    const std::vector<Case> refused = {
        {"to oneself", a, a, 400, "不能添加自己为好友"},
        {"repeated while waiting", a, b, 409, "已发送好友申请，请等待对方回应"},
        {"unknown account", a, User{"999999999", "", ""}, 404, "该用户不存在"},
    };
    for (const auto& r : refused) {
        Reply got = request(r.from, r.to);
        EXPECT_EQ(got.code(), r.code) << r.name;
        EXPECT_EQ(got.msg(), r.msg) << r.name;
    }

    ASSERT_EQ(answer(b, a, true).code(), 200);
    EXPECT_EQ(find(inboxOf(b).data(), "friendId", a.id)["agreed"], 1);
    EXPECT_EQ(answer(b, a, true).code(), 404);  // answered once
    // A friendship holds for both, so a new request is refused whichever side sends it.
    EXPECT_EQ(request(a, b).msg(), "已经是好友");
    EXPECT_EQ(request(b, a).msg(), "已经是好友");
    // Each must find the other in the list, not marked as deleted and without the phone number.
    for (auto [u, other] : {std::pair{a, b}, std::pair{b, a}}) {
        json f = find(friendsOf(u).data(), "accountId", other.id);
        ASSERT_TRUE(f.is_object());
        EXPECT_EQ(f["deleted"], false);
        EXPECT_FALSE(f.contains("phone"));
    }

    ASSERT_EQ(request(c, a).code(), 200);
    ASSERT_EQ(answer(a, c, false).code(), 200);
    // The refused request stays in the inbox with its answer, but creates no friendship, so chat
    // is still refused with 409.
    EXPECT_EQ(find(inboxOf(a).data(), "friendId", c.id)["agreed"], 0);
    EXPECT_TRUE(find(friendsOf(a).data(), "accountId", c.id).is_null());
    EXPECT_EQ(send(c, a, "hi").code(), 409);
}

// Deletion is one-sided in the lists: the entry is gone for a, who deleted, while b keeps it with
// deleted set. Chat and shares stop in both directions all the same.
TEST_P(ServerSocial, DeletingAFriendMarksTheOtherSideAndBlocksUntilANewAccept) {
    User a = server->login(phone(1)), b = server->login(phone(2));
    friendsWith(a, b);
    ASSERT_EQ(shareStreet(a, b, "{}").code(), 200);  // still waiting when the friendship ends
    std::string pending;
    for (auto& m : inboxOf(b).data())
        if (m["messageType"] == 3) pending = m["id"].get<std::string>();
    // Called twice on the same share: refused while the friendship is over, granted after it is
    // renewed. The failed attempt must therefore leave the share waiting.
    auto accept = [&] {
        return server->get(
            path("/friend/agreedShare", {{"messageId", pending}, {"agreed", "True"}}), b.token);
    };
    Reply del =
        server->del(path("/friend/delete", {{"accountId", a.id}, {"friendId", b.id}}), a.token);
    EXPECT_EQ(del.status, 200);
    EXPECT_TRUE(find(friendsOf(a).data(), "accountId", b.id).is_null());
    EXPECT_EQ(find(friendsOf(b).data(), "accountId", a.id)["deleted"], true);
    for (auto [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
        EXPECT_EQ(send(from, to, "still there?").code(), 409);
        EXPECT_EQ(shareStreet(from, to, "{}").code(), 409);
    }
    EXPECT_EQ(accept().msg(), "你们还不是好友");
    // The refused accept must not have stored the street on the way.
    EXPECT_EQ(server->get("/map/getShareStreet/" + b.id, b.token).data().size(), 0u);
    // Nothing is left to delete on a's side, so a repeat gives 404 and not a second success.
    EXPECT_EQ(
        server->del(path("/friend/delete", {{"accountId", a.id}, {"friendId", b.id}}), a.token)
            .status,
        404);

    friendsWith(b, a);
    // The renewed friendship clears the mark on the entry b had kept.
    EXPECT_EQ(find(friendsOf(b).data(), "accountId", a.id)["deleted"], false);
    EXPECT_EQ(send(a, b, "back").code(), 200);
    EXPECT_EQ(accept().code(), 200);
}

TEST_P(ServerSocial, ChatBetweenFriends) {
    User a = server->login(phone(1)), b = server->login(phone(2)), c = server->login(phone(3));
    friendsWith(a, b);
    ASSERT_EQ(send(a, b, "你好").code(), 200);
    ASSERT_EQ(send(b, a, "hello & welcome").code(), 200);
    // 500 characters is the longest text accepted; the table below tries 501.
    ASSERT_EQ(send(a, b, std::string(500, 'x')).code(), 200);

    struct Case {
        json text;
        const char* msg;
    };
    // Empty and overlong texts have messages of their own. Control characters such as a newline or
    // a bell share one with values that are not strings.
    const std::vector<Case> refused = {
        {"", "消息内容不能为空"},
        {std::string(501, 'x'), "消息内容过长"},
        {"line\nbreak", "消息内容不合法"},
        {"bell\a", "消息内容不合法"},
        {42, "消息内容不合法"},
        {nullptr, "消息内容不合法"},
    };
    for (const auto& r : refused) EXPECT_EQ(send(a, b, r.text).msg(), r.msg) << r.text.dump();
    EXPECT_EQ(send(a, c, "stranger").msg(), "你们还不是好友");

    // Exactly the three accepted messages, oldest first: none of the refused ones was stored.
    json conv = conversation(a, b).data();
    ASSERT_EQ(conv.size(), 3u);
    EXPECT_EQ(conv[0]["message"], "你好");
    EXPECT_EQ(conv[0]["friendId"], a.id);  // the sender
    EXPECT_EQ(conv[1]["friendId"], b.id);
    // Both sides read the same list, with the same sender in each entry, so friendId does not
    // depend on who asks.
    EXPECT_EQ(conversation(b, a).data(), conv);
    EXPECT_EQ(conversation(c, a).data().size(), 0u);

    json inbox = inboxOf(b).data();
    json chat = find(inbox, "message", "你好");
    ASSERT_TRUE(chat.is_object());
    EXPECT_EQ(chat["messageType"], 0);
    // A chat message needs no answer, which is shown as -1, apart from the 0 of a refusal.
    EXPECT_EQ(chat["agreed"], -1);
    std::string id = chat["id"].get<std::string>();
    // Only the receiver marks it read.
    EXPECT_EQ(
        server->put(path("/friend/updateStatus", {{"id", id}}), {{"id", std::stoll(id)}}, a.token)
            .code(),
        403);
    // The id stands both in the query and in the body, and the two must agree. Here b may mark the
    // message, so the 400 comes from the mismatch alone.
    EXPECT_EQ(
        server
            ->put(path("/friend/updateStatus", {{"id", id}}), {{"id", std::stoll(id) + 1}}, b.token)
            .code(),
        400);
    EXPECT_EQ(
        server->put(path("/friend/updateStatus", {{"id", id}}), {{"id", std::stoll(id)}}, b.token)
            .code(),
        200);
    // The refused calls came first, so the status can only have been set by b's valid one.
    EXPECT_EQ(find(inboxOf(b).data(), "id", id)["status"], true);
    EXPECT_EQ(
        server->put(path("/friend/updateStatus", {{"id", "99999999"}}), {{"id", 99999999}}, b.token)
            .code(),
        404);
}

// Takes one share through accept, listing and deletion, then a second through refusal. Each
// forbidden call is made before the permitted one, while there is still something to protect.
TEST_P(ServerSocial, StreetShareIsAnsweredOnceAndListedUntilDeleted) {
    User a = server->login(phone(1)), b = server->login(phone(2)), c = server->login(phone(3));
    friendsWith(a, b);
    const std::string street =
        R"({"g1":[{"id":"c1","posX":0.0,"posY":0.0,"posZ":0.0,"girdType":0,"buildData":null,"mapGroup":"g1","groupName":"\u7cfb","shareMessageId":null}]})";
    // Text that is not JSON, a JSON array in text, and values that are not text at all get the
    // same refusal.
    for (const json& bad : {json("not json"), json("[]"), json(12), json(nullptr)})
        EXPECT_EQ(shareStreet(a, b, bad).msg(), "街区数据格式不正确") << bad.dump();
    ASSERT_EQ(shareStreet(a, b, street).code(), 200);

    json msg;
    for (auto& m : inboxOf(b).data())
        if (m["messageType"] == 3) msg = m;
    ASSERT_TRUE(msg.is_object());
    EXPECT_EQ(msg["message"], street);
    EXPECT_EQ(msg["agreed"], 2);
    EXPECT_EQ(conversation(a, b).data().back()["messageType"], 3);
    std::string mid = msg["id"].get<std::string>();

    // The lambda holds mid by reference, so after mid is set again below it answers the second
    // share.
    auto answerShare = [&](const User& u, bool yes) {
        return server->get(
            path("/friend/agreedShare", {{"messageId", mid}, {"agreed", yes ? "True" : "False"}}),
            u.token);
    };
    EXPECT_EQ(answerShare(a, true).code(), 403);  // the sharer cannot accept for the friend
    EXPECT_EQ(answerShare(c, true).code(), 403);
    ASSERT_EQ(answerShare(b, true).code(), 200);
    // The first answer is final: a refusal after the accept is turned down too.
    EXPECT_EQ(answerShare(b, false).msg(), "该分享已处理");

    json shares = server->get("/map/getShareStreet/" + b.id, b.token).data();
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_EQ(shares[0]["streetData"], street);
    // Deletion takes the id of the stored record, not that of the message that brought it.
    std::string rid = shares[0]["id"].get<std::string>();
    // Even the sharer may not read the friend's list.
    EXPECT_EQ(server->get("/map/getShareStreet/" + b.id, a.token).code(), 403);

    // The record must outlive the two refused calls for the 200 to follow; the repeat then finds
    // nothing and gives 404.
    EXPECT_EQ(server->del("/map/delete/" + rid, a.token).status, 403);
    EXPECT_EQ(server->del("/map/delete/" + rid, "").status, 401);
    EXPECT_EQ(server->del("/map/delete/" + rid, b.token).status, 200);
    EXPECT_EQ(server->del("/map/delete/" + rid, b.token).status, 404);
    EXPECT_EQ(server->get("/map/getShareStreet/" + b.id, b.token).data().size(), 0u);

    // A refused share leaves no record.
    ASSERT_EQ(shareStreet(a, b, street).code(), 200);
    // The first share is still in the inbox with agreed at 1, so the type alone would not tell
    // them apart; 2 picks the one still waiting.
    for (auto& m : inboxOf(b).data())
        if (m["messageType"] == 3 && m["agreed"] == 2) mid = m["id"].get<std::string>();
    ASSERT_EQ(answerShare(b, false).code(), 200);
    EXPECT_EQ(server->get("/map/getShareStreet/" + b.id, b.token).data().size(), 0u);
}

TEST_P(ServerSocial, SugarShareNeedsARegisteredBlock) {
    User a = server->login(phone(1)), b = server->login(phone(2));
    friendsWith(a, b);
    json sugar = {
        {"accountId", a.id},  {"sugarName", "好物"}, {"sugarUrl", "https://item.jd.com/1.html"},
        {"type", 1},          {"label", 0},          {"overtime", "2030/1/1 0:00:00"},
        {"sugarId", "3f2a-1"}};
    // The same share request is made before and after the block is registered, so the registration
    // alone makes the difference.
    EXPECT_EQ(server
                  ->post("/friend/share/sugar",
                         {{"accountId", a.id}, {"friendId", b.id}, {"sugarId", "3f2a-1"}}, a.token)
                  .msg(),
              "糖块不存在");
    ASSERT_EQ(server->post("/map/addSugar", sugar, a.token).code(), 200);
    ASSERT_EQ(server
                  ->post("/friend/share/sugar",
                         {{"accountId", a.id}, {"friendId", b.id}, {"sugarId", "3f2a-1"}}, a.token)
                  .code(),
              200);
    std::string mid;
    for (auto& m : inboxOf(b).data())
        if (m["messageType"] == 2) mid = m["id"].get<std::string>();
    ASSERT_FALSE(mid.empty());
    ASSERT_EQ(
        server->get(path("/friend/agreedShare", {{"messageId", mid}, {"agreed", "True"}}), b.token)
            .code(),
        200);
    json list = server->get("/map/getShareSugar/" + b.id, b.token).data();
    ASSERT_EQ(list.size(), 1u);
    // The share carried just the sugarId, so the name must come from the registered block. The
    // friendId here is the one who shared it.
    EXPECT_EQ(list[0]["sugarName"], "好物");
    EXPECT_EQ(list[0]["friendId"], a.id);
}

// Names are chosen to hold characters with a meaning in URLs and in SQL LIKE patterns, and the
// search must take them literally.
TEST_P(ServerSocial, SearchAndAccountRecords) {
    User a = server->login(phone(1)), b = server->login(phone(2));
    auto named = [&](const User& u, const std::string& name) {
        return server->post("/account/update", {{"accountId", u.id}, {"userName", name}}, u.token)
            .code();
    };
    ASSERT_EQ(named(a, "糖果 & 街"), 200);
    ASSERT_EQ(named(b, "candy%_"), 200);
    struct Case {
        std::string key;
        std::vector<std::string> ids;
    };
    // As a wildcard, % or _ would also match the name of a; taken literally, each finds b alone.
    // An account id finds its owner, while a phone number finds nobody, so a search cannot reveal
    // whose number it is.
    const std::vector<Case> cases = {
        {"糖果", {a.id}}, {"& 街", {a.id}}, {"%_", {b.id}}, {"%", {b.id}},
        {b.id, {b.id}},   {"nobody", {}},   {phone(1), {}}, {"_", {b.id}},
    };
    for (const auto& c : cases) {
        Reply r = server->get(path("/friend/selectAccounts", {{"key", c.key}}), a.token);
        ASSERT_EQ(r.code(), 200) << c.key;
        std::vector<std::string> ids;
        for (auto& e : r.data()) {
            ids.push_back(e["accountId"].get<std::string>());
            // Private fields must be absent from the results, not merely empty.
            EXPECT_FALSE(e.contains("phone"));
            EXPECT_FALSE(e.contains("password"));
        }
        EXPECT_EQ(ids, c.ids) << c.key;
    }
    json info = server->get(path("/friend/getAccountInfo", {{"accountId", b.id}}), a.token).data();
    for (const char* m : {"userName", "accountId", "avatar", "birthday", "gender", "age", "skin",
                          "mapStatus", "deleted"})
        EXPECT_TRUE(info.contains(m)) << m;
    EXPECT_EQ(
        server->get(path("/friend/getAccountInfo", {{"accountId", "999999999"}}), a.token).msg(),
        "该用户不存在");
}

TEST_P(ServerSocial, SearchReturnsAtMostTwentyAccounts) {
    User a = server->login(phone(0));
    // 22 names contain the search key, two more than the limit, and the searching account is not
    // renamed, so 20 results show the cap at work.
    for (int i = 1; i <= 22; ++i) {
        User u = server->login(phone(i));
        ASSERT_EQ(
            server
                ->post("/account/update",
                       {{"accountId", u.id}, {"userName", "same" + std::to_string(i)}}, u.token)
                .code(),
            200);
    }
    EXPECT_EQ(server->get(path("/friend/selectAccounts", {{"key", "same"}}), a.token).data().size(),
              20u);
}

INSTANTIATE_TEST_SUITE_P(Backends, ServerSocial,
                         testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

}  // namespace
}  // namespace streettest

// Polls answered from the account's change counter, and answers that stay bounded whatever
// other users send.
#include <httplib.h>

#include "Harness.h"
#include "server/Api.h"

namespace streettest {
namespace {

// Checks conditional polling and the size of poll answers over HTTP. A poll returns an ETag,
// sending it back gives 304 while nothing has changed, and a friend's write must turn the next
// poll into a full answer with a new ETag. The other tests cover whose validator and token count,
// how large shared streets are kept out of the inbox, and how older messages are paged. The
// helpers return the raw status, ETag and body, because a 304 has no JSON to read.
constexpr size_t kShareCap = server::kMaxShareStreetBytes;

// The status stays 0 when no answer arrived, so comparing it with 200 or 304 fails the test
// instead of reading a missing response.
struct Conditional {
    int status = 0;
    std::string etag, body;
};

class ServerPoll : public PollingTest {
protected:
    // Opens a new connection for each call. An empty etag leaves out If-None-Match, which asks for
    // the full answer.
    Conditional get(const std::string& p, const User& u, const std::string& etag = "") const {
        httplib::Client cli(server->url());
        httplib::Headers h{{"Authorization", "Bearer " + u.token}};
        if (!etag.empty()) h.emplace("If-None-Match", etag);
        auto r = cli.Get(p, h);
        if (!r) return {};
        return {r->status, r->get_header_value("ETag"), r->body};
    }
    Reply share(const User& from, const User& to, const std::string& street) const {
        return server->post("/friend/share/street",
                            {{"accountId", from.id}, {"friendId", to.id}, {"streetData", street}},
                            from.token);
    }
    // A street text of about `bytes` bytes.
    static std::string street(size_t bytes) {
        // The fixed text is 16 bytes, so the result is 4 below the size asked for: the cap gives
        // cap - 4, and cap + 1024 gives cap + 1020. The test against 20 keeps the unsigned
        // subtraction from wrapping on small sizes.
        return R"({"g":{"pad":")" + std::string(bytes > 20 ? bytes - 20 : 1, 'x') + R"("}})";
    }
};

TEST_P(ServerPoll, MatchingPollIsNotModifiedUntilTheFriendChangesSomething) {
    User a = server->login(phone(1)), b = server->login(phone(2));
    friendsWith(a, b);
    struct Case {
        const char* name;
        std::function<std::string()> url;
        std::function<void()> change;
        const char* expect;  // text the changed answer holds
    };
    // The cases share one pair of users and run in order. Deleting the friendship comes last, so
    // the earlier changes are made while the two are still friends.
    const std::vector<Case> cases = {
        {"inbox, a message", [&] { return inbox(b); }, [&] { send(a, b, "早上好"); }, "早上好"},
        {"conversation, a message", [&] { return talk(b, a); }, [&] { send(a, b, "晚安"); },
         "晚安"},
        {"friend list, a new name", [&] { return friends(b); },
         [&] {
             server->post("/account/update", {{"accountId", a.id}, {"userName", "阿甲"}}, a.token);
         },
         "阿甲"},
        {"friend list, deleted", [&] { return friends(b); },
         [&] {
             server->del(path("/friend/delete", {{"accountId", a.id}, {"friendId", b.id}}),
                         a.token);
         },
         "\"deleted\":true"},
    };
    for (const auto& c : cases) {
        // Taken anew for each case, because the change of the case before may have moved the
        // validator.
        Conditional first = get(c.url(), b);
        ASSERT_EQ(first.status, 200) << c.name;
        ASSERT_FALSE(first.etag.empty()) << c.name;
        Conditional again = get(c.url(), b, first.etag);
        EXPECT_EQ(again.status, 304) << c.name;
        EXPECT_TRUE(again.body.empty()) << c.name;
        EXPECT_EQ(again.etag, first.etag) << c.name;
        c.change();
        // Sends the validator from before the change. A 304 here would mean that the client never
        // learns of it.
        Conditional changed = get(c.url(), b, first.etag);
        EXPECT_EQ(changed.status, 200) << c.name;
        EXPECT_NE(changed.etag, first.etag) << c.name;
        EXPECT_NE(changed.body.find(c.expect), std::string::npos) << c.name << changed.body;
    }
}

// Each poll connection stays on one I/O thread; the two made one after the other are on
// different ones. Whatever a thread keeps between polls, a committed message is in the very
// next poll on each of them.
TEST_P(ServerPoll, AWriteIsInTheNextPollOfEveryIoThread) {
    User a = server->login(phone(1)), b = server->login(phone(2));
    friendsWith(a, b);
    std::vector<std::unique_ptr<httplib::Client>> pollers;
    std::vector<std::string> etags;
    // Uses the poller's own kept connection rather than a new one, as a fresh client for each call
    // would not hold a poll to one thread.
    auto poll = [&](size_t i, const std::string& etag) {
        httplib::Headers h{{"Authorization", "Bearer " + b.token}};
        if (!etag.empty()) h.emplace("If-None-Match", etag);
        auto r = pollers[i]->Get(inbox(b), h);
        return r ? Conditional{r->status, r->get_header_value("ETag"), r->body} : Conditional{};
    };
    for (size_t i = 0; i < 2; ++i) {
        pollers.push_back(std::make_unique<httplib::Client>(server->url()));
        pollers.back()->set_keep_alive(true);
        etags.push_back(poll(i, "").etag);
    }
    for (int round = 0; round < 10; ++round) {
        // Both pollers must be up to date before the write, so that the 200 after it can only come
        // from this round's message.
        for (size_t i = 0; i < 2; ++i) ASSERT_EQ(poll(i, etags[i]).status, 304) << round;
        const std::string text = "第" + std::to_string(round) + "条";
        ASSERT_EQ(send(a, b, text).code(), 200);
        for (size_t i = 0; i < 2; ++i) {
            // The conditional poll must notice the change and the plain one must carry it too. The
            // new ETag is kept for the 304 check that opens the next round.
            Conditional seen = poll(i, etags[i]);
            EXPECT_EQ(seen.status, 200) << round << " poller " << i;
            EXPECT_NE(seen.body.find(text), std::string::npos) << round << " poller " << i;
            EXPECT_NE(poll(i, "").body.find(text), std::string::npos) << round << " poller " << i;
            etags[i] = seen.etag;
        }
    }
}

TEST_P(ServerPoll, ValidatorIsTheAccountsOwnAndTheTokenStillCounts) {
    User a = server->login(phone(1)), b = server->login(phone(2));
    Conditional mine = get(inbox(a), a);
    ASSERT_EQ(mine.status, 200);
    // Another account's validator never matches, and another account's list stays refused.
    Conditional other = get(inbox(b), b, mine.etag);
    EXPECT_EQ(other.status, 200);
    // Here b asks for a's inbox with a's current ETag. A 304 would tell b that the inbox is
    // unchanged, so access has to be decided before the validator is compared.
    Conditional forged = get(inbox(a), b, mine.etag);
    EXPECT_NE(forged.status, 304);
    // The HTTP status alone does not settle it, since a refusal may arrive as HTTP 200 with its
    // code in the body.
    EXPECT_EQ(forged.body.find("\"code\":200"), std::string::npos) << forged.body;
    // A token that does not hold gets no 304 either.
    User forgedToken{a.id, a.token + "x", a.phone};
    Conditional stale = get(inbox(a), forgedToken, mine.etag);
    EXPECT_NE(stale.status, 304);
    EXPECT_EQ(stale.body.find("\"code\":200"), std::string::npos) << stale.body;
}

TEST_P(ServerPoll, InboxStaysBoundedUnderTheLargestShares) {
    User b = server->login(phone(1));
    std::vector<User> senders;
    for (int i = 0; i < 5; ++i) {
        senders.push_back(server->login(phone(2 + i)));
        friendsWith(senders.back(), b);
    }
    const std::string big = street(kShareCap);  // the largest share allowed
    int sent = 0;
    std::string refusal;
    // The shares go round the five senders, so each ends with five waiting: sender 0 sends at n =
    // 0, 5, 10, 15 and 20.
    for (int n = 0; n < 25; ++n) {
        Reply r = share(senders[static_cast<size_t>(n) % senders.size()], b, big);
        if (r.code() == 200)
            ++sent;
        else
            refusal = r.msg();
    }
    EXPECT_EQ(sent, 25);
    // One sender's sixth waiting share is refused, with a text the sender can read.
    Reply sixth = share(senders[0], b, big);
    EXPECT_EQ(sixth.code(), 429);
    EXPECT_NE(sixth.msg().find("未处理"), std::string::npos) << sixth.msg();
    // This sender also has five shares waiting, so getting 413 and not 429 shows that the size is
    // judged before the count.
    EXPECT_EQ(share(senders[1], b, street(kShareCap + 1024)).code(), 413);

    Conditional list = get(inbox(b), b);
    ASSERT_EQ(list.status, 200);
    EXPECT_LT(list.body.size(), 64u * 1024) << "the inbox carries no large street whole";
    json doc = json::parse(list.body);
    ASSERT_EQ(doc["data"].size(), 5u + 25);  // the friend requests and the shares
    // The list runs from oldest to newest, so the last entry is a share and not one of the friend
    // requests.
    json last = doc["data"].back();
    ASSERT_TRUE(last.contains("contentRef"));
    EXPECT_EQ(last["message"], "");
    // Opening the share fetches its street by the reference, for its receiver only.
    Reply whole =
        server->get(path("/friend/getMessageContent", {{"id", last["contentRef"]}}), b.token);
    ASSERT_EQ(whole.code(), 200);
    EXPECT_EQ(whole.data()["message"], big);
    User stranger = server->login(phone(9));
    EXPECT_EQ(
        server->get(path("/friend/getMessageContent", {{"id", last["contentRef"]}}), stranger.token)
            .code(),
        404);
}

TEST_P(ServerPoll, InboxPagesByTheBeforeId) {
    User a = server->login(phone(1)), b = server->login(phone(2));
    friendsWith(a, b);
    // With the friend request the inbox holds 131 entries. The first page takes the newest 100,
    // m30 to m129, which leaves m0 to m29 and the request for the second.
    for (int i = 0; i < 130; ++i) ASSERT_EQ(send(a, b, "m" + std::to_string(i)).code(), 200);
    json page = json::parse(get(inbox(b), b).body)["data"];
    ASSERT_EQ(page.size(), 100u);
    EXPECT_EQ(page.back()["message"], "m129");
    // The front of a page is its oldest entry. Passing its id as the bound leaves that entry
    // itself out, so nothing is listed twice.
    std::string oldest = page.front()["id"];
    json older = json::parse(
        get(path("/friend/getMesaage", {{"accountId", b.id}, {"before", oldest}}), b).body)["data"];
    // 30 older chats and the friend request.
    ASSERT_EQ(older.size(), 31u);
    EXPECT_EQ(older.back()["message"], "m29");
}

INSTANTIATE_TEST_SUITE_P(Backends, ServerPoll, testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendName);

}  // namespace
}  // namespace streettest

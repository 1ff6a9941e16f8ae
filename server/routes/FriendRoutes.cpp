// Friends, messages and shares: /friend/...
#include "server/JsonText.h"
#include "server/PollStates.h"
#include "server/Validate.h"
#include "server/routes/Params.h"
#include "server/store/Counters.h"
#include "server/store/SocialStore.h"

namespace server {
namespace {

// Column 2 is not read here: callers pass it through avatarUrl and hand in the result. Both
// account queries must keep their columns in the order used below.
json accountJson(const Row& r, const std::string& avatarUrl) {
    return json{{"accountId", r.text(0)}, {"userName", r.text(1)},     {"avatar", avatarUrl},
                {"birthday", r.text(3)},  {"gender", r.text(4)},       {"age", r.text(5)},
                {"skin", r.integer(6)},   {"mapStatus", r.boolean(7)}, {"deleted", r.boolean(8)}};
}

std::string chatText(const Ctx& ctx) {
    // A UTF-8 character takes at most four bytes, so 500 characters fit in 2000 bytes and the size
    // cap refuses no text that the character limit below would accept. An empty text passes
    // requiredText and gets its own message here.
    std::string text = requiredText(ctx, "content", 4 * 500, "消息内容不合法");
    long n = codePoints(text);
    if (n < 1) refuse(400, "消息内容不能为空");
    if (n > 500) refuse(400, "消息内容过长");
    if (hasControlChars(text)) refuse(400, "消息内容不合法");
    return text;
}

// One message as a JSON object; its columns start at `at`. Row or RowView.
template <class R>
void writeMessage(JsonText& w, const R& r, size_t at) {
    // Ids are written as quoted text because a client that keeps numbers as doubles would round
    // those above 2^53. Column at + 8 matters just for a type 3 message whose text came back
    // empty: contentRef then repeats the message id, which messageContent takes to fetch the text.
    const std::int64_t type = r.integer(at + 3);
    w.beginObject()
        .key("id")
        .quoted(r.integer(at))
        .key("friendId")
        .quoted(r.integer(at + 1))
        .key("message")
        .value(r.text(at + 2))
        .key("messageType")
        .value(type)
        .key("status")
        .value(r.boolean(at + 4))
        .key("userName")
        .value(r.text(at + 5))
        .key("createTime")
        .value(timeTextShared(r.integer(at + 6)))
        .key("agreed")
        .value(r.integer(at + 7));
    // A long street travels by reference: fetched when the user opens or accepts it.
    if (type == 3 && r.text(at + 2).empty() && r.integer(at + 8) > 0)
        w.key("contentRef").quoted(r.integer(at));
    w.endObject();
}

// Message columns start at `at`; a row whose id is null holds none.
std::string messageList(const Rows& rows, size_t at = 0) {
    std::string out;
    // The 160 bytes per row are an estimate to save regrowth; longer messages still fit because
    // the string grows.
    out.reserve(64 + rows.size() * 160);
    JsonText w(out);
    w.beginArray();
    for (const auto& r : rows)
        if (!r.isNull(at)) writeMessage(w, r, at);
    w.endArray();
    return out;
}

// Messages handed over newest first, listed oldest first: each object is written as it
// comes and the list is put together in reverse at the end.
class ReversedMessages {
public:
    ReversedMessages() { objects_.reserve(4096); }
    void clear() {
        objects_.clear();
        starts_.clear();
    }
    void add(const RowView& r) {
        // The offset is noted before writing, so an object runs from its own start to the next
        // one's, or to the end of the buffer. Each object gets a fresh JsonText and no comma is
        // stored between them; list() adds those.
        starts_.push_back(objects_.size());
        JsonText w(objects_);
        writeMessage(w, r, 0);
    }
    std::string list() const {
        std::string out;
        // Room for the objects, one comma fewer than there are objects, and the two brackets.
        out.reserve(objects_.size() + starts_.size() + 2);
        out += '[';
        size_t end = objects_.size();
        // With starts 0, 120, 300 and 450 bytes in all, the pieces copied are 300-450, 120-300 and
        // 0-120. Only the first piece finds end still at the buffer's size, so it alone gets no
        // comma. With no messages the loop is skipped and the result is [].
        for (size_t i = starts_.size(); i-- > 0;) {
            if (end != objects_.size()) out += ',';
            out.append(objects_, starts_[i], end - starts_[i]);
            end = starts_[i];
        }
        out += ']';
        return out;
    }

private:
    std::string objects_;
    std::vector<size_t> starts_;
};

}  // namespace

json Api::addFriend(Ctx& ctx) {
    std::int64_t me = idMember(ctx, "accountId");
    mustBeSelf(ctx, me);
    std::int64_t other = idMember(ctx, "friendId");
    if (other == me) refuse(400, "不能添加自己为好友");
    s_.db.transact(true, [&](Connection& c) {
        if (!store::accountExists(c, other)) refuse(404, kNoUser);
        // Three cases: no row, a deleted row, a live row. Only a live row together with an active
        // friendship is refused, so people who parted can ask again.
        auto deleted = store::friendRowDeleted(c, me, other);
        if (deleted && !*deleted && store::activeFriends(c, me, other)) refuse(409, "已经是好友");
        if (store::requestWaiting(c, me, other)) refuse(409, "已发送好友申请，请等待对方回应");
        // Type 1 is a friend request and carries no text. The 2 after it marks it as unanswered,
        // the same value agreeShare tests before it takes an answer.
        store::insertMessage(c, me, other, "", 1, 2, ctx.now);
    });
    return nullptr;
}

json Api::agreeFriend(Ctx& ctx) {
    std::int64_t me = idQuery(ctx, "accountId");
    mustBeSelf(ctx, me);
    std::int64_t other = idQuery(ctx, "friendId");
    bool yes = boolQuery(ctx, "agreed");
    s_.db.transact(true, [&](Connection& c) {
        // The ids are swapped compared with addFriend: the request went from the other account to
        // the caller. It must still be waiting, so an answered request cannot be answered again.
        if (!store::requestWaiting(c, other, me)) refuse(404, "好友申请不存在或已处理");
        store::answerRequest(c, other, me, yes);
        if (yes) store::linkFriends(c, me, other, ctx.now);
    });
    return nullptr;
}

json Api::deleteFriend(Ctx& ctx) {
    std::int64_t me = idQuery(ctx, "accountId");
    mustBeSelf(ctx, me);
    std::int64_t other = idQuery(ctx, "friendId");
    s_.db.transact(true, [&](Connection& c) {
        // This asks only whether a row exists, not whether it is marked deleted, so deleting a
        // friend twice reaches unfriend again instead of giving 404.
        if (!store::friendRowDeleted(c, me, other)) refuse(404, "好友不存在");
        store::unfriend(c, me, other);
    });
    return nullptr;
}

void Api::limit(const Ctx& ctx, const char* what, int perMinute) {
    // One counter per action and account, such as "lookup:42", so searches do not use up lookups.
    // The account is dereferenced without a test: callers must have a logged-in one.
    std::string key = std::string(what) + ":" + std::to_string(*ctx.account);
    bool ok = s_.db.transact(true, [&](Connection& c) {
        return store::takeSlot(c, key, ctx.now, 60LL * 1000, perMinute);
    });
    // Thrown after the transaction has returned, so the refusal does not pass through it as an
    // exception.
    if (!ok) refuse(429, "查询过于频繁，请稍后再试");
}

json Api::accountInfo(Ctx& ctx) {
    std::int64_t id = idQuery(ctx, "accountId");
    // Ids are sequential: unlimited lookups would walk every profile.
    if (id != *ctx.account) limit(ctx, "lookup", s_.settings.lookupsPerMinute);
    Rows r = s_.db.read([&](Connection& c) { return store::accountRecord(c, *ctx.account, id); });
    if (r.empty()) refuse(404, kNoUser);
    return accountJson(r[0], avatarUrl(r[0].text(2)));
}

json Api::selectAccounts(Ctx& ctx) {
    std::string key = ctx.req.param("key");
    long n = codePoints(key);
    if (n < 1) refuse(400, "请输入账号或昵称");
    if (n > 32) refuse(400, kBadParams);
    // Counted after the length checks, so a key refused for its length costs no slot.
    limit(ctx, "search", s_.settings.searchesPerMinute);
    // parseId(key) yields an id only when the text reads as one; the query gets the raw text
    // beside it either way.
    Rows r = s_.db.read(
        [&](Connection& c) { return store::searchAccounts(c, *ctx.account, key, parseId(key)); });
    json out = json::array();
    for (auto& row : r) out.push_back(accountJson(row, avatarUrl(row.text(2))));
    return out;
}

namespace {
// The account's token generation and change counter are the state's columns at and at + 1
// (Row or RowView).
template <class R>
std::string validator(const std::string& kind, std::int64_t account, const R& state,
                      size_t at = 0) {
    // Kind "c77-0" for account 42 with generation 3 and change counter 15 gives "c77-0-42-3-15",
    // quotes included, as an HTTP entity tag needs them. A change of either counter makes the old
    // tag stop matching.
    std::string tag;
    tag.reserve(48);
    tag += '"';
    tag += kind;
    tag += '-';
    tag += std::to_string(account);
    tag += '-';
    tag += state.text(at);
    tag += '-';
    tag += state.text(at + 1);
    tag += '"';
    return tag;
}
// A remembered state read as the two columns of its query.
struct StateColumns {
    // Held by reference, so the state must outlive this object; unchanged uses it within one
    // expression. Both this and a database row must yield the same text, or tags from the two
    // paths would never match.
    const PollState& state;
    std::string text(size_t c) const {
        return std::to_string(c == 0 ? state.tokenGeneration : state.changes);
    }
};
}  // namespace

bool Api::unchanged(Ctx& ctx, std::int64_t account, const std::string& kind, bool checkToken) {
    PollStates* remembered = s_.db.pollStates();
    std::optional<PollState> state;
    if (remembered) state = remembered->find(account);
    if (!state) {
        // Taken before the database read and handed to keep afterwards, so that a change landing
        // between the two can be noticed. A stamp taken after the read would hide it.
        const std::uint64_t stamp = remembered ? remembered->stamp(account) : 0;
        Rows r = s_.db.read([&](Connection& c) { return store::pollState(c, account); });
        if (!r.empty()) {
            state = PollState{r[0].integer(0), r[0].integer(1)};
            if (remembered) remembered->keep(account, *state, stamp);
        }
    }
    // An account without a state counts as a lost login here. With checkToken off it just means no
    // tag and a full answer.
    if (checkToken && (!state || state->tokenGeneration != ctx.tokenGeneration))
        refuse(401, kNoLogin);
    if (!state) return false;
    // Set even when the client's tag differs, so the full answer that follows carries the new one.
    // The comparison is on the whole header text.
    ctx.etag = validator(kind, account, StateColumns{*state});
    ctx.notModified = ctx.req.header("if-none-match") == ctx.etag;
    return ctx.notModified;
}

namespace {
store::Page pageOf(const Ctx& ctx) {
    store::Page p;
    // Without the parameter, before keeps the default of Page, which inbox tests as zero to mean
    // the newest page.
    if (ctx.req.hasParam("before")) p.before = idQuery(ctx, "before");
    return p;
}
}  // namespace

json Api::friends(Ctx& ctx) {
    std::int64_t me = idQuery(ctx, "accountId");
    mustBeSelfChecked(ctx, me);
    // A client that holds an answer is most likely answered 304 from the one small read; a
    // first poll reads its validator with the list, in one statement.
    if (!ctx.req.header("if-none-match").empty() && unchanged(ctx, me, "f", true)) return nullptr;
    std::string out;
    std::optional<std::int64_t> generation;
    s_.db.read([&](Connection& c) {
        // Everything the callback fills is reset first, so running it again would not list friends
        // twice.
        out.clear();
        out.reserve(1024);
        generation.reset();
        JsonText w(out);
        w.beginArray();
        store::eachFriend(c, me, [&](const RowView& row) {
            // Each row starts with the token generation and change counter; the first row is
            // enough for both.
            if (!generation) {
                generation = row.integer(0);
                ctx.etag = validator("f", me, row);
            }
            // A row without a friend id only brings the validator, so an account with no friends
            // still gets its tag and an empty list.
            if (row.isNull(2)) return;
            w.beginObject()
                .key("accountId")
                .quoted(row.integer(2))
                .key("avatar")
                .value(avatarUrl(std::string(row.text(3))))
                .key("userName")
                .value(row.text(4))
                .key("deleted")
                .value(row.boolean(5))
                .endObject();
        });
        w.endArray();
    });
    // If no row came at all, generation is still empty and the request is refused as well. The
    // check has to come before rawData is filled.
    if (generation != ctx.tokenGeneration) refuse(401, kNoLogin);
    ctx.rawData = std::move(out);
    return nullptr;
}

json Api::inbox(Ctx& ctx) {
    std::int64_t me = idQuery(ctx, "accountId");
    mustBeSelfChecked(ctx, me);
    store::Page p = pageOf(ctx);
    // The page is part of the kind: "i" for the newest, "i500" for messages before 500. Otherwise
    // one page's tag could answer for another.
    const std::string kind = p.before ? "i" + std::to_string(p.before) : "i";
    // As the friend list: the messages bring the validator along.
    if (!ctx.req.header("if-none-match").empty() && unchanged(ctx, me, kind, true)) return nullptr;
    ReversedMessages list;
    std::optional<std::int64_t> generation;
    s_.db.read([&](Connection& c) {
        list.clear();
        generation.reset();
        store::eachInboxNewestFirst(c, me, p, [&](const RowView& row) {
            // Columns 0 to 8 belong to the message; the generation and change counter follow at 9
            // and 10.
            if (!generation) {
                generation = row.integer(9);
                ctx.etag = validator(kind, me, row, 9);
            }
            list.add(row);
        });
    });
    if (!generation) {
        // Without messages no row brought the validator, so unchanged reads it, checks the token
        // and sets the tag. If the client's tag does not match, the empty list goes out below.
        if (unchanged(ctx, me, kind, true)) return nullptr;
    } else if (*generation != ctx.tokenGeneration) {
        refuse(401, kNoLogin);
    }
    ctx.rawData = list.list();
    return nullptr;
}

json Api::sendMessage(Ctx& ctx) {
    std::int64_t me = idMember(ctx, "accountId");
    mustBeSelf(ctx, me);
    std::int64_t other = idMember(ctx, "friendId");
    std::string text = chatText(ctx);
    std::int64_t id = s_.db.transact(true, [&](Connection& c) {
        if (!store::activeFriends(c, me, other)) refuse(409, kNotFriends);
        // Type 0 is plain chat; -1 stands where requests and shares hold 2, as there is nothing to
        // answer.
        return store::insertMessage(c, me, other, text, 0, -1, ctx.now);
    });
    return json{{"id", std::to_string(id)}};
}

json Api::conversation(Ctx& ctx) {
    std::int64_t me = idQuery(ctx, "accountId");
    mustBeSelf(ctx, me);
    std::int64_t other = idQuery(ctx, "friendId");
    store::Page p = pageOf(ctx);
    // The tag is made before the list is read. A message arriving in between is sent under the
    // older tag, so the next poll fetches again; the reverse order could hide it behind a 304. The
    // friend id and page keep conversations apart.
    if (unchanged(ctx, me, "c" + std::to_string(other) + "-" + std::to_string(p.before), false))
        return nullptr;
    ctx.rawData = messageList(
        s_.db.read([&](Connection& c) { return store::conversation(c, me, other, p); }));
    return nullptr;
}

json Api::messageContent(Ctx& ctx) {
    std::int64_t id = idQuery(ctx, "id");
    // The caller's account goes into the query, and an empty result gives 404 whatever the cause.
    auto text =
        s_.db.read([&](Connection& c) { return store::messageContent(c, id, *ctx.account); });
    if (!text) refuse(404, "消息不存在");
    return json{{"id", std::to_string(id)}, {"message", *text}};
}

json Api::markRead(Ctx& ctx) {
    std::optional<std::int64_t> id;
    if (ctx.req.hasParam("id")) id = idQuery(ctx, "id");
    // The id may come in the query, the body or both, but both must agree: 5 in one and 6 in the
    // other is refused.
    if (member(ctx, "id")) {
        std::int64_t b = idMember(ctx, "id");
        if (id && *id != b) refuse(400, kBadParams);
        id = b;
    }
    if (!id) refuse(400, kBadParams);
    s_.db.transact(true, [&](Connection& c) {
        auto receiver = store::messageReceiver(c, *id);
        if (!receiver) refuse(404, "消息不存在");
        if (*receiver != *ctx.account) refuse(403, kForbidden);
        store::markRead(c, *id);
    });
    return nullptr;
}

json Api::agreeShare(Ctx& ctx) {
    std::int64_t id = idQuery(ctx, "messageId");
    bool yes = boolQuery(ctx, "agreed");
    s_.db.transact(true, [&](Connection& c) {
        auto offer = store::shareOffer(c, id);
        if (!offer) refuse(404, "分享不存在");
        // The receiver is checked before the state, so another account gets 403 without learning
        // whether the share was answered.
        if (offer->receiver != *ctx.account) refuse(403, kForbidden);
        if (offer->agreed != 2) refuse(409, "该分享已处理");
        // A share still waiting when the friendship ended is taken only after a new accept.
        if (yes && !store::activeFriends(c, offer->receiver, offer->sender))
            refuse(409, kNotFriends);
        // A refusal of the share gets here without a friendship, so old offers can still be turned
        // down.
        store::answerShare(c, id, yes, *offer, ctx.now);
    });
    return nullptr;
}

json Api::shareStreet(Ctx& ctx) {
    std::int64_t me = idMember(ctx, "accountId");
    mustBeSelf(ctx, me);
    std::int64_t other = idMember(ctx, "friendId");
    std::string street = streetText(ctx, "streetData");
    // streetText has already applied the larger limit for saved streets and checked the format;
    // shares have this tighter one.
    if (street.size() > kMaxShareStreetBytes) refuse(413, "分享的街区过大，最多256KB");
    std::int64_t id = s_.db.transact(true, [&](Connection& c) {
        if (!store::activeFriends(c, me, other)) refuse(409, kNotFriends);
        // Counted in the same transaction as the insert. Reaching the limit is enough to refuse,
        // so the new share never becomes one too many.
        if (store::waitingShares(c, me, other) >= kMaxWaitingSharesPerFriend)
            refuse(429, "对方还有" + std::to_string(kMaxWaitingSharesPerFriend) +
                            "个分享未处理，请稍后再分享");
        if (store::waitingSharesTo(c, other) >= kMaxWaitingSharesPerReceiver)
            refuse(429, "对方待处理的分享过多，请稍后再分享");
        return store::insertMessage(c, me, other, street, 3, 2, ctx.now);
    });
    return json{{"id", std::to_string(id)}};
}

json Api::shareSugar(Ctx& ctx) {
    std::int64_t me = idMember(ctx, "accountId");
    mustBeSelf(ctx, me);
    std::int64_t other = idMember(ctx, "friendId");
    std::string sugarId = requiredText(ctx, "sugarId", 64);
    std::int64_t id = s_.db.transact(true, [&](Connection& c) {
        // Looked up under the caller's account, so only one's own block can be shared.
        Rows r = store::sugarOf(c, me, sugarId);
        if (r.empty()) refuse(404, "糖块不存在");
        if (!store::activeFriends(c, me, other)) refuse(409, kNotFriends);
        if (store::waitingShares(c, me, other) >= kMaxWaitingSharesPerFriend)
            refuse(429, "对方还有" + std::to_string(kMaxWaitingSharesPerFriend) +
                            "个分享未处理，请稍后再分享");
        // The block is copied into the message, so the share does not depend on the sender's row
        // afterwards. shareSugars parses this text back.
        json sugar{{"sugarId", r[0].text(0)},  {"sugarName", r[0].text(1)},
                   {"sugarUrl", r[0].text(2)}, {"type", r[0].integer(3)},
                   {"label", r[0].integer(4)}, {"overtime", r[0].text(5)}};
        return store::insertMessage(c, me, other, sugar.dump(), 2, 2, ctx.now);
    });
    return json{{"id", std::to_string(id)}};
}

}  // namespace server

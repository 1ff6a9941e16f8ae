/*
 * Holds the SQL for friendships, messages and shares, and tells polls when something changed. A
 * friendship is two directed rows, one per side, which linkFriends writes and unfriend takes
 * apart. Requests and shares are messages with agreed = 2 until answerRequest or answerShare
 * settles them. Writes that alter what an account's polls show end in touch, which raises
 * social_rev; pollState returns that counter next to token_gen. Message pages share one statement
 * builder, pageSql, whose parameters pageParams appends in matching order.
 */
#include "server/store/SocialStore.h"

#include <algorithm>
#include <limits>

namespace server::store {
namespace {

const std::string kMessageColumns =
    "SELECT m.id, m.sender_id, m.content, m.message_type, m.status, a.user_name, m.created_at, "
    "m.agreed FROM messages m JOIN accounts a ON a.id = m.sender_id ";

// $1 is the viewer, so clauses added to this text number their own parameters from $2. The LEFT
// JOIN keeps accounts without a friendship row, and COALESCE gives them 0: a deleted value of 0
// does not prove a friendship.
const std::string kAccountColumns =
    "SELECT a.id, a.user_name, a.avatar, a.birthday, a.gender, a.age, a.skin, a.map_status, "
    "COALESCE(f.deleted, 0) FROM accounts a LEFT JOIN friends f ON f.account_id = $1 AND "
    "f.friend_id = a.id ";

}  // namespace

bool accountExists(Connection& c, std::int64_t id) {
    return !c.query("SELECT 1 FROM accounts WHERE id = $1", {id}).empty();
}

void touch(Connection& c, std::int64_t account) {
    // The counter is raised before pollStateChanged is called, so a pollState read prompted by it
    // finds the new number.
    c.query("UPDATE accounts SET social_rev = social_rev + 1 WHERE id = $1", {account});
    c.pollStateChanged(account);
}

void touchContactsOf(Connection& c, std::int64_t account) {
    // UNION drops duplicates, so an account that is both a friend and a message receiver is raised
    // once. RETURNING then names exactly the accounts that need pollStateChanged.
    Rows touched = c.query(
        "UPDATE accounts SET social_rev = social_rev + 1 WHERE id IN (SELECT account_id FROM "
        "friends WHERE friend_id = $1 UNION SELECT receiver_id FROM messages WHERE sender_id = "
        "$1) RETURNING id",
        {account});
    for (const Row& r : touched) c.pollStateChanged(r.integer(0));
}

// Comparing both numbers with the last ones seen shows whether anything changed without loading
// friends or messages.
Rows pollState(Connection& c, std::int64_t account) {
    return c.query("SELECT token_gen, social_rev FROM accounts WHERE id = $1", {account});
}

bool activeFriends(Connection& c, std::int64_t a, std::int64_t b) {
    Rows r = c.query(
        "SELECT COUNT(*) FROM friends WHERE ((account_id = $1 AND friend_id = $2) OR "
        "(account_id = $2 AND friend_id = $1)) AND deleted = 0",
        {a, b});
    // One row per direction must be present and undeleted. After unfriend one is gone and the
    // other marked, so the count is 0.
    return r[0].integer(0) == 2;
}

std::optional<bool> friendRowDeleted(Connection& c, std::int64_t a, std::int64_t b) {
    Rows r =
        c.query("SELECT deleted FROM friends WHERE account_id = $1 AND friend_id = $2", {a, b});
    if (r.empty()) return std::nullopt;
    return r[0].boolean(0);
}

// The direction matters: a request waiting from the other side is not found.
bool requestWaiting(Connection& c, std::int64_t from, std::int64_t to) {
    return !c.query(
                 "SELECT 1 FROM messages WHERE sender_id = $1 AND receiver_id = $2 AND "
                 "message_type = 1 AND agreed = 2",
                 {from, to})
                .empty();
}

// Messages start with status 0. Pass agreed = 2 for a request or share that needs an answer, since
// the waiting checks look for that value.
std::int64_t insertMessage(Connection& c, std::int64_t from, std::int64_t to,
                           const std::string& content, int type, int agreed, std::int64_t now) {
    Rows r = c.query(
        "INSERT INTO messages (sender_id, receiver_id, content, message_type, status, agreed, "
        "created_at) VALUES ($1, $2, $3, $4, 0, $5, $6) RETURNING id",
        {from, to, content, type, agreed, now});
    touch(c, from);
    touch(c, to);
    return r[0].integer(0);
}

// Only waiting requests match, so an answer already given is not overwritten. This records the
// answer alone; a yes becomes a friendship through linkFriends.
void answerRequest(Connection& c, std::int64_t from, std::int64_t to, bool yes) {
    c.query(
        "UPDATE messages SET agreed = $1, status = 1 WHERE sender_id = $2 AND receiver_id = $3 "
        "AND message_type = 1 AND agreed = 2",
        {yes ? 1 : 0, from, to});
    touch(c, from);
    touch(c, to);
}

// The same statement runs once for each direction. A row that unfriend had marked deleted is
// revived with its old created_at, so that side's friend list shows the friend in the old place,
// while a newly inserted row takes now.
void linkFriends(Connection& c, std::int64_t a, std::int64_t b, std::int64_t now) {
    const char* link =
        "INSERT INTO friends (account_id, friend_id, deleted, created_at) VALUES ($1, $2, 0, $3) "
        "ON CONFLICT (account_id, friend_id) DO UPDATE SET deleted = 0";
    c.query(link, {a, b, now});
    c.query(link, {b, a, now});
    touch(c, a);
    touch(c, b);
}

// If b had already unfriended a, b has no row left: the DELETE removes a's marked row, the UPDATE
// matches nothing, and no trace of the friendship remains.
void unfriend(Connection& c, std::int64_t a, std::int64_t b) {
    c.query("DELETE FROM friends WHERE account_id = $1 AND friend_id = $2", {a, b});
    c.query("UPDATE friends SET deleted = 1 WHERE account_id = $1 AND friend_id = $2", {b, a});
    touch(c, a);
    touch(c, b);
}

Rows accountRecord(Connection& c, std::int64_t viewer, std::int64_t id) {
    return c.query(kAccountColumns + "WHERE a.id = $2", {viewer, id});
}

Rows searchAccounts(Connection& c, std::int64_t viewer, const std::string& key,
                    std::optional<std::int64_t> id) {
    // Both functions look for the key as plain text, so % and _ in it are ordinary characters,
    // unlike with LIKE.
    const char* match = c.dialect() == Dialect::Postgres ? "strpos(a.user_name, $2) > 0"
                                                         : "instr(a.user_name, $2) > 0";
    // A missing id is bound as 0, so $3 always has a value. Accounts with an empty name are
    // skipped by the name match but can still be found by id. The CASE puts the id match first, so
    // the limit of 20 cannot cut it off.
    return c.query(kAccountColumns + "WHERE a.id = $3 OR (a.user_name <> '' AND " + match +
                       ") ORDER BY CASE WHEN a.id = $3 THEN 0 ELSE 1 END, a.id LIMIT 20",
                   {viewer, key, id ? Param(static_cast<long long>(*id)) : Param(0)});
}

namespace {
// Ordered by friends_by_time, which also holds every friendship column read here.
const std::string kFriendList =
    "SELECT t.token_gen, t.social_rev, a.id, a.avatar, a.user_name, f.deleted FROM accounts t "
    "LEFT JOIN friends f ON f.account_id = t.id LEFT JOIN accounts a ON a.id = f.friend_id "
    "WHERE t.id = $1 ORDER BY f.created_at, f.friend_id";
}  // namespace

// Friendships the other side ended are included, with deleted set. The two counters repeat on
// every row, so the first row is enough to read them.
void eachFriend(Connection& c, std::int64_t account,
                const std::function<void(const RowView&)>& row) {
    c.each(kFriendList, {account}, row);
}

namespace {
// The page statement for `where` over `given` parameters; the bound, limit and inline size
// follow as the next three. `state`: each row also carries the token generation and change
// counter of account $1.
std::string pageSql(const std::string& where, size_t given, bool state) {
    // With given = 2 the bound, limit and inline size become $3, $4 and $5, the order in which
    // pageParams adds them. `where` becomes part of the SQL, so it must be fixed text with values
    // left to parameters; its brackets keep an OR inside it from bypassing the id bound.
    const std::string before = "$" + std::to_string(given + 1);
    const std::string limit = "$" + std::to_string(given + 2);
    const std::string inl = "$" + std::to_string(given + 3);
    // Newest first straight from the index, turned round by the caller: no sort in the
    // database.
    return "SELECT m.id, m.sender_id, CASE WHEN m.message_type = 3 AND length(m.content) > " + inl +
           " THEN '' ELSE m.content END, m.message_type, m.status, a.user_name, m.created_at, "
           "m.agreed, length(m.content)" +
           (state ? ", (SELECT token_gen FROM accounts WHERE id = $1), (SELECT social_rev FROM "
                    "accounts WHERE id = $1)"
                  : "") +
           " FROM messages m JOIN accounts a ON a.id = m.sender_id WHERE (" + where +
           ") AND m.id < " + before + " ORDER BY m.id DESC LIMIT " + limit;
}

std::vector<Param> pageParams(std::vector<Param> params, const Page& p) {
    params.reserve(params.size() + 3);
    // Without a bound the largest 64-bit value is used, so m.id < $n still works and one statement
    // serves both first and later pages.
    params.emplace_back(p.before > 0 ? p.before : std::numeric_limits<std::int64_t>::max());
    params.emplace_back(p.limit);
    params.emplace_back(p.inlineBytes);
    return params;
}

Rows page(Connection& c, const std::string& sql, std::vector<Param> params, const Page& p) {
    Rows rows = c.query(sql, pageParams(std::move(params), p));
    // The query has to run newest first for LIMIT to keep the latest rows. From ids 1 to 5 with
    // limit 3 it yields 5, 4, 3, which is turned into 3, 4, 5.
    std::reverse(rows.begin(), rows.end());
    return rows;
}

const std::string& inboxSql() {
    // Built once, on the first call, and reused. One parameter precedes the page's own, and state
    // = true adds the two account counters to each row.
    static const std::string sql = pageSql("receiver_id = $1", 1, true);
    return sql;
}
}  // namespace

// Does not go through page(), because reversing needs the whole result at hand while this hands
// over rows one by one.
void eachInboxNewestFirst(Connection& c, std::int64_t account, const Page& p,
                          const std::function<void(const RowView&)>& row) {
    c.each(inboxSql(), pageParams({account}, p), row);
}

// Covers both directions but only chat and street shares; friend requests and sugar block shares
// are left out. For the next older page, pass the smallest id received as before.
Rows conversation(Connection& c, std::int64_t a, std::int64_t b, const Page& p) {
    static const std::string sql = pageSql(
        "((sender_id = $1 AND receiver_id = $2) OR (sender_id = $2 AND receiver_id = $1)) AND "
        "message_type IN (0, 3)",
        2, false);
    return page(c, sql, {a, b}, p);
}

// Counts sugar block and street shares together. COUNT gives one row even when nothing matches, so
// [0] is present.
std::int64_t waitingShares(Connection& c, std::int64_t sender, std::int64_t receiver) {
    return c
        .query(
            "SELECT COUNT(*) FROM messages WHERE sender_id = $1 AND receiver_id = $2 AND "
            "message_type IN (2, 3) AND agreed = 2",
            {sender, receiver})[0]
        .integer(0);
}

std::int64_t waitingSharesTo(Connection& c, std::int64_t receiver) {
    return c
        .query(
            "SELECT COUNT(*) FROM messages WHERE receiver_id = $1 AND message_type IN (2, 3) AND "
            "agreed = 2",
            {receiver})[0]
        .integer(0);
}

// Returns the full content whatever its length, which is how a street share left empty in a page
// can be fetched. A missing message and one belonging to others both give nullopt.
std::optional<std::string> messageContent(Connection& c, std::int64_t id, std::int64_t reader) {
    Rows r = c.query(
        "SELECT content FROM messages WHERE id = $1 AND (receiver_id = $2 OR sender_id = $2)",
        {id, reader});
    if (r.empty()) return std::nullopt;
    return r[0].text(0);
}

std::optional<std::int64_t> messageReceiver(Connection& c, std::int64_t id) {
    Rows r = c.query("SELECT receiver_id FROM messages WHERE id = $1", {id});
    if (r.empty()) return std::nullopt;
    return r[0].integer(0);
}

void markRead(Connection& c, std::int64_t id) {
    // RETURNING supplies the receiver to touch; an unknown id returns no row and touches nobody.
    Rows r = c.query("UPDATE messages SET status = 1 WHERE id = $1 RETURNING receiver_id", {id});
    for (const auto& row : r) touch(c, row.integer(0));
}

// Other message types give nullopt, even if the id exists. agreed is passed on as stored, so the
// caller can see whether the offer is still waiting.
std::optional<ShareOffer> shareOffer(Connection& c, std::int64_t messageId) {
    Rows r = c.query(
        "SELECT receiver_id, sender_id, message_type, agreed, content FROM messages WHERE id = $1 "
        "AND message_type IN (2, 3)",
        {messageId});
    if (r.empty()) return std::nullopt;
    return ShareOffer{r[0].integer(0), r[0].integer(1), static_cast<int>(r[0].integer(2)),
                      static_cast<int>(r[0].integer(3)), r[0].text(4)};
}

// The offer must be the one shareOffer read for this messageId, with agreed still 2: the UPDATE
// does not test that, and each yes inserts a share. The payload is copied into shares, where
// receivedShares reads it without needing the message. A no only settles the message.
void answerShare(Connection& c, std::int64_t messageId, bool yes, const ShareOffer& offer,
                 std::int64_t now) {
    c.query("UPDATE messages SET agreed = $1, status = 1 WHERE id = $2", {yes ? 1 : 0, messageId});
    touch(c, offer.receiver);
    touch(c, offer.sender);
    if (yes)
        c.query(
            "INSERT INTO shares (receiver_id, sender_id, message_id, kind, payload, created_at) "
            "VALUES ($1, $2, $3, $4, $5, $6)",
            {offer.receiver, offer.sender, messageId, offer.kind, offer.payload, now});
}

// Gives at most one row, since saveSugar keeps one per account and sugar_id.
Rows sugarOf(Connection& c, std::int64_t owner, const std::string& sugarId) {
    return c.query(
        "SELECT sugar_id, sugar_name, sugar_url, type, label, overtime FROM sugars WHERE "
        "account_id = $1 AND sugar_id = $2",
        {owner, sugarId});
}

}  // namespace server::store

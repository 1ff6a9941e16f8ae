// Friends, messages and shares as the database keeps them. Message types: 0 chat,
// 1 friend request, 2 shared sugar block, 3 shared street; "agreed" 2 means waiting.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "server/Db.h"

namespace server::store {

bool accountExists(Connection& c, std::int64_t id);
// Marks what the account's polls show as changed.
void touch(Connection& c, std::int64_t account);
// After a name or avatar change: everyone whose friend list or inbox shows the account.
void touchContactsOf(Connection& c, std::int64_t account);
// token_gen, social_rev; no row when there is no account.
Rows pollState(Connection& c, std::int64_t account);
// Both sides hold an undeleted friendship row.
bool activeFriends(Connection& c, std::int64_t a, std::int64_t b);
// a's row for b: nullopt when there is none, else whether b deleted the friendship.
std::optional<bool> friendRowDeleted(Connection& c, std::int64_t a, std::int64_t b);
bool requestWaiting(Connection& c, std::int64_t from, std::int64_t to);
std::int64_t insertMessage(Connection& c, std::int64_t from, std::int64_t to,
                           const std::string& content, int type, int agreed, std::int64_t now);
void answerRequest(Connection& c, std::int64_t from, std::int64_t to, bool yes);
void linkFriends(Connection& c, std::int64_t a, std::int64_t b, std::int64_t now);
// a's row goes; b's row stays, marked deleted, so b sees that the friendship ended.
void unfriend(Connection& c, std::int64_t a, std::int64_t b);

// Account records seen by `viewer`: id, user_name, avatar, birthday, gender, age, skin,
// map_status, deleted (the viewer's friendship row to that account).
Rows accountRecord(Connection& c, std::int64_t viewer, std::int64_t id);
// By exact id or nickname part, the id match first, at most 20.
Rows searchAccounts(Connection& c, std::int64_t viewer, const std::string& key,
                    std::optional<std::int64_t> id);
// The account's token generation and change counter, then its friends: token_gen,
// social_rev, id, avatar, user_name, deleted, in the order the friendships began. One row
// with null friend columns when there are no friends; no row when there is no account.
void eachFriend(Connection& c, std::int64_t account,
                const std::function<void(const RowView&)>& row);

// Message rows: id, sender_id, content, message_type, status, sender's user_name,
// created_at, agreed, content length. A street share longer than inlineBytes comes with an
// empty content (its length says what was left out). The latest `limit` messages with an
// id below `before` (0: no bound), oldest first.
struct Page {
    std::int64_t before = 0;
    int limit = 100;
    std::int64_t inlineBytes = 8 * 1024;
};
// Inbox rows carry two more columns: the account's token_gen and social_rev. Each is handed
// over as it is read, newest first.
void eachInboxNewestFirst(Connection& c, std::int64_t account, const Page& page,
                          const std::function<void(const RowView&)>& row);
Rows conversation(Connection& c, std::int64_t a, std::int64_t b, const Page& page);
// Street shares still waiting for an answer: from sender to receiver, and to receiver.
std::int64_t waitingShares(Connection& c, std::int64_t sender, std::int64_t receiver);
std::int64_t waitingSharesTo(Connection& c, std::int64_t receiver);
// The content of one message its receiver or sender may read; nullopt otherwise.
std::optional<std::string> messageContent(Connection& c, std::int64_t id, std::int64_t reader);
std::optional<std::int64_t> messageReceiver(Connection& c, std::int64_t id);
void markRead(Connection& c, std::int64_t id);

struct ShareOffer {
    std::int64_t receiver = 0, sender = 0;
    int kind = 0, agreed = 0;
    std::string payload;
};
std::optional<ShareOffer> shareOffer(Connection& c, std::int64_t messageId);
void answerShare(Connection& c, std::int64_t messageId, bool yes, const ShareOffer& offer,
                 std::int64_t now);
// sugar_id, sugar_name, sugar_url, type, label, overtime.
Rows sugarOf(Connection& c, std::int64_t owner, const std::string& sugarId);

}  // namespace server::store

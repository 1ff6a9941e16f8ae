// Friends, messages and shares as the database keeps them. Message types: 0 chat,
// 1 friend request, 2 shared sugar block, 3 shared street; "agreed" 2 means waiting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "server/Db.h"

namespace server::store {

bool accountExists(Connection& c, std::int64_t id);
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
// The account's token generation, then its friends: token_gen, id, avatar, user_name,
// deleted, in the order the friendships began. One row with null friend columns when there
// are no friends; no row when there is no account.
Rows friendList(Connection& c, std::int64_t account);

// Message rows: id, sender_id, content, message_type, status, sender's user_name,
// created_at, agreed.
// The account's token generation, then the message row (null when there is none).
Rows inbox(Connection& c, std::int64_t account);
Rows conversation(Connection& c, std::int64_t a, std::int64_t b);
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

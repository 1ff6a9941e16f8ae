// Maps, sugar blocks and accepted shares as the database keeps them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "server/Db.h"

namespace server::store {

// Whether the owner lets friends view the map; nullopt when there is no such account.
std::optional<bool> mapVisible(Connection& c, std::int64_t owner);
std::optional<std::string> mapOf(Connection& c, std::int64_t owner);
void saveMap(Connection& c, std::int64_t owner, const std::string& map, std::int64_t now);
void setMapVisible(Connection& c, std::int64_t owner, bool visible);
void saveSugar(Connection& c, std::int64_t owner, const std::string& sugarId,
               const std::string& name, const std::string& url, long long type, long long label,
               const std::string& overtime, std::int64_t now);
// Accepted shares of one kind (2 sugar block, 3 street) for the receiver, oldest first:
// id, sender_id, payload, created_at.
Rows receivedShares(Connection& c, std::int64_t receiver, int kind);
std::optional<std::int64_t> shareReceiver(Connection& c, std::int64_t id);
void deleteShare(Connection& c, std::int64_t id);

}  // namespace server::store

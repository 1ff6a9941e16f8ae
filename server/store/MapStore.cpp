/*
 * Stores each account's map, its visibility flag, its sugar blocks and the shares it has accepted,
 * with one statement per function. The share rows read and deleted here are inserted by
 * answerShare in SocialStore.cpp. mapOf does not look at map_status and deleteShare does not look
 * at the receiver, so a caller bound by those asks mapVisible or shareReceiver first.
 */
#include "server/store/MapStore.h"

namespace server::store {

std::optional<bool> mapVisible(Connection& c, std::int64_t owner) {
    Rows r = c.query("SELECT map_status FROM accounts WHERE id = $1", {owner});
    if (r.empty()) return std::nullopt;
    return r[0].boolean(0);
}

// nullopt means no map was ever saved, which differs from a saved empty one.
std::optional<std::string> mapOf(Connection& c, std::int64_t owner) {
    Rows r = c.query("SELECT map_data FROM maps WHERE account_id = $1", {owner});
    if (r.empty()) return std::nullopt;
    return r[0].text(0);
}

// An account has one map row, replaced whole on each save.
void saveMap(Connection& c, std::int64_t owner, const std::string& map, std::int64_t now) {
    c.query(
        "INSERT INTO maps (account_id, map_data, updated_at) VALUES ($1, $2, $3) "
        "ON CONFLICT (account_id) DO UPDATE SET map_data = $2, updated_at = $3",
        {owner, map, now});
}

void setMapVisible(Connection& c, std::int64_t owner, bool visible) {
    c.query("UPDATE accounts SET map_status = $1 WHERE id = $2", {visible ? 1 : 0, owner});
}

void saveSugar(Connection& c, std::int64_t owner, const std::string& sugarId,
               const std::string& name, const std::string& url, long long type, long long label,
               const std::string& overtime, std::int64_t now) {
    // Saving the same sugar_id again updates that block; created_at is left out of the update, so
    // it keeps the first save's time.
    c.query(
        "INSERT INTO sugars (account_id, sugar_id, sugar_name, sugar_url, type, label, overtime, "
        "created_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT (account_id, sugar_id) "
        "DO UPDATE SET sugar_name = $3, sugar_url = $4, type = $5, label = $6, overtime = $7",
        {owner, sugarId, name, url, type, label, overtime, now});
}

Rows receivedShares(Connection& c, std::int64_t receiver, int kind) {
    return c.query(
        "SELECT id, sender_id, payload, created_at FROM shares WHERE receiver_id = $1 AND kind = "
        "$2 ORDER BY id",
        {receiver, static_cast<std::int64_t>(kind)});
}

std::optional<std::int64_t> shareReceiver(Connection& c, std::int64_t id) {
    Rows r = c.query("SELECT receiver_id FROM shares WHERE id = $1", {id});
    if (r.empty()) return std::nullopt;
    return r[0].integer(0);
}

void deleteShare(Connection& c, std::int64_t id) {
    c.query("DELETE FROM shares WHERE id = $1", {id});
}

}  // namespace server::store

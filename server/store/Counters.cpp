/*
 * Keeps a window start and a count per key in the counters table, for request budgets and for
 * password locks. A password failure is counted under two keys, one for phone and address together
 * and one for the phone alone: guessLocked reads both, countGuess raises both and clearGuesses
 * deletes both. guessLocked changes nothing, so it has to be asked before countGuess records the
 * guess. Times are in milliseconds.
 */
#include "server/store/Counters.h"

#include <algorithm>
#include <random>

namespace server::store {
namespace {

constexpr std::int64_t kLockMs = 15LL * 60 * 1000;
constexpr int kLockFailures = 5;
constexpr int kAccountFreeFailures = 10;

// Five failures lock while the window is younger than 15 minutes; at exactly 15 minutes the key is
// free again.
bool lockedOut(Connection& c, const std::string& key, std::int64_t now) {
    Rows r = c.query("SELECT window_start, count FROM counters WHERE key = $1", {key});
    return !r.empty() && r[0].integer(1) >= kLockFailures && now - r[0].integer(0) < kLockMs;
}

// The lock runs for 15 minutes from the failure that reached the limit.
void countFailure(Connection& c, const std::string& key, std::int64_t now) {
    // Now and then drop counters whose window is long over, so probes cannot grow the table.
    thread_local std::minstd_rand rng(std::random_device{}());
    // Runs on about one call in 64. Budget rows from takeSlot share this table, so their windows
    // must not be longer than the 24 hours kept here.
    if (rng() % 64 == 0)
        c.query("DELETE FROM counters WHERE window_start < $1", {now - 24LL * 3600 * 1000});
    Rows r = c.query("SELECT window_start, count FROM counters WHERE key = $1", {key});
    std::int64_t count = 1;
    if (!r.empty() && now - r[0].integer(0) < kLockMs) count = r[0].integer(1) + 1;
    // Failures two to four keep the first one's time; from the fifth on, the start moves to now.
    // With failures at minutes 0, 3, 6, 9 and 12 the lock therefore lasts until minute 27.
    std::int64_t start =
        (r.empty() || count == 1 || count >= kLockFailures) ? now : r[0].integer(0);
    c.query(
        "INSERT INTO counters (key, window_start, count) VALUES ($1, $2, $3) "
        "ON CONFLICT (key) DO UPDATE SET window_start = $2, count = $3",
        {key, start, count});
}

// Nine failures cost nothing, 10 give 1 s, 11 give 2 s, 19 give 512 s, and 20 would give 1024 s
// but stop at the 900 s cap. Limiting the doublings to 20 keeps the shift from overflowing.
std::int64_t accountWaitMs(std::int64_t failures) {
    if (failures < kAccountFreeFailures) return 0;
    int doublings = static_cast<int>(std::min<std::int64_t>(failures - kAccountFreeFailures, 20));
    return std::min<std::int64_t>(1000LL << doublings, kLockMs);
}

std::string addressKey(const std::string& phone, const std::string& ip) {
    return "pw-fail:" + phone + "|" + ip;
}

std::string accountKey(const std::string& phone) {
    return "pw-acct:" + phone;
}

}  // namespace

bool takeSlot(Connection& c, const std::string& key, std::int64_t now, std::int64_t windowMs,
              int limit) {
    Rows r = c.query("SELECT window_start, count FROM counters WHERE key = $1", {key});
    // The hit that opens a new window is counted as its first, so the count starts at 1, not 0.
    if (r.empty() || now - r[0].integer(0) >= windowMs) {
        c.query(
            "INSERT INTO counters (key, window_start, count) VALUES ($1, $2, 1) "
            "ON CONFLICT (key) DO UPDATE SET window_start = $2, count = 1",
            {key, now});
        return true;
    }
    if (r[0].integer(1) >= limit) return false;
    c.query("UPDATE counters SET count = count + 1 WHERE key = $1", {key});
    return true;
}

bool guessLocked(Connection& c, const std::string& phone, const std::string& ip, std::int64_t now) {
    if (lockedOut(c, addressKey(phone, ip), now)) return true;
    Rows r =
        c.query("SELECT window_start, count FROM counters WHERE key = $1", {accountKey(phone)});
    // The wait runs from the latest failure: after 12 of them, a guess is refused for 4 s.
    return !r.empty() && now - r[0].integer(0) < kLockMs &&
           now - r[0].integer(0) < accountWaitMs(r[0].integer(1));
}

// In the account's upsert the CASE still sees the old window_start, although the same statement
// replaces it, so it measures the gap since the previous failure.
void countGuess(Connection& c, const std::string& phone, const std::string& ip, std::int64_t now) {
    countFailure(c, addressKey(phone, ip), now);
    // The account's count keeps the time of its latest failure; 15 quiet minutes reset it.
    c.query(
        "INSERT INTO counters (key, window_start, count) VALUES ($1, $2, 1) "
        "ON CONFLICT (key) DO UPDATE SET count = CASE WHEN $2 - counters.window_start >= $3 "
        "THEN 1 ELSE counters.count + 1 END, window_start = $2",
        {accountKey(phone), now, kLockMs});
}

// Failures for this phone from other addresses keep their own rows and locks.
void clearGuesses(Connection& c, const std::string& phone, const std::string& ip) {
    c.query("DELETE FROM counters WHERE key = $1 OR key = $2",
            {addressKey(phone, ip), accountKey(phone)});
}

}  // namespace server::store

// Counters kept in the database, so every instance sees the same counts: request budgets
// and the locks on password guesses.
#pragma once

#include <cstdint>
#include <string>

#include "server/Db.h"

namespace server::store {

// Fixed-window budget: false (and nothing counted) once `limit` hits fell into the window.
bool takeSlot(Connection& c, const std::string& key, std::int64_t now, std::int64_t windowMs,
              int limit);

// Password guesses on a phone: locked after five failures from one address for 15 minutes,
// and past ten failures from anywhere each further guess waits twice as long as the last.
bool guessLocked(Connection& c, const std::string& phone, const std::string& ip, std::int64_t now);
// Counted before the slow check, so guesses sent side by side cannot all pass the lock.
void countGuess(Connection& c, const std::string& phone, const std::string& ip, std::int64_t now);
void clearGuesses(Connection& c, const std::string& phone, const std::string& ip);

}  // namespace server::store

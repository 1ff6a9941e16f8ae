// Accounts, SMS codes and reset tickets as the database keeps them. Codes and tickets are
// stored only as keyed hashes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "server/Db.h"

namespace server::store {

// id, phone, password_hash, user_name, avatar, birthday, skin, age, gender, map_status,
// update_status, token_gen.
Rows loginRecord(Connection& c, std::int64_t id);
std::optional<std::int64_t> tokenGeneration(Connection& c, std::int64_t id);

struct SmsWindow {
    std::int64_t sentAt = 0, day = 0, dayCount = 0;
};
std::optional<SmsWindow> smsWindow(Connection& c, const std::string& phone);
void saveCode(Connection& c, const std::string& phone, const std::string& codeHash,
              std::int64_t expiresAt, std::int64_t now, std::int64_t day, std::int64_t dayCount);
// A code that was never delivered: dropped, and its send no longer counts.
void dropUndeliveredCode(Connection& c, const std::string& phone);

struct CodeState {
    std::string hash;  // empty once used
    std::int64_t expiresAt = 0, tries = 0;
};
std::optional<CodeState> codeState(Connection& c, const std::string& phone);
void countCodeTry(Connection& c, const std::string& phone);
void useCode(Connection& c, const std::string& phone);

std::optional<std::int64_t> accountByPhone(Connection& c, const std::string& phone);
std::int64_t createAccount(Connection& c, const std::string& phone, std::int64_t now);

struct Credentials {
    std::int64_t id = 0;
    std::string phone, passwordHash;  // the hash is empty when no password is set
};
std::optional<Credentials> credentialsByPhone(Connection& c, const std::string& phone);
std::optional<Credentials> credentialsById(Connection& c, std::int64_t id);
// Sets the password hash and revokes every earlier token of the account.
void setPassword(Connection& c, std::int64_t id, const std::string& hash);
// Creates a development account, or gives an existing one this password.
void saveDevAccount(Connection& c, const std::string& phone, const std::string& hash,
                    std::int64_t now);

void saveTicket(Connection& c, const std::string& ticketHash, const std::string& phone,
                std::int64_t expiresAt, std::int64_t now);
struct Ticket {
    std::string phone;
    std::int64_t expiresAt = 0;
};
std::optional<Ticket> ticket(Connection& c, const std::string& ticketHash);
// True for the one caller that removed the live ticket.
bool useTicket(Connection& c, const std::string& ticketHash, const std::string& phone,
               std::int64_t now);

struct Naming {
    std::string userName;
    bool renamed = false;
};
std::optional<Naming> naming(Connection& c, std::int64_t id);
// Null members keep their value.
void updateProfile(Connection& c, std::int64_t id, const std::optional<std::string>& userName,
                   const std::optional<std::string>& age,
                   const std::optional<std::string>& birthday,
                   const std::optional<std::string>& gender, std::optional<std::int64_t> skin,
                   bool renamed);
// Returns the avatar file it replaced ("" for none).
std::string swapAvatar(Connection& c, std::int64_t id, const std::string& file);

}  // namespace server::store

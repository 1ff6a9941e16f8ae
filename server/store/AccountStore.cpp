/*
 * Runs the SQL for accounts, SMS codes and reset tickets on the caller's Connection, turning rows
 * into small structs and a missing row into nullopt. An SMS code passes through saveCode,
 * codeState, countCodeTry and useCode; a reset ticket through saveTicket, ticket and useTicket.
 * Codes and tickets are read back without being judged, so expiry and try limits are for the
 * caller to apply, except that useTicket checks the expiry itself. Changing a password raises
 * token_gen and then reports the account through pollStateChanged. The time comes in as a
 * parameter; nothing here reads a clock.
 */
#include "server/store/AccountStore.h"

namespace server::store {

// Callers get raw rows and read them by position, so the SELECT order must stay as the header
// lists it. An unknown id gives an empty result.
Rows loginRecord(Connection& c, std::int64_t id) {
    return c.query(
        "SELECT id, phone, password_hash, user_name, avatar, birthday, skin, age, gender, "
        "map_status, update_status, token_gen FROM accounts WHERE id = $1",
        {id});
}

// nullopt keeps a missing account apart from one whose generation is 0.
std::optional<std::int64_t> tokenGeneration(Connection& c, std::int64_t id) {
    Rows r = c.query("SELECT token_gen FROM accounts WHERE id = $1", {id});
    if (r.empty()) return std::nullopt;
    return r[0].integer(0);
}

std::optional<SmsWindow> smsWindow(Connection& c, const std::string& phone) {
    Rows r = c.query("SELECT sent_at, day, day_count FROM sms_codes WHERE phone = $1", {phone});
    if (r.empty()) return std::nullopt;
    return SmsWindow{r[0].integer(0), r[0].integer(1), r[0].integer(2)};
}

// A phone has one row, so a new code overwrites the last one and its tries start again at 0.
// dayCount is stored as given, not added up: the caller derives it from smsWindow, passing 3 when
// the same day already shows 2.
void saveCode(Connection& c, const std::string& phone, const std::string& codeHash,
              std::int64_t expiresAt, std::int64_t now, std::int64_t day, std::int64_t dayCount) {
    c.query(
        "INSERT INTO sms_codes (phone, code_hash, expires_at, tries, sent_at, day, day_count) "
        "VALUES ($1, $2, $3, 0, $4, $5, $6) ON CONFLICT (phone) DO UPDATE SET code_hash = $2, "
        "expires_at = $3, tries = 0, sent_at = $4, day = $5, day_count = $6",
        {phone, codeHash, expiresAt, now, day, dayCount});
}

// Undoes one saveCode, so it must run at most once per save: a third send that failed takes
// day_count from 3 back to 2. The row itself stays, because it still holds the day's other sends.
void dropUndeliveredCode(Connection& c, const std::string& phone) {
    c.query(
        "UPDATE sms_codes SET code_hash = '', sent_at = 0, day_count = day_count - 1 WHERE "
        "phone = $1",
        {phone});
}

// A used or expired code still comes back; the caller must look at the empty hash, expiresAt and
// tries.
std::optional<CodeState> codeState(Connection& c, const std::string& phone) {
    Rows r =
        c.query("SELECT code_hash, expires_at, tries FROM sms_codes WHERE phone = $1", {phone});
    if (r.empty()) return std::nullopt;
    return CodeState{r[0].text(0), r[0].integer(1), r[0].integer(2)};
}

// The addition happens inside the UPDATE, so two tries arriving together are both counted.
void countCodeTry(Connection& c, const std::string& phone) {
    c.query("UPDATE sms_codes SET tries = tries + 1 WHERE phone = $1", {phone});
}

// Only the hash is emptied. Deleting the row would also lose the send time and day count that
// smsWindow reads.
void useCode(Connection& c, const std::string& phone) {
    c.query("UPDATE sms_codes SET code_hash = '' WHERE phone = $1", {phone});
}

std::optional<std::int64_t> accountByPhone(Connection& c, const std::string& phone) {
    Rows r = c.query("SELECT id FROM accounts WHERE phone = $1", {phone});
    if (r.empty()) return std::nullopt;
    return r[0].integer(0);
}

// There is no ON CONFLICT branch here, so the phone must not have an account yet; accountByPhone
// tells.
std::int64_t createAccount(Connection& c, const std::string& phone, std::int64_t now) {
    return c
        .query("INSERT INTO accounts (phone, created_at) VALUES ($1, $2) RETURNING id",
               {phone, now})[0]
        .integer(0);
}

namespace {
// Both lookups below share this, so both must select id, phone and password_hash in that order.
std::optional<Credentials> credentials(const Rows& r) {
    if (r.empty()) return std::nullopt;
    return Credentials{r[0].integer(0), r[0].text(1), r[0].text(2)};
}
}  // namespace

std::optional<Credentials> credentialsByPhone(Connection& c, const std::string& phone) {
    return credentials(
        c.query("SELECT id, phone, password_hash FROM accounts WHERE phone = $1", {phone}));
}

std::optional<Credentials> credentialsById(Connection& c, std::int64_t id) {
    return credentials(
        c.query("SELECT id, phone, password_hash FROM accounts WHERE id = $1", {id}));
}

// Hash and generation change in one statement, so no reader can see the new password with the old
// generation. pollStateChanged comes after it, when pollState already reads the new token_gen.
void setPassword(Connection& c, std::int64_t id, const std::string& hash) {
    c.query("UPDATE accounts SET password_hash = $1, token_gen = token_gen + 1 WHERE id = $2",
            {hash, id});
    c.pollStateChanged(id);
}

void saveDevAccount(Connection& c, const std::string& phone, const std::string& hash,
                    std::int64_t now) {
    // token_gen is written as accounts.token_gen because the bare name is ambiguous in an upsert.
    // RETURNING gives the id whether the row was inserted or updated.
    Rows r = c.query(
        "INSERT INTO accounts (phone, password_hash, created_at) VALUES ($1, $2, $3) "
        "ON CONFLICT (phone) DO UPDATE SET password_hash = $2, token_gen = accounts.token_gen + 1 "
        "RETURNING id",
        {phone, hash, now});
    c.pollStateChanged(r[0].integer(0));
}

void saveTicket(Connection& c, const std::string& ticketHash, const std::string& phone,
                std::int64_t expiresAt, std::int64_t now) {
    // Expired tickets are cleared on each save. The bound mirrors the one in useTicket: a ticket
    // expiring at 1000 is already dead when now is 1000.
    c.query("DELETE FROM reset_tickets WHERE expires_at <= $1", {now});
    c.query("INSERT INTO reset_tickets (ticket_hash, phone, expires_at) VALUES ($1, $2, $3)",
            {ticketHash, phone, expiresAt});
}

// Looks without consuming and without checking the time; useTicket makes the final decision.
std::optional<Ticket> ticket(Connection& c, const std::string& ticketHash) {
    Rows r =
        c.query("SELECT phone, expires_at FROM reset_tickets WHERE ticket_hash = $1", {ticketHash});
    if (r.empty()) return std::nullopt;
    return Ticket{r[0].text(0), r[0].integer(1)};
}

bool useTicket(Connection& c, const std::string& ticketHash, const std::string& phone,
               std::int64_t now) {
    // Check and removal are one DELETE, so of two calls racing for a ticket only one gets the row
    // back. A wrong phone or an expired ticket deletes nothing and gives false.
    return !c.query(
                 "DELETE FROM reset_tickets WHERE ticket_hash = $1 AND phone = $2 AND "
                 "expires_at > $3 RETURNING phone",
                 {ticketHash, phone, now})
                .empty();
}

std::optional<Naming> naming(Connection& c, std::int64_t id) {
    Rows r = c.query("SELECT user_name, update_status FROM accounts WHERE id = $1", {id});
    if (r.empty()) return std::nullopt;
    return Naming{r[0].text(0), r[0].boolean(1)};
}

void updateProfile(Connection& c, std::int64_t id, const std::optional<std::string>& userName,
                   const std::optional<std::string>& age,
                   const std::optional<std::string>& birthday,
                   const std::optional<std::string>& gender, std::optional<std::int64_t> skin,
                   bool renamed) {
    // COALESCE keeps the old value only for null; an empty string is a value and overwrites the
    // field. update_status can only be switched on here: renamed = false leaves it as it was.
    c.query(
        "UPDATE accounts SET user_name = COALESCE($1, user_name), age = COALESCE($2, age), "
        "birthday = COALESCE($3, birthday), gender = COALESCE($4, gender), "
        "skin = COALESCE($5, skin), "
        "update_status = CASE WHEN $6 = 1 THEN 1 ELSE update_status END WHERE id = $7",
        {Param(userName), Param(age), Param(birthday), Param(gender),
         skin ? Param(static_cast<long long>(*skin)) : Param(), renamed ? 1 : 0, id});
}

std::string swapAvatar(Connection& c, std::int64_t id, const std::string& file) {
    // The old name must be read before the UPDATE, or the new one would be returned.
    Rows r = c.query("SELECT avatar FROM accounts WHERE id = $1", {id});
    c.query("UPDATE accounts SET avatar = $1 WHERE id = $2", {file, id});
    return r.empty() ? "" : r[0].text(0);
}

}  // namespace server::store

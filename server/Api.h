// The HTTP API: routes, access rules and the {"code","msg","data"} envelope.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "server/Config.h"
#include "server/Crypto.h"
#include "server/Db.h"
#include "server/FileStore.h"
#include "server/Http.h"
#include "server/Sms.h"

namespace server {

using json = nlohmann::ordered_json;

constexpr std::int64_t kTokenLifetimeSeconds = 30LL * 24 * 3600;
// A street of 40,000 cells is about 7.5 MB of JSON; the cap leaves it room to double.
constexpr size_t kMaxStreetBytes = 16 * 1024 * 1024;
// Escaping at most doubles a street's text inside the request, plus room for the envelope.
constexpr size_t kMaxBodyBytes = 2 * kMaxStreetBytes + 64 * 1024;
constexpr size_t kMaxAvatarBytes = 1024 * 1024;
constexpr size_t kMaxShareStreetBytes = 256 * 1024;
constexpr std::int64_t kMaxWaitingSharesPerFriend = 5;
constexpr std::int64_t kMaxWaitingSharesPerReceiver = 50;

// Thrown by handlers and checks; becomes an envelope refusal.
struct Refusal {
    int code;
    std::string msg;
};

struct Ctx {
    const HttpRequest& req;
    json body;                            // the JSON body, or null
    std::int64_t now = 0;                 // unix milliseconds
    std::optional<std::int64_t> account;  // the token's account
    std::string ip;
    std::optional<std::string> rawData;  // "data" already written as JSON text
    // The token's generation when the route checks it in its own query, else -1.
    std::int64_t tokenGeneration = -1;
    std::string etag;          // the answer's validator, sent with a success
    bool notModified = false;  // the client holds the answer already: 304, no body
};

struct Services {
    Settings settings;
    Database& db;
    Keys keys;
    PasswordHasher& hasher;
    SmsSender& sms;
    FileStore& files;  // avatars
};

class Api {
public:
    explicit Api(Services& s) : s_(s) {}
    void install(Router& router);
    // Creates the development test accounts with the developer password.
    void seedDevAccounts(const DevSettings& dev);

    // A token whose signature and expiry hold; the account is checked by authenticate().
    bool tokenSigned(const HttpRequest& req) const;
    // verifyToken, remembering the last valid token of the calling thread.
    std::optional<TokenClaims> claimsOf(const std::string& token, std::int64_t nowSeconds) const;
    std::optional<std::int64_t> authenticate(const HttpRequest& req);
    static std::string envelopeText(int code, const std::string& msg);

private:
    using Handler = json (Api::*)(Ctx&);
    // A path ending in "/" takes its last segment as the request's tail.
    // ownTokenCheck: the handler checks the token's generation in its own query, which saves
    // the polls a round trip; it must refuse with 401 when that check fails.
    // quick: a handler that only reads is tried on the I/O thread first when the database
    // can read without waiting.
    void route(Router& router, const char* method, const std::string& path, Access access,
               bool statusFromCode, Handler h, WorkerPool pool = WorkerPool::Db,
               bool ownTokenCheck = false, bool quick = false);
    // For handlers with their own token check: a request for another account than the
    // token's is judged by the full check first, so a revoked token still reads 401.
    void mustBeSelfChecked(Ctx& ctx, std::int64_t id);

    // account
    json smsRequest(Ctx&);
    json smsLogin(Ctx&);
    json passwordLogin(Ctx&);
    json forgetPassword(Ctx&);
    json updatePassword(Ctx&);
    json updateProfile(Ctx&);
    json uploadAvatar(Ctx&);
    // friends and messages
    json addFriend(Ctx&);
    json deleteFriend(Ctx&);
    json accountInfo(Ctx&);
    json selectAccounts(Ctx&);
    json friends(Ctx&);
    json inbox(Ctx&);
    json agreeFriend(Ctx&);
    json sendMessage(Ctx&);
    json conversation(Ctx&);
    json markRead(Ctx&);
    json agreeShare(Ctx&);
    json shareStreet(Ctx&);
    json shareSugar(Ctx&);
    json messageContent(Ctx&);
    // The poll's validator from the account's change counter; true (and the answer is 304)
    // when the client sent it back. Checks the token's generation when asked to.
    bool unchanged(Ctx& ctx, std::int64_t account, const std::string& kind, bool checkToken);
    // maps
    json getMap(Ctx&);
    json updateMap(Ctx&);
    json viewMap(Ctx&);
    json addSugar(Ctx&);
    json shareSugars(Ctx&);
    json shareStreets(Ctx&);
    json receivedShares(Ctx&, int kind,
                        const std::function<json(const std::string&, const std::string&,
                                                 const std::string&, const std::string&)>& record);
    json deleteShare(Ctx&);

    void checkCode(Connection& c, const std::string& phone, const std::string& code,
                   std::int64_t now, std::optional<Refusal>& wrong);
    json loginResult(Connection& c, std::int64_t accountId, std::int64_t now);
    std::string avatarUrl(const std::string& file) const;
    // Refuses with 429 past perMinute requests of this kind by the caller's account.
    void limit(const Ctx& ctx, const char* what, int perMinute);
    // Takes one of the caller's address's password hashes for this minute.
    bool hashSlot(Connection& c, const Ctx& ctx);

    Services& s_;
};

}  // namespace server

// The request plumbing shared by every route: access rules and the envelope. The routes
// themselves live per area in routes/, over the store layer in store/ that owns the SQL.
#include "server/Api.h"

#include <unordered_map>

#include "server/Validate.h"
#include "server/routes/Params.h"
#include "server/store/AccountStore.h"

namespace server {
namespace {

// "<account>-<16 hex>.png" or ".jpg", as uploads are named.
bool isAvatarName(const std::string& name) {
    // The length check must come first, as the loops and substr below rely on it. For "12-" plus
    // 16 hex digits and ".png", dash is 2 and the size must be 2 + 1 + 16 + 4 = 23. Since only
    // digits, lowercase hex and one of two endings pass, a name with a slash or ".." is rejected
    // before it reaches the file store.
    size_t dash = name.find('-');
    if (dash == 0 || dash == std::string::npos || name.size() != dash + 1 + 16 + 4) return false;
    for (size_t i = 0; i < dash; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    for (size_t i = dash + 1; i < dash + 17; ++i)
        if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f')))
            return false;
    std::string ext = name.substr(dash + 17);
    return ext == ".png" || ext == ".jpg";
}

}  // namespace

// Invalid UTF-8 in msg is replaced rather than thrown on, so building an error reply does not
// itself fail.
std::string Api::envelopeText(int code, const std::string& msg) {
    return envelope(code, msg, nullptr).dump(-1, ' ', false, json::error_handler_t::replace);
}

// An account without a picture gets an empty string, not a link to the bare folder.
std::string Api::avatarUrl(const std::string& file) const {
    return file.empty() ? std::string() : s_.settings.publicUrl + "/avatar/" + file;
}

// --- plumbing -----------------------------------------------------------------------------

namespace {
// Returns the text after "Bearer ", or an empty string when the header is missing, has another
// scheme or carries nothing after the prefix. The prefix is matched with exact case.
std::string bearer(const HttpRequest& req) {
    std::string h = req.header("authorization");
    const std::string prefix = "Bearer ";
    if (h.size() <= prefix.size() || h.compare(0, prefix.size(), prefix) != 0) return {};
    return h.substr(prefix.size());
}
}  // namespace

std::optional<TokenClaims> Api::claimsOf(const std::string& token, std::int64_t nowSeconds) const {
    // Each thread remembers the tokens it has verified: an I/O thread serves its clients in
    // turn, so a poll's token need not have its signature checked on every request. Only
    // valid tokens are kept (the expiry is still checked each time), and the map is emptied
    // when it is full, so it stays within a few MB: room for every client of a loop that
    // serves thousands.
    // The last one is kept apart too: a request asks for its token twice, before and after
    // its route is found.
    struct Verified {
        // The claims hold only for the keys that verified them. If a thread comes to serve an Api
        // with other keys, the change of address empties its cache.
        const Keys* keys = nullptr;
        std::unordered_map<std::string, TokenClaims> claims;
        std::string lastToken;
        TokenClaims lastClaims;
    };
    constexpr size_t kVerifiedTokens = 16384;
    thread_local Verified verified;
    if (verified.keys != &s_.keys) {
        verified.claims.clear();
        verified.lastToken.clear();
        verified.keys = &s_.keys;
    }
    // A token is already expired in the second it names: expiresAt 1000 is refused when nowSeconds
    // is 1000. An expired entry stays in the map but gives no claims.
    auto known = [&](const TokenClaims& c) -> std::optional<TokenClaims> {
        if (c.expiresAt <= nowSeconds) return std::nullopt;
        return c;
    };
    // lastToken starts out empty, so an empty token would match it and be answered from blank
    // claims. It goes straight to verifyToken instead.
    if (token.empty()) return verifyToken(s_.keys, token, nowSeconds);
    if (token == verified.lastToken) return known(verified.lastClaims);
    if (auto it = verified.claims.find(token); it != verified.claims.end()) {
        verified.lastToken = token;
        verified.lastClaims = it->second;
        return known(it->second);
    }
    auto claims = verifyToken(s_.keys, token, nowSeconds);
    if (claims) {
        // Emptying the whole map costs only one new signature check for each token that comes
        // back.
        if (verified.claims.size() >= kVerifiedTokens) verified.claims.clear();
        verified.claims.emplace(token, *claims);
        verified.lastToken = token;
        verified.lastClaims = *claims;
    }
    return claims;
}

// Checks the token itself without a database read. Whether its generation is still the account's
// current one is left to authenticate.
bool Api::tokenSigned(const HttpRequest& req) const {
    std::string token = bearer(req);
    return !token.empty() && claimsOf(token, nowMs() / 1000).has_value();
}

// Besides the token's own validity, its generation must equal the one stored for the account.
// Changing the stored number thus ends all tokens issued before, even those not yet expired, and
// the cache in claimsOf does not delay that.
std::optional<std::int64_t> Api::authenticate(const HttpRequest& req) {
    std::string token = bearer(req);
    if (token.empty()) return std::nullopt;
    auto claims = claimsOf(token, nowMs() / 1000);
    if (!claims) return std::nullopt;
    auto generation =
        s_.db.read([&](Connection& c) { return store::tokenGeneration(c, claims->accountId); });
    if (!generation || *generation != claims->generation) return std::nullopt;
    return claims->accountId;
}

// On routes with ownTokenCheck the account comes from the token alone, its generation not yet
// compared. A request for the caller's own id passes, as the handler's query makes that
// comparison. For another id the full check runs first, so an outdated token is answered with 401
// before mustBeSelf judges the id.
void Api::mustBeSelfChecked(Ctx& ctx, std::int64_t id) {
    if (ctx.account && *ctx.account == id) return;
    if (ctx.tokenGeneration >= 0 && !authenticate(ctx.req)) refuse(401, kNoLogin);
    mustBeSelf(ctx, id);
}

void Api::route(Router& router, const char* method, const std::string& path, Access access,
                bool statusFromCode, Handler h, WorkerPool pool, bool ownTokenCheck, bool quick) {
    // Wraps the handler in the steps shared by these routes: check parameters, parse the body,
    // find the account, call the handler, build the reply. Everything but this is captured by copy
    // because the closure outlives route(); the Api itself must outlive the router.
    auto run = [this, access, statusFromCode, h, ownTokenCheck](HttpRequest& req) {
        Ctx ctx{req, nullptr, nowMs(), std::nullopt, req.client};
        int code = 200;
        std::string msg = "成功";
        json data = nullptr;
        try {
            // Keys are only ever looked up, never stored; values reach handlers and are bounded.
            if (req.params.size() > 16) refuse(400, kBadParams);
            for (auto& [k, v] : req.params)
                if (v.size() > 1024 || !isValidUtf8(v)) refuse(400, kBadParams);
            // Multipart bodies are left unparsed for the handler. Otherwise a body must be a JSON
            // object, and a POST without one is refused, while other methods may leave it out.
            bool multipart = isMultipart(req);
            if (!multipart && !req.body.empty()) {
                if (!parseJsonObject(req.body, 32, ctx.body)) refuse(400, kBadJson);
            } else if (!multipart && req.method == "POST") {
                refuse(400, kBadJson);
            }
            if (access != Access::Public) {
                if (ownTokenCheck) {
                    // Only signature and expiry are checked here. The generation is passed on in
                    // ctx for the handler to compare in its own query, which saves a separate
                    // database read.
                    if (auto claims = claimsOf(bearer(req), ctx.now / 1000)) {
                        ctx.account = claims->accountId;
                        ctx.tokenGeneration = claims->generation;
                    }
                } else if (req.authenticated) {
                    ctx.account = req.account;
                } else {
                    // A stale token next to a reset ticket must not block the reset; the
                    // handler decides when the token is optional.
                    ctx.account = authenticate(req);
                }
            }
            // With TokenIfSent the handler still runs without an account and has to cope with an
            // empty ctx.account.
            if (access == Access::Token && !ctx.account) refuse(401, kNoLogin);
            data = (this->*h)(ctx);
        } catch (const Refusal& r) {
            // The catch order matters: json::exception derives from std::exception, so behind the
            // general case a bad field type would be answered with 500 instead of 400. Database
            // and internal details go to stderr only, and the client gets a general message.
            code = r.code;
            msg = r.msg;
        } catch (const DbError& e) {
            fprintf(stderr, "database error: %s\n", e.what());
            code = 500;
            msg = "服务器繁忙，请稍后再试";
        } catch (const json::exception&) {
            code = 400;
            msg = kBadJson;
        } catch (const std::exception& e) {
            fprintf(stderr, "internal error: %s\n", e.what());
            code = 500;
            msg = "服务器内部错误";
        }
        if (code != 200) data = nullptr;
        HttpResponse res;
        res.code = code;
        // Without statusFromCode the error code travels only in the envelope and the HTTP status
        // is left alone. With it, a refusal with 401 also gets status 401, and a code outside 400
        // to 499 becomes 500.
        if (statusFromCode && code != 200) res.status = code >= 400 && code < 500 ? code : 500;
        if (code == 200) res.etag = ctx.etag;
        if (code == 200 && ctx.notModified) {
            res.status = 304;
        } else if (code == 200 && ctx.rawData) {
            // rawData is JSON text that is already serialised, and it is spliced in without being
            // parsed, so the handler must supply one complete value. The wrapper takes 35 bytes in
            // UTF-8, which the extra 40 cover without another allocation.
            res.body.reserve(ctx.rawData->size() + 40);
            res.body = R"({"code":200,"msg":"成功","data":)";
            res.body += *ctx.rawData;
            res.body += '}';
        } else {
            res.body = envelope(code, msg, std::move(data))
                           .dump(-1, ' ', false, json::error_handler_t::replace);
        }
        return res;
    };
    Route r{access, statusFromCode, pool, run, nullptr};
    if (quick && (s_.db.quickReads() || s_.db.fiberReads())) {
        // Quick reads are preferred. When they are off, the condition above guarantees fiberReads,
        // and the route is marked to run its quick path in a fiber.
        r.quickInFiber = !s_.db.quickReads();
        r.quick = [run](HttpRequest& req) {
            Database::QuickScope scope;
            try {
                return run(req);
            } catch (const WouldWait&) {
                // Gives up the quick attempt and asks for a worker. The handler may have been
                // stopped halfway, so only routes that just read should be marked quick. WouldWait
                // must not derive from a type that run catches, or it would become a 500 reply and
                // never arrive here.
                throw RunOnWorker{};
            }
        };
    }
    if (path.size() > 1 && path.compare(path.size() - 2, 2, "/*") == 0)
        router.prefix(method, path.substr(0, path.size() - 1), std::move(r));
    else
        router.exact(method, path, std::move(r));
}

// The bool after the access rule is statusFromCode, which only the two DELETE routes turn on.
// After the pool come ownTokenCheck and quick.
void Api::install(Router& sv) {
    using A = Access;
    route(sv, "GET", "/account/sms", A::Public, false, &Api::smsRequest);
    route(sv, "POST", "/account/sms/login", A::Public, false, &Api::smsLogin);
    route(sv, "POST", "/account/login", A::Public, false, &Api::passwordLogin, WorkerPool::Hash);
    route(sv, "POST", "/account/forget/password", A::Public, false, &Api::forgetPassword);
    route(sv, "POST", "/account/update/password", A::TokenIfSent, false, &Api::updatePassword,
          WorkerPool::Hash);
    route(sv, "POST", "/account/update", A::Token, false, &Api::updateProfile);
    route(sv, "POST", "/account/upload/avatar", A::Token, false, &Api::uploadAvatar);

    route(sv, "POST", "/friend/add", A::Token, false, &Api::addFriend);
    route(sv, "DELETE", "/friend/delete", A::Token, true, &Api::deleteFriend);
    route(sv, "GET", "/friend/getAccountInfo", A::Token, false, &Api::accountInfo);
    route(sv, "GET", "/friend/selectAccounts", A::Token, false, &Api::selectAccounts);
    // The polls check the token in the query that reads their answer, and only read.
    route(sv, "GET", "/friend/getFriends", A::Token, false, &Api::friends, WorkerPool::Db, true,
          true);
    route(sv, "GET", "/friend/getMesaage", A::Token, false, &Api::inbox, WorkerPool::Db, true,
          true);
    route(sv, "GET", "/friend/agreedFriend", A::Token, false, &Api::agreeFriend);
    route(sv, "POST", "/friend/send/message", A::Token, false, &Api::sendMessage);
    // Quick, but without ownTokenCheck: run does the full token check before the handler, unlike
    // for the two polls above.
    route(sv, "GET", "/friend/getFriendMessages", A::Token, false, &Api::conversation,
          WorkerPool::Db, false, true);
    route(sv, "PUT", "/friend/updateStatus", A::Token, false, &Api::markRead);
    route(sv, "GET", "/friend/agreedShare", A::Token, false, &Api::agreeShare);
    route(sv, "GET", "/friend/getMessageContent", A::Token, false, &Api::messageContent);
    route(sv, "POST", "/friend/share/street", A::Token, false, &Api::shareStreet);
    route(sv, "POST", "/friend/share/sugar", A::Token, false, &Api::shareSugar);

    route(sv, "GET", "/map/getMap/*", A::Token, false, &Api::getMap);
    route(sv, "POST", "/map/update", A::Token, false, &Api::updateMap);
    route(sv, "PUT", "/map/view/", A::Token, false, &Api::viewMap);
    route(sv, "POST", "/map/addSugar", A::Token, false, &Api::addSugar);
    route(sv, "GET", "/map/getShareSugar/*", A::Token, false, &Api::shareSugars);
    route(sv, "GET", "/map/getShareStreet/*", A::Token, false, &Api::shareStreets);
    route(sv, "DELETE", "/map/delete/*", A::Token, true, &Api::deleteShare);

    // Avatars are public images: the app downloads them by URL like any picture.
    Route avatar;
    // Registered without route(), so none of its checks or its envelope apply to a picture that is
    // found. A malformed name and a missing file get the same 404.
    avatar.handler = [this](HttpRequest& req) {
        HttpResponse res;
        const std::string& name = req.tail;
        std::optional<std::string> bytes;
        if (isAvatarName(name)) bytes = s_.files.get(name);
        if (!bytes) {
            res.status = res.code = 404;
            res.body = envelopeText(404, "接口不存在");
            return res;
        }
        res.body = std::move(*bytes);
        // isAvatarName lets only .png and .jpg through, so whatever is not .png here is a JPEG by
        // name.
        res.contentType = name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0
                              ? "image/png"
                              : "image/jpeg";
        return res;
    };
    sv.prefix("GET", "/avatar/", std::move(avatar));
}

}  // namespace server

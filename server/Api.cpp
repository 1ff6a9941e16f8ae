#include "server/Api.h"

#include <chrono>
#include <ctime>
#include <random>

#include "server/JsonText.h"
#include "server/Validate.h"

namespace server {
namespace {

const char* const kBadParams = "参数错误";
const char* const kBadJson = "请求格式错误";
const char* const kNoLogin = "登录已失效，请重新登录";
const char* const kForbidden = "无权操作";
const char* const kNoUser = "该用户不存在";
const char* const kNotFriends = "你们还不是好友";
const char* const kBadStreet = "街区数据格式不正确";

std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string timeText(std::int64_t ms) {
    std::time_t t = static_cast<std::time_t>(ms / 1000);
    // Lists repeat the same few times; localtime is costly enough to remember the last one.
    thread_local std::time_t lastT = -1;
    thread_local std::string lastText;
    if (t == lastT) return lastText;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    lastT = t;
    lastText = buf;
    return lastText;
}

[[noreturn]] void refuse(int code, const std::string& msg) {
    throw Refusal{code, msg};
}

json envelope(int code, const std::string& msg, json data) {
    json e = json::object();
    e["code"] = code;
    e["msg"] = msg;
    e["data"] = std::move(data);
    return e;
}

// --- reading parameters -------------------------------------------------------------------

const json* member(const Ctx& c, const char* name) {
    if (!c.body.is_object()) return nullptr;
    auto it = c.body.find(name);
    return it == c.body.end() || it->is_null() ? nullptr : &*it;
}

std::int64_t idOf(const json* v) {
    if (v) {
        if (v->is_string()) {
            if (auto id = parseId(v->get<std::string>())) return *id;
        } else if (v->is_number_unsigned() ||
                   (v->is_number_integer() && v->get<std::int64_t>() > 0)) {
            auto n = v->get<std::int64_t>();
            if (n > 0 && n < 1000000000000000000LL) return n;
        }
    }
    refuse(400, kBadParams);
}

std::int64_t idMember(const Ctx& c, const char* name) {
    return idOf(member(c, name));
}

std::int64_t idQuery(const Ctx& c, const char* name) {
    if (!c.req.hasParam(name)) refuse(400, kBadParams);
    auto id = parseId(c.req.param(name));
    if (!id) refuse(400, kBadParams);
    return *id;
}

std::int64_t idPath(const Ctx& c) {
    auto id = parseId(c.req.tail);
    if (!id) refuse(400, kBadParams);
    return *id;
}

void mustBeSelf(const Ctx& c, std::int64_t id) {
    if (!c.account || *c.account != id) refuse(403, kForbidden);
}

// Absent or null gives nullopt; anything but a text, or a text over maxBytes, is refused.
std::optional<std::string> textMember(const Ctx& c, const char* name, size_t maxBytes,
                                      const char* msg = kBadParams) {
    const json* v = member(c, name);
    if (!v) return std::nullopt;
    if (!v->is_string()) refuse(400, msg);
    std::string s = v->get<std::string>();
    if (s.size() > maxBytes) refuse(400, msg);
    return s;
}

std::string requiredText(const Ctx& c, const char* name, size_t maxBytes,
                         const char* msg = kBadParams) {
    auto v = textMember(c, name, maxBytes, msg);
    if (!v) refuse(400, msg);
    return *v;
}

// A number or its decimal text.
std::optional<std::int64_t> intMember(const Ctx& c, const char* name, std::int64_t lo,
                                      std::int64_t hi, const char* msg = kBadParams) {
    const json* v = member(c, name);
    if (!v) return std::nullopt;
    std::int64_t n = 0;
    if (v->is_number_unsigned()) {
        // Read as signed, a large unsigned number would wrap to a small negative one.
        auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(hi)) refuse(400, msg);
        n = static_cast<std::int64_t>(u);
    } else if (v->is_number_integer()) {
        n = v->get<std::int64_t>();
    } else if (v->is_string()) {
        std::string s = v->get<std::string>();
        bool neg = !s.empty() && s[0] == '-';
        auto id = parseId(neg ? s.substr(1) : s);
        if (!id && s != "0") refuse(400, msg);
        n = id ? (neg ? -*id : *id) : 0;
    } else {
        refuse(400, msg);
    }
    if (n < lo || n > hi) refuse(400, msg);
    return n;
}

// A street as JSON text: refused as too large before its format is looked at.
std::string streetText(const Ctx& c, const char* name) {
    const json* v = member(c, name);
    if (!v || !v->is_string()) refuse(400, kBadStreet);
    const std::string& s = v->get_ref<const std::string&>();
    if (s.size() > kMaxStreetBytes) refuse(413, "街区数据过大，最多4MB");
    if (!isJsonObjectText(s)) refuse(400, kBadStreet);
    return s;
}

bool boolQuery(const Ctx& c, const char* name) {
    if (!c.req.hasParam(name)) refuse(400, kBadParams);
    auto b = parseBool(c.req.param(name));
    if (!b) refuse(400, kBadParams);
    return *b;
}

std::string phoneOf(const std::string& phone) {
    if (!isMobilePhone(phone)) refuse(400, "手机号格式不正确");
    return phone;
}

// --- records ------------------------------------------------------------------------------

bool activeFriends(Connection& c, std::int64_t a, std::int64_t b) {
    Rows r = c.query(
        "SELECT COUNT(*) FROM friends WHERE ((account_id = $1 AND friend_id = $2) OR "
        "(account_id = $2 AND friend_id = $1)) AND deleted = 0",
        {a, b});
    return r[0].integer(0) == 2;
}

const char* const kMessageColumns =
    "SELECT m.id, m.sender_id, m.content, m.message_type, m.status, a.user_name, m.created_at, "
    "m.agreed "
    "FROM messages m JOIN accounts a ON a.id = m.sender_id ";

void writeMessage(JsonText& w, const Row& r) {
    w.beginObject()
        .key("id")
        .value(r.text(0))
        .key("friendId")
        .value(r.text(1))
        .key("message")
        .value(r.text(2))
        .key("messageType")
        .value(r.integer(3))
        .key("status")
        .value(r.boolean(4))
        .key("userName")
        .value(r.text(5))
        .key("createTime")
        .value(timeText(r.integer(6)))
        .key("agreed")
        .value(r.integer(7))
        .endObject();
}

std::string messageList(const Rows& rows) {
    std::string out;
    out.reserve(64 + rows.size() * 160);
    JsonText w(out);
    w.beginArray();
    for (const auto& row : rows) writeMessage(w, row);
    w.endArray();
    return out;
}

std::int64_t insertMessage(Connection& c, std::int64_t from, std::int64_t to,
                           const std::string& content, int type, int agreed, std::int64_t now) {
    Rows r = c.query(
        "INSERT INTO messages (sender_id, receiver_id, content, message_type, status, agreed, "
        "created_at) "
        "VALUES ($1, $2, $3, $4, 0, $5, $6) RETURNING id",
        {from, to, content, type, agreed, now});
    return r[0].integer(0);
}

bool accountExists(Connection& c, std::int64_t id) {
    return !c.query("SELECT 1 FROM accounts WHERE id = $1", {id}).empty();
}

// Fixed-window counter kept in the database, so every instance sees the same count.
// Returns false (and counts nothing) once `limit` hits fell into the current window.
bool takeSlot(Connection& c, const std::string& key, std::int64_t now, std::int64_t windowMs,
              int limit) {
    Rows r = c.query("SELECT window_start, count FROM counters WHERE key = $1", {key});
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

constexpr std::int64_t kLockMs = 15LL * 60 * 1000;
constexpr int kLockFailures = 5;

bool lockedOut(Connection& c, const std::string& key, std::int64_t now) {
    Rows r = c.query("SELECT window_start, count FROM counters WHERE key = $1", {key});
    return !r.empty() && r[0].integer(1) >= kLockFailures && now - r[0].integer(0) < kLockMs;
}

// The lock runs for 15 minutes from the failure that reached the limit.
void countFailure(Connection& c, const std::string& key, std::int64_t now) {
    // Now and then drop counters whose window is long over, so probes cannot grow the table.
    thread_local std::minstd_rand rng(std::random_device{}());
    if (rng() % 64 == 0)
        c.query("DELETE FROM counters WHERE window_start < $1", {now - 24LL * 3600 * 1000});
    Rows r = c.query("SELECT window_start, count FROM counters WHERE key = $1", {key});
    std::int64_t count = 1;
    if (!r.empty() && now - r[0].integer(0) < kLockMs) count = r[0].integer(1) + 1;
    std::int64_t start =
        (r.empty() || count == 1 || count >= kLockFailures) ? now : r[0].integer(0);
    c.query(
        "INSERT INTO counters (key, window_start, count) VALUES ($1, $2, $3) "
        "ON CONFLICT (key) DO UPDATE SET window_start = $2, count = $3",
        {key, start, count});
}

// Per-account backoff, on top of the phone+address lock: past kAccountFreeFailures failures
// from any addresses, each further guess waits twice as long as the one before, up to the
// lock time. It bounds guessing spread over many addresses.
constexpr int kAccountFreeFailures = 10;

std::int64_t accountWaitMs(std::int64_t failures) {
    if (failures < kAccountFreeFailures) return 0;
    int doublings = static_cast<int>(std::min<std::int64_t>(failures - kAccountFreeFailures, 20));
    return std::min<std::int64_t>(1000LL << doublings, kLockMs);
}

std::optional<Refusal> guessRefusal(Connection& c, const std::string& phone, const std::string& ip,
                                    std::int64_t now) {
    const Refusal locked{429, "密码错误次数过多，请15分钟后再试"};
    if (lockedOut(c, "pw-fail:" + phone + "|" + ip, now)) return locked;
    Rows r =
        c.query("SELECT window_start, count FROM counters WHERE key = $1", {"pw-acct:" + phone});
    if (!r.empty() && now - r[0].integer(0) < kLockMs &&
        now - r[0].integer(0) < accountWaitMs(r[0].integer(1)))
        return locked;
    return std::nullopt;
}

void countGuess(Connection& c, const std::string& phone, const std::string& ip, std::int64_t now) {
    countFailure(c, "pw-fail:" + phone + "|" + ip, now);
    // The account's count keeps the time of its latest failure; 15 quiet minutes reset it.
    c.query(
        "INSERT INTO counters (key, window_start, count) VALUES ($1, $2, 1) "
        "ON CONFLICT (key) DO UPDATE SET count = CASE WHEN $2 - counters.window_start >= $3 "
        "THEN 1 ELSE counters.count + 1 END, window_start = $2",
        {"pw-acct:" + phone, now, kLockMs});
}

void clearGuesses(Connection& c, const std::string& phone, const std::string& ip) {
    c.query("DELETE FROM counters WHERE key = $1 OR key = $2",
            {"pw-fail:" + phone + "|" + ip, "pw-acct:" + phone});
}

std::string upperHex(std::string s) {
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'f') ch = static_cast<char>(ch - 'a' + 'A');
    return s;
}

std::string passwordOf(const Ctx& c, const char* name, const char* msg) {
    auto v = textMember(c, name, 64, msg);
    if (!v || !isHex32(*v)) refuse(400, msg);
    return upperHex(*v);
}

// "<account>-<16 hex>.png" or ".jpg", as uploads are named.
bool isAvatarName(const std::string& name) {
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

Rows Api::query(const std::string& sql, const std::vector<Param>& params) {
    return s_.db.read([&](Connection& c) { return c.query(sql, params); });
}

std::string Api::envelopeText(int code, const std::string& msg) {
    return envelope(code, msg, nullptr).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string Api::avatarUrl(const std::string& file) const {
    return file.empty() ? std::string() : s_.settings.publicUrl + "/avatar/" + file;
}

// --- plumbing -----------------------------------------------------------------------------

namespace {
std::string bearer(const HttpRequest& req) {
    std::string h = req.header("authorization");
    const std::string prefix = "Bearer ";
    if (h.size() <= prefix.size() || h.compare(0, prefix.size(), prefix) != 0) return {};
    return h.substr(prefix.size());
}
}  // namespace

bool Api::tokenSigned(const HttpRequest& req) const {
    std::string token = bearer(req);
    return !token.empty() && verifyToken(s_.keys, token, nowMs() / 1000).has_value();
}

std::optional<std::int64_t> Api::authenticate(const HttpRequest& req) {
    std::string token = bearer(req);
    if (token.empty()) return std::nullopt;
    auto claims = verifyToken(s_.keys, token, nowMs() / 1000);
    if (!claims) return std::nullopt;
    Rows r = query("SELECT token_gen FROM accounts WHERE id = $1", {claims->accountId});
    if (r.empty() || r[0].integer(0) != claims->generation) return std::nullopt;
    return claims->accountId;
}

void Api::route(Router& router, const char* method, const std::string& path, Access access,
                bool statusFromCode, Handler h, WorkerPool pool) {
    auto run = [this, access, statusFromCode, h](HttpRequest& req) {
        Ctx ctx{req, nullptr, nowMs(), std::nullopt, req.client};
        int code = 200;
        std::string msg = "成功";
        json data = nullptr;
        try {
            // Keys are only ever looked up, never stored; values reach handlers and are bounded.
            if (req.params.size() > 16) refuse(400, kBadParams);
            for (auto& [k, v] : req.params)
                if (v.size() > 1024 || !isValidUtf8(v)) refuse(400, kBadParams);
            bool multipart = isMultipart(req);
            if (!multipart && !req.body.empty()) {
                if (!isJsonObjectText(req.body, 32)) refuse(400, kBadJson);
                ctx.body = json::parse(req.body);
            } else if (!multipart && req.method == "POST") {
                refuse(400, kBadJson);
            }
            if (access != Access::Public)
                // A stale token next to a reset ticket must not block the reset; the handler
                // decides when the token is optional.
                ctx.account = req.authenticated ? req.account : authenticate(req);
            if (access == Access::Token && !ctx.account) refuse(401, kNoLogin);
            data = (this->*h)(ctx);
        } catch (const Refusal& r) {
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
        if (statusFromCode && code != 200) res.status = code >= 400 && code < 500 ? code : 500;
        if (code == 200 && ctx.rawData) {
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
    Route r{access, statusFromCode, pool, run};
    if (path.size() > 1 && path.compare(path.size() - 2, 2, "/*") == 0)
        router.prefix(method, path.substr(0, path.size() - 1), std::move(r));
    else
        router.exact(method, path, std::move(r));
}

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
    route(sv, "GET", "/friend/getFriends", A::Token, false, &Api::friends);
    route(sv, "GET", "/friend/getMesaage", A::Token, false, &Api::inbox);
    route(sv, "GET", "/friend/agreedFriend", A::Token, false, &Api::agreeFriend);
    route(sv, "POST", "/friend/send/message", A::Token, false, &Api::sendMessage);
    route(sv, "GET", "/friend/getFriendMessages", A::Token, false, &Api::conversation);
    route(sv, "PUT", "/friend/updateStatus", A::Token, false, &Api::markRead);
    route(sv, "GET", "/friend/agreedShare", A::Token, false, &Api::agreeShare);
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
        res.contentType = name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0
                              ? "image/png"
                              : "image/jpeg";
        return res;
    };
    sv.prefix("GET", "/avatar/", std::move(avatar));
}

// --- accounts -----------------------------------------------------------------------------

json Api::loginResult(Connection& c, std::int64_t id, std::int64_t now) {
    Rows r = c.query(
        "SELECT id, phone, password_hash, user_name, avatar, birthday, skin, age, gender, "
        "map_status, "
        "update_status, token_gen FROM accounts WHERE id = $1",
        {id});
    if (r.empty()) refuse(404, kNoUser);
    const Row& a = r[0];
    std::string token =
        issueToken(s_.keys, {id, a.integer(11), now / 1000 + kTokenLifetimeSeconds});
    return json{{"accountId", a.text(0)},
                {"token", token},
                {"avatar", avatarUrl(a.text(4))},
                {"phone", a.text(1)},
                {"password", nullptr},
                {"hasPassword", !a.isNull(2)},
                {"userName", a.text(3)},
                {"birthday", a.text(5)},
                {"skin", a.integer(6)},
                {"age", a.text(7)},
                {"gender", a.text(8)},
                {"mapStatus", a.boolean(9)},
                {"updateStatus", a.boolean(10)}};
}

json Api::smsRequest(Ctx& ctx) {
    std::string phone = phoneOf(ctx.req.param("phone"));
    const std::int64_t now = ctx.now;
    std::string code = randomDigits(6);
    auto refusal = s_.db.transact(true, [&](Connection& c) -> std::optional<Refusal> {
        if (!takeSlot(c, "sms-ip:" + ctx.ip, now, 3600LL * 1000, s_.settings.smsPerIpPerHour))
            return Refusal{429, "请求过于频繁，请稍后再试"};
        // One budget for every phone and address together: codes cost money.
        if (!takeSlot(c, "sms-all", now, 3600LL * 1000, s_.settings.smsPerHour))
            return Refusal{429, "验证码发送繁忙，请稍后再试"};
        Rows r = c.query("SELECT sent_at, day, day_count FROM sms_codes WHERE phone = $1", {phone});
        std::int64_t day = now / (24LL * 3600 * 1000), count = 0;
        if (!r.empty()) {
            if (now - r[0].integer(0) < s_.settings.smsResendSeconds * 1000LL)
                return Refusal{429, "请求过于频繁，请稍后再试"};
            if (r[0].integer(1) == day) count = r[0].integer(2);
        }
        if (count >= s_.settings.smsPerPhonePerDay)
            return Refusal{429, "今日验证码发送次数已达上限，请明天再试"};
        c.query(
            "INSERT INTO sms_codes (phone, code_hash, expires_at, tries, sent_at, day, day_count) "
            "VALUES ($1, $2, $3, 0, $4, $5, $6) ON CONFLICT (phone) DO UPDATE SET code_hash = $2, "
            "expires_at = $3, tries = 0, sent_at = $4, day = $5, day_count = $6",
            {phone, hmacHex(s_.keys.code, phone + ":" + code), now + 5 * 60 * 1000, now, day,
             count + 1});
        return std::nullopt;
    });
    if (refusal) throw *refusal;
    if (!s_.sms.send(phone, code, timeText(now))) {
        // Nothing was delivered: drop the code and free the 60-second window.
        s_.db.transact(true, [&](Connection& c) {
            c.query(
                "UPDATE sms_codes SET code_hash = '', sent_at = 0, day_count = day_count - 1 WHERE "
                "phone = $1",
                {phone});
        });
        refuse(500, "验证码发送失败，请稍后再试");
    }
    return nullptr;
}

// Consumes a right code; a wrong one costs a try, recorded even though the request fails.
void Api::checkCode(Connection& c, const std::string& phone, const std::string& code,
                    std::int64_t now, std::optional<Refusal>& wrong) {
    Rows r =
        c.query("SELECT code_hash, expires_at, tries FROM sms_codes WHERE phone = $1", {phone});
    if (r.empty() || r[0].text(0).empty() || r[0].integer(1) <= now || r[0].integer(2) >= 5)
        refuse(400, "验证码已失效，请重新获取");
    if (!equalConstantTime(r[0].text(0), hmacHex(s_.keys.code, phone + ":" + code))) {
        c.query("UPDATE sms_codes SET tries = tries + 1 WHERE phone = $1", {phone});
        wrong = Refusal{400, "验证码错误"};
        return;
    }
    c.query("UPDATE sms_codes SET code_hash = '' WHERE phone = $1", {phone});
}

namespace {
std::string codeOf(const Ctx& ctx, const char* name) {
    auto code = textMember(ctx, name, 16, "验证码错误");
    if (!code || code->size() != 6 || code->find_first_not_of("0123456789") != std::string::npos)
        refuse(400, "验证码错误");
    return *code;
}
}  // namespace

json Api::smsLogin(Ctx& ctx) {
    std::string phone = phoneOf(requiredText(ctx, "phone", 32, "手机号格式不正确"));
    std::string code = codeOf(ctx, "code");
    std::optional<Refusal> wrong;
    json result = s_.db.transact(true, [&](Connection& c) -> json {
        wrong.reset();
        checkCode(c, phone, code, ctx.now, wrong);
        if (wrong) return nullptr;
        Rows r = c.query("SELECT id FROM accounts WHERE phone = $1", {phone});
        std::int64_t id =
            r.empty()
                ? c.query("INSERT INTO accounts (phone, created_at) VALUES ($1, $2) RETURNING id",
                          {phone, ctx.now})[0]
                      .integer(0)
                : r[0].integer(0);
        return loginResult(c, id, ctx.now);
    });
    if (wrong) throw *wrong;
    return result;
}

json Api::passwordLogin(Ctx& ctx) {
    const char* const kWrong = "账号或密码错误";
    std::string phone = requiredText(ctx, "phone", 32, kWrong);
    std::string password = passwordOf(ctx, "password", kWrong);
    if (!isMobilePhone(phone)) refuse(400, kWrong);
    std::string key = "pw-fail:" + phone + "|" + ctx.ip;
    std::string stored;
    std::int64_t id = 0;
    // Every attempt counts as a failure before the slow check, so guesses sent side by side
    // cannot all pass the lock; a right password clears the count again.
    auto refusal = s_.db.transact(true, [&](Connection& c) -> std::optional<Refusal> {
        if (auto r = guessRefusal(c, phone, ctx.ip, ctx.now)) return r;
        Rows r = c.query("SELECT id, password_hash FROM accounts WHERE phone = $1", {phone});
        if (!r.empty()) {
            id = r[0].integer(0);
            stored = r[0].text(1);
        }
        // An unknown phone or an account without a password costs no hash at all.
        if (stored.empty()) return std::nullopt;
        if (!takeSlot(c, "hash-ip:" + ctx.ip, ctx.now, 60LL * 1000, s_.settings.hashPerIpPerMinute))
            return Refusal{429, "请求过于频繁，请稍后再试"};
        countGuess(c, phone, ctx.ip, ctx.now);
        return std::nullopt;
    });
    if (refusal) throw *refusal;
    if (stored.empty() || !s_.hasher.verify(stored, password)) refuse(400, kWrong);
    return s_.db.transact(true, [&](Connection& c) -> json {
        clearGuesses(c, phone, ctx.ip);
        return loginResult(c, id, ctx.now);
    });
}

json Api::forgetPassword(Ctx& ctx) {
    std::string phone = phoneOf(requiredText(ctx, "phone", 32, "手机号格式不正确"));
    std::string code = codeOf(ctx, "checkCode");
    std::string ticket = randomUrlToken(32);
    std::optional<Refusal> wrong;
    s_.db.transact(true, [&](Connection& c) {
        wrong.reset();
        checkCode(c, phone, code, ctx.now, wrong);
        if (wrong) return;
        if (c.query("SELECT 1 FROM accounts WHERE phone = $1", {phone}).empty()) {
            wrong = Refusal{404, "该手机号未注册"};
            return;
        }
        c.query("DELETE FROM reset_tickets WHERE expires_at <= $1", {ctx.now});
        c.query("INSERT INTO reset_tickets (ticket_hash, phone, expires_at) VALUES ($1, $2, $3)",
                {sha256Hex(ticket), phone, ctx.now + 10 * 60 * 1000});
    });
    if (wrong) throw *wrong;
    return json{{"resetTicket", ticket}};
}

json Api::updatePassword(Ctx& ctx) {
    std::string password = passwordOf(ctx, "password", "密码格式不正确");
    auto phone = textMember(ctx, "phone", 32, "手机号格式不正确");
    auto ticket = textMember(ctx, "resetTicket", 128);
    const char* const kBadTicket = "重置凭证无效或已过期，请重新验证";
    const char* const kBusy = "请求过于频繁，请稍后再试";
    std::int64_t id = 0;
    // Every cheap check comes first: the new password is hashed only for a request that is
    // otherwise sure to succeed.
    if (ticket && !ticket->empty()) {
        std::string p = phoneOf(phone.value_or(""));
        std::string ticketHash = sha256Hex(*ticket);
        auto refusal = s_.db.transact(true, [&](Connection& c) -> std::optional<Refusal> {
            Rows r = c.query("SELECT phone, expires_at FROM reset_tickets WHERE ticket_hash = $1",
                             {ticketHash});
            if (r.empty() || r[0].text(0) != p || r[0].integer(1) <= ctx.now)
                return Refusal{400, kBadTicket};
            Rows a = c.query("SELECT id FROM accounts WHERE phone = $1", {p});
            if (a.empty()) return Refusal{404, "该手机号未注册"};
            id = a[0].integer(0);
            if (!takeSlot(c, "hash-ip:" + ctx.ip, ctx.now, 60LL * 1000,
                          s_.settings.hashPerIpPerMinute))
                return Refusal{429, kBusy};
            return std::nullopt;
        });
        if (refusal) throw *refusal;
        std::string hashed = s_.hasher.hash(password);
        s_.db.transact(true, [&](Connection& c) {
            // Single use: only the request that deletes the ticket sets the password.
            Rows gone = c.query(
                "DELETE FROM reset_tickets WHERE ticket_hash = $1 AND phone = $2 AND expires_at > "
                "$3 RETURNING phone",
                {ticketHash, p, ctx.now});
            if (gone.empty()) refuse(400, kBadTicket);
            c.query(
                "UPDATE accounts SET password_hash = $1, token_gen = token_gen + 1 WHERE id = $2",
                {hashed, id});
        });
    } else {
        if (!ctx.account) refuse(401, kNoLogin);
        id = *ctx.account;
        std::string stored, own;
        {
            Rows r = query("SELECT phone, password_hash FROM accounts WHERE id = $1", {id});
            if (r.empty()) refuse(401, kNoLogin);
            own = r[0].text(0);
            stored = r[0].text(1);
        }
        if (phone && !phone->empty() && *phone != own) refuse(403, kForbidden);
        auto old = textMember(ctx, "oldPassword", 64, "原密码错误");
        if (!stored.empty() && (!old || !isHex32(*old))) refuse(400, "原密码错误");
        // Old-password guesses share the sign-in locks of this phone.
        auto refusal = s_.db.transact(true, [&](Connection& c) -> std::optional<Refusal> {
            if (!stored.empty())
                if (auto r = guessRefusal(c, own, ctx.ip, ctx.now)) return r;
            if (!takeSlot(c, "hash-ip:" + ctx.ip, ctx.now, 60LL * 1000,
                          s_.settings.hashPerIpPerMinute))
                return Refusal{429, kBusy};
            if (!stored.empty()) countGuess(c, own, ctx.ip, ctx.now);
            return std::nullopt;
        });
        if (refusal) throw *refusal;
        if (!stored.empty()) {
            if (!s_.hasher.verify(stored, upperHex(*old))) refuse(400, "原密码错误");
            s_.db.transact(true, [&](Connection& c) { clearGuesses(c, own, ctx.ip); });
        }
        std::string hashed = s_.hasher.hash(password);
        s_.db.transact(true, [&](Connection& c) {
            // The stored hash must still be the one the old password was checked against.
            Rows r = c.query("SELECT password_hash FROM accounts WHERE id = $1", {id});
            if (r.empty() || r[0].text(0) != stored) refuse(409, "密码已被修改，请重试");
            c.query(
                "UPDATE accounts SET password_hash = $1, token_gen = token_gen + 1 WHERE id = $2",
                {hashed, id});
        });
    }
    // Every earlier token is revoked; the caller goes on with this one.
    return s_.db.transact(false, [&](Connection& c) {
        json r = loginResult(c, id, ctx.now);
        return json{{"token", r["token"]}};
    });
}

json Api::updateProfile(Ctx& ctx) {
    std::int64_t id = idMember(ctx, "accountId");
    mustBeSelf(ctx, id);
    if (member(ctx, "password")) refuse(400, "密码请通过修改密码功能设置");
    if (member(ctx, "avatar")) refuse(400, "头像请通过上传修改");
    auto name = textMember(ctx, "userName", 256, "昵称不合法");
    if (name) {
        long units = nicknameUnits(*name);
        if (name->empty()) refuse(400, "昵称不能为空");
        if (units < 0 || hasControlChars(*name)) refuse(400, "昵称不合法");
        if (units > 16) refuse(400, "昵称过长");
    }
    std::optional<std::string> age;
    if (auto a = intMember(ctx, "age", 0, 150, "年龄不正确")) age = std::to_string(*a);
    auto birthday = textMember(ctx, "birthday", 16, "生日格式不正确");
    if (birthday && !isBirthday(*birthday)) refuse(400, "生日格式不正确");
    auto gender = textMember(ctx, "gender", 4, "性别不正确");
    if (gender && *gender != "0" && *gender != "1") refuse(400, "性别不正确");
    auto skin = intMember(ctx, "skin", 0, 9999, "皮肤编号不正确");
    return s_.db.transact(true, [&](Connection& c) -> json {
        Rows r = c.query("SELECT user_name, update_status FROM accounts WHERE id = $1", {id});
        if (r.empty()) refuse(404, kNoUser);
        bool rename = name && *name != r[0].text(0);
        if (rename && r[0].boolean(1)) refuse(409, "昵称只能修改一次");
        c.query(
            "UPDATE accounts SET user_name = COALESCE($1, user_name), age = COALESCE($2, age), "
            "birthday = COALESCE($3, birthday), gender = COALESCE($4, gender), skin = COALESCE($5, "
            "skin), "
            "update_status = CASE WHEN $6 = 1 THEN 1 ELSE update_status END WHERE id = $7",
            {rename ? Param(*name) : Param(), Param(age), Param(birthday), Param(gender),
             skin ? Param(static_cast<long long>(*skin)) : Param(), rename ? 1 : 0, id});
        json result = loginResult(c, id, ctx.now);
        result.erase("token");
        result.erase("phone");
        return result;
    });
}

json Api::uploadAvatar(Ctx& ctx) {
    auto file = multipartPart(ctx.req, "file");
    if (!file) refuse(400, "请上传头像图片");
    const std::string& b = *file;
    if (b.size() > kMaxAvatarBytes) refuse(400, "图片不能超过1MB");
    static const std::string png("\x89PNG\r\n\x1a\n", 8);
    const char* ext = nullptr;
    if (b.size() > 8 && b.compare(0, 8, png) == 0)
        ext = "png";
    else if (b.size() > 3 && static_cast<unsigned char>(b[0]) == 0xFF &&
             static_cast<unsigned char>(b[1]) == 0xD8 && static_cast<unsigned char>(b[2]) == 0xFF)
        ext = "jpg";
    if (!ext) refuse(400, "请上传PNG或JPEG图片");
    std::int64_t id = *ctx.account;
    std::string name = std::to_string(id) + "-" + randomHex(8) + "." + ext;
    try {
        s_.files.put(name, b);
    } catch (const std::exception& e) {
        // A full disk, a file size limit: the upload fails and the old avatar stays.
        fprintf(stderr, "avatar not stored: %s\n", e.what());
        refuse(500, "头像保存失败");
    }
    std::string old;
    try {
        s_.db.transact(true, [&](Connection& c) {
            Rows r = c.query("SELECT avatar FROM accounts WHERE id = $1", {id});
            old = r.empty() ? "" : r[0].text(0);
            c.query("UPDATE accounts SET avatar = $1 WHERE id = $2", {name, id});
        });
    } catch (...) {
        s_.files.remove(name);
        throw;
    }
    if (!old.empty()) s_.files.remove(old);
    return json{{"avatar", avatarUrl(name)}};
}

void Api::seedDevAccounts(const DevSettings& dev) {
    for (const auto& phone : dev.testPhones)
        if (!isMobilePhone(phone))
            throw std::runtime_error("development settings: " + phone + " is not a mobile number");
    std::string digest = md5UpperHex(dev.developerPassword);
    std::int64_t now = nowMs();
    for (const auto& phone : dev.testPhones) {
        std::string stored;
        {
            Rows r = query("SELECT password_hash FROM accounts WHERE phone = $1", {phone});
            if (!r.empty()) stored = r[0].text(0);
        }
        if (!stored.empty() && s_.hasher.verify(stored, digest)) continue;
        std::string hashed = s_.hasher.hash(digest);
        s_.db.transact(true, [&](Connection& c) {
            c.query(
                "INSERT INTO accounts (phone, password_hash, created_at) VALUES ($1, $2, $3) "
                "ON CONFLICT (phone) DO UPDATE SET password_hash = $2, token_gen = "
                "accounts.token_gen + 1",
                {phone, hashed, now});
        });
    }
}

// --- friends and messages -----------------------------------------------------------------

namespace {

json accountRecord(const Row& r, const std::string& avatarUrl) {
    return json{{"accountId", r.text(0)}, {"userName", r.text(1)},     {"avatar", avatarUrl},
                {"birthday", r.text(3)},  {"gender", r.text(4)},       {"age", r.text(5)},
                {"skin", r.integer(6)},   {"mapStatus", r.boolean(7)}, {"deleted", r.boolean(8)}};
}

// Account columns for the records above; $1 is the viewer, whose friendship row gives "deleted".
const char* const kAccountColumns =
    "SELECT a.id, a.user_name, a.avatar, a.birthday, a.gender, a.age, a.skin, a.map_status, "
    "COALESCE(f.deleted, 0) FROM accounts a LEFT JOIN friends f ON f.account_id = $1 AND "
    "f.friend_id = a.id ";

std::string chatText(const Ctx& ctx) {
    std::string text = requiredText(ctx, "content", 4 * 500, "消息内容不合法");
    long n = codePoints(text);
    if (n < 1) refuse(400, "消息内容不能为空");
    if (n > 500) refuse(400, "消息内容过长");
    if (hasControlChars(text)) refuse(400, "消息内容不合法");
    return text;
}

}  // namespace

json Api::addFriend(Ctx& ctx) {
    std::int64_t me = idMember(ctx, "accountId");
    mustBeSelf(ctx, me);
    std::int64_t other = idMember(ctx, "friendId");
    if (other == me) refuse(400, "不能添加自己为好友");
    s_.db.transact(true, [&](Connection& c) {
        if (!accountExists(c, other)) refuse(404, kNoUser);
        Rows f = c.query("SELECT deleted FROM friends WHERE account_id = $1 AND friend_id = $2",
                         {me, other});
        if (!f.empty() && !f[0].boolean(0) && activeFriends(c, me, other))
            refuse(409, "已经是好友");
        Rows p = c.query(
            "SELECT 1 FROM messages WHERE sender_id = $1 AND receiver_id = $2 AND message_type = 1 "
            "AND agreed = 2",
            {me, other});
        if (!p.empty()) refuse(409, "已发送好友申请，请等待对方回应");
        insertMessage(c, me, other, "", 1, 2, ctx.now);
    });
    return nullptr;
}

json Api::agreeFriend(Ctx& ctx) {
    std::int64_t me = idQuery(ctx, "accountId");
    mustBeSelf(ctx, me);
    std::int64_t other = idQuery(ctx, "friendId");
    bool yes = boolQuery(ctx, "agreed");
    s_.db.transact(true, [&](Connection& c) {
        Rows p = c.query(
            "SELECT id FROM messages WHERE sender_id = $1 AND receiver_id = $2 AND message_type = "
            "1 AND agreed = 2",
            {other, me});
        if (p.empty()) refuse(404, "好友申请不存在或已处理");
        c.query(
            "UPDATE messages SET agreed = $1, status = 1 WHERE sender_id = $2 AND receiver_id = $3 "
            "AND "
            "message_type = 1 AND agreed = 2",
            {yes ? 1 : 0, other, me});
        if (yes) {
            const char* link =
                "INSERT INTO friends (account_id, friend_id, deleted, created_at) VALUES ($1, $2, "
                "0, $3) "
                "ON CONFLICT (account_id, friend_id) DO UPDATE SET deleted = 0";
            c.query(link, {me, other, ctx.now});
            c.query(link, {other, me, ctx.now});
        }
    });
    return nullptr;
}

json Api::deleteFriend(Ctx& ctx) {
    std::int64_t me = idQuery(ctx, "accountId");
    mustBeSelf(ctx, me);
    std::int64_t other = idQuery(ctx, "friendId");
    s_.db.transact(true, [&](Connection& c) {
        if (c.query("SELECT 1 FROM friends WHERE account_id = $1 AND friend_id = $2", {me, other})
                .empty())
            refuse(404, "好友不存在");
        c.query("DELETE FROM friends WHERE account_id = $1 AND friend_id = $2", {me, other});
        c.query("UPDATE friends SET deleted = 1 WHERE account_id = $1 AND friend_id = $2",
                {other, me});
    });
    return nullptr;
}

void Api::limit(const Ctx& ctx, const char* what, int perMinute) {
    std::string key = std::string(what) + ":" + std::to_string(*ctx.account);
    bool ok = s_.db.transact(
        true, [&](Connection& c) { return takeSlot(c, key, ctx.now, 60LL * 1000, perMinute); });
    if (!ok) refuse(429, "查询过于频繁，请稍后再试");
}

json Api::accountInfo(Ctx& ctx) {
    std::int64_t id = idQuery(ctx, "accountId");
    // Ids are sequential: unlimited lookups would walk every profile.
    if (id != *ctx.account) limit(ctx, "lookup", s_.settings.lookupsPerMinute);
    Rows r = query(std::string(kAccountColumns) + "WHERE a.id = $2", {*ctx.account, id});
    if (r.empty()) refuse(404, kNoUser);
    return accountRecord(r[0], avatarUrl(r[0].text(2)));
}

json Api::selectAccounts(Ctx& ctx) {
    std::string key = ctx.req.param("key");
    long n = codePoints(key);
    if (n < 1) refuse(400, "请输入账号或昵称");
    if (n > 32) refuse(400, kBadParams);
    limit(ctx, "search", s_.settings.searchesPerMinute);
    auto id = parseId(key);
    const char* match = s_.db.dialect() == Dialect::Postgres ? "strpos(a.user_name, $2) > 0"
                                                             : "instr(a.user_name, $2) > 0";
    Rows r = query(std::string(kAccountColumns) + "WHERE a.id = $3 OR (a.user_name <> '' AND " +
                       match + ") ORDER BY CASE WHEN a.id = $3 THEN 0 ELSE 1 END, a.id LIMIT 20",
                   {*ctx.account, key, id ? Param(static_cast<long long>(*id)) : Param(0)});
    json out = json::array();
    for (auto& row : r) out.push_back(accountRecord(row, avatarUrl(row.text(2))));
    return out;
}

json Api::friends(Ctx& ctx) {
    std::int64_t me = idQuery(ctx, "accountId");
    mustBeSelf(ctx, me);
    Rows r = query(
        "SELECT a.id, a.avatar, a.user_name, f.deleted FROM friends f JOIN accounts a ON a.id = "
        "f.friend_id "
        "WHERE f.account_id = $1 ORDER BY f.created_at, a.id",
        {me});
    std::string out;
    out.reserve(64 + r.size() * 96);
    JsonText w(out);
    w.beginArray();
    for (auto& row : r)
        w.beginObject()
            .key("accountId")
            .value(row.text(0))
            .key("avatar")
            .value(avatarUrl(row.text(1)))
            .key("userName")
            .value(row.text(2))
            .key("deleted")
            .value(row.boolean(3))
            .endObject();
    w.endArray();
    ctx.rawData = std::move(out);
    return nullptr;
}

json Api::inbox(Ctx& ctx) {
    std::int64_t me = idQuery(ctx, "accountId");
    mustBeSelf(ctx, me);
    ctx.rawData = messageList(
        query(std::string(kMessageColumns) + "WHERE m.receiver_id = $1 ORDER BY m.id", {me}));
    return nullptr;
}

json Api::sendMessage(Ctx& ctx) {
    std::int64_t me = idMember(ctx, "accountId");
    mustBeSelf(ctx, me);
    std::int64_t other = idMember(ctx, "friendId");
    std::string text = chatText(ctx);
    std::int64_t id = s_.db.transact(true, [&](Connection& c) {
        if (!activeFriends(c, me, other)) refuse(409, kNotFriends);
        return insertMessage(c, me, other, text, 0, -1, ctx.now);
    });
    return json{{"id", std::to_string(id)}};
}

json Api::conversation(Ctx& ctx) {
    std::int64_t me = idQuery(ctx, "accountId");
    mustBeSelf(ctx, me);
    std::int64_t other = idQuery(ctx, "friendId");
    ctx.rawData = messageList(query(std::string(kMessageColumns) +
                                        "WHERE ((m.sender_id = $1 AND m.receiver_id = $2) OR "
                                        "(m.sender_id = $2 AND m.receiver_id = $1)) "
                                        "AND m.message_type IN (0, 3) ORDER BY m.id",
                                    {me, other}));
    return nullptr;
}

json Api::markRead(Ctx& ctx) {
    std::optional<std::int64_t> id;
    if (ctx.req.hasParam("id")) id = idQuery(ctx, "id");
    if (member(ctx, "id")) {
        std::int64_t b = idMember(ctx, "id");
        if (id && *id != b) refuse(400, kBadParams);
        id = b;
    }
    if (!id) refuse(400, kBadParams);
    s_.db.transact(true, [&](Connection& c) {
        Rows r = c.query("SELECT receiver_id FROM messages WHERE id = $1", {*id});
        if (r.empty()) refuse(404, "消息不存在");
        if (r[0].integer(0) != *ctx.account) refuse(403, kForbidden);
        c.query("UPDATE messages SET status = 1 WHERE id = $1", {*id});
    });
    return nullptr;
}

json Api::agreeShare(Ctx& ctx) {
    std::int64_t id = idQuery(ctx, "messageId");
    bool yes = boolQuery(ctx, "agreed");
    s_.db.transact(true, [&](Connection& c) {
        Rows r = c.query(
            "SELECT receiver_id, sender_id, message_type, agreed, content FROM messages WHERE id = "
            "$1 AND "
            "message_type IN (2, 3)",
            {id});
        if (r.empty()) refuse(404, "分享不存在");
        if (r[0].integer(0) != *ctx.account) refuse(403, kForbidden);
        if (r[0].integer(3) != 2) refuse(409, "该分享已处理");
        // A share still waiting when the friendship ended is taken only after a new accept.
        if (yes && !activeFriends(c, r[0].integer(0), r[0].integer(1))) refuse(409, kNotFriends);
        c.query("UPDATE messages SET agreed = $1, status = 1 WHERE id = $2", {yes ? 1 : 0, id});
        if (yes)
            c.query(
                "INSERT INTO shares (receiver_id, sender_id, message_id, kind, payload, "
                "created_at) "
                "VALUES ($1, $2, $3, $4, $5, $6)",
                {r[0].integer(0), r[0].integer(1), id, r[0].integer(2), r[0].text(4), ctx.now});
    });
    return nullptr;
}

json Api::shareStreet(Ctx& ctx) {
    std::int64_t me = idMember(ctx, "accountId");
    mustBeSelf(ctx, me);
    std::int64_t other = idMember(ctx, "friendId");
    std::string street = streetText(ctx, "streetData");
    std::int64_t id = s_.db.transact(true, [&](Connection& c) {
        if (!activeFriends(c, me, other)) refuse(409, kNotFriends);
        return insertMessage(c, me, other, street, 3, 2, ctx.now);
    });
    return json{{"id", std::to_string(id)}};
}

json Api::shareSugar(Ctx& ctx) {
    std::int64_t me = idMember(ctx, "accountId");
    mustBeSelf(ctx, me);
    std::int64_t other = idMember(ctx, "friendId");
    std::string sugarId = requiredText(ctx, "sugarId", 64);
    std::int64_t id = s_.db.transact(true, [&](Connection& c) {
        Rows r = c.query(
            "SELECT sugar_id, sugar_name, sugar_url, type, label, overtime FROM sugars WHERE "
            "account_id = $1 AND "
            "sugar_id = $2",
            {me, sugarId});
        if (r.empty()) refuse(404, "糖块不存在");
        if (!activeFriends(c, me, other)) refuse(409, kNotFriends);
        json sugar{{"sugarId", r[0].text(0)},  {"sugarName", r[0].text(1)},
                   {"sugarUrl", r[0].text(2)}, {"type", r[0].integer(3)},
                   {"label", r[0].integer(4)}, {"overtime", r[0].text(5)}};
        return insertMessage(c, me, other, sugar.dump(), 2, 2, ctx.now);
    });
    return json{{"id", std::to_string(id)}};
}

// --- maps ---------------------------------------------------------------------------------

json Api::getMap(Ctx& ctx) {
    std::int64_t owner = idPath(ctx);
    Rows r = s_.db.read([&](Connection& c) {
        if (owner != *ctx.account) {
            Rows a = c.query("SELECT map_status FROM accounts WHERE id = $1", {owner});
            if (a.empty()) refuse(404, kNoUser);
            if (!a[0].boolean(0) || !activeFriends(c, owner, *ctx.account))
                refuse(403, "无权查看该街区");
        }
        return c.query("SELECT map_data FROM maps WHERE account_id = $1", {owner});
    });
    return json{{"mapData", r.empty() ? json(nullptr) : json(r[0].text(0))}};
}

json Api::updateMap(Ctx& ctx) {
    std::int64_t me = idMember(ctx, "accountId");
    mustBeSelf(ctx, me);
    std::string map = streetText(ctx, "mapData");
    s_.db.transact(true, [&](Connection& c) {
        c.query(
            "INSERT INTO maps (account_id, map_data, updated_at) VALUES ($1, $2, $3) "
            "ON CONFLICT (account_id) DO UPDATE SET map_data = $2, updated_at = $3",
            {me, map, ctx.now});
    });
    return nullptr;
}

json Api::viewMap(Ctx& ctx) {
    std::int64_t me =
        ctx.req.hasParam("accountId") ? idQuery(ctx, "accountId") : idMember(ctx, "accountId");
    mustBeSelf(ctx, me);
    if (member(ctx, "accountId") && idMember(ctx, "accountId") != me) refuse(400, kBadParams);
    std::optional<bool> viewed;
    if (ctx.req.hasParam("viewed")) viewed = boolQuery(ctx, "viewed");
    if (const json* v = member(ctx, "viewed")) {
        if (!v->is_boolean() || (viewed && *viewed != v->get<bool>())) refuse(400, kBadParams);
        viewed = v->get<bool>();
    }
    if (!viewed) refuse(400, kBadParams);
    s_.db.transact(true, [&](Connection& c) {
        c.query("UPDATE accounts SET map_status = $1 WHERE id = $2", {*viewed ? 1 : 0, me});
    });
    return nullptr;
}

json Api::addSugar(Ctx& ctx) {
    std::int64_t me = idMember(ctx, "accountId");
    mustBeSelf(ctx, me);
    std::string sugarId = requiredText(ctx, "sugarId", 64);
    if (sugarId.empty() || hasControlChars(sugarId)) refuse(400, kBadParams);
    std::string name = textMember(ctx, "sugarName", 256).value_or("");
    std::string url = textMember(ctx, "sugarUrl", 4096).value_or("");
    std::string overtime = textMember(ctx, "overtime", 64).value_or("");
    if (hasControlChars(name) || hasControlChars(url) || hasControlChars(overtime))
        refuse(400, kBadParams);
    long long type = intMember(ctx, "type", -1000000, 1000000).value_or(0);
    long long label = intMember(ctx, "label", -1000000, 1000000).value_or(0);
    s_.db.transact(true, [&](Connection& c) {
        c.query(
            "INSERT INTO sugars (account_id, sugar_id, sugar_name, sugar_url, type, label, "
            "overtime, created_at) "
            "VALUES ($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT (account_id, sugar_id) DO UPDATE "
            "SET "
            "sugar_name = $3, sugar_url = $4, type = $5, label = $6, overtime = $7",
            {me, sugarId, name, url, type, label, overtime, ctx.now});
    });
    return nullptr;
}

// The accepted shares of one kind addressed to the caller, oldest first; `record` turns a
// row (id, sender, payload, time) into what the endpoint lists.
json Api::receivedShares(
    Ctx& ctx, int kind,
    const std::function<json(const std::string& id, const std::string& from,
                             const std::string& payload, const std::string& time)>& record) {
    std::int64_t me = idPath(ctx);
    mustBeSelf(ctx, me);
    Rows r = query(
        "SELECT id, sender_id, payload, created_at FROM shares WHERE receiver_id = $1 AND kind = "
        "$2 "
        "ORDER BY id",
        {me, static_cast<std::int64_t>(kind)});
    json out = json::array();
    for (auto& row : r)
        out.push_back(record(row.text(0), row.text(1), row.text(2), timeText(row.integer(3))));
    return out;
}

json Api::shareSugars(Ctx& ctx) {
    return receivedShares(ctx, 2,
                          [](const std::string& id, const std::string& from,
                             const std::string& payload, const std::string& time) {
                              json item = json::parse(payload, nullptr, false);
                              if (!item.is_object()) item = json::object();
                              item["id"] = id;
                              item["friendId"] = from;
                              item["createTime"] = time;
                              return item;
                          });
}

json Api::shareStreets(Ctx& ctx) {
    return receivedShares(
        ctx, 3,
        [](const std::string& id, const std::string& from, const std::string& payload,
           const std::string& time) {
            return json{
                {"id", id}, {"friendId", from}, {"streetData", payload}, {"createTime", time}};
        });
}

json Api::deleteShare(Ctx& ctx) {
    std::int64_t id = idPath(ctx);
    s_.db.transact(true, [&](Connection& c) {
        Rows r = c.query("SELECT receiver_id FROM shares WHERE id = $1", {id});
        if (r.empty()) refuse(404, "分享记录不存在");
        if (r[0].integer(0) != *ctx.account) refuse(403, kForbidden);
        c.query("DELETE FROM shares WHERE id = $1", {id});
    });
    return nullptr;
}

}  // namespace server

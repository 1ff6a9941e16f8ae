// Sign-in, passwords, SMS codes, the profile and avatars: /account/...
#include "server/Validate.h"
#include "server/routes/Params.h"
#include "server/store/AccountStore.h"
#include "server/store/Counters.h"
#include "server/store/SocialStore.h"

namespace server {
namespace {

// Shared by passwordLogin and the old-password path of updatePassword, which also share the guess
// counts behind it.
const Refusal kGuessLocked{429, "密码错误次数过多，请15分钟后再试"};

// A missing code, a wrong length and a non-digit all get the same answer. The dereference at the
// end relies on refuse not returning.
std::string codeOf(const Ctx& ctx, const char* name) {
    auto code = textMember(ctx, name, 16, "验证码错误");
    if (!code || code->size() != 6 || code->find_first_not_of("0123456789") != std::string::npos)
        refuse(400, "验证码错误");
    return *code;
}

}  // namespace

// Reads the row by position, so the numbers here must follow the column order of
// store::loginRecord. Callers run it in their own transaction after their writes, so the answer
// shows the new state.
json Api::loginResult(Connection& c, std::int64_t id, std::int64_t now) {
    Rows r = store::loginRecord(c, id);
    if (r.empty()) refuse(404, kNoUser);
    const Row& a = r[0];
    // now is in milliseconds and the token's expiry in seconds, hence the division.
    std::string token =
        issueToken(s_.keys, {id, a.integer(11), now / 1000 + kTokenLifetimeSeconds});
    // The stored password never leaves: the field is always null, and hasPassword only tells
    // whether column 2 is set.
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

// Takes one of the address's password hashes for this minute; false means none are left. Sign-in
// and password changes use the same key, so they draw on one budget.
bool Api::hashSlot(Connection& c, const Ctx& ctx) {
    return store::takeSlot(c, "hash-ip:" + ctx.ip, ctx.now, 60LL * 1000,
                           s_.settings.hashPerIpPerMinute);
}

json Api::smsRequest(Ctx& ctx) {
    std::string phone = phoneOf(ctx.req.param("phone"));
    const std::int64_t now = ctx.now;
    std::string code = randomDigits(6);
    // Refusals come back as return values and are thrown after the transaction, so slots already
    // taken do not depend on what transact does with an exception.
    auto refusal = s_.db.transact(true, [&](Connection& c) -> std::optional<Refusal> {
        if (!store::takeSlot(c, "sms-ip:" + ctx.ip, now, 3600LL * 1000,
                             s_.settings.smsPerIpPerHour))
            return Refusal{429, kTooOften};
        // One budget for every phone and address together: codes cost money.
        if (!store::takeSlot(c, "sms-all", now, 3600LL * 1000, s_.settings.smsPerHour))
            return Refusal{429, "验证码发送繁忙，请稍后再试"};
        // The number of whole days in the millisecond clock. The stored count is carried over only
        // when its day is the same, so a new day starts from 0.
        std::int64_t day = now / (24LL * 3600 * 1000), count = 0;
        if (auto w = store::smsWindow(c, phone)) {
            // The setting is in seconds and the clock in milliseconds: with 60, a request 59,999
            // ms after the last is refused and one at 60,000 ms passes.
            if (now - w->sentAt < s_.settings.smsResendSeconds * 1000LL)
                return Refusal{429, kTooOften};
            if (w->day == day) count = w->dayCount;
        }
        if (count >= s_.settings.smsPerPhonePerDay)
            return Refusal{429, "今日验证码发送次数已达上限，请明天再试"};
        // Only a keyed hash is stored, and the phone inside it ties the code to that number. The
        // code lasts five minutes. Saving before sending means the resend window already holds
        // while the message is on its way.
        store::saveCode(c, phone, hmacHex(s_.keys.code, phone + ":" + code), now + 5 * 60 * 1000,
                        now, day, count + 1);
        return std::nullopt;
    });
    if (refusal) throw *refusal;
    // Sent outside the transaction, so a slow gateway does not keep it open.
    if (!s_.sms.send(phone, code, timeText(now))) {
        // Nothing was delivered: drop the code and free the 60-second window.
        s_.db.transact(true, [&](Connection& c) { store::dropUndeliveredCode(c, phone); });
        refuse(500, "验证码发送失败，请稍后再试");
    }
    return nullptr;
}

// Consumes a right code; a wrong one costs a try, recorded even though the request fails.
void Api::checkCode(Connection& c, const std::string& phone, const std::string& code,
                    std::int64_t now, std::optional<Refusal>& wrong) {
    auto state = store::codeState(c, phone);
    // The tries are tested before the code, so after five wrong ones even the right code is
    // refused and a new one must be requested.
    if (!state || state->hash.empty() || state->expiresAt <= now || state->tries >= 5)
        refuse(400, "验证码已失效，请重新获取");
    // The comparison takes the same time wherever the hashes differ, so timing tells nothing about
    // a near match.
    if (!equalConstantTime(state->hash, hmacHex(s_.keys.code, phone + ":" + code))) {
        store::countCodeTry(c, phone);
        // Handed back instead of thrown, so the caller's transaction can end normally and keep the
        // counted try. Callers must test `wrong` before doing anything else.
        wrong = Refusal{400, "验证码错误"};
        return;
    }
    store::useCode(c, phone);
}

// Serves as both sign-in and sign-up: a right code for an unknown phone creates the account.
json Api::smsLogin(Ctx& ctx) {
    std::string phone = phoneOf(requiredText(ctx, "phone", 32, "手机号格式不正确"));
    std::string code = codeOf(ctx, "code");
    std::optional<Refusal> wrong;
    json result = s_.db.transact(true, [&](Connection& c) -> json {
        // Clears what an earlier run of this lambda may have left, should transact run it again.
        wrong.reset();
        checkCode(c, phone, code, ctx.now, wrong);
        if (wrong) return nullptr;
        auto id = store::accountByPhone(c, phone);
        // The code is used up and the account created in the same transaction.
        return loginResult(c, id ? *id : store::createAccount(c, phone, ctx.now), ctx.now);
    });
    if (wrong) throw *wrong;
    return result;
}

// Works in three steps: one transaction checks the locks and counts the guess, the slow hash runs
// outside any transaction, and a second transaction clears the count and builds the answer. An
// unknown phone, a missing password and a wrong one share one message.
json Api::passwordLogin(Ctx& ctx) {
    const char* const kWrong = "账号或密码错误";
    std::string phone = requiredText(ctx, "phone", 32, kWrong);
    std::string password = passwordOf(ctx, "password", kWrong);
    if (!isMobilePhone(phone)) refuse(400, kWrong);
    std::optional<store::Credentials> account;
    auto refusal = s_.db.transact(true, [&](Connection& c) -> std::optional<Refusal> {
        if (store::guessLocked(c, phone, ctx.ip, ctx.now)) return kGuessLocked;
        account = store::credentialsByPhone(c, phone);
        // An unknown phone or an account without a password costs no hash at all.
        if (!account || account->passwordHash.empty()) return std::nullopt;
        if (!hashSlot(c, ctx)) return Refusal{429, kTooOften};
        // Counted before the password is checked, so parallel guesses cannot all pass the lock
        // test while their hashes are still running. A right password clears the count below.
        store::countGuess(c, phone, ctx.ip, ctx.now);
        return std::nullopt;
    });
    if (refusal) throw *refusal;
    if (!account || account->passwordHash.empty() ||
        !s_.hasher.verify(account->passwordHash, password))
        refuse(400, kWrong);
    return s_.db.transact(true, [&](Connection& c) -> json {
        store::clearGuesses(c, phone, ctx.ip);
        return loginResult(c, account->id, ctx.now);
    });
}

// First half of a reset: trades an SMS code for a ticket that updatePassword accepts in place of a
// sign-in.
json Api::forgetPassword(Ctx& ctx) {
    std::string phone = phoneOf(requiredText(ctx, "phone", 32, "手机号格式不正确"));
    std::string code = codeOf(ctx, "checkCode");
    std::string ticket = randomUrlToken(32);
    std::optional<Refusal> wrong;
    s_.db.transact(true, [&](Connection& c) {
        wrong.reset();
        checkCode(c, phone, code, ctx.now, wrong);
        if (wrong) return;
        // Tested after the code, so only someone holding a right code learns that the phone has no
        // account.
        if (!store::accountByPhone(c, phone)) {
            wrong = Refusal{404, "该手机号未注册"};
            return;
        }
        // Only the ticket's SHA-256 is stored; the ticket itself appears just in the answer. It
        // lasts ten minutes.
        store::saveTicket(c, sha256Hex(ticket), phone, ctx.now + 10 * 60 * 1000, ctx.now);
    });
    if (wrong) throw *wrong;
    return json{{"resetTicket", ticket}};
}

// Two ways in: a reset ticket with its phone, or a signed-in caller with the old password. Both
// check first, hash outside any transaction, and then test again while writing, because things may
// have changed during the hash.
json Api::updatePassword(Ctx& ctx) {
    std::string password = passwordOf(ctx, "password", "密码格式不正确");
    auto phone = textMember(ctx, "phone", 32, "手机号格式不正确");
    auto ticket = textMember(ctx, "resetTicket", 128);
    const char* const kBadTicket = "重置凭证无效或已过期，请重新验证";
    std::int64_t id = 0;
    // Every cheap check comes first: the new password is hashed only for a request that is
    // otherwise sure to succeed.
    if (ticket && !ticket->empty()) {
        std::string p = phoneOf(phone.value_or(""));
        std::string ticketHash = sha256Hex(*ticket);
        auto refusal = s_.db.transact(true, [&](Connection& c) -> std::optional<Refusal> {
            auto t = store::ticket(c, ticketHash);
            // The ticket must belong to the phone sent with it. It is only read here and used up
            // in the second transaction, so a refusal for lack of a hash slot does not spend it.
            if (!t || t->phone != p || t->expiresAt <= ctx.now) return Refusal{400, kBadTicket};
            auto account = store::accountByPhone(c, p);
            if (!account) return Refusal{404, "该手机号未注册"};
            id = *account;
            if (!hashSlot(c, ctx)) return Refusal{429, kTooOften};
            return std::nullopt;
        });
        if (refusal) throw *refusal;
        std::string hashed = s_.hasher.hash(password);
        s_.db.transact(true, [&](Connection& c) {
            // Single use: only the request that removes the ticket sets the password.
            if (!store::useTicket(c, ticketHash, p, ctx.now)) refuse(400, kBadTicket);
            store::setPassword(c, id, hashed);
        });
    } else {
        if (!ctx.account) refuse(401, kNoLogin);
        id = *ctx.account;
        auto own = s_.db.read([&](Connection& c) { return store::credentialsById(c, id); });
        if (!own) refuse(401, kNoLogin);
        // Kept for the comparison before the write. Empty means no password is set yet; then no
        // old one is asked for and no guess is counted.
        const std::string stored = own->passwordHash;
        if (phone && !phone->empty() && *phone != own->phone) refuse(403, kForbidden);
        auto old = textMember(ctx, "oldPassword", 64, "原密码错误");
        // Also ensures that `old` holds a value where it is dereferenced below.
        if (!stored.empty() && (!old || !isHex32(*old))) refuse(400, "原密码错误");
        // Old-password guesses share the sign-in locks of this phone.
        auto refusal = s_.db.transact(true, [&](Connection& c) -> std::optional<Refusal> {
            if (!stored.empty() && store::guessLocked(c, own->phone, ctx.ip, ctx.now))
                return kGuessLocked;
            // One slot covers both hashes of this path, the check of the old password and the
            // making of the new one.
            if (!hashSlot(c, ctx)) return Refusal{429, kTooOften};
            if (!stored.empty()) store::countGuess(c, own->phone, ctx.ip, ctx.now);
            return std::nullopt;
        });
        if (refusal) throw *refusal;
        if (!stored.empty()) {
            // Letter case would change the hash, so the digest is brought to upper case, the form
            // seedDevAccounts hashes too.
            if (!s_.hasher.verify(stored, upperHex(*old))) refuse(400, "原密码错误");
            s_.db.transact(true,
                           [&](Connection& c) { store::clearGuesses(c, own->phone, ctx.ip); });
        }
        std::string hashed = s_.hasher.hash(password);
        s_.db.transact(true, [&](Connection& c) {
            // The stored hash must still be the one the old password was checked against.
            auto now = store::credentialsById(c, id);
            // If two requests pass with the same old password, the first to write wins and the
            // second gets 409.
            if (!now || now->passwordHash != stored) refuse(409, "密码已被修改，请重试");
            store::setPassword(c, id, hashed);
        });
    }
    // Every earlier token is revoked; the caller goes on with this one.
    return s_.db.transact(false, [&](Connection& c) {
        // Runs after setPassword has finished, so the token is built from the changed row. Only
        // the token is passed on.
        json r = loginResult(c, id, ctx.now);
        return json{{"token", r["token"]}};
    });
}

// Members left out of the request stay empty optionals. Everything that needs no database is
// checked before the transaction opens.
json Api::updateProfile(Ctx& ctx) {
    std::int64_t id = idMember(ctx, "accountId");
    mustBeSelf(ctx, id);
    // Refused rather than ignored, so a client does not take the password for changed.
    if (member(ctx, "password")) refuse(400, "密码请通过修改密码功能设置");
    if (member(ctx, "avatar")) refuse(400, "头像请通过上传修改");
    auto name = textMember(ctx, "userName", 256, "昵称不合法");
    if (name) {
        long units = nicknameUnits(*name);
        if (name->empty()) refuse(400, "昵称不能为空");
        if (units < 0 || hasControlChars(*name)) refuse(400, "昵称不合法");
        // Sixteen units are sixteen ASCII characters or eight Chinese ones.
        if (units > 16) refuse(400, "昵称过长");
    }
    std::optional<std::string> age;
    // Checked as a number but stored as text, the way loginResult reads it.
    if (auto a = intMember(ctx, "age", 0, 150, "年龄不正确")) age = std::to_string(*a);
    auto birthday = textMember(ctx, "birthday", 16, "生日格式不正确");
    if (birthday && !isBirthday(*birthday)) refuse(400, "生日格式不正确");
    auto gender = textMember(ctx, "gender", 4, "性别不正确");
    if (gender && *gender != "0" && *gender != "1") refuse(400, "性别不正确");
    auto skin = intMember(ctx, "skin", 0, 9999, "皮肤编号不正确");
    return s_.db.transact(true, [&](Connection& c) -> json {
        auto naming = store::naming(c, id);
        if (!naming) refuse(404, kNoUser);
        // Sending the present name again is no rename, so a client may post the whole profile
        // without spending its one change.
        bool rename = name && *name != naming->userName;
        if (rename && naming->renamed) refuse(409, "昵称只能修改一次");
        store::updateProfile(c, id, rename ? name : std::nullopt, age, birthday, gender, skin,
                             rename);
        if (rename) store::touchContactsOf(c, id);
        json result = loginResult(c, id, ctx.now);
        // A profile change issues no new token; the caller goes on with the one it has.
        result.erase("token");
        result.erase("phone");
        return result;
    });
}

// The new file is stored first, then the account is switched to it, and the old file goes last, so
// the account does not point at a file that is yet to be written or already removed.
json Api::uploadAvatar(Ctx& ctx) {
    auto file = multipartPart(ctx.req, "file");
    if (!file) refuse(400, "请上传头像图片");
    const std::string& b = *file;
    if (b.size() > kMaxAvatarBytes) refuse(400, "图片不能超过1MB");
    static const std::string png("\x89PNG\r\n\x1a\n", 8);
    const char* ext = nullptr;
    // The type is judged by the leading bytes, not by a file name or declared type, and a bare
    // signature with nothing after it is refused.
    if (b.size() > 8 && b.compare(0, 8, png) == 0)
        ext = "png";
    else if (b.size() > 3 && static_cast<unsigned char>(b[0]) == 0xFF &&
             static_cast<unsigned char>(b[1]) == 0xD8 && static_cast<unsigned char>(b[2]) == 0xFF)
        ext = "jpg";
    if (!ext) refuse(400, "请上传PNG或JPEG图片");
    // Needs a signed-in caller, as ctx.account is dereferenced without a test.
    std::int64_t id = *ctx.account;
    // The random part gives each upload a new name, so storing it leaves the current avatar's file
    // alone.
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
        old = s_.db.transact(true, [&](Connection& c) {
            store::touchContactsOf(c, id);
            return store::swapAvatar(c, id, name);
        });
    } catch (...) {
        // The account was not switched, so nothing would ever refer to the new file.
        s_.files.remove(name);
        throw;
    }
    // An empty name means there was no earlier avatar.
    if (!old.empty()) s_.files.remove(old);
    return json{{"avatar", avatarUrl(name)}};
}

// Checks every phone before the first write, so one bad entry stops the start with no account
// changed.
void Api::seedDevAccounts(const DevSettings& dev) {
    for (const auto& phone : dev.testPhones)
        if (!isMobilePhone(phone))
            throw std::runtime_error("development settings: " + phone + " is not a mobile number");
    std::string digest = md5UpperHex(dev.developerPassword);
    std::int64_t now = nowMs();
    for (const auto& phone : dev.testPhones) {
        auto account =
            s_.db.read([&](Connection& c) { return store::credentialsByPhone(c, phone); });
        // An account that already has this password is left alone, so a restart does not write it
        // again.
        if (account && !account->passwordHash.empty() &&
            s_.hasher.verify(account->passwordHash, digest))
            continue;
        std::string hashed = s_.hasher.hash(digest);
        s_.db.transact(true, [&](Connection& c) { store::saveDevAccount(c, phone, hashed, now); });
    }
}

}  // namespace server

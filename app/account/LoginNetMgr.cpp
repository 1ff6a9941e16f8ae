/*
 * Passes the account requests to HttpMgr and turns each answer text into the caller's success or
 * failure through Envelope. Transport failures and refused answers end in the same failure
 * callback, so a screen handles one path. Two answers also change shared state before success
 * runs: the reset ticket in LoginMgr and the session token in UserMgr.
 */
#include "app/account/LoginNetMgr.h"

#include "app/account/LoginMgr.h"
#include "app/account/UserMgr.h"
#include "app/core/Log.h"
#include "app/net/Envelope.h"
#include "app/net/HttpMgr.h"

namespace {
void Console(const std::string& line) {
    Log::WritePlatform(Log::Level::Info, line);
}

// The answer's code and message only: login, ticket and token answers carry secrets.
std::string Outline(const JsonValue& doc) {
    return "{\"code\":" + JsonText(doc.value("code", JsonValue())) + ",\"msg\":\"" +
           JsonText(doc.value("msg", JsonValue())) + "\"}";
}
}  // namespace

void LoginNetMgr::RequestAuthCode(const std::string& phone, JsonAction success,
                                  TextAction failure) {
    // Development builds send no SMS and report success at once with a null value, so the callback
    // runs before this method returns. LoginMgr has set its timer by then, so the cooldown holds
    // there too.
    if (LoginMgr::IsDevelopmentBuild()) {
        if (success) success(JsonValue());
        return;
    }
    HttpMgr::Instance()->GetAuthCodeRequest(
        phone,
        [success, failure](const std::string& text) {
            Envelope::Apply(text, success, [failure](const std::string& msg) {
                Console(msg);
                if (failure) failure(msg);
            });
        },
        [failure](const std::string& msg) {
            Console(msg);
            if (failure) failure(msg);
        });
}

void LoginNetMgr::AuthCodeLogin(JsonAction success, TextAction failure) {
    // Both values come from LoginMgr's state, so the caller must have stored the code and the
    // phone number beforehand.
    const LoginMgr& m = LoginMgr::Instance();
    HttpMgr::Instance()->AuthCodeLogin(
        m.phoneAuthCode, m.phoneNumber,
        [success, failure](const std::string& text) { Envelope::Apply(text, success, failure); },
        failure);
}

void LoginNetMgr::AccountLogin(const std::string& account, const std::string& passward,
                               JsonAction success, TextAction failure) {
    // One wrapper serves both the transport failure and the envelope failure, so each is logged
    // once; the caller's callback may be empty.
    auto fail = [failure](const std::string& msg) {
        Console("err:" + msg);
        if (failure) failure(msg);
    };
    HttpMgr::Instance()->AccountLogin(
        account, passward,
        [success, fail](const std::string& text) { Envelope::Apply(text, success, fail); }, fail);
}

void LoginNetMgr::FogetPassWardCheck(const std::string& checkCode, const std::string& phone,
                                     JsonAction success, TextAction failure) {
    auto fail = [failure](const std::string& msg) {
        Console("err" + msg);
        if (failure) failure(msg);
    };
    HttpMgr::Instance()->FogetPasswardCheck(
        checkCode, phone,
        [success, fail](const std::string& text) {
            Envelope::Apply(
                text,
                [success](const JsonValue& doc) {
                    Console("data" + Outline(doc));
                    // A missing "data" becomes a null value, which the is_object test below turns
                    // away.
                    const JsonValue& data = doc.contains("data") ? doc["data"] : JsonValue();
                    // The ticket is stored before success runs, because success opens the
                    // new-password screen that needs it.
                    if (data.is_object() && data.contains("resetTicket"))
                        LoginMgr::Instance().resetTicket = JsonText(data["resetTicket"]);
                    if (success) success(doc);
                },
                fail);
        },
        fail);
}

void LoginNetMgr::ChangePassWord(const std::string& phone, const std::string& password,
                                 const std::string& oldPassword, const std::string& resetTicket,
                                 JsonAction success, TextAction failure) {
    auto fail = [failure](const std::string& msg) {
        Console("err:" + msg);
        if (failure) failure(msg);
    };
    // HttpMgr takes the password before the phone, the reverse of this method. All four are
    // strings, so a swapped pair would still compile.
    HttpMgr::Instance()->ChangePassWard(
        password, phone, oldPassword, resetTicket,
        [success, fail, resetTicket](const std::string& text) {
            Envelope::Apply(
                text,
                [success, resetTicket](const JsonValue& doc) {
                    Console("data:" + Outline(doc));
                    // Every earlier session of the account was revoked by the change.
                    const JsonValue& data = doc.contains("data") ? doc["data"] : JsonValue();
                    // The new token replaces the revoked one, but only for a signed-in user; a
                    // reset from the login scene has no session to update.
                    if (data.is_object() && data.contains("token") && data["token"].is_string() &&
                        UserMgr::Instance().IsSignedIn())
                        UserMgr::Instance().userData.token = data["token"].get<std::string>();
                    // Cleared only if it is still the ticket this change used, so one fetched
                    // while the request was under way survives.
                    if (!resetTicket.empty() && LoginMgr::Instance().resetTicket == resetTicket)
                        LoginMgr::Instance().resetTicket.clear();
                    if (success) success(doc);
                },
                fail);
        },
        fail);
}

void UserInfoNetMgr::EditorUserInfo(const NullableText& userName, const NullableText& age,
                                    const NullableText& birthday, const NullableText& gender,
                                    int skin, JsonAction success, TextAction failure) {
    // Nothing is logged here, and the envelope step also gets a save-failure text, unlike the
    // account calls above.
    HttpMgr::Instance()->EditorUserInfo(
        userName, age, birthday, gender, skin,
        [success, failure](const std::string& text) {
            Envelope::ApplyOr(text, success, failure, "保存失败");
        },
        failure);
}

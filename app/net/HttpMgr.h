// HttpMgr: every exchange with the app's server, and the app's few plain downloads. It
// builds each request, runs it as a routine across frames, shows the request-wait overlay
// while it is out, judges the outcome at the HTTP level, logs what passes and calls exactly
// one of its two callbacks. What a response means is the service wrappers' business.
//
// Requests to the API server carry the signed-in user's session token as
// "Authorization: Bearer ..."; requests elsewhere (web pages, downloads off the server)
// never do. Requests that carry a password hash, an SMS code or a reset ticket log only
// their verb and path.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "app/core/ComponentSingleton.h"
#include "app/net/NetTypes.h"
#include "app/street/model/GirdData.h"
#include "engine/core/Routine.h"

namespace engine {
struct HttpResponse;
}

class HttpMgr : public ComponentSingleton<HttpMgr> {
public:
    int timeOut = 3;  // seconds, for every request but the upload

    // The overlay opened and closed around requests that show it. The transport knows no UI:
    // the composition root sets the process-wide one; an instance's own (tests) comes first.
    struct WaitOverlay {
        std::function<void()> show;
        std::function<void()> hide;
    };
    static inline WaitOverlay waitOverlay;
    std::function<void()> showWait;
    std::function<void()> hideWait;

    // Generic operations; each returns at once.
    void Request(const std::string& url, TextAction success, TextAction failure, bool isShowWait);
    // JSON body {"id": id}; id must be a decimal integer.
    void Put(const std::string& url, const std::string& id, TextAction success, TextAction failure);
    void DeleteRequest(const std::string& url, NetAction success, TextAction failure,
                       bool isShowWait);
    void DownLoad(const std::string& url, BytesAction success, TextAction failure);
    void UpLoad(const std::string& url, const std::string& data, TextAction success,
                TextAction failure);

    // Accounts
    void GetAuthCodeRequest(const std::string& phone, TextAction success, TextAction failure);
    void AuthCodeLogin(const std::string& code, const std::string& phone, TextAction success,
                       TextAction failure);
    // passward is the plain password; only its hash is sent.
    void AccountLogin(const std::string& account, const std::string& passward, TextAction success,
                      TextAction failure);
    // Answers a single-use "resetTicket" in "data" for the password change.
    void FogetPasswardCheck(const std::string& checkCode, const std::string& phone,
                            TextAction success, TextAction failure);
    // password and oldPassword are plain (hashed here; an empty oldPassword is sent as
    // null). Either resetTicket or the session token with the right oldPassword authorises.
    void ChangePassWard(const std::string& password, const std::string& phone,
                        const std::string& oldPassword, const std::string& resetTicket,
                        TextAction success, TextAction failure);
    // Null members are left unchanged by the server.
    void EditorUserInfo(const NullableText& userName, const NullableText& age,
                        const NullableText& birthday, const NullableText& gender, int skin,
                        TextAction success, TextAction failure);
    void UpLoadHead(const std::string& data, TextAction success, TextAction failure);

    // Friends, messages, shares
    void AddFriend(const std::string& accountId, const std::string& friendId, TextAction success,
                   TextAction failure, const std::string& avatar = {},
                   const std::string& groupId = {}, const std::string& userName = {});
    void DeleteFriend(const std::string& accountId, const std::string& friendId, NetAction success,
                      TextAction failure);
    void GetAccountInfo(const std::string& accountId, TextAction success, TextAction failure,
                        bool isShowRequestWait);
    void SelectAccounts(const std::string& key, TextAction success, TextAction failure);
    void GetFriends(const std::string& accountId, TextAction success, TextAction failure,
                    bool isShowRequest);
    void GetMessage(const std::string& accountId, TextAction success, TextAction failure,
                    bool isShowRequest);
    void AgreedFriend(const std::string& accountId, const std::string& friendId, bool agreed,
                      TextAction success, TextAction failure);
    void SendMessage(const std::string& sendId, const std::string& receiveId,
                     const std::string& message, TextAction success, TextAction failure);
    void GetFriendMessage(const std::string& accountId, const std::string& friendId,
                          TextAction success, TextAction failure, bool isShowWait);
    void UpdateStatus(const std::string& id, TextAction success, TextAction failure);
    void AgreedShare(const std::string& messageId, bool agreed, TextAction success,
                     TextAction failure);
    void ShareStreet(const std::string& accountId, const std::string& friendId,
                     const std::string& streetData, TextAction success, TextAction failure);
    void ShareSugar(const std::string& accountId, const std::string& friendId,
                    const std::string& sugarId, TextAction success, TextAction failure);
    void GetMessageContent(const std::string& id, TextAction success, TextAction failure);

    // Maps
    void GetMap(const std::string& accountId, TextAction success, TextAction failure);
    // Never shows the overlay.
    void UpdateMap(const std::string& mapData, const std::string& accountId, TextAction success,
                   TextAction failure);
    void ViewMap(const std::string& accountId, bool viewed, TextAction success, TextAction failure);
    void AddSugar(const std::string& accountId, int label, const std::string& sugarName,
                  const std::string& sugarUrl, int type, const std::string& overtime,
                  const std::string& sugarId, TextAction success, TextAction failure);
    void GetShareSugar(const std::string& accountId, TextAction success, TextAction failure);
    void GetShareStreet(const std::string& accountId, TextAction success, TextAction failure);
    void DeleteShareRecord(std::int64_t id, NetAction success, TextAction failure);

    // A URL value percent-encoded as a URI component (UTF-8; only A-Z a-z 0-9 - _ . ~ kept).
    static std::string EscapeURL(std::string_view value);
    static const char* BoolText(bool b) { return b ? "True" : "False"; }

    // Where a successful response's body is logged.
    enum class BodyLog { Print, Console, None };
    enum class Kind { Get, Post, Put, Delete, Download, Upload };

    // Exactly one outcome of a finished exchange, by the judging rules.
    struct Verdict {
        bool success = false;
        std::string text;  // the body on success, the failure message otherwise
        bool logBody = false;
    };
    static Verdict Judge(Kind kind, const engine::HttpResponse& response);

private:
    struct Exchange {
        Kind kind = Kind::Get;
        std::string url;
        std::string body;  // JSON text, or the upload's bytes
        bool wait = false;
        BodyLog bodyLog = BodyLog::Print;
        TextAction success;
        BytesAction bytesSuccess;
        NetAction deleteSuccess;
        TextAction failure;
        // Sent with the validator of the last full answer; a 304 hands on that answer again.
        bool validate = false;
    };
    struct Validated {
        std::string etag, body;
    };
    // The last full answer of each validated poll URL (the URL names the account).
    std::map<std::string, Validated> validated_;

    void Send(Exchange ex);
    engine::Routine Run(Exchange ex);
    // One line per finished exchange: verb, path (never the query), status and time taken;
    // a warning when no answer came or the status is an error.
    static void LogExchange(const Exchange& ex, const engine::HttpResponse& response,
                            std::chrono::steady_clock::duration took);
    // A JSON POST or PUT: logs prefix + the URL and the body, unless secret (then prefix +
    // the path only).
    void SendJson(Kind kind, const char* prefix, const std::string& url, std::string body,
                  bool wait, BodyLog bodyLog, bool secret, TextAction success, TextAction failure);
    void Get(const std::string& url, bool wait, BodyLog bodyLog, TextAction success,
             TextAction failure, bool validate = false);
    static std::string Url(const char* path);
    bool ToOwnServer(const std::string& url) const;
};

/*
 * Sends the app's HTTP requests and passes each outcome to a success or a failure callback. The
 * named operations build a URL or a JSON body and fill an Exchange, mostly through Get, SendJson,
 * DeleteRequest or Put; Send then starts Run, which adds headers, shows the wait overlay, awaits
 * the answer, logs it and asks Judge for the verdict. validated_ is shared by all exchanges and
 * keeps bodies by URL for revalidation with ETags. Success here means that the HTTP exchange
 * worked: the "code" inside the body is left to the callbacks.
 */
#include "app/net/HttpMgr.h"

#include <charconv>
#include <chrono>

#include "app/account/MD5Tool.h"
#include "app/account/UserMgr.h"
#include "app/core/ConfigMgr.h"
#include "app/core/Log.h"
#include "app/net/Config.h"
#include "app/street/model/StreetJson.h"
#include "engine/core/Engine.h"
#include "engine/net/Http.h"

namespace {
constexpr const char* kJsonType = "application/json;charset=utf-8";
constexpr std::size_t kGzipBodyFrom = 64 * 1024;  // smaller bodies gain too little
constexpr const char* kNetError = "网络异常！";
constexpr const char* kUnknown = "未知错误！";

using ojson = nlohmann::ordered_json;

// An absent text becomes JSON null, while one that is present but empty stays "", so the two
// remain distinct in the body.
ojson TextOrNull(const NullableText& t) {
    return t ? ojson(*t) : ojson(nullptr);
}
// A plain string has no absent state, so here the empty one stands for it.
ojson TextOrNull(const std::string& t) {
    return t.empty() ? ojson(nullptr) : ojson(t);
}

// Used for log lines: cutting at "?" keeps query values out of them. A URL on another host keeps
// its host, as only the server's own prefix is removed.
std::string PathOf(const std::string& url) {
    const std::string host = Config::SeverHost();
    std::string rest = url.rfind(host, 0) == 0 ? url.substr(host.size()) : url;
    return rest.substr(0, rest.find('?'));
}
}  // namespace

// Reads the setting on each call, so a changed address applies to the next request. Trailing
// slashes go because the endpoint paths begin with one.
std::string Config::SeverHost() {
    std::string url = AppSettings::Instance().serverBaseUrl;
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

std::string HttpMgr::Url(const char* path) {
    return Config::SeverHost() + path;
}

bool HttpMgr::ToOwnServer(const std::string& url) const {
    const std::string host = Config::SeverHost();
    // A matching prefix is not enough: the next character must end the host or the base path, or a
    // base ending in "api.x" would also accept "api.xyz". Run attaches the session token on the
    // strength of this answer. An empty setting matches nothing.
    return !host.empty() && url.size() > host.size() && url.compare(0, host.size(), host) == 0 &&
           (url[host.size()] == '/' || url[host.size()] == '?');
}

std::string HttpMgr::EscapeURL(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    // Works on bytes, so a character outside ASCII becomes several escapes: E4 BD A0 gives
    // "%E4%BD%A0", and a space "%20". The bytes must be unsigned, as a negative c >> 4 would index
    // outside kHex.
    for (unsigned char c : value) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~';
        if (keep) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

// ---- machinery ----------------------------------------------------------------------------

HttpMgr::Verdict HttpMgr::Judge(Kind kind, const engine::HttpResponse& r) {
    // A Verdict holds success, the text for the callback and whether the body may be logged. An
    // exchange that never completed is settled first, before its status or error is looked at.
    if (!r.completed) return {false, kNetError, false};
    const std::string error = r.ErrorDescription();
    switch (kind) {
        case Kind::Get:
            if (error.empty()) return {true, r.body, true};
            // A 200 that still carries an error counts as success with the body as received, but
            // the body is kept out of the log.
            if (r.status == 200) return {true, r.body, false};
            return {false, kUnknown + error, false};
        case Kind::Delete:
            if (!error.empty()) return {false, kUnknown + error, false};
            // Deletion accepts 200 alone: a 204 without an error ends as a failure whose text is
            // the status number. The success text is empty because deleteSuccess takes no
            // argument.
            if (r.status == 200) return {true, {}, false};
            return {false, kUnknown + std::to_string(r.status), false};
        case Kind::Download:
            // logBody is false, so the bytes of a downloaded file never reach the log.
            if (error.empty()) return {true, r.body, false};
            return {false, kUnknown + error, false};
        case Kind::Post:
        case Kind::Put:
        case Kind::Upload:
            if (error.empty()) return {true, r.body, true};
            return {false, kUnknown + error, false};
    }
    // Reached only by a value outside the enumerators; it keeps every path returning a verdict.
    return {false, kUnknown, false};
}

void HttpMgr::LogExchange(const Exchange& ex, const engine::HttpResponse& r,
                          std::chrono::steady_clock::duration took) {
    // Get and Download both travel as GET, which is why they change nothing below.
    const char* verb = "GET";
    switch (ex.kind) {
        case Kind::Get:
        case Kind::Download:
            break;
        case Kind::Post:
        case Kind::Upload:
            verb = "POST";
            break;
        case Kind::Put:
            verb = "PUT";
            break;
        case Kind::Delete:
            verb = "DELETE";
            break;
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    std::string line = std::string(verb) + " " + PathOf(ex.url) + " ";
    const std::string error = r.completed ? r.ErrorDescription() : std::string("no answer");
    // The status is left out when there is none to show, and the line then goes from the path
    // straight to the time.
    if (r.completed && r.status > 0) line += std::to_string(r.status) + " ";
    line += std::to_string(ms) + " ms";
    // 3xx counts as normal because an unchanged list answers 304; anything else, including no
    // answer, is logged as a warning with its reason.
    if (r.completed && r.status >= 200 && r.status < 400) {
        Log::Print(line);
    } else {
        Log::PrintWarn(line + (error.empty() ? std::string() : " (" + error + ")"));
    }
}

void HttpMgr::Send(Exchange ex) {
    StartRoutine(Run(std::move(ex)));
}

// ex is taken by value so that it lives in the routine's own frame: the caller's arguments are
// long gone when the code after co_await runs.
engine::Routine HttpMgr::Run(Exchange ex) {
    engine::HttpRequest req;
    switch (ex.kind) {
        case Kind::Get:
        case Kind::Download:
            req = engine::HttpRequest::Get(ex.url);
            break;
        case Kind::Delete:
            req = engine::HttpRequest::Delete(ex.url);
            break;
        case Kind::Post:
            req = engine::HttpRequest::Post(ex.url, ex.body, kJsonType);
            break;
        case Kind::Put:
            req = engine::HttpRequest::Put(ex.url, ex.body, kJsonType);
            break;
        case Kind::Upload:
            req = engine::HttpRequest::PostForm(
                ex.url, {engine::HttpFormPart::File("file", ex.body, "head.png", "image/png")});
            break;
    }
    // An upload keeps the request's own default timeout, as a picture may need longer than a small
    // JSON call.
    if (ex.kind != Kind::Upload) req.timeoutSeconds = timeOut;
    // The token and the compressed body are for the app's server alone; a request to any other
    // host goes out without either.
    if (ToOwnServer(ex.url)) {
        const std::string& token = UserMgr::Instance().userData.token;
        if (!token.empty()) req.headers.Set("Authorization", "Bearer " + token);
        // A whole street shrinks several times; the server inflates it within its cap.
        req.gzipBody = ex.kind != Kind::Upload && req.body.size() >= kGzipBodyFrom;
    }
    if (ex.validate) {
        auto it = validated_.find(ex.url);
        // Offers the stored ETag, so the server can answer 304 without a body when nothing has
        // changed.
        if (it != validated_.end()) req.headers.Set("If-None-Match", it->second.etag);
    }
    if (ex.wait) {
        // showWait, when set, replaces waitOverlay. The hiding side chooses again after the await,
        // so the hooks must stay as they are while a request is in flight, or the overlay shown
        // may not be the one hidden.
        if (showWait)
            showWait();
        else if (waitOverlay.show)
            waitOverlay.show();
    }

    const auto started = std::chrono::steady_clock::now();
    // The routine is suspended here while other exchanges run, so nothing read from shared state
    // before this line may be relied on after it. req is moved away, and the lines below use ex.
    engine::HttpResponse response = co_await engine().http().Fetch(std::move(req));
    // Logged before the 304 handling below rewrites the response, so the line shows the status the
    // server really sent.
    LogExchange(ex, response, std::chrono::steady_clock::now() - started);

    if (ex.wait) {
        if (hideWait)
            hideWait();
        else if (waitOverlay.hide)
            waitOverlay.hide();
    }
    if (ex.validate && response.completed && response.error.empty()) {
        // Looked up afresh: another exchange may have replaced or erased the entry during the
        // await.
        auto it = validated_.find(ex.url);
        if (response.status == 304 && it != validated_.end()) {
            // A 304 has no body, so the stored one is put in and the status becomes 200. Judge and
            // the callbacks then see an ordinary success and need not know about revalidation.
            response.status = 200;
            response.body = it->second.body;
        } else if (response.status == 200) {
            const std::string etag = response.headers.Get("ETag");
            if (etag.empty())
                validated_.erase(ex.url);
            else
                validated_[ex.url] = {etag, response.body};
        }
    }
    // Must follow the block above, since Judge works on the status and body as rewritten there.
    const Verdict v = Judge(ex.kind, response);
    if (ex.kind == Kind::Delete && response.completed && response.ErrorDescription().empty())
        Log::Verbose("webRequest.responseCode:" + std::to_string(response.status));
    // BodyLog::None matches neither branch, so the body is not written at all.
    if (v.success && v.logBody) {
        if (ex.bodyLog == BodyLog::Print)
            Log::Verbose(v.text);
        else if (ex.bodyLog == BodyLog::Console)
            Log::WritePlatform(Log::Level::Verbose, v.text);
    }
    // At most one callback runs per exchange, and which success slot is used depends on the kind:
    // an operation that fills the wrong slot would never hear of its success. A missing callback
    // is skipped.
    if (!v.success) {
        if (ex.failure) ex.failure(v.text);
    } else if (ex.kind == Kind::Delete) {
        if (ex.deleteSuccess) ex.deleteSuccess();
    } else if (ex.kind == Kind::Download) {
        if (ex.bytesSuccess) ex.bytesSuccess(v.text);
    } else if (ex.success) {
        ex.success(v.text);
    }
}

// ---- generic operations -------------------------------------------------------------------

void HttpMgr::Request(const std::string& url, TextAction success, TextAction failure,
                      bool isShowWait) {
    Get(url, isShowWait, BodyLog::Print, std::move(success), std::move(failure));
}

void HttpMgr::Get(const std::string& url, bool wait, BodyLog bodyLog, TextAction success,
                  TextAction failure, bool validate) {
    Exchange ex;
    // With validate set, Run keeps the body under this URL and sends its ETag next time. The
    // friend list, the message list and the messages with one friend use it.
    ex.validate = validate;
    ex.kind = Kind::Get;
    ex.url = url;
    ex.wait = wait;
    ex.bodyLog = bodyLog;
    ex.success = std::move(success);
    ex.failure = std::move(failure);
    Send(std::move(ex));
}

void HttpMgr::Put(const std::string& url, const std::string& id, TextAction success,
                  TextAction failure) {
    long long n = 0;
    auto r = std::from_chars(id.data(), id.data() + id.size(), n);
    // The whole text must be one number in range: "12" passes, while "12a" stops early, " 12"
    // fails at once and a number too big for long long reports an error.
    if (id.empty() || r.ec != std::errc() || r.ptr != id.data() + id.size()) {
        // Nothing sensible to send; report it like any other failed request.
        if (failure) failure(std::string(kUnknown) + "id is not a decimal integer: " + id);
        // Nothing has been sent, so failure has already run by the time Put returns.
        return;
    }
    ojson body;
    // Sent as a JSON number, not as text, which is why the id is parsed first.
    body["id"] = n;
    SendJson(Kind::Put, "PUT:", url, body.dump(), true, BodyLog::Print, false, std::move(success),
             std::move(failure));
}

void HttpMgr::DeleteRequest(const std::string& url, NetAction success, TextAction failure,
                            bool isShowWait) {
    Exchange ex;
    ex.kind = Kind::Delete;
    ex.url = url;
    ex.wait = isShowWait;
    // Deletion has its own slot, as there is no text to pass on.
    ex.deleteSuccess = std::move(success);
    ex.failure = std::move(failure);
    Send(std::move(ex));
}

void HttpMgr::DownLoad(const std::string& url, BytesAction success, TextAction failure) {
    Exchange ex;
    ex.kind = Kind::Download;
    ex.url = url;
    // The bytes arrive in a std::string, which may contain zero bytes. The URL may point to
    // another host; Run then leaves the token off.
    ex.bytesSuccess = std::move(success);
    ex.failure = std::move(failure);
    Send(std::move(ex));
}

void HttpMgr::UpLoad(const std::string& url, const std::string& data, TextAction success,
                     TextAction failure) {
    Exchange ex;
    ex.kind = Kind::Upload;
    ex.url = url;
    // body holds the raw file bytes here and not JSON; Run wraps them in a multipart form under
    // the field name "file".
    ex.body = data;
    ex.success = std::move(success);
    ex.failure = std::move(failure);
    Send(std::move(ex));
}

void HttpMgr::SendJson(Kind kind, const char* prefix, const std::string& url, std::string body,
                       bool wait, BodyLog bodyLog, bool secret, TextAction success,
                       TextAction failure) {
    // A secret request logs its path only, neither query nor body. This says nothing about the
    // answer, which bodyLog governs, so a call with secrets in both directions must also pass
    // BodyLog::None.
    if (secret) {
        Log::Verbose(std::string(prefix) + PathOf(url));
    } else {
        Log::Verbose(std::string(prefix) + url);
        Log::Verbose(body);
    }
    Exchange ex;
    ex.kind = kind;
    ex.url = url;
    ex.body = std::move(body);
    ex.wait = wait;
    ex.bodyLog = bodyLog;
    ex.success = std::move(success);
    ex.failure = std::move(failure);
    Send(std::move(ex));
}

// ---- accounts -----------------------------------------------------------------------------

void HttpMgr::GetAuthCodeRequest(const std::string& phone, TextAction success, TextAction failure) {
    // The escape matters for a number with a country code: a bare "+" in a query is commonly read
    // as a space, so "+86" is sent as "%2B86".
    const std::string url = Url(Config::GetAuthCodeReq) + "?phone=" + EscapeURL(phone);
    Log::Verbose("GET:" + url);
    Get(url, true, BodyLog::None, std::move(success), std::move(failure));
}

void HttpMgr::AuthCodeLogin(const std::string& code, const std::string& phone, TextAction success,
                            TextAction failure) {
    // The one-time code travels in the body, so the call is marked secret, and BodyLog::None keeps
    // the login answer out of the log as well.
    ojson body;
    body["code"] = code;
    body["phone"] = phone;
    SendJson(Kind::Post, "Post:", Url(Config::AuthCodeLogin), body.dump(), false, BodyLog::None,
             true, std::move(success), std::move(failure));
}

void HttpMgr::AccountLogin(const std::string& account, const std::string& passward,
                           TextAction success, TextAction failure) {
    ojson body;
    body["phone"] = account;
    // The same digest call as in ChangePassWard, so that both operations send one form of the
    // password. Changing it in one place only would make them disagree.
    body["password"] = MD5Tool::EncryptMD5_32(passward);
    SendJson(Kind::Post, "Post:", Url(Config::AccountLogin), body.dump(), false, BodyLog::None,
             true, std::move(success), std::move(failure));
}

void HttpMgr::FogetPasswardCheck(const std::string& checkCode, const std::string& phone,
                                 TextAction success, TextAction failure) {
    ojson body;
    body["checkCode"] = checkCode;
    body["phone"] = phone;
    // The answer carries the reset ticket: not logged.
    SendJson(Kind::Post, "Post:", Url(Config::FogetPassWardCheck), body.dump(), true, BodyLog::None,
             true, std::move(success), std::move(failure));
}

void HttpMgr::ChangePassWard(const std::string& password, const std::string& phone,
                             const std::string& oldPassword, const std::string& resetTicket,
                             TextAction success, TextAction failure) {
    ojson body;
    body["phone"] = phone;
    body["password"] = MD5Tool::EncryptMD5_32(password);
    // An empty old password is sent as null. Hashing it would yield a normal-looking digest of the
    // empty text, and the server could not tell that none was given.
    body["oldPassword"] =
        oldPassword.empty() ? ojson(nullptr) : ojson(MD5Tool::EncryptMD5_32(oldPassword));
    // Null when empty, like the old password, so the body has the same keys whichever of the two
    // the caller holds.
    body["resetTicket"] = TextOrNull(resetTicket);
    // The answer carries the fresh session token: not logged.
    SendJson(Kind::Post, "Post:", Url(Config::ChangePassWard), body.dump(), true, BodyLog::None,
             true, std::move(success), std::move(failure));
}

void HttpMgr::EditorUserInfo(const NullableText& userName, const NullableText& age,
                             const NullableText& birthday, const NullableText& gender, int skin,
                             TextAction success, TextAction failure) {
    // All keys are present, with null for a field the caller left out. avatar and password are
    // null on each call, as the picture and the password have operations of their own.
    ojson body;
    body["accountId"] = UserMgr::Instance().userData.accountId;
    body["userName"] = TextOrNull(userName);
    body["age"] = TextOrNull(age);
    body["avatar"] = nullptr;
    body["birthday"] = TextOrNull(birthday);
    body["gender"] = TextOrNull(gender);
    body["password"] = nullptr;
    body["skin"] = skin;
    const std::string url = Url(Config::EditorUserInfo);
    Log::Verbose("Post:" + PathOf(url));
    // Passed as a function, so the text is built only if the logger asks for it.
    Log::Verbose([&] { return body.dump(); });
    // Filled by hand instead of through SendJson, because the request is logged by path with its
    // body, a mix that neither value of secret gives.
    Exchange ex;
    ex.kind = Kind::Post;
    ex.url = url;
    ex.body = body.dump();
    ex.wait = true;
    ex.bodyLog = BodyLog::Console;
    ex.success = std::move(success);
    ex.failure = std::move(failure);
    Send(std::move(ex));
}

void HttpMgr::UpLoadHead(const std::string& data, TextAction success, TextAction failure) {
    UpLoad(Url(Config::UpLoadHead), data, std::move(success), std::move(failure));
}

// ---- friends, messages, shares ------------------------------------------------------------

void HttpMgr::AddFriend(const std::string& accountId, const std::string& friendId,
                        TextAction success, TextAction failure, const std::string& avatar,
                        const std::string& groupId, const std::string& userName) {
    ojson body;
    body["accountId"] = accountId;
    body["friendId"] = friendId;
    // Optional fields are left out when empty, unlike in EditorUserInfo, where the key stays and
    // holds null.
    if (!avatar.empty()) body["avatar"] = avatar;
    if (!groupId.empty()) body["groupId"] = groupId;
    if (!userName.empty()) body["userName"] = userName;
    SendJson(Kind::Post, "POST:", Url(Config::ADDFriend), body.dump(), true, BodyLog::Print, false,
             std::move(success), std::move(failure));
}

void HttpMgr::DeleteFriend(const std::string& accountId, const std::string& friendId,
                           NetAction success, TextAction failure) {
    // Both ids go in the query, since DeleteRequest sends no body. Each is escaped, so an "&" or
    // "=" inside one cannot start another parameter.
    const std::string url = Url(Config::DeleteFriend) + "?accountId=" + EscapeURL(accountId) +
                            "&friendId=" + EscapeURL(friendId);
    Log::Verbose("Delete:" + url);
    DeleteRequest(url, std::move(success), std::move(failure), true);
}

void HttpMgr::GetAccountInfo(const std::string& accountId, TextAction success, TextAction failure,
                             bool isShowRequestWait) {
    const std::string url = Url(Config::GETAccountInfo) + "?accountId=" + EscapeURL(accountId);
    Log::Verbose("GET:" + url);
    Get(url, isShowRequestWait, BodyLog::Print, std::move(success), std::move(failure));
}

void HttpMgr::SelectAccounts(const std::string& key, TextAction success, TextAction failure) {
    const std::string url = Url(Config::SelectAccounts) + "?key=" + EscapeURL(key);
    Log::Verbose("GET:" + url);
    Get(url, true, BodyLog::Print, std::move(success), std::move(failure));
}

void HttpMgr::GetFriends(const std::string& accountId, TextAction success, TextAction failure,
                         bool isShowRequest) {
    const std::string url = Url(Config::GetFriends) + "?accountId=" + EscapeURL(accountId);
    Log::Verbose("GET:" + url);
    // The last argument turns on revalidation. The account is part of the URL and so of the key,
    // which keeps the stored lists of two accounts apart.
    Get(url, isShowRequest, BodyLog::Print, std::move(success), std::move(failure), true);
}

void HttpMgr::GetMessage(const std::string& accountId, TextAction success, TextAction failure,
                         bool isShowRequest) {
    const std::string url = Url(Config::GetMessage) + "?accountId=" + EscapeURL(accountId);
    Log::Verbose("GET:" + url);
    Get(url, isShowRequest, BodyLog::Print, std::move(success), std::move(failure), true);
}

void HttpMgr::AgreedFriend(const std::string& accountId, const std::string& friendId, bool agreed,
                           TextAction success, TextAction failure) {
    // One endpoint carries both replies, and the agreed parameter tells them apart. The same holds
    // for AgreedShare.
    const std::string url = Url(Config::AgreeFriend) + "?accountId=" + EscapeURL(accountId) +
                            "&friendId=" + EscapeURL(friendId) + "&agreed=" + BoolText(agreed);
    Log::Verbose("GET:" + url);
    Get(url, true, BodyLog::Print, std::move(success), std::move(failure));
}

void HttpMgr::SendMessage(const std::string& sendId, const std::string& receiveId,
                          const std::string& message, TextAction success, TextAction failure) {
    // The sender goes under "accountId" and the receiver under "friendId"; both are plain strings,
    // so swapped arguments would compile. The text must be valid UTF-8, as dump() throws on
    // anything else before a request is made.
    ojson body;
    body["accountId"] = sendId;
    body["content"] = message;
    body["friendId"] = receiveId;
    SendJson(Kind::Post, "Post:", Url(Config::SendMessage), body.dump(), true, BodyLog::Console,
             false, std::move(success), std::move(failure));
}

void HttpMgr::GetFriendMessage(const std::string& accountId, const std::string& friendId,
                               TextAction success, TextAction failure, bool isShowWait) {
    const std::string url = Url(Config::GetFriendMessage) + "?accountId=" + EscapeURL(accountId) +
                            "&friendId=" + EscapeURL(friendId);
    Log::Verbose("GET:" + url);
    Get(url, isShowWait, BodyLog::Print, std::move(success), std::move(failure), true);
}

void HttpMgr::GetMessageContent(const std::string& id, TextAction success, TextAction failure) {
    const std::string url = Url(Config::GetMessageContent) + "?id=" + EscapeURL(id);
    Log::Verbose("GET:" + url);
    // A street can be long: only the line of the exchange is logged.
    Get(url, true, BodyLog::None, std::move(success), std::move(failure));
}

void HttpMgr::UpdateStatus(const std::string& id, TextAction success, TextAction failure) {
    // The id is sent twice, escaped in the query and as a number in the body. Put checks it first,
    // so a text that is not a decimal integer ends in failure without a request.
    Put(Url(Config::UpdateStatus) + "?id=" + EscapeURL(id), id, std::move(success),
        std::move(failure));
}

void HttpMgr::AgreedShare(const std::string& messageId, bool agreed, TextAction success,
                          TextAction failure) {
    const std::string url = Url(Config::AgreedShare) + "?messageId=" + EscapeURL(messageId) +
                            "&agreed=" + BoolText(agreed);
    Log::Verbose("GET:" + url);
    Get(url, true, BodyLog::Print, std::move(success), std::move(failure));
}

void HttpMgr::ShareStreet(const std::string& accountId, const std::string& friendId,
                          const std::string& streetData, TextAction success, TextAction failure) {
    ojson body;
    body["accountId"] = accountId;
    body["friendId"] = friendId;
    // The street is sent as one JSON string and not as a nested object: dump() escapes its quotes,
    // so {"a":1} travels as "{\"a\":1}" and the receiver has to parse it a second time.
    body["streetData"] = streetData;
    SendJson(Kind::Post, "Post:", Url(Config::ShareStreet), body.dump(), true, BodyLog::Console,
             false, std::move(success), std::move(failure));
}

void HttpMgr::ShareSugar(const std::string& accountId, const std::string& friendId,
                         const std::string& sugarId, TextAction success, TextAction failure) {
    ojson body;
    body["accountId"] = accountId;
    body["friendId"] = friendId;
    // Only the id is sent, not the block's content.
    body["sugarId"] = sugarId;
    SendJson(Kind::Post, "Post:", Url(Config::ShareSugar), body.dump(), true, BodyLog::Console,
             false, std::move(success), std::move(failure));
}

// ---- maps ---------------------------------------------------------------------------------

void HttpMgr::GetMap(const std::string& accountId, TextAction success, TextAction failure) {
    // The id is a path segment here, not a parameter. Escaping turns a "/" inside it into "%2F",
    // so it cannot change which endpoint is reached.
    const std::string url = Url(Config::GetMap) + EscapeURL(accountId);
    Log::Verbose("GET:" + url);
    Get(url, true, BodyLog::Print, std::move(success), std::move(failure));
}

void HttpMgr::UpdateMap(const std::string& mapData, const std::string& accountId,
                        TextAction success, TextAction failure) {
    // The wait argument is false, so saving the street puts no overlay over the screen. StreetJson
    // builds the whole body, and its result is sent as it is.
    SendJson(Kind::Post, "Post:", Url(Config::UpdateMap),
             StreetJson::UploadBody(accountId, mapData), false, BodyLog::Console, false,
             std::move(success), std::move(failure));
}

void HttpMgr::ViewMap(const std::string& accountId, bool viewed, TextAction success,
                      TextAction failure) {
    // The values go into both the query and the body and must agree, so both are built from the
    // same arguments.
    ojson body;
    body["accountId"] = accountId;
    body["viewed"] = viewed;
    const std::string url =
        Url(Config::ViewMap) + "?accountId=" + EscapeURL(accountId) + "&viewed=" + BoolText(viewed);
    SendJson(Kind::Put, "PUT:", url, body.dump(), true, BodyLog::Print, false, std::move(success),
             std::move(failure));
}

void HttpMgr::AddSugar(const std::string& accountId, int label, const std::string& sugarName,
                       const std::string& sugarUrl, int type, const std::string& overtime,
                       const std::string& sugarId, TextAction success, TextAction failure) {
    // label and type are both ints and are assigned here in a different order from the parameters,
    // so a swap at a call site would go unnoticed by the compiler.
    ojson body;
    body["accountId"] = accountId;
    body["sugarName"] = sugarName;
    body["sugarUrl"] = sugarUrl;
    body["type"] = type;
    body["label"] = label;
    body["overtime"] = overtime;
    body["sugarId"] = sugarId;
    SendJson(Kind::Post, "Post:", Url(Config::AddSugar), body.dump(), true, BodyLog::Console, false,
             std::move(success), std::move(failure));
}

void HttpMgr::GetShareSugar(const std::string& accountId, TextAction success, TextAction failure) {
    // Built like GetMap: the path ends in "/" and takes the escaped id directly. The answer is not
    // revalidated, so each call fetches the full body.
    const std::string url = Url(Config::GetShareSugar) + EscapeURL(accountId);
    Log::Verbose("GET:" + url);
    Get(url, true, BodyLog::Print, std::move(success), std::move(failure));
}

void HttpMgr::GetShareStreet(const std::string& accountId, TextAction success, TextAction failure) {
    const std::string url = Url(Config::GetShareStreet) + EscapeURL(accountId);
    Log::Verbose("GET:" + url);
    Get(url, true, BodyLog::Print, std::move(success), std::move(failure));
}

void HttpMgr::DeleteShareRecord(std::int64_t id, NetAction success, TextAction failure) {
    // The id is an integer, so its decimal text needs no escaping.
    const std::string url = Url(Config::DeleteShareRecord) + std::to_string(id);
    Log::Verbose("Delete:" + url);
    DeleteRequest(url, std::move(success), std::move(failure), true);
}

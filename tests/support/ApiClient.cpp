/*
 * Sends a test's requests over HTTP and folds every outcome, failed connections included, into a
 * Reply. Each request opens its own client, adds the token if there is one, and passes the result
 * through wrap. The sign-in and stored-map calls build on these requests: accepted either extracts
 * the envelope's data or writes the reason to *why. The object keeps only the base URL, so nothing
 * such as a token carries over from one call to the next.
 */
#include "support/ApiClient.h"

#include <httplib.h>

#include <memory>
#include <sstream>

#include "support/Files.h"

namespace support {
namespace {

const char* kJson = "application/json;charset=utf-8";

Reply wrap(const httplib::Result& r) {
    Reply out;
    // Without a response the status stays 0, which text() reports as no answer.
    if (!r) {
        out.error = httplib::to_string(r.error());
        return out;
    }
    out.status = r->status;
    // With exceptions turned off, bad JSON yields a discarded value, which the next line turns
    // into null so callers have one case to test.
    out.body = json::parse(r->body, nullptr, false);
    if (out.body.is_discarded()) out.body = nullptr;
    // Here error is set alongside a real HTTP status; text() prints it in place of the null body.
    if (out.body.is_null() && !r->body.empty()) out.error = "not JSON: " + r->body.substr(0, 200);
    return out;
}

httplib::Headers auth(const std::string& token) {
    httplib::Headers h;
    // An empty token sends no Authorization header at all, which is how a test makes an anonymous
    // request.
    if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
    return h;
}

std::unique_ptr<httplib::Client> client(const std::string& url) {
    auto c = std::make_unique<httplib::Client>(url);
    // Both limits are in seconds, so a server that hangs fails the test instead of blocking it.
    c->set_connection_timeout(10);
    c->set_read_timeout(30);
    return c;
}

// The envelope's data when the exchange and the envelope say success; null with *why else.
json accepted(const Reply& r, std::string* why) {
    // Success needs both the HTTP status and the envelope's code to be 200. Success without data
    // becomes an empty object, because callers read null as failure.
    if (r.status == 200 && r.code() == 200) return r.data().is_null() ? json::object() : r.data();
    *why = r.text();
    return nullptr;
}

Account account(const json& data, std::string* why) {
    // The types are checked before get, which throws on a mismatch. An accountId sent as a number
    // is therefore reported as a failed sign-in.
    if (!data.is_object() || !data.contains("accountId") || !data["accountId"].is_string() ||
        !data.contains("token") || !data["token"].is_string()) {
        *why = "sign-in result without accountId or token: " + data.dump();
        return {};
    }
    return {data["accountId"].get<std::string>(), data["token"].get<std::string>()};
}

}  // namespace

std::string Reply::text() const {
    if (status == 0) return "no answer: " + error;
    return "HTTP " + std::to_string(status) + ", code " + std::to_string(code()) + ": " +
           (body.is_null() ? error : body.dump());
}

Reply ApiClient::get(const std::string& p, const std::string& token) const {
    return wrap(client(url_)->Get(p, auth(token)));
}

Reply ApiClient::post(const std::string& p, const json& body, const std::string& token) const {
    // Serializes and hands over to postRaw, which tests can call directly to send a body that is
    // not valid JSON.
    return postRaw(p, body.dump(), token);
}

Reply ApiClient::postRaw(const std::string& p, const std::string& body,
                         const std::string& token) const {
    return wrap(client(url_)->Post(p, auth(token), body, kJson));
}

Reply ApiClient::put(const std::string& p, const json& body, const std::string& token) const {
    return wrap(client(url_)->Put(p, auth(token), body.dump(), kJson));
}

Reply ApiClient::del(const std::string& p, const std::string& token) const {
    return wrap(client(url_)->Delete(p, auth(token)));
}

Reply ApiClient::upload(const std::string& bytes, const std::string& token) const {
    httplib::MultipartFormDataItems items = {{"file", bytes, "head.png", "image/png"}};
    return wrap(client(url_)->Post("/account/upload/avatar", auth(token), items));
}

Account ApiClient::login(const std::string& phone, const std::string& password,
                         std::string* why) const {
    // The nested braces become a JSON object because each inner list is a pair starting with a
    // string.
    const json data = accepted(
        post("/account/login", {{"phone", phone}, {"password", Md5UpperHex(password)}}), why);
    return data.is_null() ? Account{} : account(data, why);
}

Account ApiClient::smsLogin(const std::string& phone, const std::string& outboxPath,
                            std::string* why) const {
    // The request comes first, since it is what makes the server issue a code; the reply only
    // tells whether that worked, and the code is read from the outbox.
    if (accepted(get(PathWithQuery("/account/sms", {{"phone", phone}})), why).is_null()) return {};
    const std::string code = LastSmsCode(outboxPath, phone);
    if (code.empty()) {
        *why = "no SMS code for " + phone + " in " + outboxPath;
        return {};
    }
    const json data = accepted(post("/account/sms/login", {{"code", code}, {"phone", phone}}), why);
    return data.is_null() ? Account{} : account(data, why);
}

bool ApiClient::storedMap(const Account& a, std::string* mapData, std::string* why) const {
    const json data = accepted(get("/map/getMap/" + a.id, a.token), why);
    if (data.is_null()) return false;
    // Cleared only after success: an account without a street yields true and an empty text, while
    // a failed request leaves *mapData alone.
    mapData->clear();
    if (data.is_object() && data.contains("mapData") && data["mapData"].is_string())
        *mapData = data["mapData"].get<std::string>();
    return true;
}

std::string PathWithQuery(const std::string& p,
                          const std::vector<std::pair<std::string, std::string>>& query) {
    std::string out = p;
    // The first parameter follows a question mark and later ones an ampersand: /p with a=1 and b=2
    // gives /p?a=1&b=2. Only values are encoded, so keys must be URL-ready already.
    char sep = '?';
    for (const auto& [k, v] : query) {
        out += sep + k + "=" + httplib::detail::encode_query_param(v);
        sep = '&';
    }
    return out;
}

std::string LastSmsCode(const std::string& outboxPath, const std::string& phone) {
    std::istringstream in(ReadFile(outboxPath));
    std::string line, code;
    while (std::getline(in, line)) {
        // A line that does not parse is no object and is skipped. Later matches overwrite earlier
        // ones, so the newest code wins.
        const json j = json::parse(line, nullptr, false);
        if (j.is_object() && j.value("phone", "") == phone && j.contains("code") &&
            j["code"].is_string())
            code = j["code"].get<std::string>();
    }
    return code;
}

}  // namespace support

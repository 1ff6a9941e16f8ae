// Speaks street-server's JSON API for tests: raw requests that return the parsed envelope,
// and the few exchanges many tests need (sign-in, the stored map).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace support {

using json = nlohmann::json;

struct Reply {
    int status = 0;     // HTTP status; 0 when the exchange failed
    json body;          // the parsed envelope, or null
    std::string error;  // why the exchange failed, when status is 0
    int code() const {
        return body.is_object() && body.contains("code") && body["code"].is_number_integer()
                   ? body["code"].get<int>()
                   : -1;
    }
    std::string msg() const {
        return body.is_object() && body.contains("msg") && body["msg"].is_string()
                   ? body["msg"].get<std::string>()
                   : "";
    }
    json data() const { return body.is_object() ? body.value("data", json()) : json(); }
    // status, code and body in one line, for failure messages
    std::string text() const;
};

struct Account {
    std::string id, token;
};

class ApiClient {
public:
    explicit ApiClient(std::string url) : url_(std::move(url)) {}
    const std::string& url() const { return url_; }

    Reply get(const std::string& path, const std::string& token = "") const;
    Reply post(const std::string& path, const json& body, const std::string& token = "") const;
    Reply postRaw(const std::string& path, const std::string& body,
                  const std::string& token = "") const;
    Reply put(const std::string& path, const json& body, const std::string& token = "") const;
    Reply del(const std::string& path, const std::string& token = "") const;
    // An avatar upload as the app's multipart form sends it.
    Reply upload(const std::string& bytes, const std::string& token) const;

    // Password sign-in as the app's password form does it (MD5 of the password); an empty
    // id when refused, with the reason in *why.
    Account login(const std::string& phone, const std::string& password, std::string* why) const;
    // Asks for an SMS code, reads it from the outbox file and signs in with it.
    Account smsLogin(const std::string& phone, const std::string& outboxPath,
                     std::string* why) const;
    // The stored street text of the account ("" when none); false with *why when unreadable.
    bool storedMap(const Account& a, std::string* mapData, std::string* why) const;

private:
    std::string url_;
};

// The path with its query parameters URL-encoded.
std::string PathWithQuery(const std::string& path,
                          const std::vector<std::pair<std::string, std::string>>& query);
// The latest code an SMS outbox file holds for the phone ("" when none).
std::string LastSmsCode(const std::string& outboxPath, const std::string& phone);

}  // namespace support

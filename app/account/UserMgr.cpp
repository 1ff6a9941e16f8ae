/*
 * Turns the login result into the user record and holds the small rules for showing it. Members
 * are written straight into the shared userData as they are read, so other code sees each value at
 * once. Errors end in the log and are not passed to the caller.
 */
#include "app/account/UserMgr.h"

#include <charconv>
#include <stdexcept>

#include "app/core/Log.h"
#include "app/core/SeverTime.h"

// The number 25 becomes "25", true becomes "True", and a string comes back without quotes.
std::string JsonText(const JsonValue& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return {};
    if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
    return v.dump();
}

namespace {
// Only an absent member throws; one that is present but null is returned, and the caller decides
// what null means.
const JsonValue& Required(const JsonValue& obj, const char* name) {
    if (!obj.is_object()) throw std::runtime_error("login result: \"data\" is not an object");
    auto it = obj.find(name);
    if (it == obj.end()) throw std::runtime_error(std::string("login result: no \"") + name + "\"");
    return *it;
}

bool BoolOr(const JsonValue& v, const char* name, bool whenNull) {
    if (v.is_null()) return whenNull;
    if (!v.is_boolean())
        throw std::runtime_error(std::string("login result: \"") + name + "\" is not a boolean");
    return v.get<bool>();
}

// The whole text must be a number that fits an int: "12" gives 12, while "12a", an empty text or
// an overflow gives 0.
int IntText(const std::string& s) {
    int out = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() ? out : 0;
}
}  // namespace

void UserMgr::UpdateLoginData(const JsonValue& jsonData) {
    if (jsonData.is_null() || jsonData.is_discarded()) return;
    UserData& u = userData;
    try {
        if (!jsonData.is_object() || !jsonData.contains("data"))
            throw std::runtime_error("login result: no \"data\"");
        const JsonValue& d = jsonData["data"];
        // Null leaves the field's former value, unlike age and gender below, which null empties.
        auto text = [&](const char* name, std::string& field) {
            const JsonValue& v = Required(d, name);
            if (!v.is_null()) field = JsonText(v);
        };
        text("accountId", u.accountId);
        text("token", u.token);
        text("avatar", u.avatar);
        text("phone", u.phone);
        Required(d, "password");  // read for its place only; never kept
        text("userName", u.userName);
        text("birthday", u.birthday);
        if (const JsonValue& v = Required(d, "skin"); !v.is_null()) u.skin = IntText(JsonText(v));
        u.age = JsonText(Required(d, "age"));
        u.gender = JsonText(Required(d, "gender"));
        u.mapStatus = BoolOr(Required(d, "mapStatus"), "mapStatus", true);
        u.updateStatus = BoolOr(Required(d, "updateStatus"), "updateStatus", false);
        // This member is optional: absent or not a boolean counts as false and stops nothing.
        auto hp = d.find("hasPassword");
        u.hasPassword = hp != d.end() && hp->is_boolean() && hp->get<bool>();
    } catch (const std::exception& e) {
        Log::PrintErr(e.what());
    }
}

void UserMgr::UpdatePassWord(const std::string& password) {
    userData.password.clear();
    userData.hasPassword = !password.empty();
}

int UserMgr::GetAge(int year, int month, int day) const {
    SeverTime* clock = SeverTime::Instance();
    return GetAge(year, month, day, clock ? clock->CurrTime() : DateTime::Now());
}

int UserMgr::GetAge(int year, int month, int day, const DateTime& now) {
    int age = now.Year() - year;
    // The year difference is one too high until the birthday: born 2000.5.20, on 2024.5.19 it is
    // 24 and drops to 23; a day later it stays 24.
    if (now.Month() < month || (now.Month() == month && now.Day() < day)) --age;
    return age;
}

std::string UserMgr::DisplayName(const std::string& userName, const std::string& accountId) {
    return userName.empty() ? "Pellavine" + accountId : userName;
}

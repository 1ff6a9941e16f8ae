// The signed-in user's record. The login flows fill it from the login result; every request
// made for the user takes its account id and session token from it. Nothing of it is saved.
#pragma once

#include <string>

#include "app/core/Singleton.h"
#include "app/net/NetTypes.h"
#include "app/util/DateTime.h"

class UserData {
public:
    std::string accountId;
    std::string avatar;
    std::string phone;
    std::string token;  // session token, sent as the bearer credential
    std::string age;
    std::string birthday;  // year.month.day without leading zeros
    std::string gender;    // "0" male, "1" female, empty when not set
    // Stays empty: the server keeps password material to itself; hasPassword says whether
    // the account has one.
    std::string password;
    std::string updateTime;
    std::string userName;
    int skin = 0;
    bool mapStatus = false;
    bool updateStatus = false;
    bool hasPassword = false;
};

class UserMgr : public Singleton<UserMgr> {
public:
    UserData userData;

    // Reads the login envelope's "data" member by member in the result's order; the first
    // missing member (or a boolean of another type) stops the reading, keeps what was read
    // so far and logs the error.
    void UpdateLoginData(const JsonValue& jsonData);
    // After a password was set or changed: the account now has one (the hash is not kept).
    void UpdatePassWord(const std::string& password);
    // Whole years at the app's clock.
    int GetAge(int year, int month, int day) const;
    static int GetAge(int year, int month, int day, const DateTime& now);
    void UpdateAge() {}
    void UpdateGender() {}
    void UpdateSkin() {}

    // The name shown for a user: the nickname, or "Pellavine" and the account id without one.
    static std::string DisplayName(const std::string& userName, const std::string& accountId);
    bool IsSignedIn() const { return !userData.accountId.empty(); }
};

// The text form of a JSON value as the readers take it: strings as they are, other values
// in their JSON text, null as empty.
std::string JsonText(const JsonValue& v);

// Service wrappers of the account endpoints: each applies the envelope rule (success with
// the whole parsed envelope, failure with "msg") and passes transport failures on unchanged.
#pragma once

#include <string>

#include "app/core/ComponentSingleton.h"
#include "app/core/Singleton.h"
#include "app/net/NetTypes.h"
#include "app/street/model/GirdData.h"

class LoginNetMgr : public Singleton<LoginNetMgr> {
public:
    // Development builds send nothing and succeed at once with a null value.
    void RequestAuthCode(const std::string& phone, JsonAction success, TextAction failure);
    // Sends LoginMgr's phoneAuthCode and phoneNumber.
    void AuthCodeLogin(JsonAction success, TextAction failure);
    void AccountLogin(const std::string& account, const std::string& passward, JsonAction success,
                      TextAction failure);
    // On success the answer's reset ticket is kept in LoginMgr::resetTicket.
    void FogetPassWardCheck(const std::string& checkCode, const std::string& phone,
                            JsonAction success, TextAction failure);
    // Plain passwords; resetTicket (from the check) or the session with oldPassword
    // authorises. The fresh session token of the answer replaces the user's.
    void ChangePassWord(const std::string& phone, const std::string& password,
                        const std::string& oldPassword, const std::string& resetTicket,
                        JsonAction success, TextAction failure);
};

class UserInfoNetMgr : public ComponentSingleton<UserInfoNetMgr> {
public:
    // Unreadable answers and errors of success report "保存失败".
    void EditorUserInfo(const NullableText& userName, const NullableText& age,
                        const NullableText& birthday, const NullableText& gender, int skin,
                        JsonAction success, TextAction failure);
};

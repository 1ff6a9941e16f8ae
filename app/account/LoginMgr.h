// The rules and flow state behind the login screens: the password rule, the SMS-code
// request with its 60-second cooldown on app time, the code check per purpose, and
// everything that follows a successful login (user record, map, system blocks, main scene).
#pragma once

#include <string>

#include "app/core/Singleton.h"
#include "app/net/NetTypes.h"

enum class CodeType { Login = 0, FogetPassWard = 1, Bind = 2 };

struct CostData {
    static inline const std::string YanzhengmaNotTip =
        "1.请检查是否输入了正确的手机号码\n\n2.请检查手机是否停机\n\n3.请尝试使用其他账号登陆";
    // The developer SMS code of development builds, from the development settings.
    static std::string phoneAuthCode();
};

class LoginMgr : public Singleton<LoginMgr> {
public:
    static inline const std::string REG_CONTAIN_LOWERCASE_ASSERTION = "(?=.*[a-z])";
    static inline const std::string REG_CONTAIN_DIGIT_ASSERTION = "(?=.*\\d)";
    static inline const std::string REG_CONTAIN_SPECIAL_CHAR_ASSERTION =
        "(?=.*[ !\"#$%&'()*+,\\-./:;<=>?@\\[\\]^_`{|}~])";

    CodeType codeType = CodeType::Login;
    float requestAuthCodeTimer = 0;  // app time of the last code request; 0: none pending
    std::string phoneAuthCode;
    std::string phoneNumber;
    // From the forgot-password check, for the new-password screen's change.
    std::string resetTicket;

    // At least two of: a lower-case letter (after lowering), a digit, a special character.
    static bool CheckPassWard(const std::string& passward);
    void Login(const std::string& account, const std::string& passWard, JsonAction success,
               TextAction failure);
    void RequestAuthCode(JsonAction success, TextAction failure);
    void CheckPhoneAuthCode(const std::string& code, JsonAction success, TextAction failure);
    // data: the login envelope. Enters the main scene once the map fetch has ended.
    void LoginSuccess(const JsonValue& data);
    // Gives an empty local map its system group; a map with any group is left alone.
    void CreateSystemBlockData();

    static bool IsDevelopmentBuild();
    static double AppTime();  // scaled seconds since the app started
};

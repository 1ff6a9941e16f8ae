// Developer credentials of development builds, from the development settings file (the
// setting devSettingsPath), never from the code:
//   {"testPhones": ["138...", ...], "developerPassword": "...", "developerSmsCode": "123456"}
// testPhones is indexed by the TestAccount value.
#pragma once

#include <string>
#include <vector>

#include "app/core/ConfigMgr.h"

struct DevSettings {
    std::vector<std::string> testPhones;
    std::string developerPassword;
    std::string developerSmsCode;

    // False with the reason when the file is missing, unreadable or of the wrong shape.
    static bool Load(const std::string& path, DevSettings& out, std::string* error = nullptr);
    // The current settings file's content (read once per path); empty when there is none.
    static const DevSettings& Current();
    // The test phone for an account, empty when the table has none.
    std::string PhoneFor(TestAccount account) const;
};

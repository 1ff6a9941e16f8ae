// Login: the component of the login scene. On its first frame it runs the development
// auto-login (development builds with development settings), then opens LoginPanel.
#pragma once

#include "engine/core/Component.h"

class Login : public engine::Component {
public:
    // Signs in the configured test account with the developer password; on failure shows
    // "账号或密码错误" and enters the main scene anyway. False when the development settings
    // have no phone for the account or no password (nothing is sent then).
    static bool DevAutoLogin();

protected:
    void Start() override;
};

// SetNewPassWardPanel: the new password after a checked reset code (login scene). Saving
// changes it with the server's reset ticket and then signs in with it.
#pragma once

#include <string>

#include "app/ui/UIBase.h"
#include "engine/ui/Controls.h"

class SetNewPassWardPanel : public UIBase {
public:
    engine::Handle<engine::InputField> passwardInputField;
    engine::Handle<engine::Button> saveLogin;

    void OnEnter() override;
    void SaveLogin();
    void OnValueChange(const std::string& text);
    void Close();
};

// BindPhonePanel: binding a phone number to the account. Nothing opens it yet and the server
// has no bind operation, so asking for a code says so instead of sending one.
#pragma once

#include <string>

#include "app/ui/UIBase.h"
#include "engine/ui/Controls.h"

class BindPhonePanel : public UIBase {
public:
    engine::Handle<engine::InputField> accountInputField;
    engine::Handle<engine::Button> getAuthCodeBtn;

    void OnEnter() override;
    void GetAuthCode();
    void OnValueChange(const std::string& text);
    void Close();
};

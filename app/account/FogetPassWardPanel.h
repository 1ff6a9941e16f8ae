// FogetPassWardPanel: the start of a password reset: the phone number that the SMS code goes
// to. The code screen then checks the code, and the server answers a reset ticket.
#pragma once

#include <string>

#include "app/ui/UIBase.h"
#include "engine/ui/Controls.h"

class FogetPassWardPanel : public UIBase {
public:
    engine::Handle<engine::InputField> accountInputField;
    engine::Handle<engine::Button> getAuthCodeBtn;

    void OnEnter() override;
    void GetAuthCode();
    void OnValueChange(const std::string& text);
    void Close();
};

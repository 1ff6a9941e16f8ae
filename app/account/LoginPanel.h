// LoginPanel: the SMS login that the login scene opens first: a phone number, the get-code
// button (enabled for a whole number only), the way to the password login and the agreement.
#pragma once

#include <string>

#include "app/account/Procotol.h"
#include "app/ui/UIBase.h"
#include "engine/ui/Controls.h"

class LoginPanel : public UIBase {
public:
    engine::Handle<engine::InputField> accountInputField;
    engine::Handle<engine::Button> getAuthCodeBtn;
    engine::Handle<Procotol> procotol;

    void OnEnter() override;
    void GetAuthCode();
    void PassWardLogin();
    void OnValueChange(const std::string& text);
    void WxLogin() {}

    // A phone text long enough to try: more than 10 characters.
    static bool LongEnough(const std::string& phone);
    // What to show for a failure that came without a message.
    static std::string Shown(const std::string& msg);
    // The sign-in screens' common tip: it replaces one still shown, so that the answer to
    // the user's latest action is never lost behind an earlier message.
    static void Tip(const std::string& msg);
};

namespace engine {
class TypeRegistry;
}
void RegisterLoginScreenTypes(engine::TypeRegistry& types);

// PassWardLoginPanel: login with phone number and password; the password can be shown in
// clear and cleared, and the button stays off until both texts are long enough.
#pragma once

#include <string>

#include "app/account/Procotol.h"
#include "app/ui/UIBase.h"
#include "engine/ui/Controls.h"

class PassWardLoginPanel : public UIBase {
public:
    engine::Handle<engine::InputField> accountInputField;
    engine::Handle<engine::InputField> passWardInputField;
    engine::Handle<engine::Button> loginBtn;
    engine::Handle<engine::UIText> passWardText;      // the input's masked display
    engine::Handle<engine::UIText> showPassWardText;  // the password in clear
    engine::Handle<Procotol> procotol;
    engine::Handle<engine::Node> checkBtnTra;  // child 0: "shown" icon, child 1: "hidden" icon
    engine::Handle<engine::Node> clearPasswardTra;
    bool isShowPassWard = false;

    void OnEnter() override;
    void Login();
    void PassWardOnValueChange(const std::string& text);
    void CheckPassWard();
    void ClearPassWard();
    void FogetPassWard();
    void YanzhengmaLogin();
    void Close();
    void WxLogin() {}
    void RefreshPassWard();

protected:
    void Update() override;

private:
    bool toggleHooked_ = false;
    engine::Color maskedColor_;
    bool maskedColorKept_ = false;
};

/*
 * Takes a new password, saves it with the reset ticket and then logs in with it. The phone number
 * and ticket come from LoginMgr, so the earlier reset steps must have filled them.
 */
#include "app/account/SetNewPassWardPanel.h"

#include "app/account/LoginMgr.h"
#include "app/account/LoginNetMgr.h"
#include "app/account/LoginPanel.h"
#include "app/ui/Prompts.h"
#include "app/ui/UIManager.h"

void SetNewPassWardPanel::OnEnter() {
    UIBase::OnEnter();
    ShowEnterRightAni();
    // Emptied without notifying, so the button is switched off explicitly below.
    if (engine::InputField* f = passwardInputField.Get()) f->SetTextWithoutNotify("");
    if (engine::Button* b = saveLogin.Get()) b->interactable = false;
}

void SetNewPassWardPanel::OnValueChange(const std::string& text) {
    // Once enabled it stays so; SaveLogin() checks the password itself.
    if (engine::Button* b = saveLogin.Get(); b && Utf16Length(text) > 5) b->interactable = true;
}

void SetNewPassWardPanel::SaveLogin() {
    const std::string pw = passwardInputField ? passwardInputField->text() : std::string();
    if (!LoginMgr::CheckPassWard(pw)) {
        LoginPanel::Tip("密码不符合要求");
        return;
    }
    // Number and password are captured as copies, so the login after the save uses exactly what
    // was saved, even if the input has changed meanwhile.
    const std::string phone = LoginMgr::Instance().phoneNumber;
    LoginNetMgr::Instance().ChangePassWord(
        phone, pw, "", LoginMgr::Instance().resetTicket,
        [phone, pw](const JsonValue&) {
            // Covers only the follow-up login, whose failure handler hides it again.
            UIHelp::ShowRequestWait();
            LoginPanel::Tip("保存成功");
            LoginMgr::Instance().Login(
                phone, pw, [](const JsonValue& data) { LoginMgr::Instance().LoginSuccess(data); },
                [](const std::string& msg) {
                    UIHelp::HideRequestWait();
                    LoginPanel::Tip(LoginPanel::Shown(msg));
                });
        },
        [](const std::string& msg) { LoginPanel::Tip(LoginPanel::Shown(msg)); });
}

void SetNewPassWardPanel::Close() {
    ShowExitRightAni();
    UIManager::Instance()->CloseUI(this);
}

/*
 * Enables the code button by the length of the typed number, also on entry for text already in the
 * field. GetAuthCode only sets the shared codeType to Bind and shows a tip.
 */
#include "app/account/BindPhonePanel.h"

#include "app/account/LoginMgr.h"
#include "app/account/LoginPanel.h"
#include "app/ui/Prompts.h"
#include "app/ui/UIManager.h"

void BindPhonePanel::OnEnter() {
    UIBase::OnEnter();
    ShowEnterRightAni();
    OnValueChange(accountInputField ? accountInputField->text() : std::string());
}

void BindPhonePanel::OnValueChange(const std::string& text) {
    if (engine::Button* b = getAuthCodeBtn.Get()) b->interactable = LoginPanel::LongEnough(text);
}

void BindPhonePanel::GetAuthCode() {
    LoginMgr::Instance().codeType = CodeType::Bind;
    LoginPanel::Tip("暂不支持绑定手机号");
}

void BindPhonePanel::Close() {
    ShowExitRightAni();
    UIManager::Instance()->CloseUI(this);
}

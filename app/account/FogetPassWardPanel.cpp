/*
 * Starts a password reset by asking LoginMgr for an SMS code and opening the code screen once the
 * request succeeds. The phone number and the purpose pass to that screen through LoginMgr's shared
 * state.
 */
#include "app/account/FogetPassWardPanel.h"

#include "app/account/AuthCodeVerifyPanel.h"
#include "app/account/LoginMgr.h"
#include "app/account/LoginPanel.h"
#include "app/account/PassWardLoginPanel.h"
#include "app/core/GameRoot.h"
#include "app/ui/UIManager.h"

void FogetPassWardPanel::OnEnter() {
    UIBase::OnEnter();
    OnValueChange(accountInputField ? accountInputField->text() : std::string());
}

void FogetPassWardPanel::OnValueChange(const std::string& text) {
    if (engine::Button* b = getAuthCodeBtn.Get()) b->interactable = LoginPanel::LongEnough(text);
}

void FogetPassWardPanel::GetAuthCode() {
    LoginMgr& login = LoginMgr::Instance();
    // Stored first, because RequestAuthCode takes the number from LoginMgr and not as an argument.
    login.phoneNumber = accountInputField ? accountInputField->text() : std::string();
    login.RequestAuthCode(
        [](const JsonValue&) {
            UIManager::Instance()->OpenUI<AuthCodeVerifyPanel>();
            // Set only on success, so a refused request leaves the earlier purpose in place.
            LoginMgr::Instance().codeType = CodeType::FogetPassWard;
            LoginPanel::Tip("验证码已发送，请注意查收");
        },
        [](const std::string& msg) { LoginPanel::Tip(LoginPanel::Shown(msg)); });
}

void FogetPassWardPanel::Close() {
    GameRoot* root = GameRoot::Existing();
    const bool inGame = root && root->IsGameScene();
    // The panel to slide back in depends on where the reset was started: in the game or in the
    // login scene.
    if (UIBase* under =
            UIManager::Instance()->GetUI(inGame ? "ChangePassWardPanel" : "PassWardLoginPanel"))
        under->ShowEnterLeftAni();
    ShowExitRightAni();
    // Closed at once: the manager closes the top of its stack, which a later panel could be.
    UIManager::Instance()->CloseUI(this);
}

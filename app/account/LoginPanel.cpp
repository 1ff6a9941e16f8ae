/*
 * Runs the phone-number step of sign-in and binds the sign-in screens to the type registry. Text
 * edits go to OnValueChange, which switches the code button. GetAuthCode then checks the
 * agreement, puts the number into LoginMgr and requests a code, and the answer either opens the
 * code panel or ends in a tip. LongEnough, Shown and Tip are static so that the other sign-in
 * screens share one length rule and one way of showing messages. RegisterLoginScreenTypes ties
 * string names to members, so it has to change together with the panel classes.
 */
#include "app/account/LoginPanel.h"

#include "app/account/AuthCodeVerifyPanel.h"
#include "app/account/BindPhonePanel.h"
#include "app/account/FogetPassWardPanel.h"
#include "app/account/LoginMgr.h"
#include "app/account/PassWardLoginPanel.h"
#include "app/account/SetNewPassWardPanel.h"
#include "app/account/SetPassWardPanel.h"
#include "app/ui/Prompts.h"
#include "app/ui/UIManager.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/RenderJson.h"

// Only the length is tested, not the kind of characters: an 11-digit number gives 11 > 10 and
// passes, 10 digits fail. The password login uses the same rule.
bool LoginPanel::LongEnough(const std::string& phone) {
    return Utf16Length(phone) > 10;
}

// An empty message becomes a generic text, so a failure tip is not blank.
std::string LoginPanel::Shown(const std::string& msg) {
    return msg.empty() ? "未知错误！" : msg;
}

// The old tip is hidden only if the manager reports it as shown and the panel's own isShow agrees.
// Hiding has to come before ShowCommonTip, or it would take down the new message. Without a
// manager the hiding is skipped and the call below still runs.
void LoginPanel::Tip(const std::string& msg) {
    if (UIManager* ui = UIManager::Instance();
        ui && ui->GetUIState<CommonTipPanel>() == UIState::Show)
        if (auto* tip = ui->GetUI<CommonTipPanel>(); tip && tip->isShow) tip->Hide();
    UIHelp::ShowCommonTip(msg);
}

void LoginPanel::OnEnter() {
    UIBase::OnEnter();
    // Rebuilt on each entry, because the agreement may have been accepted since the last one.
    if (Procotol* row = procotol.Get()) row->ReBuilder();
    // The input is not cleared here, so the button state is worked out from whatever text it
    // holds; a missing input counts as empty and leaves the button off.
    OnValueChange(accountInputField ? accountInputField->text() : std::string());
}

// The button follows the text both ways: deleting the eleventh character switches it off again.
// The password login differs, as its button stays on once enabled.
void LoginPanel::OnValueChange(const std::string& text) {
    if (engine::Button* b = getAuthCodeBtn.Get()) b->interactable = LongEnough(text);
}

// The agreement check comes first, so a refusal stores and sends nothing. The length is not tested
// again here; that rests on the button being off for short texts.
void LoginPanel::GetAuthCode() {
    if (!Procotol::Allowed(procotol.Get())) return;
    LoginMgr& login = LoginMgr::Instance();
    // Stored before the request, because RequestAuthCode is given no number, and the later code
    // login sends this stored one.
    login.phoneNumber = accountInputField ? accountInputField->text() : std::string();
    login.RequestAuthCode(
        [](const JsonValue&) {
            // The answer's value is not read, as it may be null. Both callbacks capture nothing
            // and work through singletons and static helpers, so neither depends on this panel
            // still existing when the answer arrives.
            UIManager::Instance()->OpenUI<AuthCodeVerifyPanel>();
            LoginMgr::Instance().codeType = CodeType::Login;
            Tip("验证码已发送，请注意查收");
        },
        [](const std::string& msg) { Tip(Shown(msg)); });
}

// This panel slides left while the next enters from the right; YanzhengmaLogin plays the reverse.
// It is not closed here, and PassWardLoginPanel::Close looks it up again to slide it back.
void LoginPanel::PassWardLogin() {
    ShowExitLeftAni();
    if (auto* next = UIManager::Instance()->OpenUI<PassWardLoginPanel>()) next->ShowEnterRightAni();
}

// The strings are independent of the C++ identifiers: renaming a member leaves its registered name
// as it was, and the compiler cannot tell when the two drift apart.
void RegisterLoginScreenTypes(engine::TypeRegistry& t) {
    t.Register<Procotol>("Procotol")
        .RequiredField("toggle", &Procotol::toggle)
        .Method("UserProcotol", &Procotol::UserProcotol)
        .Method("PrivacyProcotol", &Procotol::PrivacyProcotol);
    t.Register<LoginPanel>("LoginPanel")
        .Base<UIBase>()
        .RequiredField("accountInputField", &LoginPanel::accountInputField)
        .RequiredField("getAuthCodeBtn", &LoginPanel::getAuthCodeBtn)
        .RequiredField("procotol", &LoginPanel::procotol)
        .Method("GetAuthCode", &LoginPanel::GetAuthCode)
        .Method("PassWardLogin", &LoginPanel::PassWardLogin)
        .Method("OnValueChange", &LoginPanel::OnValueChange)
        .Method("WxLogin", &LoginPanel::WxLogin);
    // RefreshPassWard is left out because it is an internal step, reached from the registered
    // handlers, OnEnter and the toggle listener.
    t.Register<PassWardLoginPanel>("PassWardLoginPanel")
        .Base<UIBase>()
        .RequiredField("accountInputField", &PassWardLoginPanel::accountInputField)
        .RequiredField("passWardInputField", &PassWardLoginPanel::passWardInputField)
        .RequiredField("loginBtn", &PassWardLoginPanel::loginBtn)
        .RequiredField("passWardText", &PassWardLoginPanel::passWardText)
        .RequiredField("showPassWardText", &PassWardLoginPanel::showPassWardText)
        .RequiredField("procotol", &PassWardLoginPanel::procotol)
        .RequiredField("checkBtnTra", &PassWardLoginPanel::checkBtnTra)
        .RequiredField("clearPasswardTra", &PassWardLoginPanel::clearPasswardTra)
        .Method("Login", &PassWardLoginPanel::Login)
        .Method("PassWardOnValueChange", &PassWardLoginPanel::PassWardOnValueChange)
        .Method("CheckPassWard", &PassWardLoginPanel::CheckPassWard)
        .Method("ClearPassWard", &PassWardLoginPanel::ClearPassWard)
        .Method("FogetPassWard", &PassWardLoginPanel::FogetPassWard)
        .Method("YanzhengmaLogin", &PassWardLoginPanel::YanzhengmaLogin)
        .Method("Close", &PassWardLoginPanel::Close)
        .Method("WxLogin", &PassWardLoginPanel::WxLogin);
    // codeBoxSprites is the one entry in this function bound with Field instead of RequiredField.
    t.Register<AuthCodeVerifyPanel>("AuthCodeVerifyPanel")
        .Base<UIBase>()
        .RequiredField("reSendTimerText", &AuthCodeVerifyPanel::reSendTimerText)
        .RequiredField("tipNumberText", &AuthCodeVerifyPanel::tipNumberText)
        .RequiredField("inputPhoneNumberTra", &AuthCodeVerifyPanel::inputPhoneNumberTra)
        .RequiredField("codeInputField", &AuthCodeVerifyPanel::codeInputField)
        .Field("codeBoxSprites", &AuthCodeVerifyPanel::codeBoxSprites)
        .Method("OnValueChange", &AuthCodeVerifyPanel::OnValueChange)
        .Method("OnEndEdit", &AuthCodeVerifyPanel::OnEndEdit)
        .Method("ReSend", &AuthCodeVerifyPanel::ReSend)
        .Method("NoAuthCode", &AuthCodeVerifyPanel::NoAuthCode)
        .Method("Back", &AuthCodeVerifyPanel::Back);
    t.Register<BindPhonePanel>("BindPhonePanel")
        .Base<UIBase>()
        .RequiredField("accountInputField", &BindPhonePanel::accountInputField)
        .RequiredField("getAuthCodeBtn", &BindPhonePanel::getAuthCodeBtn)
        .Method("GetAuthCode", &BindPhonePanel::GetAuthCode)
        .Method("OnValueChange", &BindPhonePanel::OnValueChange)
        .Method("Close", &BindPhonePanel::Close);
    t.Register<FogetPassWardPanel>("FogetPassWardPanel")
        .Base<UIBase>()
        .RequiredField("accountInputField", &FogetPassWardPanel::accountInputField)
        .RequiredField("getAuthCodeBtn", &FogetPassWardPanel::getAuthCodeBtn)
        .Method("GetAuthCode", &FogetPassWardPanel::GetAuthCode)
        .Method("OnValueChange", &FogetPassWardPanel::OnValueChange)
        .Method("Close", &FogetPassWardPanel::Close);
    t.Register<SetNewPassWardPanel>("SetNewPassWardPanel")
        .Base<UIBase>()
        .RequiredField("passwardInputField", &SetNewPassWardPanel::passwardInputField)
        .RequiredField("saveLogin", &SetNewPassWardPanel::saveLogin)
        .Method("SaveLogin", &SetNewPassWardPanel::SaveLogin)
        .Method("OnValueChange", &SetNewPassWardPanel::OnValueChange)
        .Method("Close", &SetNewPassWardPanel::Close);
    using Pair = NewPassWardPairPanel;
    // The shared base of the two panels registered below, so the paired inputs, their displays and
    // their handlers are bound once. It has okBtn but no OkOnClick; each derived panel registers
    // its own.
    t.Register<Pair>("NewPassWardPairPanel")
        .Base<UIBase>()
        .RequiredField("passwordInputField", &Pair::passwordInputField)
        .RequiredField("repeatInputField", &Pair::repeatInputField)
        .RequiredField("passwordText", &Pair::passwordText)
        .RequiredField("repeatPassWordText", &Pair::repeatPassWordText)
        .RequiredField("passwordShowText", &Pair::passwordShowText)
        .RequiredField("repeatPassWordShowText", &Pair::repeatPassWordShowText)
        .RequiredField("checkPassWordTra", &Pair::checkPassWordTra)
        .RequiredField("checkRepatePassWordTra", &Pair::checkRepatePassWordTra)
        .RequiredField("clearPassWord", &Pair::clearPassWord)
        .RequiredField("clearRepeatPassWord", &Pair::clearRepeatPassWord)
        .RequiredField("okBtn", &Pair::okBtn)
        .Method("OnPasswordValueChange", &Pair::OnPasswordValueChange)
        .Method("OnRepatePassWordValueChange", &Pair::OnRepatePassWordValueChange)
        .Method("CheckPassWard", &Pair::CheckPassWard)
        .Method("CheckRepeatPassWard", &Pair::CheckRepeatPassWard)
        .Method("ClearPassWard", &Pair::ClearPassWard)
        .Method("ClearRepeatPassWard", &Pair::ClearRepeatPassWard)
        .Method("Close", &Pair::Close);
    t.Register<SetPassWardPanel>("SetPassWardPanel")
        .Base<Pair>()
        .RequiredField("title1Text", &SetPassWardPanel::title1Text)
        .RequiredField("title2Text", &SetPassWardPanel::title2Text)
        .Method("OkOnClick", &SetPassWardPanel::OkOnClick);
    // Adds the old password to the pair, which is the other way to authorise a change when there
    // is no reset ticket.
    t.Register<ChangePassWardPanel>("ChangePassWardPanel")
        .Base<Pair>()
        .RequiredField("oldPasswordInputField", &ChangePassWardPanel::oldPasswordInputField)
        .Method("OkOnClick", &ChangePassWardPanel::OkOnClick)
        .Method("FogetOnClick", &ChangePassWardPanel::FogetOnClick);
}

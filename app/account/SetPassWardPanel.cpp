/*
 * Collects a new password typed twice and hands it to LoginNetMgr, together with whatever entitles
 * the user to set it: nothing, a reset ticket or the current password. The shared base keeps the
 * two inputs and their displays in step, while each screen's Update enables the button by length
 * alone and its OkOnClick makes the full checks before ChangeTo sends the request. On success
 * UserMgr only learns that the account now has a password.
 */
#include "app/account/SetPassWardPanel.h"

#include "app/account/LoginMgr.h"
#include "app/account/LoginNetMgr.h"
#include "app/account/LoginPanel.h"
#include "app/account/MD5Tool.h"
#include "app/account/UserMgr.h"
#include "app/core/GameRoot.h"
#include "app/ui/Prompts.h"
#include "app/ui/UIManager.h"

namespace {

std::string TextOf(const engine::Handle<engine::InputField>& f) {
    const engine::InputField* in = f.Get();
    return in ? in->text() : std::string();
}

void ChangeTo(const std::string& password, const std::string& oldPassword,
              const std::string& ticket) {
    // The success handler holds its own copy of the password because the reply can arrive after
    // the caller's strings are gone. UpdatePassWord only tests its argument for emptiness and
    // stores none of it.
    LoginNetMgr::Instance().ChangePassWord(
        PassWardChangePhone(), password, oldPassword, ticket,
        [password](const JsonValue&) {
            UserMgr::Instance().UpdatePassWord(MD5Tool::EncryptMD5_32(password));
            LoginPanel::Tip("修改成功");
        },
        [](const std::string& msg) { LoginPanel::Tip(LoginPanel::Shown(msg)); });
}

}  // namespace

// Built anew for each call from the handles' current targets, so no raw pointer is kept between
// events.
PassWardField NewPassWardPairPanel::NewField() const {
    return {passwordInputField.Get(), passwordText.Get(), passwordShowText.Get(),
            checkPassWordTra.Get(), clearPassWord.Get()};
}

PassWardField NewPassWardPairPanel::RepeatField() const {
    return {repeatInputField.Get(), repeatPassWordText.Get(), repeatPassWordShowText.Get(),
            checkRepatePassWordTra.Get(), clearRepeatPassWord.Get()};
}

std::string NewPassWardPairPanel::NewText() const {
    return TextOf(passwordInputField);
}
std::string NewPassWardPairPanel::RepeatText() const {
    return TextOf(repeatInputField);
}

void NewPassWardPairPanel::EnterFresh() {
    ShowEnterRightAni();
    NewField().Clear(isShowPassWord, newInk_);
    RepeatField().Clear(isShowRepeatPassWord, repeatInk_);
}

void NewPassWardPairPanel::OnPasswordValueChange(const std::string&) {
    NewField().Refresh(isShowPassWord, newInk_);
}
void NewPassWardPairPanel::OnRepatePassWordValueChange(const std::string&) {
    RepeatField().Refresh(isShowRepeatPassWord, repeatInk_);
}
// Despite its name this checks no password: it flips between hidden and readable text. The flag
// has to change before Refresh, which is given its new value.
void NewPassWardPairPanel::CheckPassWard() {
    isShowPassWord = !isShowPassWord;
    NewField().Refresh(isShowPassWord, newInk_);
}
void NewPassWardPairPanel::CheckRepeatPassWard() {
    isShowRepeatPassWord = !isShowRepeatPassWord;
    RepeatField().Refresh(isShowRepeatPassWord, repeatInk_);
}
void NewPassWardPairPanel::ClearPassWard() {
    NewField().Clear(isShowPassWord, newInk_);
}
void NewPassWardPairPanel::ClearRepeatPassWard() {
    RepeatField().Clear(isShowRepeatPassWord, repeatInk_);
}

void NewPassWardPairPanel::Close() {
    ShowExitRightAni();
    UIManager::Instance()->CloseUI(this);
}

void SetPassWardPanel::OnEnter() {
    UIBase::OnEnter();
    EnterFresh();
}

void SetPassWardPanel::Show(bool first) {
    isFirst = first;
    if (engine::UIText* t = title1Text.Get()) t->SetText(first ? "设置密码" : "设置新密码");
    if (engine::UIText* t = title2Text.Get())
        t->SetText(first ? "你暂未设置登录密码" : "为你的账号设置新密码");
    GameRoot* root = GameRoot::Existing();
    // Only a reset inside the game scene goes on: there the earlier screens of the reset path that
    // still count as shown get their OnExit.
    if (first || !root || !root->IsGameScene()) return;
    UIManager* ui = UIManager::Instance();
    for (const char* led : {"ChangePassWardPanel", "FogetPassWardPanel", "AuthCodeVerifyPanel"})
        if (ui->GetUIState(led) == UIState::Show)
            if (UIBase* p = ui->GetUI(led)) p->OnExit();
}

void SetPassWardPanel::Update() {
    // More than 5 means at least 6 UTF-16 units in both inputs: "abcde" keeps the button off,
    // "abcdef" allows it.
    if (engine::Button* b = okBtn.Get())
        b->interactable = Utf16Length(NewText()) > 5 && Utf16Length(RepeatText()) > 5;
}

void SetPassWardPanel::OkOnClick() {
    const std::string pw = NewText();
    if (!LoginMgr::CheckPassWard(pw) || !LoginMgr::CheckPassWard(RepeatText())) {
        LoginPanel::Tip("密码不符合要求");
        return;
    }
    if (pw != RepeatText()) {
        LoginPanel::Tip("两次密码填写不一致");
        return;
    }
    // A first password goes out with neither old password nor ticket; after a reset code, the
    // ticket held by LoginMgr goes with it.
    ChangeTo(pw, "", isFirst ? std::string() : LoginMgr::Instance().resetTicket);
}

void ChangePassWardPanel::OnEnter() {
    UIBase::OnEnter();
    // The current password lies outside the shared pair, so EnterFresh would leave it filled.
    if (engine::InputField* f = oldPasswordInputField.Get()) f->SetTextWithoutNotify("");
    EnterFresh();
}

void ChangePassWardPanel::Update() {
    if (engine::Button* b = okBtn.Get())
        b->interactable = Utf16Length(TextOf(oldPasswordInputField)) >= 6 &&
                          Utf16Length(NewText()) >= 6 && Utf16Length(RepeatText()) >= 6;
}

void ChangePassWardPanel::OkOnClick() {
    const std::string old = TextOf(oldPasswordInputField);
    const std::string pw = NewText();
    if (!LoginMgr::CheckPassWard(pw) || !LoginMgr::CheckPassWard(RepeatText())) {
        LoginPanel::Tip("密码不合法");
        return;
    }
    if (pw != RepeatText()) {
        LoginPanel::Tip("两次填写密码不一致");
        return;
    }
    // Compared as typed, and only after both new entries are valid and equal, so an earlier
    // problem is reported first.
    if (pw == old) {
        LoginPanel::Tip("修改密码不能与原密码一致");
        return;
    }
    // The server judges the current password ("原密码错误"): the app keeps no hash of it.
    ChangeTo(pw, old, "");
}

void ChangePassWardPanel::FogetOnClick() {
    ShowExitLeftAni();
    if (UIBase* next = UIManager::Instance()->OpenUI("FogetPassWardPanel"))
        next->ShowEnterRightAni();
}

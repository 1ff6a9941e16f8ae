/*
 * Takes one SMS code from typing to its result. Each change redraws the boxes; a full code ends
 * the editing, and OnEndEdit hands it to LoginMgr, whose answer either moves on by the shared
 * codeType or clears the field for another try. checking_ lets one check run at a time and is
 * reset in both callbacks. The countdown is not stored here: it is computed from LoginMgr's
 * requestAuthCodeTimer, so a resend restarts it without touching this panel.
 */
#include "app/account/AuthCodeVerifyPanel.h"

#include <cmath>

#include "app/account/BindPhonePanel.h"
#include "app/account/LoginMgr.h"
#include "app/account/LoginPanel.h"
#include "app/core/GameRoot.h"
#include "app/ui/Prompts.h"
#include "app/ui/UIManager.h"
#include "app/util/ExPend.h"
#include "engine/core/Node.h"

std::string AuthCodeVerifyPanel::CountdownText(double now, double requestedAt) {
    // A timer of 0 means no request is pending, however early in the run it is.
    if (requestedAt <= 0) return "";
    // With a request at 100 and now at 118, e is 18 and the text is "(42s)". At 0 or less, and
    // from 60 on, the text is empty.
    const double e = now - requestedAt;
    if (e <= 0 || e >= 60) return "";
    return "(" + std::to_string(std::lround(60 - e)) + "s)";
}

void AuthCodeVerifyPanel::OnEnter() {
    UIBase::OnEnter();
    checking_ = false;
    // Cleared without notifying, so OnValueChange does not run; the RefreshBoxes call below is
    // what empties the boxes.
    if (engine::InputField* f = codeInputField.Get()) f->SetTextWithoutNotify("");
    if (engine::UIText* t = tipNumberText.Get())
        t->SetText("+86  " + ExPend::ToPhoneNumberString(LoginMgr::Instance().phoneNumber));
    RefreshBoxes();
    if (engine::UIText* t = reSendTimerText.Get())
        t->SetText(CountdownText(LoginMgr::AppTime(), LoginMgr::Instance().requestAuthCodeTimer));
    ShowEnterRightAni();
    if (engine::InputField* f = codeInputField.Get()) f->ActivateInputField();
}

void AuthCodeVerifyPanel::Update() {
    if (++frames_ % 30 != 0) return;
    if (engine::UIText* t = reSendTimerText.Get())
        t->SetText(CountdownText(LoginMgr::AppTime(), LoginMgr::Instance().requestAuthCodeTimer));
}

void AuthCodeVerifyPanel::RefreshBoxes() {
    engine::Node* row = inputPhoneNumberTra.Get();
    if (!row) return;
    const engine::InputField* f = codeInputField.Get();
    const std::string code = f ? f->text() : std::string();
    // The typed characters in order, so a leading 0 shows as 0.
    for (size_t i = 0; i < row->childCount(); ++i) {
        engine::Node* box = row->GetChild(i);
        // A character that is not a digit keeps its place but leaves its box empty: "1a3" fills
        // the first and third boxes.
        const bool filled = i < code.size() && code[i] >= '0' && code[i] <= '9';
        if (auto* img = box->GetComponent<engine::UIImage>(); img && codeBoxSprites.size() >= 2)
            img->outlineColor = codeBoxSprites[filled ? 0 : 1];
        if (box->childCount() > 0)
            if (auto* digit = box->GetChild(0)->GetComponent<engine::UIText>())
                digit->SetText(filled ? std::string(1, code[i]) : std::string());
    }
}

void AuthCodeVerifyPanel::OnValueChange(const std::string& text) {
    RefreshBoxes();
    // A whole code ends the editing, which checks it.
    engine::InputField* f = codeInputField.Get();
    // Only a focused field is deactivated, so text that arrives outside editing does not start a
    // check from here.
    if (f && f->isFocused() && static_cast<int>(text.size()) >= kCodeLength)
        f->DeactivateInputField();
}

void AuthCodeVerifyPanel::OnEndEdit(const std::string& text) {
    // An edit that ends again during a check, or while the panel is hidden, must not send another
    // request.
    if (checking_ || !node().activeInHierarchy()) return;
    RefreshBoxes();
    // A press on resend, back or help ends the editing too; with nothing typed there is
    // nothing to judge.
    if (text.empty()) return;
    engine::InputField* f = codeInputField.Get();
    if (Utf16Length(text) <= 5) {
        if (f) f->SetText("");
        LoginPanel::Tip("验证码错误，重新输入");
        return;
    }
    checking_ = true;
    // The answer can come after the panel is gone, so the callbacks hold a handle and test it; a
    // plain this could dangle.
    engine::Handle<AuthCodeVerifyPanel> self(this);
    LoginMgr::Instance().CheckPhoneAuthCode(
        text,
        [self](const JsonValue& data) {
            if (AuthCodeVerifyPanel* p = self.Get()) p->checking_ = false;
            UIManager* ui = UIManager::Instance();
            // The purpose is read when the answer arrives, not when the check was started.
            switch (LoginMgr::Instance().codeType) {
                case CodeType::Login:
                    UIHelp::ShowRequestWait();
                    LoginMgr::Instance().LoginSuccess(data);
                    break;
                case CodeType::FogetPassWard: {
                    GameRoot* root = GameRoot::Existing();
                    const bool inGame = root && root->IsGameScene();
                    if (!ui->OpenUI(inGame ? "SetPassWardPanel" : "SetNewPassWardPanel"))
                        LoginPanel::Tip("暂不支持设置密码");
                    break;
                }
                case CodeType::Bind:
                    ui->OpenUI<BindPhonePanel>();
                    break;
            }
        },
        [self](const std::string& msg) {
            AuthCodeVerifyPanel* p = self.Get();
            if (p) p->checking_ = false;
            if (engine::InputField* in = p ? p->codeInputField.Get() : nullptr) {
                in->SetText("");
                in->ActivateInputField();
            }
            // An empty message, as LoginMgr's development check gives, falls back to the panel's
            // own text.
            LoginPanel::Tip(msg.empty() ? "验证码错误，重新输入" : msg);
        });
}

void AuthCodeVerifyPanel::ReSend() {
    // LoginMgr supplies the number and refuses inside the cooldown; that refusal reaches the
    // second callback as its message.
    LoginMgr::Instance().RequestAuthCode(
        [](const JsonValue&) { LoginPanel::Tip("验证码已发送！"); },
        [](const std::string& msg) { LoginPanel::Tip(LoginPanel::Shown(msg)); });
}

void AuthCodeVerifyPanel::NoAuthCode() {
    UIHelp::ShowBottomTip("收不到验证码？", CostData::YanzhengmaNotTip, "知道了");
}

void AuthCodeVerifyPanel::Back() {
    ShowExitRightAni();
    // Closed at once: the manager closes the top of its stack, which a later panel could be.
    UIManager::Instance()->CloseUI(this);
}

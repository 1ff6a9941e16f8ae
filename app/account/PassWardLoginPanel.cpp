/*
 * Drives the login by phone number and password. Edits refresh the password displays, a per-frame
 * check enables the button, and Login tests both texts again before it asks LoginMgr.
 * RefreshPassWard derives the displays from the input's text and isShowPassWard, so handlers
 * change that state first and call it afterwards.
 */
#include "app/account/PassWardLoginPanel.h"

#include "app/account/LoginMgr.h"
#include "app/account/LoginPanel.h"
#include "app/ui/Prompts.h"
#include "app/ui/UIManager.h"
#include "engine/core/Node.h"

namespace {

std::string TextOf(const engine::Handle<engine::InputField>& f) {
    const engine::InputField* in = f.Get();
    return in ? in->text() : std::string();
}

void Show(const engine::Handle<engine::Node>& h, bool on) {
    if (engine::Node* n = h.Get()) n->SetActive(on);
}

}  // namespace

void PassWardLoginPanel::OnEnter() {
    UIBase::OnEnter();
    // The inputs are emptied without notifying, so the displays are brought into line by the
    // explicit RefreshPassWard at the end.
    if (engine::InputField* f = accountInputField.Get()) f->SetTextWithoutNotify("");
    if (engine::InputField* f = passWardInputField.Get()) f->SetTextWithoutNotify("");
    if (engine::UIText* t = showPassWardText.Get()) t->SetText("");
    if (engine::Button* b = loginBtn.Get()) b->interactable = false;
    Show(clearPasswardTra, false);
    if (Procotol* row = procotol.Get()) {
        row->ReBuilder();
        // The flag keeps a second entry from adding another listener. The listener holds a handle,
        // not a bare pointer, so it can find out that the panel is gone.
        if (engine::Toggle* t = row->toggle.Get(); t && !toggleHooked_) {
            engine::Handle<PassWardLoginPanel> self(this);
            t->onValueChanged.AddListener([self](bool) {
                if (PassWardLoginPanel* p = self.Get()) p->RefreshPassWard();
            });
            toggleHooked_ = true;
        }
    }
    RefreshPassWard();
}

void PassWardLoginPanel::Update() {
    // Once enabled it stays so until the screen is entered again; Login() checks the rest.
    engine::Button* b = loginBtn.Get();
    // Six characters of password and eleven of phone number enable the button; five or ten do not.
    if (b && !b->interactable && Utf16Length(TextOf(passWardInputField)) > 5 &&
        LoginPanel::LongEnough(TextOf(accountInputField)))
        b->interactable = true;
}

void PassWardLoginPanel::PassWardOnValueChange(const std::string&) {
    RefreshPassWard();
}

void PassWardLoginPanel::RefreshPassWard() {
    const std::string pw = TextOf(passWardInputField);
    if (engine::UIText* masked = passWardText.Get()) {
        // Hidden by colour, not by switching it off: the input draws its caret on it.
        if (!maskedColorKept_) {
            // Taken at the first refresh, before this method has hidden the text; a later reading
            // could pick up the clear colour instead.
            maskedColor_ = masked->color;
            maskedColorKept_ = true;
        }
        masked->color = isShowPassWard ? engine::Color::Clear() : maskedColor_;
    }
    if (engine::UIText* clear = showPassWardText.Get()) {
        clear->SetText(isShowPassWard ? pw : std::string());
        clear->node().SetActive(isShowPassWard);
    }
    if (engine::Node* icons = checkBtnTra.Get(); icons && icons->childCount() >= 2) {
        icons->GetChild(0)->SetActive(isShowPassWard);
        icons->GetChild(1)->SetActive(!isShowPassWard);
    }
    Show(clearPasswardTra, !pw.empty());
}

void PassWardLoginPanel::CheckPassWard() {
    isShowPassWard = !isShowPassWard;
    RefreshPassWard();
}

void PassWardLoginPanel::ClearPassWard() {
    if (engine::InputField* f = passWardInputField.Get()) f->SetTextWithoutNotify("");
    if (engine::UIText* t = showPassWardText.Get()) t->SetText("");
    RefreshPassWard();
}

// Agreement, phone number and password are checked in that order, and the first failure ends the
// attempt with its own tip. The length is tested again because the texts may have been shortened
// since the button came on.
void PassWardLoginPanel::Login() {
    if (!Procotol::Allowed(procotol.Get())) return;
    const std::string phone = TextOf(accountInputField);
    const std::string pw = TextOf(passWardInputField);
    if (!LoginPanel::LongEnough(phone)) {
        LoginPanel::Tip("请输入正确的手机号");
        return;
    }
    if (!LoginMgr::CheckPassWard(pw)) {
        LoginPanel::Tip("密码不符合要求");
        return;
    }
    // Shown only after the checks, since their early returns do not hide it.
    UIHelp::ShowRequestWait();
    LoginMgr::Instance().Login(
        phone, pw, [](const JsonValue& data) { LoginMgr::Instance().LoginSuccess(data); },
        [](const std::string& msg) {
            UIHelp::HideRequestWait();
            // The server's own words (wrong password, locked out) or the transport's.
            LoginPanel::Tip(msg.empty() ? "账号或密码错误" : msg);
        });
}

void PassWardLoginPanel::FogetPassWard() {
    UIBase* next = UIManager::Instance()->OpenUI("FogetPassWardPanel");
    // Tested before the exit animation, so this screen stays in place when the next one cannot be
    // opened.
    if (!next) {
        LoginPanel::Tip("暂不支持找回密码");
        return;
    }
    ShowExitLeftAni();
    next->ShowEnterRightAni();
}

void PassWardLoginPanel::YanzhengmaLogin() {
    ShowExitRightAni();
    if (auto* sms = UIManager::Instance()->OpenUI<LoginPanel>()) sms->ShowEnterLeftAni();
}

void PassWardLoginPanel::Close() {
    ShowExitRightAni();
    // Closed at once: the manager closes the top of its stack, which a later panel could be.
    UIManager::Instance()->CloseUI(this);
    if (auto* sms = UIManager::Instance()->GetUI<LoginPanel>()) sms->ShowEnterLeftAni();
}

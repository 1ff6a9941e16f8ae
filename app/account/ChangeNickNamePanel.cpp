/*
 * Edits a nickname under a live length counter. Save refuses a bad name with a tip and stays open;
 * a good one goes to the open profile panel and the picker closes.
 */
#include "app/account/ChangeNickNamePanel.h"

#include "app/account/LoginPanel.h"
#include "app/account/UserInfoPanel.h"
#include "app/ui/Prompts.h"
#include "app/ui/UIManager.h"
#include "app/util/ExPend.h"

std::string ChangeNickNamePanel::NameProblem(const std::string& name) {
    if (name.empty()) return "昵称不能为空";
    // Sixteen units pass: eight Chinese characters count 16 and are accepted, nine count 18 and
    // are refused.
    if (ExPend::GetReviseByteCount(name) > kMaxUnits) return "昵称超出字符限制";
    return "";
}

void ChangeNickNamePanel::OnEnter() {
    ActionUIBase::OnEnter();
    Clear();
}

void ChangeNickNamePanel::OnValueChange(const std::string& text) {
    const bool any = !text.empty();
    if (engine::UIText* t = lengthText.Get()) {
        t->node().SetActive(any);
        t->SetText(std::to_string(ExPend::GetReviseByteCount(text)) + "/" +
                   std::to_string(kMaxUnits));
    }
    if (engine::Node* b = clearBtn.Get()) b->SetActive(any);
}

void ChangeNickNamePanel::Clear() {
    // The field is emptied without notifying, so OnValueChange is called by hand to hide the
    // counter and the clear button.
    if (engine::InputField* in = nameInput.Get()) in->SetTextWithoutNotify("");
    OnValueChange("");
}

void ChangeNickNamePanel::Save() {
    const engine::InputField* in = nameInput.Get();
    const std::string name = in ? in->text() : std::string();
    if (const std::string problem = NameProblem(name); !problem.empty()) {
        LoginPanel::Tip(problem);
        return;
    }
    // Nothing is sent here: the profile's save takes the name to the server.
    if (auto* profile = UIManager::Instance()->GetUI<UserInfoPanel>()) profile->ChangeName(name);
    CLose();
}

void ChangeNickNamePanel::CLose() {
    UIManager::Instance()->CloseUI(this);
}

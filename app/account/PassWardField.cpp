/*
 * Switches a password input between masked and clear display, skipping parts that are null, and
 * picks the phone number for a password change.
 */
#include "app/account/PassWardField.h"

#include "app/account/LoginMgr.h"
#include "app/account/UserMgr.h"

void PassWardField::Refresh(bool show, engine::Color& maskedColor) const {
    const std::string text = input ? input->text() : std::string();
    if (masked) {
        // Saved only while visible: once hidden, the display holds the clear colour, and saving
        // that would lose the real one for good.
        if (masked->color.a > 0) maskedColor = masked->color;
        masked->color = show ? engine::Color::Clear() : maskedColor;
    }
    if (shown) {
        shown->SetText(show ? text : std::string());
        shown->node().SetActive(show);
    }
    if (check && check->childCount() >= 2) {
        check->GetChild(0)->SetActive(show);
        check->GetChild(1)->SetActive(!show);
    }
    if (clear) clear->SetActive(!text.empty());
}

void PassWardField::Clear(bool show, engine::Color& maskedColor) const {
    if (input) input->SetTextWithoutNotify("");
    if (shown) shown->SetText("");
    Refresh(show, maskedColor);
}

std::string PassWardChangePhone() {
    const UserData& user = UserMgr::Instance().userData;
    return !user.phone.empty() ? user.phone : LoginMgr::Instance().phoneNumber;
}

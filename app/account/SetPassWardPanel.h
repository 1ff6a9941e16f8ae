// The main scene's password screens: SetPassWardPanel sets a first password (or a new one
// after a checked reset code), ChangePassWardPanel changes it given the current one. Both
// take the new password twice; the server checks the current password and the reset ticket.
#pragma once

#include <string>

#include "app/account/PassWardField.h"
#include "app/ui/UIBase.h"
#include "engine/ui/Controls.h"

class NewPassWardPairPanel : public UIBase {
public:
    engine::Handle<engine::InputField> passwordInputField;
    engine::Handle<engine::InputField> repeatInputField;
    engine::Handle<engine::UIText> passwordText;
    engine::Handle<engine::UIText> repeatPassWordText;
    engine::Handle<engine::UIText> passwordShowText;
    engine::Handle<engine::UIText> repeatPassWordShowText;
    engine::Handle<engine::Node> checkPassWordTra;
    engine::Handle<engine::Node> checkRepatePassWordTra;
    engine::Handle<engine::Node> clearPassWord;
    engine::Handle<engine::Node> clearRepeatPassWord;
    engine::Handle<engine::Button> okBtn;
    bool isShowPassWord = false;
    bool isShowRepeatPassWord = false;

    void OnPasswordValueChange(const std::string& text);
    void OnRepatePassWordValueChange(const std::string& text);
    void CheckPassWard();
    void CheckRepeatPassWard();
    void ClearPassWard();
    void ClearRepeatPassWard();
    void Close();

protected:
    PassWardField NewField() const;
    PassWardField RepeatField() const;
    // Slides in and empties both inputs and their displays.
    void EnterFresh();
    std::string NewText() const;
    std::string RepeatText() const;

private:
    engine::Color newInk_, repeatInk_;
};

class SetPassWardPanel : public NewPassWardPairPanel {
public:
    engine::Handle<engine::UIText> title1Text;
    engine::Handle<engine::UIText> title2Text;
    bool isFirst = false;

    void OnEnter() override;
    // isFirst: the account has no password yet; otherwise a reset code was checked.
    void Show(bool first);
    void OkOnClick();

protected:
    void Update() override;
};

class ChangePassWardPanel : public NewPassWardPairPanel {
public:
    engine::Handle<engine::InputField> oldPasswordInputField;

    void OnEnter() override;
    void OkOnClick();
    void FogetOnClick();

protected:
    void Update() override;
};

// ChangeNickNamePanel: the nickname picker of the profile. It counts the name as the profile
// does (a character above code 127 counts two) and hands a good one back to the profile,
// which sends it with its next save.
#pragma once

#include <string>

#include "app/ui/UIBase.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Widgets.h"

class ChangeNickNamePanel : public ActionUIBase {
public:
    static constexpr int kMaxUnits = 16;

    engine::Handle<engine::InputField> nameInput;
    engine::Handle<engine::UIText> lengthText;
    engine::Handle<engine::Node> clearBtn;

    void OnEnter() override;
    void OnValueChange(const std::string& text);
    void Clear();
    void Save();
    void CLose();

    // The tip for a name the picker refuses, or "" when it is good.
    static std::string NameProblem(const std::string& name);
};

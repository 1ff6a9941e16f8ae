#pragma once
// The small buttons beside a text field: clear it, and show or hide a password. Bound from
// templates ("Clear", "ToggleMask"); the icon, when given, shows what a tap would do.
#include "engine/ui/Controls.h"

namespace engine {

class FieldActions : public Component {
public:
    Handle<InputField> field;
    Handle<UIIcon> maskIcon;   // "visibility" while hidden, "visibility_off" while shown
    Handle<Node> clearButton;  // shown only while the field holds text

    void Clear();
    void ToggleMask();
    bool masked() const;

protected:
    void Awake() override;
    void LateUpdate() override;
};

}  // namespace engine

/*
 * Backs the buttons beside a text field: one empties it, one flips its content type between
 * Password and Standard, and a per-frame check shows the clear button while there is text.
 */
#include "engine/ui/FieldActions.h"

namespace engine {

void FieldActions::Awake() {
    if (UIIcon* icon = maskIcon.Get()) icon->icon = masked() ? "visibility" : "visibility_off";
}

bool FieldActions::masked() const {
    const InputField* f = field.Get();
    return f && f->contentType == ContentType::Password;
}

void FieldActions::Clear() {
    if (InputField* f = field.Get()) f->SetText("");
}

void FieldActions::ToggleMask() {
    InputField* f = field.Get();
    if (!f) return;
    // The text stays; only how it is shown changes.
    f->contentType = masked() ? ContentType::Standard : ContentType::Password;
    // Setting the same text again keeps onValueChanged quiet, since the value is unchanged.
    f->SetTextWithoutNotify(f->text());
    if (UIIcon* icon = maskIcon.Get()) icon->icon = masked() ? "visibility" : "visibility_off";
}

void FieldActions::LateUpdate() {
    Node* clear = clearButton.Get();
    const InputField* f = field.Get();
    // Equality means the button's state is wrong, so SetActive runs only on a change.
    if (clear && f && clear->activeSelf() == f->text().empty())
        clear->SetActive(!f->text().empty());
}

}  // namespace engine

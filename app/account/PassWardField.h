// The show/clear behaviour of a password input on the set- and change-password screens: a
// masked display, a clear-text display, a show control whose first child is the "shown" icon
// and second the "hidden" one, and a clear control shown while the input holds text.
#pragma once

#include "engine/core/Node.h"
#include "engine/render/Color.h"
#include "engine/ui/Controls.h"

struct PassWardField {
    engine::InputField* input = nullptr;
    engine::UIText* masked = nullptr;
    engine::UIText* shown = nullptr;
    engine::Node* check = nullptr;
    engine::Node* clear = nullptr;

    // maskedColor keeps the masked display's own colour while it is hidden by colour (the
    // input draws its caret on it, so it stays switched on).
    void Refresh(bool show, engine::Color& maskedColor) const;
    void Clear(bool show, engine::Color& maskedColor) const;
};

// The phone of the password change: the signed-in account's, else the one the SMS flow used.
std::string PassWardChangePhone();

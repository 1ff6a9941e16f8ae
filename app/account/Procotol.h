// Procotol: the agreement row under the login screens: a tick for the user agreement and the
// privacy policy, and links that show either text. Hidden for good after the first login.
#pragma once

#include "engine/core/Component.h"
#include "engine/ui/Controls.h"

class Procotol : public engine::Component {
public:
    engine::Handle<engine::Toggle> toggle;

    // Lays the row out again and shows it only while the agreement is not yet accepted.
    void ReBuilder();
    void UserProcotol();
    void PrivacyProcotol();

    // Accepted at an earlier login.
    static bool Agreed();
    // A login action may go on: accepted before or ticked now; otherwise tells the user.
    static bool Allowed(const Procotol* row);
};

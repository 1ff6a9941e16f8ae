// InvitationPanel: the first-run welcome screen. It fades in an invitation, turns to a second
// page, and on "enter" hands over to the main screen and the guide's next step.
#pragma once

#include <functional>

#include "app/ui/UIBase.h"
#include "engine/core/Object.h"
#include "engine/ui/Widgets.h"

class InvitationPanel : public UIBase {
public:
    engine::Handle<engine::CanvasGroup> invitationGroup1;
    engine::Handle<engine::CanvasGroup> invitationGroup2;

    // The guide's trigger in this app; the guide installs it (nothing happens until it does).
    static std::function<void()>& trigerGuide(engine::Engine& engine);

    void OnEnter() override;
    void Open();
    void EnterGame();
};

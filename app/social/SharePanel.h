// SharePanel: the friends the selected street can be sent to, one row each, with a search by
// exact account id. A friend who received it while the panel is open cannot get it twice.
#pragma once

#include "app/ui/UIBase.h"
#include "engine/core/Node.h"
#include "engine/ui/Controls.h"
#include "engine/ui/RectTransform.h"

class SharePanel : public ActionUIBase {
public:
    engine::Handle<engine::InputField> searchInputField;
    engine::Handle<engine::RectTransform> shareLayout;
    engine::Handle<engine::Node> friendTip;  // shown when the user has no friends

    void OnEnter() override;
    void RefreshUI();
    void ClearShareList();
    void Search();
    void Close();
};

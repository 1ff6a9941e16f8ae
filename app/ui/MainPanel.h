// MainPanel: the overlay that stays open over the street: the slide-in right-hand menu, the
// profile and friend buttons, the share button shown during share selection, and the tray
// of received streets that can be dragged into the street.
#pragma once

#include <vector>

#include "app/ui/UIBase.h"
#include "engine/core/Math.h"
#include "engine/core/Node.h"
#include "engine/ui/Controls.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Widgets.h"

#include "app/ui/ScrollSlider.h"

class MainPanel : public UIBase {
public:
    engine::Handle<engine::RectTransform> rightMenu;
    engine::Handle<engine::UIImage> showBtn;
    engine::Handle<engine::RectTransform> sharePar;
    engine::Handle<engine::Node> greateBtn;
    engine::Handle<engine::Node> shareBtn;
    engine::Handle<engine::Node> rightBottomObj;
    engine::Handle<engine::ScrollRect> shareScrollRect;
    engine::Handle<ScrollSlider> scrollSlider;
    // Badges of the way to the friend panel: the inbox's unread count, kept current.
    std::vector<engine::Handle<engine::Node>> friendRedDot;

    void ShowUserInfo();
    void ShowFriend();
    void ShowShareBtn(bool isShow);
    void ShowRightMenu();
    void HideRightMenu();
    void Share();
    void ShowSharePar();
    void HideSharePar();
    void OnValueChange(engine::Vec2 pos);

protected:
    void Awake() override;
    void Update() override;
};

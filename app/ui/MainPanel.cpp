/*
 * Drives the main overlay by sliding its menu and share tray and switching buttons on and off.
 * ShowSharePar rebuilds the tray from MapMgr's shared streets using pooled nodes, and scrolling
 * the tray feeds back through OnValueChange to move the slider. Other panels are opened by name
 * through UIManager. Handles are tested before use, so an unassigned widget is skipped.
 */
#include "app/ui/MainPanel.h"

#include "app/res/SceneObjectPool.h"
#include "app/social/FriendMgr.h"
#include "app/social/FriendPanel.h"
#include "app/street/model/MapMgr.h"
#include "app/street/scene/GameSystem.h"
#include "app/street/scene/ShareStreetItem.h"
#include "app/ui/Prompts.h"
#include "app/ui/ScrollSlider.h"
#include "app/ui/UIManager.h"
#include "engine/core/Engine.h"
#include "engine/tween/Tween.h"

namespace {

void Show(const engine::Handle<engine::Node>& h, bool on) {
    if (engine::Node* n = h.Get()) n->SetActive(on);
}

engine::TweenSystem* Tweens(engine::Engine& e) {
    return e.GetSubsystem<engine::TweenSystem>();
}

}  // namespace

void MainPanel::Awake() {
    UIBase::Awake();
    Show(rightBottomObj, false);
    if (engine::ScrollRect* scroll = shareScrollRect.Get()) {
        // The listener holds a handle, not a raw pointer, so a scroll event after the panel is
        // gone does nothing.
        engine::Handle<MainPanel> self(this);
        scroll->onValueChanged.AddListener([self](engine::Vec2 pos) {
            if (MainPanel* p = self.Get()) p->OnValueChange(pos);
        });
    }
}

void MainPanel::Update() {
    // The count is polled each frame, so the badges follow it without a notification; with no
    // badges assigned the lookup is skipped.
    if (!friendRedDot.empty())
        ShowRedDots(friendRedDot, FriendMgr::Instance().GetLeaveUnReadMessageCount());
}

void MainPanel::ShowUserInfo() {
    UIManager::Instance()->OpenUI("UserInfoPanel");
}
void MainPanel::ShowFriend() {
    UIManager::Instance()->OpenUI("FriendPanel");
}
void MainPanel::ShowShareBtn(bool isShow) {
    Show(shareBtn, isShow);
}

void MainPanel::ShowRightMenu() {
    // The button image is hidden while the menu is out. HideRightMenu is the counterpart: it shows
    // the image and slides the menu from x 0 back to 640.
    if (engine::UIImage* img = showBtn.Get()) img->SetEnabled(false);
    if (auto* t = Tweens(engine()); t && rightMenu.Get()) t->AnchorPosX(rightMenu.Get(), 0, 0.4f);
}

void MainPanel::HideRightMenu() {
    if (engine::UIImage* img = showBtn.Get()) img->SetEnabled(true);
    if (auto* t = Tweens(engine()); t && rightMenu.Get()) t->AnchorPosX(rightMenu.Get(), 640, 0.4f);
}

void MainPanel::Share() {
    GameSystem* gs = GameSystem::Instance;
    // Sharing needs at least one selected item; otherwise a tip asks for a selection and
    // SharePanel stays closed.
    if (!gs || gs->shareSlelectGirds.empty()) {
        UIHelp::ShowCommonTip("请选择需要分享的街区/糖块");
        return;
    }
    UIManager::Instance()->OpenUI("SharePanel");
}

void MainPanel::ShowSharePar() {
    if (auto* t = Tweens(engine()); t && sharePar.Get()) t->AnchorPosY(sharePar.Get(), 237, 0.4f);
    Show(greateBtn, false);
    Show(rightBottomObj, false);
    Show(shareBtn, false);
    engine::ScrollRect* scroll = shareScrollRect.Get();
    engine::RectTransform* content = scroll ? scroll->content.Get() : nullptr;
    if (content) {
        // Rows still active go back to the pool before new ones are taken. Inactive children are
        // skipped, because a returned row stays in the list hidden and must not be returned twice.
        for (engine::Node* child : content->node().children())
            if (child->activeSelf()) SceneObjectPool::Instance().ReturnInstance(child);
        for (auto& [shareId, street] : MapMgr::Instance().shareStreetDatas) {
            engine::Node* n =
                SceneObjectPool::Instance().GetInstance("ShareStreetItem", &content->node());
            if (!n) continue;
            n->SetAsLastSibling();  // pooled items keep their old places; the tray shows map order
            if (auto* item = n->GetComponent<ShareStreetItem>()) item->SetData(street);
        }
    }
    if (ScrollSlider* s = scrollSlider.Get()) {
        // Four streets hide the slider and five show it. Its value restarts at 0.
        s->node().SetActive(MapMgr::Instance().shareStreetDatas.size() > 4);
        s->SetValue(0);
    }
}

void MainPanel::HideSharePar() {
    if (auto* t = Tweens(engine()); t && sharePar.Get()) t->AnchorPosY(sharePar.Get(), -400, 0.4f);
    // Undoes just one of the three hides made by ShowSharePar; shareBtn and rightBottomObj stay as
    // they are.
    Show(greateBtn, true);
}

void MainPanel::OnValueChange(engine::Vec2 /*pos*/) {
    // The position is read from the scroll view itself, which gives the 0 to 1 value that SetValue
    // expects.
    if (ScrollSlider* s = scrollSlider.Get(); s && shareScrollRect.Get())
        s->SetValue(shareScrollRect.Get()->horizontalNormalizedPosition());
}

/*
 * Fills one friend row from a FriendData record and opens the dialog or info panel when the row is
 * used. SetData stores a copy and RefreshUI redraws each widget from it, so a reused row shows
 * nothing of its last friend. The free functions hold the name, id, head and tip rules, which do
 * not depend on a row. A head may arrive long after it was asked for, so it is matched against the
 * sprite's name before it is shown.
 */
#include "app/social/FriendItem.h"

#include <memory>

#include "app/social/FriendDialogBoxPanel.h"
#include "app/social/FriendInfoPanel.h"
#include "app/social/FriendMgr.h"
#include "app/ui/Prompts.h"
#include "app/ui/UIManager.h"

std::string FriendDisplayName(const std::string& userName, const std::string& accountId) {
    return userName.empty() ? "Pellavine" + accountId : userName;
}

std::string FriendIdLine(const std::string& accountId) {
    return "id:" + accountId;
}

void ShowFriendHead(engine::Handle<engine::UIImage> icon, const std::string& avatar) {
    engine::UIImage* image = icon.Get();
    if (!image) return;
    // The sprite's name is the address the image waits for: a later call for another
    // address wins. The default head shows meanwhile (a reused row keeps no old face).
    const std::string tag = "head:" + avatar;
    auto show = [icon, tag](const engine::ImagePtr& head) {
        engine::UIImage* shown = icon.Get();
        if (!shown || !head || shown->sprite.name != tag) return;
        engine::Sprite s = engine::WholeSprite(head);
        s.name = tag;
        shown->SetSprite(std::move(s));
    };
    image->spriteName.clear();
    image->sprite.name = tag;
    // The tag must already be set here, because the default head is handed over during this call
    // and `show` drops it when the tag differs. With address "a" the tag is "head:a"; if the row
    // is then given "b", the late answer for "a" finds "head:b" and is dropped.
    if (!avatar.empty()) FriendMgr::Instance().GetHead({}, show);
    FriendMgr::Instance().GetHead(avatar, show);
}

void ShowFriendTip(const std::string& msg) {
    if (UIManager* ui = UIManager::Instance();
        ui && ui->GetUIState<CommonTipPanel>() == UIState::Show)
        if (auto* tip = ui->GetUI<CommonTipPanel>(); tip && tip->isShow) tip->Hide();
    UIHelp::ShowCommonTip(msg);
}

void FriendItem::SetData(const FriendData& data) {
    friendData = data;
    RefreshUI();
}

void FriendItem::RefreshUI() {
    if (engine::UIText* t = nickNameText.Get())
        t->SetText(FriendDisplayName(friendData.userName, friendData.accountId));
    if (engine::UIText* t = accountIdText.Get()) t->SetText(FriendIdLine(friendData.accountId));
    ShowFriendHead(icon, friendData.avatar);
    if (engine::Node* n = sendBtn.Get()) n->SetActive(!friendData.deleted);
}

void FriendItem::MessageOnClick() {
    // A friendship marked deleted can no longer be written to.
    if (friendData.deleted) return;
    if (auto* panel = UIManager::Instance()->OpenUI<FriendDialogBoxPanel>())
        panel->SetAccountId(friendData);
}

void FriendItem::CheckInfo() {
    if (auto* panel = UIManager::Instance()->OpenUI<FriendInfoPanel>())
        panel->SetAccountId(friendData);
}

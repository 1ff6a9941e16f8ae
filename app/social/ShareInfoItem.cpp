/*
 * Shows one friend in the share panel, sends that friend the selected street, and registers the
 * conversation and share types with the engine. isOn links the two halves of the row: RefreshUI
 * derives it from the deleted flag and the store's list of friends already shared with, and Share
 * does nothing while it is false. A successful send adds the friend to that list and redraws the
 * row, which switches its button off.
 */
#include "app/social/ShareInfoItem.h"

#include "app/account/UserMgr.h"
#include "app/core/Log.h"
#include "app/social/Bubble.h"
#include "app/social/FriendDialogBoxPanel.h"
#include "app/social/FriendMgr.h"
#include "app/social/MessageBoxShareReceive.h"
#include "app/social/MessageItem.h"
#include "app/social/SharePanel.h"
#include "app/social/SystemDialogBoxPanel.h"
#include "app/street/model/StreetJson.h"
#include "app/street/scene/GameSystem.h"
#include "app/ui/Prompts.h"
#include "engine/core/TypeRegistry.h"

void ShareInfoItem::RefreshUI(const FriendData& data) {
    // Stored before the picture is requested, because the callback compares its id with
    // friendData.
    friendData = data;
    engine::Handle<ShareInfoItem> self(this);
    const std::string id = data.accountId;
    FriendMgr::Instance().GetHead(data.avatar, [self, id](const engine::ImagePtr& img) {
        ShareInfoItem* row = self.Get();
        engine::UIImage* i = row ? row->icon.Get() : nullptr;
        // The row may show another friend by now; a late or missing picture leaves the icon
        // untouched.
        if (!i || !img || row->friendData.accountId != id) return;
        // The sprite spans the whole picture: a 128 by 96 image gives the rectangle 0, 0, 128, 96.
        i->SetSprite(engine::Sprite{img->name(), img, 0, 0, img->width(), img->height()});
    });
    if (engine::UIText* t = nickNameText.Get())
        t->text = data.userName.empty() ? "Pellavine" + data.accountId : data.userName;
    if (engine::UIText* t = accoundIdText.Get()) t->text = "id:" + data.accountId;
    // Off for a deleted friend and for one already in the store's share list. Exactly one of the
    // two button nodes below is active as a result.
    isOn = !data.deleted && !FriendMgr::Instance().CotainsShareFriend(data.accountId);
    if (engine::Node* n = shareOn.Get()) n->SetActive(isOn);
    if (engine::Node* n = shareOff.Get()) n->SetActive(!isOn);
}

void ShareInfoItem::Share() {
    if (!isOn) return;
    GameSystem* gs = GameSystem::Instance;
    // A missing GameSystem and a null street end in the same tip, before any request is made.
    StreetPtr street = gs ? gs->FitShareData() : nullptr;
    if (!street) {
        UIHelp::ShowCommonTip("分享数据错误！");
        return;
    }
    // Turned into text now, so later changes to the street do not alter what is sent.
    const std::string json = StreetJson::ToJson(*street);
    Log::Print("分享数据：" + json);
    engine::Handle<ShareInfoItem> self(this);
    const std::string friendId = friendData.accountId;
    // isOn changes only after a success, so a failed send shows its message and leaves the button
    // on for another try.
    FriendMgr::Instance().ShareStreet(
        UserMgr::Instance().userData.accountId, friendId, json,
        [self, friendId](const JsonValue&) {
            UIHelp::ShowCommonTip("分享成功");
            // Comes before the row check, so the friend is recorded even if the row has gone, and
            // before RefreshUI, which reads this list to work out isOn.
            FriendMgr::Instance().AddShareFriend(friendId);
            ShareInfoItem* row = self.Get();
            // The row gets its own friendData back: the data stays the same and only the button
            // state is worked out anew.
            if (row && row->friendData.accountId == friendId) row->RefreshUI(row->friendData);
        },
        [](const std::string& msg) { UIHelp::ShowCommonTip(msg); });
}

// Ties each type, field and handler to a string name. The strings do not follow the C++
// identifiers: renaming a member leaves its string as it was, and changing a string changes the
// name it is looked up by. Base types registered here come before the types that build on them:
// Bubble, then MessageBoxItem, then MessageBoxShare. ActionUIBase is used as a base but is not
// registered in this function.
void RegisterSocialTalkTypes(engine::TypeRegistry& t) {
    t.Register<Bubble>("Bubble").Field("box", &Bubble::box).Field("selfRect", &Bubble::selfRect);
    t.Register<MessageBoxItem>("MessageBoxItem")
        .Base<Bubble>()
        .Field("messageText", &MessageBoxItem::messageText)
        .Field("headIcon", &MessageBoxItem::headIcon)
        .Field("timeText", &MessageBoxItem::timeText);
    t.Register<MessageBoxShare>("MessageBoxShare")
        .Base<MessageBoxItem>()
        .Field("refuseTipText", &MessageBoxShare::refuseTipText);
    // Adds no names of its own; its fields come through MessageBoxShare and the bases under that.
    t.Register<MessageBoxShareSelf>("MessageBoxShareSelf").Base<MessageBoxShare>();
    // Reveal skips an empty handle without a word, so a node left unbound would show only as a
    // button or note that never appears.
    t.Register<MessageBoxShareReceive>("MessageBoxShareReceive")
        .Base<MessageBoxItem>()
        .RequiredField("receiveBtn", &MessageBoxShareReceive::receiveBtn)
        .RequiredField("refuseBtn", &MessageBoxShareReceive::refuseBtn)
        .RequiredField("checkBtn", &MessageBoxShareReceive::checkBtn)
        .RequiredField("refuseTip", &MessageBoxShareReceive::refuseTip)
        .RequiredField("layout", &MessageBoxShareReceive::layout)
        .RequiredField("settleBtn", &MessageBoxShareReceive::settleBtn)
        .RequiredField("norBtn", &MessageBoxShareReceive::norBtn)
        .Method("ReceiveOnClick", &MessageBoxShareReceive::ReceiveOnClick)
        .Method("RefuseOnClick", &MessageBoxShareReceive::RefuseOnClick)
        .Method("CheckOnClick", &MessageBoxShareReceive::CheckOnClick)
        .Method("FreeSettle", &MessageBoxShareReceive::FreeSettle)
        .Method("NormalBtn", &MessageBoxShareReceive::NormalBtn);
    // Builds on Bubble directly, not on MessageBoxItem, so it has to register its own messageText.
    t.Register<MessageBoxSystem>("MessageBoxSystem")
        .Base<Bubble>()
        .Field("icon", &MessageBoxSystem::icon)
        .RequiredField("messageText", &MessageBoxSystem::messageText)
        .RequiredField("refuseTip", &MessageBoxSystem::refuseTip)
        .RequiredField("receiveTip", &MessageBoxSystem::receiveTip)
        .RequiredField("btnObj", &MessageBoxSystem::btnObj)
        .Method("Receive", &MessageBoxSystem::Receive)
        .Method("Refuse", &MessageBoxSystem::Refuse);
    t.Register<FriendDialogBoxPanel>("FriendDialogBoxPanel")
        .Base<ActionUIBase>()
        .RequiredField("nameText", &FriendDialogBoxPanel::nameText)
        .RequiredField("inputField", &FriendDialogBoxPanel::inputField)
        .RequiredField("layoutContent", &FriendDialogBoxPanel::layoutContent)
        .RequiredField("scrollRect", &FriendDialogBoxPanel::scrollRect)
        .Method("Send", &FriendDialogBoxPanel::Send)
        .Method("Close", &FriendDialogBoxPanel::Close);
    t.Register<SystemDialogBoxPanel>("SystemDialogBoxPanel")
        .Base<ActionUIBase>()
        .RequiredField("content", &SystemDialogBoxPanel::content)
        .RequiredField("scrollRect", &SystemDialogBoxPanel::scrollRect)
        .Method("Close", &SystemDialogBoxPanel::Close);
    // The icon is an ordinary Field while the texts are required; RefreshUI tests every one of
    // these handles before using it.
    t.Register<MessageItem>("MessageItem")
        .Field("icon", &MessageItem::icon)
        .RequiredField("userNameText", &MessageItem::userNameText)
        .RequiredField("messageText", &MessageItem::messageText)
        .RequiredField("readStateText", &MessageItem::readStateText)
        .RequiredField("timerText", &MessageItem::timerText)
        .Method("OnClick", &MessageItem::OnClick);
    // RefreshUI and ClearShareList have no names here, as the panel calls them from its own code.
    t.Register<SharePanel>("SharePanel")
        .Base<ActionUIBase>()
        .RequiredField("searchInputField", &SharePanel::searchInputField)
        .RequiredField("shareLayout", &SharePanel::shareLayout)
        .RequiredField("friendTip", &SharePanel::friendTip)
        .Method("Search", &SharePanel::Search)
        .Method("Close", &SharePanel::Close);
    t.Register<ShareInfoItem>("ShareInfoItem")
        .Field("icon", &ShareInfoItem::icon)
        .RequiredField("nickNameText", &ShareInfoItem::nickNameText)
        .RequiredField("accoundIdText", &ShareInfoItem::accoundIdText)
        .RequiredField("shareOn", &ShareInfoItem::shareOn)
        .RequiredField("shareOff", &ShareInfoItem::shareOff)
        .Method("Share", &ShareInfoItem::Share);
}

/*
 * Fills an account's card and switches between its profile and street tabs. SetAccountId draws the
 * own record directly and requests any other profile, while SetData with a FriendInfo uses the
 * profile it is given; both of the latter end in Redraw, which lets only friends see the details.
 * RightClick opens the street tab and has CheckMap request, parse and pass on the street.
 * friendData is the record the card was opened with and friendInfo the fuller profile. Answers
 * compare the id they were asked for with the card's current one, so a late answer does not draw
 * over another account.
 */
#include "app/social/FriendInfoPanel.h"

#include "app/account/UserMgr.h"
#include "app/core/GameManager.h"
#include "app/core/Log.h"
#include "app/social/DeleteFriendTipPanel.h"
#include "app/social/FriendDialogBoxPanel.h"
#include "app/social/FriendItem.h"
#include "app/social/FriendMgr.h"
#include "app/street/model/MapMgr.h"
#include "app/street/model/StreetJson.h"
#include "app/street/scene/CheckView.h"
#include "app/street/scene/GameSystem.h"
#include "app/ui/Prompts.h"
#include "app/ui/UIManager.h"
#include "engine/core/TypeRegistry.h"

namespace {
// An unset handle, or one whose node is gone, is skipped, so optional parts of the card need no
// check at the call.
void Show(const engine::Handle<engine::Node>& n, bool on) {
    if (engine::Node* node = n.Get()) node->SetActive(on);
}
void SetText(const engine::Handle<engine::UIText>& t, const std::string& text) {
    if (engine::UIText* u = t.Get()) u->SetText(text);
}
std::string OrUnset(const std::string& text) {
    return text.empty() ? "未填写" : text;
}
}  // namespace

std::string GenderText(const std::string& gender) {
    if (gender.empty()) return "未填写";
    if (gender == "0") return "男";
    if (gender == "1") return "女";
    return gender;
}

bool FriendInfoPanel::IsFriend() const {
    // CotainsFriend gives an index into friendList, negative when the account is not there.
    return FriendMgr::Instance().CotainsFriend(friendData.accountId) >= 0;
}

const std::string& FriendInfoPanel::CardId() const {
    return friendInfo.accountId.empty() ? friendData.accountId : friendInfo.accountId;
}

bool FriendInfoPanel::IsSelf() const {
    const std::string& me = UserMgr::Instance().userData.accountId;
    // With no own id known, nothing counts as the own account, not even a record whose id is empty
    // too.
    return !me.empty() && friendData.accountId == me;
}

void FriendInfoPanel::OnEnter() {
    ActionUIBase::OnEnter();
    // Each opening starts on the profile tab, whichever one was left open.
    LeftClick();
}

void FriendInfoPanel::OnExit() {
    ActionUIBase::OnExit();
    // Undoes the check state that RightClick sets for the street tab.
    if (GameManager* gm = GameManager::instance) gm->SetCheckState(false);
}

// Nothing of the card shown before may stay while the next account's profile is asked for.
void FriendInfoPanel::ClearFields() {
    for (const auto* t : {&nameText, &accountIdText, &birthdayText, &genderText, &ageText})
        SetText(*t, "");
    if (engine::UIImage* head = icon.Get()) head->SetSprite({});
    for (auto& t : toggles)
        if (ToggleCom* c = t.Get()) c->Change(false);
    // All tips and the street start hidden; Redraw and CheckMap switch on the one that applies.
    Show(infoTip, false);
    Show(infoTip2, false);
    Show(mapTip, false);
    Show(mapTip2, false);
    Show(showMapObj, false);
}

void FriendInfoPanel::ShowDeleteBtn(bool show) {
    Show(infoDeleteBtn, show);
}

void FriendInfoPanel::SetAccountId(const FriendData& data) {
    friendData = data;
    // An empty profile makes CardId fall back to the new record's id; the old profile would keep
    // naming the previous account until the answer came.
    friendInfo = FriendInfo{};
    ClearFields();
    Show(userInfo, true);
    Show(infoContent, true);
    LeftClick();
    // The own card is filled here and not by Redraw, which would show the stranger's tip for an
    // account that is not in the friend list. It returns before any request, since the user's data
    // is already at hand.
    if (IsSelf()) {
        Log::Print("显示自己的信息");
        const UserData& me = UserMgr::Instance().userData;
        friendInfo.accountId = me.accountId;
        friendInfo.userName = me.userName;
        friendInfo.avatar = me.avatar;
        friendInfo.birthday = me.birthday;
        friendInfo.gender = me.gender;
        friendInfo.age = me.age;
        friendInfo.mapStatus = me.mapStatus;
        friendInfo.skin = me.skin;
        ShowFriendHead(icon, me.avatar);
        SetText(birthdayText, OrUnset(me.birthday));
        SetText(nameText, FriendDisplayName(me.userName, me.accountId));
        SetText(genderText, GenderText(me.gender));
        // The unit is added only to a real age: "20" shows as "20岁", an empty one as "未填写".
        SetText(ageText, me.age.empty() ? "未填写" : me.age + "岁");
        SetText(accountIdText, FriendIdLine(me.accountId));
        ShowDeleteBtn(false);
        Show(sendBtn, false);
        return;
    }
    engine::Handle<FriendInfoPanel> self(this);
    const std::string id = data.accountId;
    FriendMgr::Instance().GetAccountInfo(
        id,
        [self, id](const JsonValue& answer) {
            FriendInfoPanel* p = self.Get();
            // The panel may be gone or may show another account by now; either way this answer is
            // dropped.
            if (!p || p->friendData.accountId != id) return;  // another card since
            p->friendInfo = FriendInfo::Read(answer.at("data"));
            p->Redraw();
        },
        [self, id](const std::string&) {
            FriendInfoPanel* p = self.Get();
            if (!p || p->friendData.accountId != id) return;
            UIHelp::ShowCommonTip("获取好友信息失败");
            // Without a profile neither page has anything to show, so both are hidden along with
            // the tips.
            Show(p->userInfo, false);
            Show(p->showContent, false);
            Show(p->infoTip, false);
            Show(p->infoTip2, false);
        },
        true);
}

void FriendInfoPanel::SetData(const FriendInfo& info) {
    // Rebuilt from the profile before Redraw, because IsFriend looks up friendData's id. Members
    // the profile lacks, such as deleted, take their defaults.
    friendData = FriendData{};
    friendData.accountId = info.accountId;
    friendData.userName = info.userName;
    friendData.avatar = info.avatar;
    ClearFields();
    Show(userInfo, true);
    LeftClick();
    friendInfo = info;
    Redraw();
}

// Friendship is decided by the local friend list, not by the profile. For a stranger the text
// fields are not written and stay as ClearFields left them.
void FriendInfoPanel::Redraw() {
    if (!IsFriend()) {
        Show(infoTip, true);
        Show(infoContent, false);
        ShowDeleteBtn(false);
        Show(sendBtn, false);
        return;
    }
    Show(infoTip, false);
    Show(infoContent, true);
    ShowDeleteBtn(true);
    Show(sendBtn, true);
    SetText(nameText, FriendDisplayName(friendInfo.userName, friendInfo.accountId));
    SetText(accountIdText, FriendIdLine(friendInfo.accountId));
    ShowFriendHead(icon, friendInfo.avatar);
    SetText(birthdayText, OrUnset(friendInfo.birthday));
    SetText(genderText, GenderText(friendInfo.gender));
    SetText(ageText, friendInfo.age.empty() ? "未填写" : friendInfo.age + "岁");
    for (auto& t : toggles)
        if (ToggleCom* c = t.Get()) c->Change(false);
}

void FriendInfoPanel::LeftClick() {
    Show(userInfo, true);
    Show(showContent, false);
    // The index is the tab: 0 lights the profile highlight, 1 the street highlight in RightClick.
    for (std::size_t i = 0; i < toggleGroups.size(); ++i) Show(toggleGroups[i], i == 0);
}

void FriendInfoPanel::RightClick() {
    Show(userInfo, false);
    Show(showContent, true);
    for (std::size_t i = 0; i < toggleGroups.size(); ++i) Show(toggleGroups[i], i == 1);
    // Set before CheckMap, so the check state is already on when a street arrives to be drawn.
    if (GameManager* gm = GameManager::instance) gm->SetCheckState(true);
    CheckMap();
}

void FriendInfoPanel::CheckMap() {
    Show(mapTip, false);
    Show(showMapObj, false);
    Show(mapTip2, false);
    // The order matters: a stranger gets mapTip whatever mapStatus says, a friend who hides the
    // street gets mapTip2, and in neither case is the street requested.
    if (!IsFriend()) {
        Show(mapTip, true);
        return;
    }
    if (!friendInfo.mapStatus) {
        Show(mapTip2, true);
        return;
    }
    engine::Handle<FriendInfoPanel> self(this);
    // Kept to recognise the answer: if the card shows another account by then, its street must not
    // be drawn here.
    const std::string id = CardId();
    MapMgr::Instance().GetMap(
        id,
        [self, id](const nlohmann::json& answer) {
            FriendInfoPanel* p = self.Get();
            if (!p || p->CardId() != id) return;  // another card since
            // Starts as an empty street, which is what gets drawn when the answer has no data
            // object, or its mapData is missing or null. Only text that fails to parse ends with
            // the tip instead.
            StreetPtr street = std::make_shared<GirdDic>();
            const auto data = answer.find("data");
            if (data != answer.end() && data->is_object()) {
                const auto map = data->find("mapData");
                if (map != data->end() && !map->is_null()) {
                    std::string error;
                    // mapData may be a string holding the street's JSON or the JSON itself. A
                    // string is passed as it is, anything else is dumped back to text, so one
                    // parser serves both.
                    street = StreetJson::Parse(
                        map->is_string() ? map->get<std::string>() : map->dump(), &error);
                    if (!street) {
                        Log::PrintErr("friend street: " + error);
                        UIHelp::ShowCommonTip("查看用户地图失败！");
                        return;
                    }
                }
            }
            // ShowMap gets a borrowed pointer; the shared pointer that owns the street here lives
            // until this callback ends.
            p->ShowMap(street.get());
        },
        [self, id](const std::string&) {
            FriendInfoPanel* p = self.Get();
            if (p && p->CardId() == id) UIHelp::ShowCommonTip("查看用户地图失败！");
        });
}

void FriendInfoPanel::ShowMap(const GirdDic* street) {
    Show(mapTip, false);
    Show(mapTip2, false);
    Show(showMapObj, true);  // first: the view takes its camera when it is shown
    // The card's own view is preferred; GameSystem draws the street only when that view is not
    // set.
    if (CheckView* v = mapView.Get())
        v->ShowStreet(street);
    else if (GameSystem* gs = GameSystem::Instance)
        gs->RefreshOtherMap(street);
}

void FriendInfoPanel::Delete() {
    engine::Handle<FriendInfoPanel> self(this);
    // By the time this callback runs, the server has agreed and the store has dropped the friend.
    // The card stays open, so the two buttons that need a friend are hidden here.
    ConfirmDeleteFriend(friendData.accountId, [self] {
        if (FriendInfoPanel* p = self.Get()) {
            p->ShowDeleteBtn(false);
            Show(p->sendBtn, false);
        }
    });
}

void FriendInfoPanel::SendMessage() {
    if (!IsFriend()) return;
    // The store's record is used because the card's copy may lack the deleted flag: SetData with a
    // FriendInfo builds friendData with deleted at its default, false.
    const int at = FriendMgr::Instance().CotainsFriend(friendData.accountId);
    const FriendData record =
        at >= 0 ? FriendMgr::Instance().friendList[static_cast<std::size_t>(at)] : friendData;
    if (record.deleted) return;  // can no longer be written to
    if (auto* box = UIManager::Instance()->OpenUI<FriendDialogBoxPanel>())
        box->SetAccountId(record);
}

void FriendInfoPanel::Close() {
    if (UIManager* ui = UIManager::Instance()) ui->CloseUI(this);
}

// infoTip2, sendBtn and toggles are registered with Field, the other members with RequiredField.
// The code reaches those three through null checks, so a card without them still works. The five
// methods listed are those that can be called by name.
void RegisterFriendInfoTypes(engine::TypeRegistry& t) {
    t.Register<FriendInfoPanel>("FriendInfoPanel")
        .Base<ActionUIBase>()
        .RequiredField("toggleGroups", &FriendInfoPanel::toggleGroups)
        .RequiredField("userInfo", &FriendInfoPanel::userInfo)
        .RequiredField("infoContent", &FriendInfoPanel::infoContent)
        .RequiredField("infoTip", &FriendInfoPanel::infoTip)
        .Field("infoTip2", &FriendInfoPanel::infoTip2)
        .RequiredField("infoDeleteBtn", &FriendInfoPanel::infoDeleteBtn)
        .Field("sendBtn", &FriendInfoPanel::sendBtn)
        .RequiredField("icon", &FriendInfoPanel::icon)
        .RequiredField("nameText", &FriendInfoPanel::nameText)
        .RequiredField("accountIdText", &FriendInfoPanel::accountIdText)
        .RequiredField("birthdayText", &FriendInfoPanel::birthdayText)
        .RequiredField("genderText", &FriendInfoPanel::genderText)
        .RequiredField("ageText", &FriendInfoPanel::ageText)
        .Field("toggles", &FriendInfoPanel::toggles)
        .RequiredField("showContent", &FriendInfoPanel::showContent)
        .RequiredField("mapTip", &FriendInfoPanel::mapTip)
        .RequiredField("mapTip2", &FriendInfoPanel::mapTip2)
        .RequiredField("showMapObj", &FriendInfoPanel::showMapObj)
        .RequiredField("mapView", &FriendInfoPanel::mapView)
        .Method("LeftClick", &FriendInfoPanel::LeftClick)
        .Method("RightClick", &FriendInfoPanel::RightClick)
        .Method("Delete", &FriendInfoPanel::Delete)
        .Method("SendMessage", &FriendInfoPanel::SendMessage)
        .Method("Close", &FriendInfoPanel::Close);
}

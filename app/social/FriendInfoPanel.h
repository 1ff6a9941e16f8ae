// FriendInfoPanel: the card of an account, opened from a friend row or a search result. Two
// tabs: the profile (head, name, id, birthday, gender, age; a delete entry and one to the
// conversation) and the account's street, read-only in the card's street view (CheckView).
// Only friends show either: a stranger's card says so instead, and a friend who hides the
// street shows a note. The own account shows the own record and no delete entry.
#pragma once

#include <string>
#include <vector>

#include "app/social/FriendData.h"
#include "app/street/scene/CheckView.h"
#include "app/ui/ToggleCom.h"
#include "app/ui/UIBase.h"
#include "engine/ui/Widgets.h"

class FriendInfoPanel : public ActionUIBase {
public:
    std::vector<engine::Handle<engine::Node>> toggleGroups;  // tab highlights: profile, street
    engine::Handle<engine::Node> userInfo;                   // profile page
    engine::Handle<engine::Node> infoContent;
    engine::Handle<engine::Node> infoTip;  // instead of the profile: not a friend
    engine::Handle<engine::Node> infoTip2;
    engine::Handle<engine::Node> infoDeleteBtn;
    engine::Handle<engine::Node> sendBtn;  // to the conversation
    engine::Handle<engine::UIImage> icon;
    engine::Handle<engine::UIText> nameText;
    engine::Handle<engine::UIText> accountIdText;
    engine::Handle<engine::UIText> birthdayText;
    engine::Handle<engine::UIText> genderText;
    engine::Handle<engine::UIText> ageText;
    std::vector<engine::Handle<ToggleCom>> toggles;  // skins, all shown off
    engine::Handle<engine::Node> showContent;        // street page
    engine::Handle<engine::Node> mapTip;             // not a friend
    engine::Handle<engine::Node> mapTip2;            // the friend hides the street
    engine::Handle<engine::Node> showMapObj;         // the street on screen (holds the view)
    engine::Handle<CheckView> mapView;
    FriendData friendData;
    FriendInfo friendInfo;

    // Shows this account's card: the own record at once, any other after its profile came.
    void SetAccountId(const FriendData& data);
    void SetData(const FriendData& data) { SetAccountId(data); }
    // A profile already at hand: drawn as it is, no request.
    void SetData(const FriendInfo& info);

    void OnEnter() override;
    void OnExit() override;
    void LeftClick();
    void RightClick();
    void CheckMap();
    // The street that came for the card, drawn in its view and framed (null: an empty view).
    void ShowMap(const GirdDic* street);
    void Delete();
    void SendMessage();
    void Close();

    bool IsFriend() const;
    bool IsSelf() const;
    // The account the card shows: the profile's id once it came, else the record's.
    const std::string& CardId() const;

private:
    void ClearFields();
    void Redraw();
    void ShowDeleteBtn(bool show);
};

// "男" for "0", "女" for "1", "未填写" when empty; any other text as it is.
std::string GenderText(const std::string& gender);

namespace engine {
class TypeRegistry;
}
void RegisterFriendInfoTypes(engine::TypeRegistry& types);

// FriendPanel: the friend list with its search box, and the inbox with its unread badge, on
// two tabs. While it is open the store's polls redraw it; a search keeps its results on
// screen until the search field is emptied.
#pragma once

#include <string>
#include <vector>

#include "app/social/AddFriendItem.h"
#include "app/ui/UIBase.h"
#include "engine/ui/Controls.h"
#include "engine/ui/RectTransform.h"

class FriendPanel : public ActionUIBase {
public:
    engine::Handle<engine::Node> messageBox;
    engine::Handle<engine::Node> friend_;
    std::vector<engine::Handle<engine::Node>> toggleObjs;  // 0 friends tab, 1 messages tab
    engine::Handle<engine::RectTransform> messageBoxContent;
    engine::Handle<engine::RectTransform> friendItemContent;
    engine::Handle<engine::Node> friendTip;
    engine::Handle<engine::InputField> searchInputField;
    engine::Handle<engine::Node> messageTip;
    std::vector<engine::Handle<engine::Node>> messageRedDot;  // each: a text as first child

    void OnEnter() override;
    void OnExit() override;
    void LeftClick();
    void RightClick();
    void RefreshFriendList();
    void ClearFriendList();
    void Search();
    bool HasFriend(const std::string& id) const;
    void SearchOnValueChange(const std::string& text);
    void RefreshMessageList();
    void ClearMessageList();
    void ShowMessageRedDot();
    void Close();

    // The state a found account gets: itself, a friend, asked by the user this run, or
    // waiting for the user's answer to its own request.
    FriendState StateOf(const std::string& accountId) const;
    // Rows of the search answer's "data", in order; throws when it cannot be read.
    static std::vector<FriendData> FoundAccounts(const JsonValue& answer);

private:
    std::string SearchText() const;
    void AddAccountRow(const FriendData& data, FriendState state, const std::string& request);
    // The waiting friend request from `accountId` in the inbox, or "".
    std::string WaitingRequest(const std::string& accountId) const;
};

// Sets every badge under `dots` to `count`: shown with the number when above 0.
void ShowRedDots(const std::vector<engine::Handle<engine::Node>>& dots, int count);

namespace engine {
class TypeRegistry;
}
void RegisterFriendScreenTypes(engine::TypeRegistry& types);

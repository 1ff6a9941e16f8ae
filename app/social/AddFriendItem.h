// AddFriendItem: one account in the friend panel's list that is not (yet) a friend: a search
// result, with its add button or a state label, or an account that asked the user, with
// accept and refuse buttons.
#pragma once

#include <string>

#include "app/social/FriendData.h"
#include "engine/core/Component.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Widgets.h"

enum class FriendState : int {
    None = 0,
    Self = 1,
    Applying = 2,
    Already = 3,
    // The account's friend request waits for the user's answer.
    Asked = 4,
};

class AddFriendItem : public engine::Component {
public:
    engine::Handle<engine::UIImage> icon;
    engine::Handle<engine::UIText> nickNameText;
    engine::Handle<engine::UIText> accountIdText;
    engine::Handle<engine::UIText> btnStateText;  // its parent is shown or hidden as a whole
    engine::Handle<engine::Node> addFriendBtn;
    engine::Handle<engine::Node> answerBtns;  // accept and refuse, shown for Asked only
    FriendState friendState = FriendState::None;
    FriendData friendData;
    // The waiting request an Asked row answers.
    std::string requestId;

    const FriendData& Data() const { return friendData; }
    void SetData(const FriendData& data, FriendState state, const std::string& request = {});
    void RefreshUI();
    void AddFriend();
    void Agree();
    void Refuse();
    void CheckInfo();

private:
    void ShowLabel(const std::string& text);
    void Answer(bool agreed);
};

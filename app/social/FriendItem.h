// FriendItem: one friend in the friend panel's list: head, name, id and the write-message
// button (hidden once the friendship is marked deleted). A tap on the row opens the card.
#pragma once

#include <string>

#include "app/social/FriendData.h"
#include "engine/core/Component.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Widgets.h"

// The name every friend row and card shows: the nickname, or "Pellavine" and the id.
std::string FriendDisplayName(const std::string& userName, const std::string& accountId);
// "id:" and the id.
std::string FriendIdLine(const std::string& accountId);
// Asks the store for the head at `avatar` and shows it in `icon` when it comes, unless the
// row was given another head meanwhile (pooled rows are reused while downloads run).
void ShowFriendHead(engine::Handle<engine::UIImage> icon, const std::string& avatar);

// The common tip for the answer to the user's latest action: it replaces one still shown.
void ShowFriendTip(const std::string& msg);

class FriendItem : public engine::Component {
public:
    engine::Handle<engine::UIImage> icon;
    engine::Handle<engine::UIText> nickNameText;
    engine::Handle<engine::UIText> accountIdText;
    engine::Handle<engine::Node> sendBtn;
    FriendData friendData;

    const FriendData& Data() const { return friendData; }
    void SetData(const FriendData& data);
    void RefreshUI();
    void MessageOnClick();
    void CheckInfo();
};

// FriendDialogBoxPanel: the conversation with one friend: the bubble column drawn from the
// store, an input line with its send button, and a refresh every 5 s while it is shown.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/net/NetTypes.h"
#include "app/social/FriendData.h"
#include "app/ui/UIBase.h"
#include "engine/ui/Controls.h"
#include "engine/ui/RectTransform.h"

class Bubble;

class FriendDialogBoxPanel : public ActionUIBase {
public:
    static constexpr float kRefreshSeconds = 5.0f;

    engine::Handle<engine::UIText> nameText;
    engine::Handle<engine::InputField> inputField;
    engine::Handle<engine::RectTransform> layoutContent;
    engine::Handle<engine::ScrollRect> scrollRect;
    FriendData friendData;
    float timer = 0;

    // Opens the conversation with that friend (fetched with the request wait shown).
    void SetAccountId(const FriendData& friendInfo);
    void RefreshFriendMessage();
    void UpdateFriendMessageList(const JsonValue* data);
    void RefreshMessageList(const std::optional<std::vector<MessageData>>& messageDatas);
    // Redraws every bubble of that message (a share's bubble and its card).
    void RefreshShareState(const MessageData& data);
    void FroceBottom();
    void Send();
    void Close();

    // The bubbles on screen, in column order.
    std::vector<Bubble*> Bubbles() const;

protected:
    void Update() override;

private:
    Bubble* AddBubble(const std::string& key);
    void ClearBubbles();
};

// MessageItem: one row of the inbox list: who wrote, what, whether it was read and how long
// ago; a tap opens the conversation it belongs to and marks the message read.
#pragma once

#include <functional>
#include <string>

#include "app/social/FriendData.h"
#include "engine/core/Component.h"
#include "engine/ui/Widgets.h"

class MessageItem : public engine::Component {
public:
    engine::Handle<engine::UIIcon> icon;
    engine::Handle<engine::UIText> userNameText;
    engine::Handle<engine::UIText> messageText;
    engine::Handle<engine::UIText> readStateText;
    engine::Handle<engine::UIText> timerText;
    MessageData messageData;

    // Called after a row marks its message read, so the inbox screen can redraw its badge;
    // one per app.
    static std::function<void()>& onRead(engine::Engine& engine);

    const MessageData& Data() const { return messageData; }
    void SetData(const MessageData& data) {
        messageData = data;
        RefreshUI();
    }
    void RefreshUI();
    void OnClick();

    // The message-type icons, by messageType; a type past the end has none.
    static const char* TypeIcon(int messageType);
};

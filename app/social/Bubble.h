// Bubbles of a conversation, each a pooled row of the bubble column: Bubble holds the
// arithmetic that sizes a text bubble to its text; the kinds below draw one message each.
#pragma once

#include <string>

#include "app/social/FriendData.h"
#include "engine/assets/Asset.h"
#include "engine/core/Component.h"
#include "engine/core/Node.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Widgets.h"

class Bubble : public engine::Component {
public:
    engine::Handle<engine::RectTransform> box;       // the bubble's background
    engine::Handle<engine::RectTransform> selfRect;  // the row in the column
    MessageData data;

    const MessageData& Data() const { return data; }

    virtual void SetData(const MessageData& messageData);
    virtual void AutoMatchWidthHeight(const std::string& message);
    // n is the revised byte count of the text: code units above 127 count 2.
    virtual int GetLine(int byteCount);
    virtual float GetWidth(int byteCount);
    virtual float GetHeight(int byteCount);
    virtual float GetMessageBoxHeight(int byteCount);
    virtual void SetMessageBoxSize(float width, float height);
    virtual void SetHeight(float height);  // the row keeps its width
};

// A text written by the user ("MessageBoxSelf") or by the friend ("MessageBoxFriend").
class MessageBoxItem : public Bubble {
public:
    engine::Handle<engine::UIText> messageText;
    engine::Handle<engine::UIImage> headIcon;
    engine::Handle<engine::UIText> timeText;

    void SetData(const MessageData& messageData) override;
    void SetSprite(const engine::ImagePtr& sprite);
    virtual void ShowMessage(const std::string& message, const std::string& time);
};

// A street shared by the user ("MessageBoxShareSelf") or by the friend ("MessageBoxShare").
class MessageBoxShare : public MessageBoxItem {
public:
    engine::Handle<engine::UIText> refuseTipText;

    void ShowMessage(const std::string& message, const std::string& time) override;
    // The answer line under a share: refused, accepted or waiting; null for other values.
    static const char* AgreedText(int agreed);
};

class MessageBoxShareSelf : public MessageBoxShare {};

// One friend request in the system conversation, with its accept and refuse buttons.
class MessageBoxSystem : public Bubble {
public:
    engine::Handle<engine::UIImage> icon;
    engine::Handle<engine::UIText> messageText;
    engine::Handle<engine::Node> refuseTip;
    engine::Handle<engine::Node> receiveTip;
    engine::Handle<engine::Node> btnObj;

    void SetData(const MessageData& messageData) override;
    void Show();
    void Receive();
    // The request's text, or who asks when it came without one.
    static std::string Text(const MessageData& m);
    void Refuse();

private:
    void Answer(bool yes);
};

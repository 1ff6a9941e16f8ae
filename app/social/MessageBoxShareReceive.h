// MessageBoxShareReceive: the card under a friend's share on which the user accepts or
// refuses it, then places the accepted street (at once beside the street, or by dragging it
// from the main screen's tray) and later finds it on the map.
#pragma once

#include <functional>
#include <string>

#include "app/social/Bubble.h"

class MessageBoxShareReceive : public MessageBoxItem {
public:
    engine::Handle<engine::Node> receiveBtn;
    engine::Handle<engine::Node> refuseBtn;
    engine::Handle<engine::Node> checkBtn;
    engine::Handle<engine::Node> refuseTip;
    engine::Handle<engine::Node> layout;  // the two placing buttons
    engine::Handle<engine::Node> settleBtn;
    engine::Handle<engine::Node> norBtn;

    void SetData(const MessageData& messageData) override;
    void ShowMessage(const std::string&, const std::string&) override {}  // the card has no text
    void RefreshUI();
    void ReceiveOnClick();
    void RefuseOnClick();
    void CheckOnClick();
    void FreeSettle();
    void NormalBtn();

private:
    // The share's street text: the message itself, or fetched when the list left it out.
    void WithStreetText(std::function<void(const std::string&)> use);
};

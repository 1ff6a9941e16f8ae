/*
 * Sizes chat bubbles from their text length and fills in the text, share and friend request kinds.
 * SetData stores the message, and the drawing code then reads from that stored copy. The sizing
 * helpers are pure arithmetic on a length from ExPend::GetReviseByteCount. Answering a friend
 * request goes through FriendMgr, and the reply redraws the bubble from its updated data.
 */
#include "app/social/Bubble.h"

#include <algorithm>
#include <cmath>

#include "app/account/UserMgr.h"
#include "app/social/FriendMgr.h"
#include "app/util/ExPend.h"

namespace {
void Reveal(const engine::Handle<engine::Node>& h, bool on) {
    if (engine::Node* n = h.Get()) n->SetActive(on);
}
}  // namespace

void Bubble::SetData(const MessageData& messageData) {
    data = messageData;
}

// Rounds up at 34 units a line: 34 gives 1, 35 gives 2. An empty message would give 0 and is
// raised to 1.
int Bubble::GetLine(int n) {
    const int lines = (n + 33) / 34;
    return lines == 0 ? 1 : lines;
}

// Each started pair of units adds 40 to a margin of 40, so n = 5 gives 3 * 40 + 40 = 160. At n =
// 33 the sum is 720, which the cap brings down to 700.
float Bubble::GetWidth(int n) {
    if (n > 33) return 700;
    return std::min(std::ceil(static_cast<float>(n) * 0.5f) * 40 + 40, 700.f);
}

float Bubble::GetMessageBoxHeight(int n) {
    const int lines = GetLine(n);
    return lines < 2 ? 100.f : static_cast<float>(lines) * 45 + 55;
}

// Stays 100 above the box height for the same n: one line gives 200 against 100, three lines give
// 290 against 190. Change both formulas together.
float Bubble::GetHeight(int n) {
    const int lines = GetLine(n);
    return lines < 2 ? 200.f : static_cast<float>(lines) * 45 + 155;
}

void Bubble::AutoMatchWidthHeight(const std::string& message) {
    const int n = ExPend::GetReviseByteCount(message);
    SetMessageBoxSize(GetWidth(n), GetMessageBoxHeight(n));
    SetHeight(GetHeight(n));
}

void Bubble::SetMessageBoxSize(float width, float height) {
    if (engine::RectTransform* b = box.Get()) b->SetSizeDelta({width, height});
}

void Bubble::SetHeight(float height) {
    if (engine::RectTransform* r = selfRect.Get()) r->SetSizeDelta({r->sizeDelta().x, height});
}

// ---- text bubbles ---------------------------------------------------------------------

void MessageBoxItem::SetData(const MessageData& messageData) {
    Bubble::SetData(messageData);
    ShowMessage(data.message, data.createTime);
}

void MessageBoxItem::ShowMessage(const std::string& message, const std::string& time) {
    // Has to come first, because the time label below is placed from the box height set here. A
    // one-line box of 100 puts it at -15 - 100 - 40 = -155.
    AutoMatchWidthHeight(message);
    if (engine::UIText* t = messageText.Get()) t->text = message;
    if (engine::UIText* t = timeText.Get()) {
        if (auto* rect = t->GetComponent<engine::RectTransform>()) {
            const float boxHeight = box.Get() ? box.Get()->sizeDelta().y : 0;
            rect->SetAnchoredY(-15 - boxHeight - 40);
        }
        t->text = time;
    }
}

void MessageBoxItem::SetSprite(const engine::ImagePtr& sprite) {
    engine::UIImage* img = headIcon.Get();
    if (!img || !sprite) return;
    img->SetSprite(engine::Sprite{sprite->name(), sprite, 0, 0, sprite->width(), sprite->height()});
}

// ---- share bubbles --------------------------------------------------------------------

const char* MessageBoxShare::AgreedText(int agreed) {
    switch (agreed) {
        case 0:
            return "已拒绝\n———";
        case 1:
            return "已查收\n———";
        case 2:
            return "待查收\n———";
        // Null for an unknown value makes ShowMessage leave the tip's text as it was.
        default:
            return nullptr;
    }
}

// Both arguments are ignored; the tip depends on the stored data, so that must be set beforehand.
void MessageBoxShare::ShowMessage(const std::string&, const std::string&) {
    if (engine::UIText* t = messageText.Get()) t->text = "你分享了街区/糖块，等待对方 接收！";
    if (engine::UIText* t = refuseTipText.Get())
        if (const char* text = AgreedText(data.agreed)) t->text = text;
}

// ---- friend requests ------------------------------------------------------------------

void MessageBoxSystem::SetData(const MessageData& messageData) {
    Bubble::SetData(messageData);
    Show();
}

void MessageBoxSystem::Show() {
    if (engine::UIText* t = messageText.Get()) t->text = Text(data);
    // All three parts are hidden first so that a reused bubble keeps nothing from its last state.
    // A value outside 0 to 2 shows none of them.
    Reveal(btnObj, false);
    Reveal(refuseTip, false);
    Reveal(receiveTip, false);
    if (data.agreed == 0) Reveal(refuseTip, true);
    if (data.agreed == 1) Reveal(receiveTip, true);
    if (data.agreed == 2) Reveal(btnObj, true);
}

std::string MessageBoxSystem::Text(const MessageData& m) {
    if (!m.message.empty()) return m.message;
    // A request carries no text of its own: say who asks.
    return (m.userName.empty() ? m.friendId : m.userName) + " 请求添加你为好友";
}

void MessageBoxSystem::Receive() {
    Answer(true);
}

void MessageBoxSystem::Refuse() {
    Answer(false);
}

void MessageBoxSystem::Answer(bool yes) {
    engine::Handle<MessageBoxSystem> self(this);
    // The id is copied so the reply can be matched with the request it answers, even if SetData
    // has since replaced the data.
    const std::string id = data.id;
    FriendMgr::Instance().AgreedFriend(
        UserMgr::Instance().userData.accountId, data.friendId, yes,
        [self, id, yes](const JsonValue&) {
            MessageBoxSystem* b = self.Get();
            if (!b || b->data.id != id) return;  // the bubble shows another request by now
            b->data.agreed = yes ? 1 : 0;
            b->Show();
        },
        [](const std::string&) {});
}

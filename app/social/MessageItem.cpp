/*
 * Fills an inbox row from its stored message and handles the tap on it. Text, read state and age
 * are set directly, while a friend's name comes through a FriendMgr callback that checks the row
 * still shows the same message. A tap opens the matching conversation, marks the message read in
 * the row and the store, runs the onRead hook and then sends the status without waiting for the
 * result.
 */
#include "app/social/MessageItem.h"

#include "app/account/UserMgr.h"
#include "app/core/AppHooks.h"
#include "app/core/SeverTime.h"
#include "app/social/FriendDialogBoxPanel.h"
#include "app/social/FriendMgr.h"
#include "app/social/SystemDialogBoxPanel.h"
#include "app/ui/UIManager.h"
#include "app/util/DateTime.h"

namespace {
struct ReadHook {
    std::function<void()> onRead;
};
}  // namespace

std::function<void()>& MessageItem::onRead(engine::Engine& engine) {
    return AppHooks<ReadHook>(engine).onRead;
}

const char* MessageItem::TypeIcon(int messageType) {
    static const char* const icons[] = {"chat", "person_add", "card_giftcard", "share"};
    // Type 3 gives "share"; -1 or 4 gives null, and RefreshUI then leaves the icon as it was.
    if (messageType < 0 || messageType >= static_cast<int>(std::size(icons))) return nullptr;
    return icons[messageType];
}

void MessageItem::RefreshUI() {
    const MessageData& m = messageData;
    bool lookUp = true;
    if (engine::UIText* t = messageText.Get()) {
        // Types 0 and 1 carry readable text. Types 2 and 3 get a fixed sentence instead of their
        // message.
        if (m.messageType == 0 || m.messageType == 1) t->text = m.message;
        if (m.messageType == 2 || m.messageType == 3) t->text = "给你分享了糖块/街区，是否同意接收";
    }
    // Type 1 has a fixed sender name, so no lookup is made for it.
    if (m.messageType == 1) {
        lookUp = false;
        if (engine::UIText* t = userNameText.Get()) t->text = "Pellavine";
    }
    if (lookUp) {
        engine::Handle<MessageItem> self(this);
        const std::string id = m.id, friendId = m.friendId;
        FriendMgr::Instance().GetUserName(friendId, [self, id, friendId](const std::string& name) {
            MessageItem* row = self.Get();
            if (!row || row->messageData.id != id) return;  // the row shows another message now
            if (engine::UIText* t = row->userNameText.Get())
                t->text = name.empty() ? friendId : name;
        });
    }
    if (engine::UIText* t = readStateText.Get()) {
        t->text = m.status ? "信件已读" : "信件未读";
        t->color = m.status ? engine::Color{82, 79, 76, 255} : engine::Color{157, 157, 157, 255};
    }
    if (engine::UIText* t = timerText.Get()) {
        if (m.createTime.empty()) {
            t->text.clear();
        } else {
            DateTime at;
            // An unreadable time is counted from DateTime::MinValue; only an empty one leaves the
            // age blank.
            if (!DateTime::TryParse(m.createTime, at)) at = DateTime::MinValue();
            const DateTime now =
                SeverTime::Instance() ? SeverTime::Instance()->CurrTime() : DateTime::Now();
            t->text = TimeHelp::TimeFromat((now - at).TotalSeconds());
        }
    }
    if (const char* glyph = TypeIcon(m.messageType))
        if (engine::UIIcon* i = icon.Get()) i->icon = glyph;
}

void MessageItem::OnClick() {
    // A copy, so the calls below still name the tapped message if the row is refilled meanwhile.
    const MessageData m = messageData;
    // Captures the type alone, not the row, because the friend lookup may answer after the row is
    // gone.
    auto open = [type = m.messageType](const FriendData& who) {
        UIManager* ui = UIManager::Instance();
        if (type == 1) {
            if (auto* p = ui->OpenUI<SystemDialogBoxPanel>()) p->SetAccountId(who);
        } else if (auto* p = ui->OpenUI<FriendDialogBoxPanel>()) {
            p->SetAccountId(who);
        }
    };
    // Type 2 opens nothing, yet is still marked read below.
    if (m.messageType == 0 || m.messageType == 1 || m.messageType == 3) {
        const std::string friendId = m.friendId;
        FriendMgr::Instance().GetFriendDataByAccountId(friendId, open,
                                                       [open, friendId](const std::string&) {
                                                           // When the lookup fails, the conversation opens with
                                                           // just the account id.
                                                           FriendData only;
                                                           only.accountId = friendId;
                                                           open(only);
                                                       });
    }
    messageData.status = true;
    RefreshUI();
    FriendMgr::Instance().UpdateLeaveStaus(m.id);
    // Runs after the row and the store were told, so a badge redrawn by the hook can count this
    // message as read.
    if (const auto& read = onRead(engine())) read();
    FriendMgr::Instance().UpdateStatus(
        m.id, [](const JsonValue&) {}, [](const std::string&) {});
}

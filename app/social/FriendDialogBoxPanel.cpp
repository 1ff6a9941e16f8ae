/*
 * Shows one conversation as a column of pooled bubbles and keeps it current. SetAccountId starts a
 * conversation: it clears the column, marks the inbox messages read and asks the server for the
 * messages. Answers are added to FriendMgr's store, and the column is then redrawn from the store,
 * so a failed request still shows what is held there. Update repeats the request on a timer, and
 * Send adds its bubble without waiting for an answer. Callbacks hold a handle to the panel and the
 * friend id they asked for, since either may have changed by the time they run.
 */
#include "app/social/FriendDialogBoxPanel.h"

#include "app/account/UserMgr.h"
#include "app/core/Log.h"
#include "app/core/SeverTime.h"
#include "app/core/TaskMgr.h"
#include "app/net/HttpMgr.h"
#include "app/res/SceneObjectPool.h"
#include "app/social/Bubble.h"
#include "app/social/FriendMgr.h"
#include "app/social/MessageItem.h"
#include "app/ui/UIManager.h"
#include "engine/core/Engine.h"
#include "engine/ui/Layout.h"

namespace {

const std::string& OwnId() {
    return UserMgr::Instance().userData.accountId;
}

// Opening a conversation reads it: the friend's unread messages in the inbox become read
// here and on the server, so the unread count drops at once.
void MarkConversationRead(engine::Engine& engine, const std::string& friendId) {
    FriendMgr& store = FriendMgr::Instance();
    // Ids are copied out first, so the update calls below do not run while a loop is walking the
    // store's own list.
    std::vector<std::string> ids;
    for (const MessageData& m : store.leaveMessages)
        if (!m.status && m.friendId == friendId && (m.messageType == 0 || m.messageType == 3))
            ids.push_back(m.id);
    for (const std::string& id : ids) {
        store.UpdateLeaveStaus(id);
        store.UpdateStatus(
            id, [](const JsonValue&) {}, [](const std::string&) {});
    }
    // Runs once per opening, however many messages were marked, and not at all when none was
    // unread.
    if (const auto& read = MessageItem::onRead(engine); !ids.empty() && read) read();
}

// The label under a bubble just sent: server time when SeverTime exists, else the device clock,
// with the T between date and time replaced by a space.
std::string SendTimeLabel() {
    const DateTime now =
        SeverTime::Instance() ? SeverTime::Instance()->CurrTime() : DateTime::Now();
    std::string sortable = now.ToString("yyyy-MM-ddTHH:mm:ss");
    if (auto t = sortable.find('T'); t != std::string::npos) sortable[t] = ' ';
    return sortable;
}

}  // namespace

void FriendDialogBoxPanel::SetAccountId(const FriendData& friendInfo) {
    friendData = friendInfo;
    ClearBubbles();
    timer = 0;
    if (engine::UIText* t = nameText.Get())
        t->text = friendData.userName.empty() ? "未填写" : friendData.userName;
    MarkConversationRead(engine(), friendData.accountId);
    engine::Handle<FriendDialogBoxPanel> self(this);
    const std::string friendId = friendData.accountId;
    // Used by both the success and the failure answer. It draws nothing once the panel is gone or
    // shows another friend, and it scrolls to the newest message, which the timed refresh does
    // not.
    auto draw = [self, friendId] {
        FriendDialogBoxPanel* p = self.Get();
        if (!p || p->friendData.accountId != friendId) return;
        p->RefreshMessageList(FriendMgr::Instance().GetFriendMessageDatas(friendId));
        p->FroceBottom();
    };
    FriendMgr::Instance().GetFriendMessage(
        OwnId(), friendId,
        [self, draw](const JsonValue& doc) {
            if (FriendDialogBoxPanel* p = self.Get()) p->UpdateFriendMessageList(&doc);
            draw();
        },
        [draw](const std::string& msg) {
            Log::PrintErr(msg);
            draw();
        },
        true);
}

void FriendDialogBoxPanel::RefreshFriendMessage() {
    engine::Handle<FriendDialogBoxPanel> self(this);
    const std::string friendId = friendData.accountId;
    auto done = [self, friendId](const JsonValue* doc) {
        FriendDialogBoxPanel* p = self.Get();
        if (!p) return;
        // Comes before the id check: even an answer for a conversation since left must end the
        // hold set in Update, or the next refresh would wait for the whole timeout.
        p->timer = 0;
        if (p->friendData.accountId != friendId) return;  // another conversation opened since
        if (doc) p->UpdateFriendMessageList(doc);
        p->RefreshMessageList(FriendMgr::Instance().GetFriendMessageDatas(friendId));
    };
    FriendMgr::Instance().GetFriendMessage(
        OwnId(), friendId, [done](const JsonValue& doc) { done(&doc); },
        [done](const std::string& msg) {
            Log::PrintErr(msg);
            done(nullptr);
        },
        false);
}

void FriendDialogBoxPanel::UpdateFriendMessageList(const JsonValue* data) {
    if (!data) return;
    // A missing "data" or a malformed record ends the loop; messages read before it stay in the
    // store.
    try {
        for (const JsonValue& e : data->at("data"))
            FriendMgr::Instance().AddMessage(friendData.accountId, MessageData::Read(e));
    } catch (const std::exception& e) {
        Log::PrintErr(e.what());
    }
}

void FriendDialogBoxPanel::Update() {
    timer += engine().time().deltaTime();
    // The hold stretches the wait when no answer comes. With a timeOut of 10, the timer restarts
    // at -10 and reaches 5 again after 15 seconds; an answer sets it to 0, so the next refresh
    // follows 5 seconds later.
    if (timer < kRefreshSeconds) return;
    RefreshFriendMessage();
    // Held below zero until the answer comes, so that refreshes never overlap.
    timer = -static_cast<float>(HttpMgr::Instance()->timeOut);
}

Bubble* FriendDialogBoxPanel::AddBubble(const std::string& key) {
    engine::RectTransform* content = layoutContent.Get();
    if (!content) return nullptr;
    engine::Node* n = SceneObjectPool::Instance().GetInstance(key, &content->node());
    if (!n) return nullptr;
    // A pooled row may still have its old place among the children; moving it last keeps the
    // column in the order of the AddBubble calls.
    n->SetAsLastSibling();
    auto* bubble = n->GetComponent<Bubble>();
    // Kinds that are not a MessageBoxItem have no head picture to set. The picture may come later,
    // so the row is held by handle.
    if (auto* item = dynamic_cast<MessageBoxItem*>(bubble)) {
        engine::Handle<MessageBoxItem> h(item);
        FriendMgr::Instance().GetHead(friendData.avatar, [h](const engine::ImagePtr& img) {
            if (MessageBoxItem* b = h.Get()) b->SetSprite(img);
        });
    }
    return bubble;
}

void FriendDialogBoxPanel::ClearBubbles() {
    engine::RectTransform* content = layoutContent.Get();
    if (!content) return;
    // Returning a row can change the child list or its active state, so the shown rows are
    // gathered before the first one goes back. Inactive children are not on screen and are left
    // alone.
    std::vector<engine::Node*> shown;
    for (engine::Node* child : content->node().children())
        if (child->activeSelf()) shown.push_back(child);
    for (engine::Node* child : shown) SceneObjectPool::Instance().ReturnInstance(child);
}

std::vector<Bubble*> FriendDialogBoxPanel::Bubbles() const {
    std::vector<Bubble*> out;
    if (engine::RectTransform* content = layoutContent.Get())
        for (engine::Node* child : content->node().children())
            if (child->activeSelf())
                if (auto* b = child->GetComponent<Bubble>()) out.push_back(b);
    return out;
}

void FriendDialogBoxPanel::RefreshMessageList(
    const std::optional<std::vector<MessageData>>& messageDatas) {
    // Nothing to draw leaves the column as it is instead of emptying it.
    if (!messageDatas || messageDatas->empty()) return;
    ClearBubbles();
    const std::string& me = OwnId();
    for (const MessageData& m : *messageDatas) {
        // In a message, friendId names the writer, so the own id there means the user wrote it.
        const bool mine = m.friendId == me;
        if (m.messageType == 0) {
            if (Bubble* b = AddBubble(mine ? "MessageBoxSelf" : "MessageBoxFriend")) b->SetData(m);
        } else if (m.messageType == 3) {
            // The user's own share takes one row; a friend's takes two, the bubble and the card to
            // receive it, both with the same data. Types 1 and 2 draw no row in a conversation.
            if (mine) {
                if (Bubble* b = AddBubble("MessageBoxShareSelf")) b->SetData(m);
            } else {
                if (Bubble* b = AddBubble("MessageBoxShare")) b->SetData(m);
                if (Bubble* b = AddBubble("MessageBoxShareReceive")) b->SetData(m);
            }
        }
    }
}

// Does not stop at the first match, because a friend's share has two rows with one id.
void FriendDialogBoxPanel::RefreshShareState(const MessageData& data) {
    for (Bubble* b : Bubbles())
        if (b->Data().id == data.id) b->SetData(data);
}

void FriendDialogBoxPanel::FroceBottom() {
    engine::Handle<FriendDialogBoxPanel> self(this);
    auto bottom = [self] {
        FriendDialogBoxPanel* p = self.Get();
        if (!p || !p->scrollRect.Get()) return;
        // The layout must be rebuilt before scrolling: position 0 is the bottom of the content,
        // whose height changes with the rows just added.
        if (engine::RectTransform* c = p->layoutContent.Get())
            engine::ForceRebuildLayoutImmediate(c);
        p->scrollRect.Get()->SetVerticalNormalizedPosition(0);
    };
    if (TaskMgr* tasks = TaskMgr::Instance())
        tasks->AddTask(bottom, 0.2f, true);
    else
        bottom();
}

void FriendDialogBoxPanel::Send() {
    engine::InputField* field = inputField.Get();
    if (!field || field->text().empty()) return;
    const std::string text = field->text();
    FriendMgr::Instance().SendMessage(
        OwnId(), friendData.accountId, text, [](const JsonValue&) {}, [](const std::string&) {});
    // Drawn from the typed text at once. This stand-alone record has no message id, and the next
    // redraw from the store replaces the row.
    if (auto* b = dynamic_cast<MessageBoxItem*>(AddBubble("MessageBoxSelf"))) {
        MessageData shown;
        shown.friendId = OwnId();
        shown.message = text;
        shown.messageType = 0;
        shown.createTime = SendTimeLabel();
        // The qualified call runs the base SetData and bypasses the override in MessageBoxItem;
        // ShowMessage then draws the text and time directly.
        b->Bubble::SetData(shown);
        b->ShowMessage(text, shown.createTime);
    }
    FroceBottom();
    field->SetText("");
}

void FriendDialogBoxPanel::Close() {
    UIManager::Instance()->CloseUI(this);
}

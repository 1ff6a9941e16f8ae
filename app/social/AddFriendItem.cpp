/*
 * Shows one account row and carries out its add, accept and refuse actions. SetData stores the
 * account, state and request id, and RefreshUI derives the visible buttons and label from them.
 * The actions send a request through FriendMgr and finish in a callback, which updates the shared
 * store first and then the row, provided it still exists and shows the same account.
 */
#include "app/social/AddFriendItem.h"

#include "app/account/UserMgr.h"
#include "app/social/FriendInfoPanel.h"
#include "app/social/FriendItem.h"
#include "app/social/FriendMgr.h"
#include "app/social/FriendPanel.h"
#include "app/ui/Prompts.h"
#include "app/ui/UIManager.h"

namespace {
void Show(const engine::Handle<engine::Node>& h, bool on) {
    if (engine::Node* n = h.Get()) n->SetActive(on);
}

// Gives null unless the panel is currently showing, so a late reply does not refresh a closed one.
FriendPanel* OpenFriendPanel() {
    UIManager* ui = UIManager::Instance();
    if (!ui || ui->GetUIState<FriendPanel>() != UIState::Show) return nullptr;
    return ui->GetUI<FriendPanel>();
}
}  // namespace

void AddFriendItem::SetData(const FriendData& data, FriendState state, const std::string& request) {
    friendData = data;
    friendState = state;
    requestId = request;
    RefreshUI();
}

// An empty text hides the label's whole parent and leaves the old wording in place unseen.
void AddFriendItem::ShowLabel(const std::string& text) {
    engine::UIText* label = btnStateText.Get();
    if (!label) return;
    if (!text.empty()) label->SetText(text);
    if (engine::Node* parent = label->node().parent()) parent->SetActive(!text.empty());
}

void AddFriendItem::RefreshUI() {
    switch (friendState) {
        case FriendState::None:
        case FriendState::Self:
        case FriendState::Asked:
            ShowLabel({});
            break;
        case FriendState::Applying:
            ShowLabel("申请中");
            break;
        case FriendState::Already:
            ShowLabel("已添加");
            break;
    }
    Show(addFriendBtn, friendState == FriendState::None);
    Show(answerBtns, friendState == FriendState::Asked);
    if (engine::UIText* t = nickNameText.Get())
        t->SetText(FriendDisplayName(friendData.userName, friendData.accountId));
    if (engine::UIText* t = accountIdText.Get()) t->SetText(FriendIdLine(friendData.accountId));
    ShowFriendHead(icon, friendData.avatar);
}

void AddFriendItem::AddFriend() {
    if (friendState != FriendState::None) return;
    // The reply may arrive after the row is destroyed, so the callback holds a handle, which then
    // yields null, instead of a raw this.
    engine::Handle<AddFriendItem> self(this);
    const std::string id = friendData.accountId;
    FriendMgr::Instance().AddFriend(
        UserMgr::Instance().userData.accountId, id,
        [self, id](const JsonValue&) {
            // Recorded before the row is checked, so the pending request is remembered even when
            // the row is gone or reused.
            FriendMgr::Instance().AddApplyAcount(id);
            ShowFriendTip("好友请求已发送");
            // The row may show another account by now (a new search reuses rows).
            AddFriendItem* item = self.Get();
            if (!item || item->friendData.accountId != id) return;
            item->friendState = FriendState::Applying;
            item->ShowLabel("申请中");
            Show(item->addFriendBtn, false);
        },
        [](const std::string&) { ShowFriendTip("添加好友失败"); });
}

void AddFriendItem::Agree() {
    Answer(true);
}

void AddFriendItem::Refuse() {
    Answer(false);
}

void AddFriendItem::Answer(bool agreed) {
    if (friendState != FriendState::Asked) return;
    engine::Handle<AddFriendItem> self(this);
    const std::string id = friendData.accountId;
    const std::string request = requestId;
    FriendMgr::Instance().AgreedFriend(
        UserMgr::Instance().userData.accountId, id, agreed,
        [self, id, request, agreed](const JsonValue&) {
            FriendMgr& store = FriendMgr::Instance();
            // The inbox copy follows at once, so the answered request leaves the list and
            // the badge before the next poll; the server hears that it was read.
            if (const int at = store.ContainsLeaveMessage(request); at >= 0)
                store.leaveMessages[static_cast<size_t>(at)].agreed = agreed ? 1 : 0;
            store.UpdateLeaveStaus(request);
            if (!request.empty()) store.UpdateStatus(request, {}, {});
            if (AddFriendItem* item = self.Get(); item && item->friendData.accountId == id) {
                // RefreshUI is not called here on purpose of state: after a refusal the state is
                // None, for which it would hide the "已拒绝" label and bring up the add button.
                item->friendState = agreed ? FriendState::Already : FriendState::None;
                Show(item->answerBtns, false);
                item->ShowLabel(agreed ? "已添加" : "已拒绝");
            }
            if (FriendPanel* panel = OpenFriendPanel()) panel->ShowMessageRedDot();
            // Only an acceptance changes who is a friend, so a refusal skips the refetch.
            if (agreed) store.UpdateFriendList(true);
        },
        [](const std::string& msg) { ShowFriendTip(msg); });
}

void AddFriendItem::CheckInfo() {
    if (auto* panel = UIManager::Instance()->OpenUI<FriendInfoPanel>())
        panel->SetAccountId(friendData);
}

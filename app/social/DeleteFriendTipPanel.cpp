/*
 * Carries out a confirmed friend removal. ConfirmDeleteFriend opens the panel and gives it an
 * action; Delete runs it, and the server is asked before anything local changes. Only the success
 * answer removes the friend from the store, redraws a shown friend panel, tells the caller and
 * closes the confirmation.
 */
#include "app/social/DeleteFriendTipPanel.h"

#include "app/account/UserMgr.h"
#include "app/social/FriendItem.h"
#include "app/social/FriendMgr.h"
#include "app/social/FriendPanel.h"
#include "app/ui/Prompts.h"
#include "app/ui/UIManager.h"

void DeleteFriendTipPanel::Delete() {
    // A copy: the action may close the panel, which drops the stored one.
    if (MyAction run = action) run();
}

void DeleteFriendTipPanel::Close() {
    if (UIManager* ui = UIManager::Instance()) ui->CloseUI(this);
}

void DeleteFriendTipPanel::OnExit() {
    // Releases what the action captured, so a removal from this opening cannot run in a later one.
    action = nullptr;
    ActionUIBase::OnExit();
}

DeleteFriendTipPanel* ConfirmDeleteFriend(const std::string& friendId,
                                          std::function<void()> removed) {
    auto* tip = UIManager::Instance()->OpenUI<DeleteFriendTipPanel>();
    if (!tip) return nullptr;
    // The answer may come after the panel is gone, so the callbacks look it up through a handle
    // instead of the raw pointer.
    engine::Handle<DeleteFriendTipPanel> self(tip);
    // One request at a time: taps while the server is asked do nothing.
    auto busy = std::make_shared<bool>(false);
    tip->SetAction([self, friendId, removed, busy] {
        if (*busy) return;
        *busy = true;
        FriendMgr::Instance().DeleteFriend(
            UserMgr::Instance().userData.accountId, friendId,
            [self, friendId, removed, busy] {
                *busy = false;
                // The store goes first, so the list redraw and the caller's callback already see
                // the friend gone.
                FriendMgr::Instance().DeleteFriend(friendId);
                if (UIManager* ui = UIManager::Instance();
                    ui && ui->GetUIState<FriendPanel>() == UIState::Show)
                    if (auto* panel = ui->GetUI<FriendPanel>()) panel->RefreshFriendList();
                if (removed) removed();
                if (DeleteFriendTipPanel* p = self.Get()) p->Close();
            },
            [busy](const std::string& msg) {
                *busy = false;
                ShowFriendTip(msg);
            });
    });
    return tip;
}

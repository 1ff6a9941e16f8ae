/*
 * Shows the messages FriendMgr gives for GetLeaveMessage(1) as pooled bubbles, then scrolls to the
 * last one. SetAccountId starts the whole fill.
 */
#include "app/social/SystemDialogBoxPanel.h"

#include "app/core/TaskMgr.h"
#include "app/res/SceneObjectPool.h"
#include "app/social/Bubble.h"
#include "app/social/FriendMgr.h"
#include "app/ui/UIManager.h"
#include "engine/ui/Layout.h"

void SystemDialogBoxPanel::SetAccountId(const FriendData& friendInfo) {
    friendData = friendInfo;
    RefreshUI(FriendMgr::Instance().GetLeaveMessage(1));
}

void SystemDialogBoxPanel::ClearMessageList() {
    engine::RectTransform* c = content.Get();
    if (!c) return;
    // Collected before returning them, as the pool may alter the child list.
    std::vector<engine::Node*> shown;
    for (engine::Node* child : c->node().children())
        if (child->activeSelf()) shown.push_back(child);
    for (engine::Node* child : shown) SceneObjectPool::Instance().ReturnInstance(child);
}

void SystemDialogBoxPanel::RefreshUI(const std::vector<MessageData>& datas) {
    ClearMessageList();
    engine::RectTransform* c = content.Get();
    // Tested after clearing, so an empty list leaves an empty panel rather than the old bubbles.
    if (datas.empty() || !c) return;
    for (const MessageData& m : datas) {
        engine::Node* n = SceneObjectPool::Instance().GetInstance("MessageBoxSystem", &c->node());
        if (!n) continue;
        n->SetAsLastSibling();
        if (auto* b = n->GetComponent<MessageBoxSystem>()) b->SetData(m);
    }
    FroceBottom();
}

void SystemDialogBoxPanel::FroceBottom() {
    engine::Handle<SystemDialogBoxPanel> self(this);
    auto bottom = [self] {
        SystemDialogBoxPanel* p = self.Get();
        if (!p || !p->scrollRect.Get()) return;
        // The scroll position is relative to the content's height, so the layout must be brought
        // up to date before moving to 0, the bottom.
        if (engine::RectTransform* c = p->content.Get()) engine::ForceRebuildLayoutImmediate(c);
        p->scrollRect.Get()->SetVerticalNormalizedPosition(0);
    };
    // The delay can outlast the panel, hence the handle in `bottom`. Without a TaskMgr the scroll
    // happens at once.
    if (TaskMgr* tasks = TaskMgr::Instance())
        tasks->AddTask(bottom, 0.2f, true);
    else
        bottom();
}

void SystemDialogBoxPanel::Close() {
    UIManager::Instance()->CloseUI(this);
}

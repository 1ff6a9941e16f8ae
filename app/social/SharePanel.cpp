/*
 * Fills the share panel with pooled rows: every friend in FriendMgr's list on entry, or a single
 * one after a search. Each refill first gives the visible rows back to the pool.
 */
#include "app/social/SharePanel.h"

#include "app/res/SceneObjectPool.h"
#include "app/social/FriendMgr.h"
#include "app/social/ShareInfoItem.h"
#include "app/ui/Prompts.h"
#include "app/ui/UIManager.h"

namespace {
void AddRow(engine::RectTransform* content, const FriendData& f) {
    engine::Node* n = SceneObjectPool::Instance().GetInstance("ShareInfoItem", &content->node());
    if (!n) return;
    // Moved to the end so that the rows follow the order of the friend list, wherever the pooled
    // node stood.
    n->SetAsLastSibling();
    if (auto* row = n->GetComponent<ShareInfoItem>()) row->RefreshUI(f);
}
}  // namespace

void SharePanel::OnEnter() {
    ActionUIBase::OnEnter();
    RefreshUI();
}

void SharePanel::ClearShareList() {
    engine::RectTransform* c = shareLayout.Get();
    if (!c) return;
    // Gathered first, because returning a node may change the child list being walked.
    std::vector<engine::Node*> shown;
    for (engine::Node* child : c->node().children())
        if (child->activeSelf()) shown.push_back(child);
    for (engine::Node* child : shown) SceneObjectPool::Instance().ReturnInstance(child);
}

void SharePanel::RefreshUI() {
    ClearShareList();
    const std::vector<FriendData> friends = FriendMgr::Instance().friendList;
    if (engine::RectTransform* c = shareLayout.Get())
        for (const FriendData& f : friends) AddRow(c, f);
    if (engine::Node* tip = friendTip.Get()) tip->SetActive(friends.empty());
}

void SharePanel::Search() {
    engine::InputField* field = searchInputField.Get();
    const std::string text = field ? field->text() : std::string();
    // An empty search keeps the current rows, and so does an id that is not found.
    if (text.empty()) return;
    FriendMgr& store = FriendMgr::Instance();
    const int at = store.CotainsFriend(text);
    if (at < 0) {
        UIHelp::ShowCommonTip("没有该好友");
        return;
    }
    ClearShareList();
    if (engine::RectTransform* c = shareLayout.Get())
        AddRow(c, store.friendList[static_cast<size_t>(at)]);
}

void SharePanel::Close() {
    // Forgets who was sent the street, so those friends can be chosen again at the next opening.
    FriendMgr::Instance().ClearShareFriend();
    UIManager::Instance()->CloseUI(this);
}

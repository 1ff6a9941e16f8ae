/*
 * Draws the friend list, the search results and the inbox from what FriendMgr holds. While the
 * panel is open its hooks in the store redraw the lists after each poll; OnExit takes them out
 * again. Each redraw returns the shown rows to the pool and takes new ones in list order. Search
 * results share the friend list's container, so text in the search field blocks friend list
 * redraws until it is emptied. Callbacks hold a handle to the panel and test it, since an answer
 * may come after the panel is gone.
 */
#include "app/social/FriendPanel.h"

#include <algorithm>
#include <set>

#include "app/account/UserMgr.h"
#include "app/core/Log.h"
#include "app/res/SceneObjectPool.h"
#include "app/social/DeleteFriendTipPanel.h"
#include "app/social/FriendItem.h"
#include "app/social/FriendMgr.h"
#include "app/social/MessageItem.h"
#include "app/ui/MainPanel.h"
#include "app/ui/Prompts.h"
#include "app/ui/UIManager.h"
#include "engine/core/TypeRegistry.h"

namespace {

void Show(const engine::Handle<engine::Node>& h, bool on) {
    if (engine::Node* n = h.Get()) n->SetActive(on);
}

// Returns every shown row under `content` to the pool.
void ClearRows(const engine::Handle<engine::RectTransform>& content) {
    engine::RectTransform* rt = content.Get();
    if (!rt) return;
    // Inactive children are skipped, so a row already put away is not returned to the pool a
    // second time.
    for (engine::Node* row : rt->node().children())
        if (row->activeSelf()) SceneObjectPool::Instance().ReturnInstance(row);
}

// A row from the pool at the end of `content` (pooled rows keep their old places).
template <class T>
T* TakeRow(const char* key, const engine::Handle<engine::RectTransform>& content) {
    // The result is null when the container, the pooled node or the component is missing, so
    // callers test it before they fill the row.
    engine::RectTransform* rt = content.Get();
    if (!rt) return nullptr;
    engine::Node* n = SceneObjectPool::Instance().GetInstance(key, &rt->node());
    if (!n) return nullptr;
    n->SetAsLastSibling();
    return n->GetComponent<T>();
}

const std::string& OwnId() {
    return UserMgr::Instance().userData.accountId;
}

}  // namespace

void ShowRedDots(const std::vector<engine::Handle<engine::Node>>& dots, int count) {
    for (const auto& h : dots) {
        engine::Node* dot = h.Get();
        if (!dot) continue;
        dot->SetActive(count > 0);
        // The number goes into the dot's first child when that child has a text; a dot without one
        // is only shown or hidden. A count of 3 shows the dot with "3", while 0 hides it.
        if (dot->childCount() > 0)
            if (auto* text = dot->GetChild(0)->GetComponent<engine::UIText>())
                text->SetText(std::to_string(count));
    }
}

void FriendPanel::OnEnter() {
    ActionUIBase::OnEnter();
    engine::Handle<FriendPanel> self(this);
    FriendMgr& store = FriendMgr::Instance();
    // The store has one slot for each hook, so setting it replaces the one before.
    store.refreshFriendList = [self] {
        if (FriendPanel* p = self.Get()) p->RefreshFriendList();
    };
    // Waiting requests are listed with the friends, so a new inbox redraws both lists.
    store.refreshMessageList = [self] {
        if (FriendPanel* p = self.Get()) {
            p->RefreshMessageList();
            p->RefreshFriendList();
        }
    };
    MessageItem::onRead(engine()) = [self] {
        if (FriendPanel* p = self.Get()) p->ShowMessageRedDot();
    };
    // This must come before RefreshFriendList, which returns at once while the field holds text
    // from the last visit.
    if (engine::InputField* f = searchInputField.Get()) f->SetTextWithoutNotify({});
    // What the store holds now, until the server's answer redraws it.
    RefreshFriendList();
    RefreshMessageList();
    store.UpdateFriendList(true);
    ShowMessageRedDot();
}

void FriendPanel::OnExit() {
    FriendMgr& store = FriendMgr::Instance();
    // The store goes on polling without the panel; it tests these hooks before calling them, so an
    // empty one simply means no redraw.
    store.refreshFriendList = nullptr;
    store.refreshMessageList = nullptr;
    MessageItem::onRead(engine()) = nullptr;
    ActionUIBase::OnExit();
}

void FriendPanel::LeftClick() {
    Show(friend_, true);
    Show(messageBox, false);
    // Index 0 marks the friend tab and index 1 the message tab; further entries are switched off
    // by both.
    for (size_t i = 0; i < toggleObjs.size(); ++i) Show(toggleObjs[i], i == 0);
    FriendMgr::Instance().UpdateFriendList(true);
}

void FriendPanel::RightClick() {
    Show(friend_, false);
    Show(messageBox, true);
    for (size_t i = 0; i < toggleObjs.size(); ++i) Show(toggleObjs[i], i == 1);
    // Leaving the friend tab ends the search. With text still in the field, the redraw asked for
    // by LeftClick would be refused and old results would stay on screen.
    if (engine::InputField* f = searchInputField.Get()) f->SetText({});
    FriendMgr::Instance().UpdateLeaveMessage(true);
}

std::string FriendPanel::SearchText() const {
    const engine::InputField* f = searchInputField.Get();
    return f ? f->text() : std::string();
}

std::string FriendPanel::WaitingRequest(const std::string& accountId) const {
    // Type 1 with `agreed` equal to 2 is a friend request still waiting for an answer.
    // RefreshFriendList uses the same test and also takes the first match, so both name the same
    // message for an account.
    for (const MessageData& m : FriendMgr::Instance().leaveMessages)
        if (m.messageType == 1 && m.agreed == 2 && m.friendId == accountId) return m.id;
    return {};
}

// `request` is the id of the message that holds the account's request; it is empty for a row in
// any other state than Asked.
void FriendPanel::AddAccountRow(const FriendData& data, FriendState state,
                                const std::string& request) {
    if (auto* row = TakeRow<AddFriendItem>("AddFriendItem", friendItemContent))
        row->SetData(data, state, request);
}

void FriendPanel::RefreshFriendList() {
    if (!SearchText().empty()) return;  // the search results stay
    ClearFriendList();
    const FriendMgr& store = FriendMgr::Instance();
    int rows = 0;
    // Requests waiting for an answer come first, one per account.
    std::set<std::string> asked;
    for (const MessageData& m : store.leaveMessages) {
        // The insert stands last so that only requests passing the other tests are recorded. If A
        // sent messages 1 and 2 and B, already a friend, sent 3, the result is one row for A
        // carrying request 1.
        if (m.messageType != 1 || m.agreed != 2 || m.friendId.empty() || m.friendId == OwnId() ||
            HasFriend(m.friendId) || !asked.insert(m.friendId).second)
            continue;
        // A request supplies only an id and a name here, so no head address is set on the record.
        FriendData d;
        d.accountId = m.friendId;
        d.userName = m.userName;
        AddAccountRow(d, FriendState::Asked, m.id);
        ++rows;
    }
    for (const FriendData& f : store.friendList) {
        if (auto* row = TakeRow<FriendItem>("FriendItem", friendItemContent)) row->SetData(f);
        ++rows;
    }
    // `rows` counts records, not the rows the pool delivered, so the empty-list tip depends on the
    // data alone.
    Show(friendTip, rows == 0);
}

void FriendPanel::ClearFriendList() {
    ClearRows(friendItemContent);
}

bool FriendPanel::HasFriend(const std::string& id) const {
    return FriendMgr::Instance().CotainsFriend(id) >= 0;
}

// The first match wins, so the order matters. A friend stays Already even if an old request is
// still in the inbox, and a request received goes before one sent, since the user can answer it on
// the spot.
FriendState FriendPanel::StateOf(const std::string& accountId) const {
    if (accountId == OwnId()) return FriendState::Self;
    if (HasFriend(accountId)) return FriendState::Already;
    if (!WaitingRequest(accountId).empty()) return FriendState::Asked;
    if (FriendMgr::Instance().IsApplyIng(accountId)) return FriendState::Applying;
    return FriendState::None;
}

// Reads the whole answer before anything is drawn. One entry with a missing field or an empty id
// throws and rejects the answer, which leaves the rows on screen untouched.
std::vector<FriendData> FriendPanel::FoundAccounts(const JsonValue& answer) {
    const JsonValue& data = answer.at("data");
    if (!data.is_array()) throw std::runtime_error("search answer is not a list");
    std::vector<FriendData> out;
    for (const JsonValue& e : data) {
        FriendData d;
        d.accountId = JsonText(e.at("accountId"));
        if (d.accountId.empty()) throw std::runtime_error("found account without an id");
        d.avatar = JsonText(e.at("avatar"));
        d.userName = JsonText(e.at("userName"));
        out.push_back(std::move(d));
    }
    return out;
}

void FriendPanel::Search() {
    const std::string key = SearchText();
    if (key.empty()) {
        ShowFriendTip("用户昵称或ID不能为空");
        return;
    }
    engine::Handle<FriendPanel> self(this);
    FriendMgr::Instance().SelectAccounts(
        key,
        [self, key](const JsonValue& answer) {
            // Reading errors reach the store's wrapper: logged, and "该用户不存在" shown.
            const std::vector<FriendData> found = FoundAccounts(answer);
            FriendPanel* p = self.Get();
            // An answer for a text the user has since changed is not shown.
            if (!p || p->SearchText() != key) return;
            // An empty result shows only the tip; the rows drawn before stay, because the list is
            // cleared after this test.
            if (found.empty()) {
                ShowFriendTip("该用户不存在");
                return;
            }
            p->ClearFriendList();
            Show(p->friendTip, false);
            for (const FriendData& d : found) {
                // The state is worked out when the answer arrives, so a friend or request that
                // came in while the search ran is already counted.
                const FriendState state = p->StateOf(d.accountId);
                p->AddAccountRow(
                    d, state,
                    state == FriendState::Asked ? p->WaitingRequest(d.accountId) : std::string());
            }
        },
        [](const std::string& msg) { ShowFriendTip(msg); });
}

void FriendPanel::SearchOnValueChange(const std::string& text) {
    // Typing does not search; only Search does. Emptying the field ends the search and brings the
    // friend list back.
    if (text.empty()) RefreshFriendList();
}

void FriendPanel::RefreshMessageList() {
    ClearMessageList();
    const FriendMgr& store = FriendMgr::Instance();
    for (const MessageData& m : store.leaveMessages)
        if (auto* row = TakeRow<MessageItem>("MessageItem", messageBoxContent)) row->SetData(m);
    Show(messageTip, store.leaveMessages.empty());
    // The unread count may have changed with the inbox, so the dots are brought up to date in the
    // same pass.
    ShowMessageRedDot();
}

void FriendPanel::ClearMessageList() {
    ClearRows(messageBoxContent);
}

void FriendPanel::ShowMessageRedDot() {
    ShowRedDots(messageRedDot, FriendMgr::Instance().GetLeaveUnReadMessageCount());
}

void FriendPanel::Close() {
    if (UIManager* ui = UIManager::Instance()) ui->CloseUI(this);
}

// Ties the names used outside the code to members. The strings must stay in step with whatever
// refers to them, even when a member is renamed: "friend" maps to friend_ because `friend` is a
// C++ keyword. messageRedDot is the one panel field registered as not required.
void RegisterFriendScreenTypes(engine::TypeRegistry& t) {
    t.Register<FriendPanel>("FriendPanel")
        .Base<ActionUIBase>()
        .RequiredField("messageBox", &FriendPanel::messageBox)
        .RequiredField("friend", &FriendPanel::friend_)
        .RequiredField("toggleObjs", &FriendPanel::toggleObjs)
        .RequiredField("messageBoxContent", &FriendPanel::messageBoxContent)
        .RequiredField("friendItemContent", &FriendPanel::friendItemContent)
        .RequiredField("friendTip", &FriendPanel::friendTip)
        .RequiredField("searchInputField", &FriendPanel::searchInputField)
        .RequiredField("messageTip", &FriendPanel::messageTip)
        .Field("messageRedDot", &FriendPanel::messageRedDot)
        .Method("LeftClick", &FriendPanel::LeftClick)
        .Method("RightClick", &FriendPanel::RightClick)
        .Method("Search", &FriendPanel::Search)
        .Method("SearchOnValueChange", &FriendPanel::SearchOnValueChange)
        .Method("Close", &FriendPanel::Close);
    t.Register<FriendItem>("FriendItem")
        .RequiredField("icon", &FriendItem::icon)
        .RequiredField("nickNameText", &FriendItem::nickNameText)
        .RequiredField("accountIdText", &FriendItem::accountIdText)
        .RequiredField("sendBtn", &FriendItem::sendBtn)
        .Method("MessageOnClick", &FriendItem::MessageOnClick)
        .Method("CheckInfo", &FriendItem::CheckInfo);
    t.Register<AddFriendItem>("AddFriendItem")
        .RequiredField("icon", &AddFriendItem::icon)
        .RequiredField("nickNameText", &AddFriendItem::nickNameText)
        .RequiredField("accountIdText", &AddFriendItem::accountIdText)
        .RequiredField("btnStateText", &AddFriendItem::btnStateText)
        .RequiredField("addFriendBtn", &AddFriendItem::addFriendBtn)
        .RequiredField("answerBtns", &AddFriendItem::answerBtns)
        .Method("AddFriend", &AddFriendItem::AddFriend)
        .Method("Agree", &AddFriendItem::Agree)
        .Method("Refuse", &AddFriendItem::Refuse)
        .Method("CheckInfo", &AddFriendItem::CheckInfo);
    t.Register<MainPanel>("MainPanel").Field("friendRedDot", &MainPanel::friendRedDot);
    t.Register<DeleteFriendTipPanel>("DeleteFriendTipPanel")
        .Base<ActionUIBase>()
        .Method("Delete", &DeleteFriendTipPanel::Delete)
        .Method("Close", &DeleteFriendTipPanel::Close);
}

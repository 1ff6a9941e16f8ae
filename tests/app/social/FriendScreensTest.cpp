// The friend panel and its rows, headless with the real templates: rows by state, the list
// drawn from the store (waiting requests first), the badge, the search kept on screen over
// polls, and the removal confirmation; then search and answers against a real server.
#include <chrono>
#include <filesystem>

#include "../ui/AppUiFixture.h"
#include "OwnServer.h"
#include "app/account/UserMgr.h"
#include "app/core/ConfigMgr.h"
#include "app/net/HttpMgr.h"
#include "app/social/AddFriendItem.h"
#include "app/social/DeleteFriendTipPanel.h"
#include "app/social/FriendItem.h"
#include "app/social/FriendMgr.h"
#include "app/social/FriendPanel.h"
#include "engine/net/Http.h"
#include "engine/render/Image.h"
#include "support/ApiClient.h"
#include "support/Files.h"
#include "support/StreetServer.h"

namespace {

using apptest::AppUiFixture;

// False for a handle whose node is gone, and for a node that is off only through a parent.
bool Active(const engine::Handle<engine::Node>& h) {
    return h.Get() && h.Get()->activeInHierarchy();
}

std::string TextOf(const engine::Handle<engine::UIText>& h) {
    return h.Get() ? h.Get()->text : "<none>";
}

// An empty name stands for an account that never chose one; its row then shows a fixed prefix with
// the id.
FriendData Friend(const std::string& id, const std::string& name, bool deleted = false) {
    FriendData d;
    d.accountId = id;
    d.userName = name;
    d.deleted = deleted;
    return d;
}

// A friend request as the inbox holds it, sent by the account from. In these tests agreed is 2
// while it waits, 1 once accepted and 0 once refused; read is separate from that, so a request can
// be read and still wait.
MessageData Request(const std::string& id, const std::string& from, int agreed, bool read = false) {
    MessageData m;
    m.id = id;
    m.friendId = from;
    m.userName = "asker" + from;
    m.messageType = 1;
    m.agreed = agreed;
    m.status = read;
    return m;
}

// Drives the panel from a store that the tests fill by hand. Most go the same way: put friends and
// messages into the store, Open the panel, then compare Rows or look into one Row.
class FriendScreensTest : public AppUiFixture {
protected:
    void SetUp() override {
        AppUiFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        // The signed-in id, which StateOf has to recognise as oneself.
        UserMgr::Instance().userData.accountId = "100";
        // The panel asks the server on entry; here no server answers and the store stays.
        AppSettings::Instance().serverBaseUrl = "http://127.0.0.1:9";
    }

    FriendMgr& store() { return FriendMgr::Instance(); }

    // Runs half a second of frames so that opening and the first drawing are done. A null panel is
    // only recorded as a failure here, so callers assert on the result before they use it.
    FriendPanel* Open() {
        auto* p = mgr().OpenUI<FriendPanel>();
        EXPECT_NE(p, nullptr);
        Run(0.5);
        return p;
    }

    // The shown rows of the friend list, top to bottom, as "F:<id>" or "A:<id>".
    std::vector<std::string> Rows(FriendPanel* p) {
        std::vector<std::string> out;
        for (engine::Node* n : p->friendItemContent->node().children()) {
            // Children that are switched off are not on screen and do not count as rows.
            if (!n->activeSelf()) continue;
            // The two kinds of row are told apart by their component, so the prefix also shows
            // which template was used.
            if (auto* f = n->GetComponent<FriendItem>()) out.push_back("F:" + f->Data().accountId);
            if (auto* a = n->GetComponent<AddFriendItem>())
                out.push_back("A:" + a->Data().accountId);
        }
        return out;
    }

    // The index counts only rows that are switched on, in the same order as Rows: entry 2 there is
    // Row 2 here. The counter must stay behind the activeSelf test, or hidden children would shift
    // the numbers. Null means that there are too few rows or that the row is of the other kind.
    template <class T>
    T* Row(FriendPanel* p, size_t index) {
        size_t i = 0;
        for (engine::Node* n : p->friendItemContent->node().children())
            if (n->activeSelf() && i++ == index) return n->GetComponent<T>();
        return nullptr;
    }
};

// A single row is taken through all the states, so each state must also undo the one before. None
// shows the add button, for example, and Self right after it has to take it away again.
TEST_F(FriendScreensTest, AddFriendItemShowsItsState) {
    struct Case {
        FriendState state;
        bool label;
        const char* text;  // when shown
        bool add, answer;
    };
    const std::vector<Case> cases = {
        {FriendState::None, false, "", true, false},
        {FriendState::Self, false, "", false, false},
        {FriendState::Applying, true, "申请中", false, false},
        {FriendState::Already, true, "已添加", false, false},
        {FriendState::Asked, false, "", false, true},
    };
    FriendPanel* p = Open();
    ASSERT_NE(p, nullptr);
    // Removes what opening drew, so that the row taken from the pool is the only one.
    p->ClearFriendList();
    engine::Node* n =
        SceneObjectPool::Instance().GetInstance("AddFriendItem", &p->friendItemContent->node());
    ASSERT_NE(n, nullptr);
    auto* item = n->GetComponent<AddFriendItem>();
    ASSERT_NE(item, nullptr);
    for (const Case& c : cases) {
        item->SetData(Friend("7", ""), c.state);
        const int state = static_cast<int>(c.state);
        // The label is switched through the parent of its text, so the parent's own flag is what
        // tells whether the label shows.
        engine::Node* labelParent = item->btnStateText->node().parent();
        EXPECT_EQ(labelParent->activeSelf(), c.label) << state;
        // The text is compared only where the label shows; what a hidden label holds does not
        // matter.
        if (c.label) {
            EXPECT_EQ(TextOf(item->btnStateText), c.text) << state;
        }
        EXPECT_EQ(Active(item->addFriendBtn), c.add) << state;
        EXPECT_EQ(Active(item->answerBtns), c.answer) << state;
        EXPECT_EQ(TextOf(item->nickNameText), "Pellavine7") << state;
        EXPECT_EQ(TextOf(item->accountIdText), "id:7") << state;
    }
}

TEST_F(FriendScreensTest, ListShowsWaitingRequestsThenFriends) {
    // Account 3 is both unnamed and removed, so one row covers the substitute name and the missing
    // send button. A removed friend still stays in the list.
    store().friendList = {Friend("2", "bee"), Friend("3", "", true)};
    // Five messages leave two rows, A:4 from m1 and A:6 from m5. Having been read does not take m5
    // off the list, since only an answer settles a request.
    store().leaveMessages = {
        Request("m1", "4", 2),  // waiting: listed
        Request("m2", "5", 1),  // answered: not listed
        Request("m3", "2", 2),  // already a friend: not listed
        Request("m4", "4", 2),  // the same account again: listed once
        Request("m5", "6", 2, true),
    };
    FriendPanel* p = Open();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Rows(p), (std::vector<std::string>{"A:4", "A:6", "F:2", "F:3"}));
    EXPECT_FALSE(Active(p->friendTip));

    // Account 4 asked twice; the row carries m1, the first of the two, and so that is the id an
    // answer would use.
    auto* asked = Row<AddFriendItem>(p, 0);
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->friendState, FriendState::Asked);
    EXPECT_EQ(asked->requestId, "m1");
    EXPECT_EQ(TextOf(asked->nickNameText), "asker4");

    auto* bee = Row<FriendItem>(p, 2);
    auto* gone = Row<FriendItem>(p, 3);
    ASSERT_TRUE(bee && gone);
    EXPECT_EQ(TextOf(bee->nickNameText), "bee");
    EXPECT_TRUE(Active(bee->sendBtn));
    EXPECT_EQ(TextOf(gone->nickNameText), "Pellavine3");
    EXPECT_EQ(TextOf(gone->accountIdText), "id:3");
    EXPECT_FALSE(Active(gone->sendBtn)) << "a removed friendship cannot be written to";

    // Redrawing reuses the rows: no duplicates, and an empty store shows the tip.
    p->RefreshFriendList();
    // Two requests and two friends, as before; a redraw that only added rows would give 8.
    EXPECT_EQ(Rows(p).size(), 4u);
    store().friendList.clear();
    store().leaveMessages.clear();
    p->RefreshFriendList();
    EXPECT_TRUE(Rows(p).empty());
    EXPECT_TRUE(Active(p->friendTip));
}

// Checks which state wins when several could apply. Account 4 has a waiting request and was also
// asked by us, and comes out as Asked; account 3 was only asked by us and is Applying.
TEST_F(FriendScreensTest, StateOfAFoundAccount) {
    store().friendList = {Friend("2", "bee")};
    store().leaveMessages = {Request("m1", "4", 2), Request("m2", "5", 0)};
    store().AddApplyAcount("3");
    store().AddApplyAcount("4");
    FriendPanel* p = Open();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->StateOf("100"), FriendState::Self);
    EXPECT_EQ(p->StateOf("2"), FriendState::Already);
    EXPECT_EQ(p->StateOf("3"), FriendState::Applying);
    EXPECT_EQ(p->StateOf("4"), FriendState::Asked) << "their waiting request comes first";
    EXPECT_EQ(p->StateOf("5"), FriendState::None) << "a refused request is over";
    EXPECT_EQ(p->StateOf("9"), FriendState::None);
}

// An id may come as a number or as a string and is kept as text, so 12 becomes "12". A null name
// is read as an empty one, which lets the row put in its substitute.
TEST_F(FriendScreensTest, FoundAccountsAreRead) {
    const auto found = FriendPanel::FoundAccounts(JsonValue::parse(
        R"({"code":200,"data":[{"accountId":12,"avatar":null,"userName":null},
                                 {"accountId":"13","avatar":"http://h/a.png","userName":"cat"}]})"));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].accountId, "12");
    EXPECT_EQ(found[0].userName, "");
    EXPECT_EQ(found[1].avatar, "http://h/a.png");
    EXPECT_EQ(found[1].userName, "cat");
    // Each of these must throw instead of giving a half-filled account: no list at all, an entry
    // without its avatar and name keys, and a null id. A null avatar is accepted above, so it is
    // the absent key that counts, not the absent value.
    for (const char* bad : {R"({"data":null})", R"({"data":[{"accountId":"1"}]})",
                            R"({"data":[{"accountId":null,"avatar":"","userName":""}]})"})
        EXPECT_THROW(FriendPanel::FoundAccounts(JsonValue::parse(bad)), std::exception) << bad;
}

TEST_F(FriendScreensTest, BadgeFollowsTheUnreadCount) {
    FriendPanel* p = Open();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->messageRedDot.size(), 1u);
    // Turns the panel to its messages, where the hint for an empty inbox appears.
    p->RightClick();
    Run(0.1);
    p->RefreshMessageList();
    EXPECT_FALSE(Active(p->messageRedDot[0]));
    EXPECT_TRUE(Active(p->messageTip)) << "an empty inbox says so";

    // m1 and m3 are unread and m2 is read, so the badge must say 2. m3 has already been answered
    // and still counts, because the badge goes by reading, not by answering.
    store().leaveMessages = {Request("m1", "4", 2), Request("m2", "5", 2, true),
                             Request("m3", "6", 1)};
    p->RefreshMessageList();
    EXPECT_TRUE(Active(p->messageRedDot[0]));
    // The number is the text on the dot's first child.
    EXPECT_EQ(p->messageRedDot[0]->GetChild(0)->GetComponent<engine::UIText>()->text, "2");
    EXPECT_FALSE(Active(p->messageTip));
    store().UpdateLeaveStaus("m1");
    store().UpdateLeaveStaus("m3");
    // The messages were marked in the store, so the badge is made to count again; with nothing
    // unread it goes away.
    p->ShowMessageRedDot();
    EXPECT_FALSE(Active(p->messageRedDot[0]));
}

// A poll may redraw the friend list at any moment, which would wipe out search results. The panel
// holds them as long as there is text in the search field. The test stands in for a search by
// filling the field and placing one row itself.
TEST_F(FriendScreensTest, PollsLeaveSearchResultsOnScreen) {
    store().friendList = {Friend("2", "bee")};
    FriendPanel* p = Open();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(store().refreshFriendList) << "the open panel redraws after polls";
    // Set without the change event, so the panel does not react to the text yet. Further down the
    // field is emptied with the event, and that is what brings the list back.
    p->searchInputField->SetTextWithoutNotify("cat");
    p->ClearFriendList();
    engine::Node* n =
        SceneObjectPool::Instance().GetInstance("AddFriendItem", &p->friendItemContent->node());
    n->GetComponent<AddFriendItem>()->SetData(Friend("13", "cat"), FriendState::None);
    // Calls the hook that a poll uses. The store holds friend 2, so a redraw would show F:2 in
    // place of the found account.
    store().refreshFriendList();
    EXPECT_EQ(Rows(p), (std::vector<std::string>{"A:13"}));
    // Emptying the field brings the friend list back.
    p->searchInputField->SetText("");
    EXPECT_EQ(Rows(p), (std::vector<std::string>{"F:2"}));

    mgr().CloseUI(p);
    Run(0.5);
    // The store outlives the panel, so closing has to take both hooks out of it.
    EXPECT_FALSE(store().refreshFriendList) << "a closed panel is not redrawn";
    EXPECT_FALSE(store().refreshMessageList);
}

// The stored action runs from Delete and not from Close, and closing forgets it, so an old action
// cannot run for a later question.
TEST_F(FriendScreensTest, DeleteTipRunsItsActionOnlyOnConfirm) {
    int runs = 0;
    auto* tip = mgr().OpenUI<DeleteFriendTipPanel>();
    ASSERT_NE(tip, nullptr);
    tip->SetAction([&] { ++runs; });
    tip->Close();
    Run(0.5);
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(tip->HasAction()) << "leaving drops the action";
    tip->Delete();  // nothing stored any more
    EXPECT_EQ(runs, 0);

    // The earlier action was dropped on closing, so the reopened panel needs a new one.
    tip = mgr().OpenUI<DeleteFriendTipPanel>();
    tip->SetAction([&] { ++runs; });
    tip->Delete();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(mgr().GetUIState<DeleteFriendTipPanel>(), UIState::Show)
        << "the action closes the panel when it succeeds, not the tap";
}

// The same screens against a real street-server: two accounts, A signed in.
class FriendScreensServerTest : public FriendScreensTest {
protected:
    void SetUp() override {
        FriendScreensTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        // Comes after the base SetUp, because that one sets the app to an address where nothing
        // answers.
        StartOwnServer("friend-screens", dir, server, api);
        std::string why;
        a = api->smsLogin("13900000201", server->outboxPath(), &why);
        ASSERT_FALSE(a.id.empty()) << why;
        b = api->smsLogin("13900000202", server->outboxPath(), &why);
        ASSERT_FALSE(b.id.empty()) << why;
        // Gives b a name, so it can be found by name as well as by id; a keeps none.
        ASSERT_EQ(api->post("/account/update", {{"accountId", b.id}, {"userName", "蓝莓"}}, b.token)
                      .code(),
                  200);
        // Replaces the made-up id of the base class with a real account, and adds the token that
        // belongs to it.
        UserMgr::Instance().userData.accountId = a.id;
        UserMgr::Instance().userData.token = a.token;
    }
    void TearDown() override {
        // The server goes first and its directory last, so no files are removed from under a
        // running server.
        server.reset();
        FriendScreensTest::TearDown();
        std::filesystem::remove_all(dir);
    }

    // Frames until done() holds, with real time for the server; false after 15 s.
    bool Pump(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Frame();
            eng.http().WaitForActivity(5);
        }
        return true;
    }
    // True only while the tip is on screen with exactly this text. The panel is fetched only when
    // its state is Show, and its own isShow is checked as well.
    bool Tipped(const std::string& text) {
        auto* tip = mgr().GetUIState<CommonTipPanel>() == UIState::Show
                        ? mgr().GetUI<CommonTipPanel>()
                        : nullptr;
        return tip && tip->isShow && tip->tipText && tip->tipText->text == text;
    }
    // The text is set without the change event, so the Search call alone is responsible for what
    // happens next.
    void SearchFor(FriendPanel* p, const std::string& key) {
        p->searchInputField->SetTextWithoutNotify(key);
        p->Search();
    }

    std::string dir;
    std::unique_ptr<support::StreetServer> server;
    std::unique_ptr<support::ApiClient> api;
    support::Account a, b;
};

TEST_F(FriendScreensServerTest, SearchShowsTheRightRowOrTip) {
    FriendPanel* p = Open();
    ASSERT_NE(p, nullptr);
    SearchFor(p, "");
    // Checked without pumping: an empty key is turned down at once, with no answer to wait for.
    EXPECT_TRUE(Tipped("用户昵称或ID不能为空"));
    // Lets the tip run out, so that the next check cannot be met by an old one.
    Run(2.5);

    SearchFor(p, "没有这个人");
    EXPECT_TRUE(Pump([&] { return Tipped("该用户不存在"); }));
    Run(2.5);

    SearchFor(p, a.id);  // one's own id
    ASSERT_TRUE(Pump([&] { return Rows(p) == std::vector<std::string>{"A:" + a.id}; }));
    auto* self = Row<AddFriendItem>(p, 0);
    EXPECT_EQ(self->friendState, FriendState::Self);
    EXPECT_FALSE(Active(self->addFriendBtn));
    EXPECT_FALSE(self->btnStateText->node().parent()->activeSelf());

    SearchFor(p, "蓝莓");
    // The row for a from the search before may still be there, so the wait compares the id and not
    // just the number of rows.
    ASSERT_TRUE(Pump([&] { return Rows(p) == std::vector<std::string>{"A:" + b.id}; }));
    auto* found = Row<AddFriendItem>(p, 0);
    EXPECT_EQ(found->friendState, FriendState::None);
    EXPECT_EQ(TextOf(found->nickNameText), "蓝莓");
    found->AddFriend();
    ASSERT_TRUE(Pump([&] { return Tipped("好友请求已发送"); }));
    // The store remembers the request, and this is what makes a later search show the account as
    // Applying.
    EXPECT_TRUE(store().IsApplyIng(b.id));
    EXPECT_EQ(TextOf(found->btnStateText), "申请中");
    EXPECT_FALSE(Active(found->addFriendBtn));
    Run(2.5);

    // Asked again in this run: the row says so and offers nothing.
    SearchFor(p, b.id);
    // Row gives null while there is no such row, so the state is read only once one is there.
    ASSERT_TRUE(Pump([&] {
        auto* r = Row<AddFriendItem>(p, 0);
        return r && r->friendState == FriendState::Applying;
    }));

    // A request the server refuses (already waiting) is reported in the row's words.
    auto* again = Row<AddFriendItem>(p, 0);
    // Puts the row back to None by hand, which allows a second request although the store already
    // knows the first. The server then has one waiting and says no.
    again->SetData(Friend(b.id, "蓝莓"), FriendState::None);
    again->AddFriend();
    EXPECT_TRUE(Pump([&] { return Tipped("添加好友失败"); }));
}

// The head arrives in two steps: the search result names it, then the image itself loads while the
// row already shows the default one.
TEST_F(FriendScreensServerTest, AFoundAccountShowsItsOwnHead) {
    const std::string png = dir + "/head.png";
    ASSERT_TRUE(engine::Image(16, 16, engine::Color{40, 150, 230, 255}).SavePng(png));
    // Uploaded with b's token, which makes it b's head, and before the search, so that the result
    // can already name it.
    ASSERT_EQ(api->upload(support::ReadFile(png), b.token).code(), 200);
    FriendPanel* p = Open();
    ASSERT_NE(p, nullptr);
    SearchFor(p, "蓝莓");
    ASSERT_TRUE(Pump([&] { return Rows(p) == std::vector<std::string>{"A:" + b.id}; }));
    auto* row = Row<AddFriendItem>(p, 0);
    ASSERT_FALSE(row->Data().avatar.empty());
    // Kept to compare by identity: the row has its own head once its sprite holds another image
    // than this one.
    const engine::ImagePtr fallback = std::dynamic_pointer_cast<engine::ImageAsset>(
        ResourcesManager::Instance()->GetResByName("headIcon"));
    EXPECT_TRUE(row->icon->sprite.Valid()) << "the default head shows while the head loads";
    ASSERT_TRUE(Pump([&] { return row->icon->sprite.image != fallback; }));
    // The uploaded image is 16 wide, so the width shows that the new sprite is cut to that image.
    EXPECT_EQ(row->icon->sprite.w, 16);
}

// Follows one friendship from request to removal: b asks, a accepts, a removes b, and a second
// removal is refused. Each stage starts from the store state that the one before left.
TEST_F(FriendScreensServerTest, AcceptingARequestListsTheFriend) {
    ASSERT_EQ(api->post("/friend/add", {{"accountId", b.id}, {"friendId", a.id}}, b.token).code(),
              200);
    FriendPanel* p = Open();
    ASSERT_NE(p, nullptr);
    // Has the store fetch the requests; the row appears after the answer, hence the pump.
    store().UpdateLeaveMessage(true);
    ASSERT_TRUE(Pump([&] { return Rows(p) == std::vector<std::string>{"A:" + b.id}; }));
    EXPECT_TRUE(Active(p->messageRedDot[0]));
    auto* asked = Row<AddFriendItem>(p, 0);
    EXPECT_EQ(TextOf(asked->nickNameText), "蓝莓");
    asked->Agree();
    // The id stays and the prefix turns from A to F: the request row has gone and a friend row has
    // taken its place.
    ASSERT_TRUE(Pump([&] { return Rows(p) == std::vector<std::string>{"F:" + b.id}; }));
    EXPECT_FALSE(Active(p->messageRedDot[0])) << "the answered request counts as read";
    EXPECT_EQ(store().GetLeaveUnReadMessageCount(), 0);

    // Removing: the server agrees, the store and the list follow, the tip closes.
    DeleteFriendTipPanel* tip = ConfirmDeleteFriend(b.id);
    ASSERT_NE(tip, nullptr);
    Run(0.5);
    tip->Delete();
    // The tip hides only after the server has agreed, so once it is gone the store and the list
    // can be checked without more waiting.
    ASSERT_TRUE(Pump([&] { return mgr().GetUIState<DeleteFriendTipPanel>() == UIState::Hide; }));
    // The lookup gives a negative number when the account is not among the friends.
    EXPECT_LT(store().CotainsFriend(b.id), 0);
    EXPECT_TRUE(Rows(p).empty());
    EXPECT_TRUE(Active(p->friendTip));

    // Removing someone who is no friend: the refusal is shown and the tip stays open.
    Run(2.5);
    tip = ConfirmDeleteFriend(b.id);
    Run(0.5);
    tip->Delete();
    // Any tip on screen will do here, as its wording is not compared. This is why the earlier tips
    // had to run out first.
    ASSERT_TRUE(Pump([&] {
        auto* shown = mgr().GetUIState<CommonTipPanel>() == UIState::Show
                          ? mgr().GetUI<CommonTipPanel>()
                          : nullptr;
        return shown && shown->isShow;
    }));
    EXPECT_EQ(mgr().GetUIState<DeleteFriendTipPanel>(), UIState::Show);
    EXPECT_TRUE(tip->HasAction()) << "a second try is possible";
}

// A refused request stays on screen with its new label until the list is next drawn, and only then
// drops out, so the user sees the result of the tap.
TEST_F(FriendScreensServerTest, RefusingARequestLeavesNoFriend) {
    ASSERT_EQ(api->post("/friend/add", {{"accountId", b.id}, {"friendId", a.id}}, b.token).code(),
              200);
    FriendPanel* p = Open();
    ASSERT_NE(p, nullptr);
    store().UpdateLeaveMessage(true);
    ASSERT_TRUE(Pump([&] { return Rows(p).size() == 1; }));
    Row<AddFriendItem>(p, 0)->Refuse();
    // The label changes once the refusal has gone through; the two answer buttons must be gone by
    // then.
    ASSERT_TRUE(Pump([&] { return TextOf(Row<AddFriendItem>(p, 0)->btnStateText) == "已拒绝"; }));
    EXPECT_FALSE(Active(Row<AddFriendItem>(p, 0)->answerBtns));
    p->RefreshFriendList();
    EXPECT_TRUE(Rows(p).empty()) << "the answered request leaves the list";
    // Asks the server directly instead of the app's store, so an empty result shows that no
    // friendship was made there.
    const support::Reply r =
        api->get(support::PathWithQuery("/friend/getFriends", {{"accountId", a.id}}), a.token);
    EXPECT_TRUE(r.data().empty()) << r.text();
}

}  // namespace

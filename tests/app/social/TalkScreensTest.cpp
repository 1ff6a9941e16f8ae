// Conversations, the system conversation, inbox rows, the receive card and the share panel,
// headless over a street scene of the test's own with a fake map upload; no server answers
// (its address refuses), so every screen draws from the store. The last test saves each
// screen to <build>/screenshots/panels/ for a person to look over.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>

#include "app/account/UserMgr.h"
#include "app/core/ConfigMgr.h"
#include "app/core/Log.h"
#include "app/res/ResourcesManager.h"
#include "app/res/SceneObjectPool.h"
#include "app/social/Bubble.h"
#include "app/social/FriendDialogBoxPanel.h"
#include "app/social/FriendMgr.h"
#include "app/social/MessageBoxShareReceive.h"
#include "app/social/MessageItem.h"
#include "app/social/ShareInfoItem.h"
#include "app/social/SharePanel.h"
#include "app/social/SystemDialogBoxPanel.h"
#include "app/street/model/MapMgr.h"
#include "app/street/model/StreetJson.h"
#include "app/street/scene/GameSystem.h"
#include "app/street/scene/StreetScene.h"
#include "app/ui/MainPanel.h"
#include "app/ui/Prompts.h"
#include "app/ui/UIManager.h"
#include "app/util/DateTime.h"
#include "engine/core/Engine.h"
#include "engine/net/Http.h"
#include "engine/physics/Physics.h"
#include "engine/render/RenderSystem.h"
#include "engine/window/Graphics.h"
#include "support/ApiClient.h"
#include "support/AppFixture.h"
#include "support/StreetServer.h"

namespace {

namespace fs = std::filesystem;
// SetUp makes this the signed-in account, so messages from it are drawn as one's own and those
// from kFriend as the other side's.
const char* kMe = "100";
const char* kFriend = "200";

// Builds a message as the server would list it, unread. The default agreed of -1 means no answer
// field; shares and requests pass 2 for waiting, 1 for accepted or 0 for refused. The time is
// fixed so that the labels can be compared exactly.
MessageData Msg(std::string id, std::string from, int type, std::string text, int agreed = -1) {
    MessageData m;
    m.id = std::move(id);
    m.friendId = std::move(from);
    m.messageType = type;
    m.message = std::move(text);
    m.agreed = agreed;
    m.createTime = "2026/12/24 10:00:00";
    return m;
}

// An empty name is allowed and used on purpose, to make the screens fall back to the account id.
FriendData Friend(std::string id, std::string name, bool deleted = false) {
    FriendData f;
    f.accountId = std::move(id);
    f.userName = std::move(name);
    f.deleted = deleted;
    return f;
}

// A shared street of one group: a block on its first cell and an empty cell beside it.
std::string SharedStreet(const std::string& group, int x, int z,
                         const std::string& blockName = "分享的糖块") {
    GirdDic street;
    GirdList cells;
    for (int i = 0; i < 2; ++i) {
        auto c = std::make_shared<GirdData>();
        // Ids are built from the group: "g1" gives "g1-cell0", "g1-cell1" and "g1-block". Streets
        // of different groups therefore don't clash when one test uses several.
        c->id = group + "-cell" + std::to_string(i);
        // The cells lie side by side along x: a start of 10, 10 gives (10, 10) and (11, 10).
        c->posX = x + i;
        c->posZ = z;
        c->mapGroup = group;
        if (i == 0) {
            auto b = std::make_shared<BuildData>();
            b->id = group + "-block";
            b->type = 1;
            b->link = "https://item.jd.com/1.html";
            b->name = blockName;
            // A date far ahead, so the outcome doesn't depend on the day the test runs.
            b->dueTime = "2999/1/1 0:00:00";
            b->mapGroup = group;
            c->buildData = b;
        }
        cells.push_back(c);
    }
    street.insert(group, cells);
    // Returned as JSON text, the form a share message carries and the tray compares.
    return StreetJson::ToJson(street);
}

// Brings up the app with its resources and a street scene, then replaces what would reach outside:
// the server address refuses, map uploads are kept in a vector, and share records are deleted by a
// function that does nothing. The tests fill the FriendMgr store by hand, open panels and read the
// text and visibility of their nodes.
struct TalkFixture : support::AppFixture {
    TalkFixture() : support::AppFixture({.width = 640, .height = 1136, .resources = true}) {}
    std::shared_ptr<MapData> map = std::make_shared<MapData>();
    std::vector<std::string> uploads;
    std::vector<std::string> logLines;
    GameSystem* gs = nullptr;

    void SetUp() override {
        support::AppFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        gfx.physics->syncEveryQuery = true;
        Log::SetSink([this](Log::Level, std::string_view text, std::string_view) {
            logLines.emplace_back(text);
        });
        AppSettings::Instance().serverBaseUrl = "http://127.0.0.1:1";  // refuses at once
        UserMgr::Instance().userData.accountId = kMe;
        BuildStreetScene(eng);
        // The instance exists only once the scene above has been built, so it is fetched here and
        // not in the initialiser.
        gs = GameSystem::Instance;
        ASSERT_NE(gs, nullptr);
        gs->SetMap(map);
        // Keeps the uploaded JSON and reports success within the same call, so whatever waits for
        // the upload has run by the time it returns. Failure isn't simulated.
        GameSystem::HooksOf(eng).mapUploader = [this](const std::string& json,
                                                      std::function<void()> ok,
                                                      std::function<void(const std::string&)>) {
            uploads.push_back(json);
            ok();
        };
        GameSystem::HooksOf(eng).shareRecordDeleter = [](long long) {};
        Frame();
    }
    // Turns seconds into frames at 60 a second, so 0.5 gives 30. Rounding keeps a product just
    // under a whole number from losing a frame.
    void Run(double seconds) { Frames(static_cast<int>(std::lround(seconds * 60))); }

    FriendDialogBoxPanel* OpenConversation() {
        auto* p = UIManager::Instance()->OpenUI<FriendDialogBoxPanel>();
        // ASSERT can't be used in a function that returns a value, so failure is recorded here and
        // the callers check for null themselves.
        EXPECT_NE(p, nullptr);
        if (p) p->SetAccountId(Friend(kFriend, "小糖"));
        Run(0.5);  // the refused fetch has come back
        return p;
    }
    // Takes an instance from the pool and hangs it on the canvas, without the panel that normally
    // holds it. Gives null when the pool has no node for the key or the node lacks the component,
    // so callers assert on the result.
    template <class T>
    T* Make(const std::string& key) {
        engine::Node* n =
            SceneObjectPool::Instance().GetInstance(key, UIManager::Instance()->CanvasTrans());
        return n ? n->GetComponent<T>() : nullptr;
    }
    // Empty when the tip was not opened or is hidden, so old text in a hidden panel doesn't count
    // as a message.
    std::string Tip() {
        auto* tip = UIManager::Instance()->GetUI<CommonTipPanel>();
        return tip && tip->isShow ? tip->tipText.Get()->text : std::string();
    }
    // A handle whose node is gone counts as hidden. Only the node's own flag is read.
    static bool Shown(const engine::Handle<engine::Node>& h) {
        return h.Get() && h.Get()->activeSelf();
    }
};

// Checks the size of the box, the height of the row around it and the place of the time label, all
// of which follow from the text alone.
TEST_F(TalkFixture, TextBubblesSizeToTheirText) {
    struct Case {
        std::string text;
        float width, boxHeight, rowHeight;
    };
    // The expected widths come to 20 for each counted character plus 40, up to 700: ten digits
    // give 240, an empty text 40 and 33 letters exactly 700. With 35 letters the sum would be 740,
    // so the width stays at 700 and the box grows by 45 for a second line, from 100 to 145. The
    // row is the box plus 100.
    const std::vector<Case> cases = {
        {"0123456789", 240, 100, 200},
        {std::string(33, 'a'), 700, 100, 200},
        {std::string(35, 'a'), 700, 145, 245},
        {"一二三四五六七八九十一二三四五六七", 700, 100, 200},  // 17 counted twice: one line
        {"", 40, 100, 200},
    };
    auto* b = Make<MessageBoxItem>("MessageBoxSelf");
    ASSERT_NE(b, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // One bubble serves all cases, as a pooled one would, so each call must also undo the size
        // of the text before: the 145 of the third case has to return to 100.
        b->SetData(Msg("1", kMe, 0, c.text));
        EXPECT_FLOAT_EQ(b->box.Get()->sizeDelta().x, c.width);
        EXPECT_FLOAT_EQ(b->box.Get()->sizeDelta().y, c.boxHeight);
        EXPECT_FLOAT_EQ(b->selfRect.Get()->sizeDelta().y, c.rowHeight);
        EXPECT_EQ(b->messageText.Get()->text, c.text);
        auto* time = b->timeText.Get()->GetComponent<engine::RectTransform>();
        // The label hangs under the box and moves down with it: -155 for a box of 100, -200 for
        // one of 145.
        EXPECT_FLOAT_EQ(time->anchoredY(), -15 - c.boxHeight - 40);
        EXPECT_EQ(b->timeText.Get()->text, "2026/12/24 10:00:00");
    }
}

// Six stored messages become five bubbles. The request and the type 2 notice draw nothing here,
// one's own share draws one bubble, and the friend's share draws two: a line about the share and
// the card that receives it.
TEST_F(TalkFixture, ConversationDrawsEachKindFromTheStore) {
    FriendMgr& store = FriendMgr::Instance();
    store.AddMessage(kFriend, Msg("1", kMe, 0, "你好"));
    store.AddMessage(kFriend, Msg("2", kFriend, 0, "你好呀"));
    store.AddMessage(kFriend, Msg("3", kFriend, 1, "申请"));
    store.AddMessage(kFriend, Msg("4", kMe, 3, SharedStreet("g1", 10, 10), 2));
    store.AddMessage(kFriend, Msg("5", kFriend, 2, "{}", 2));
    // Stored as refused, agreed 0, so that its state text differs from the waiting share "4", and
    // so that the later change to 1 can be seen.
    store.AddMessage(kFriend, Msg("6", kFriend, 3, SharedStreet("g2", 10, 10), 0));
    FriendDialogBoxPanel* p = OpenConversation();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->nameText.Get()->text, "小糖");
    std::vector<std::string> kinds;
    // The node's name shows which prefab a bubble was made from, which also tells one's own side
    // from the friend's.
    for (Bubble* b : p->Bubbles()) kinds.push_back(b->node().name());
    const std::vector<std::string> expected = {
        "MessageBoxSelf(Clone)", "MessageBoxFriend(Clone)", "MessageBoxShareSelf(Clone)",
        "MessageBoxShare(Clone)", "MessageBoxShareReceive(Clone)"};
    EXPECT_EQ(kinds, expected);
    auto* mine = dynamic_cast<MessageBoxShare*>(p->Bubbles()[2]);
    auto* theirs = dynamic_cast<MessageBoxShare*>(p->Bubbles()[3]);
    EXPECT_EQ(mine->refuseTipText.Get()->text, "待查收\n———");
    EXPECT_EQ(theirs->refuseTipText.Get()->text, "已拒绝\n———");
    EXPECT_EQ(theirs->messageText.Get()->text, "你分享了街区/糖块，等待对方 接收！");

    // Nothing stored: the column keeps what it shows.
    p->RefreshMessageList(std::vector<MessageData>{});
    // An empty list and no list at all are separate inputs, and neither clears the column.
    p->RefreshMessageList(std::nullopt);
    EXPECT_EQ(p->Bubbles().size(), 5u);

    // A new answer for the share redraws both of its items.
    MessageData accepted = Msg("6", kFriend, 3, SharedStreet("g2", 10, 10), 1);
    // Matched by message id. The pointers taken earlier are read again below, so the bubbles are
    // updated in place and not made anew.
    p->RefreshShareState(accepted);
    EXPECT_EQ(theirs->refuseTipText.Get()->text, "已查收\n———");
    EXPECT_EQ(p->Bubbles()[4]->Data().agreed, 1);
}

// The bubble is drawn from the typed text, without waiting for an answer; here no answer can come,
// as the address refuses.
TEST_F(TalkFixture, SendingShowsTheTextAtOnceAndEmptiesTheLine) {
    FriendDialogBoxPanel* p = OpenConversation();
    ASSERT_NE(p, nullptr);
    p->Send();  // empty line: nothing
    EXPECT_TRUE(p->Bubbles().empty());
    p->inputField.Get()->SetText("晚上好");
    p->Send();
    ASSERT_EQ(p->Bubbles().size(), 1u);
    auto* b = dynamic_cast<MessageBoxItem*>(p->Bubbles()[0]);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->node().name(), "MessageBoxSelf(Clone)");
    EXPECT_EQ(b->messageText.Get()->text, "晚上好");
    // The time is taken when sending, so only its presence can be checked.
    EXPECT_FALSE(b->timeText.Get()->text.empty());
    EXPECT_EQ(p->inputField.Get()->text(), "");
    EXPECT_FALSE(FriendMgr::Instance().ContainsMessageKey(kFriend))
        << "the store waits for the server's copy";
}

// Opening a conversation marks the friend's messages read in the inbox, but leaves requests, which
// are answered in the system conversation, and messages from other people.
TEST_F(TalkFixture, OpeningAConversationReadsTheFriendsInboxMessages) {
    FriendMgr& store = FriendMgr::Instance();
    store.AddLeaveMessage(Msg("1", kFriend, 0, "在吗"));
    store.AddLeaveMessage(Msg("2", kFriend, 3, SharedStreet("g1", 10, 10), 2));
    store.AddLeaveMessage(Msg("3", kFriend, 1, "", 2));  // a request is answered elsewhere
    store.AddLeaveMessage(Msg("4", "300", 0, "别人"));
    ASSERT_EQ(store.GetLeaveUnReadMessageCount(), 4);
    int redraws = 0;
    MessageItem::onRead(eng) = [&] { ++redraws; };
    OpenConversation();
    // Four were unread. Chat "1" and share "2" are from this friend and become read; request "3"
    // and the stranger's "4" remain.
    EXPECT_EQ(store.GetLeaveUnReadMessageCount(), 2);
    // Two messages were read but the inbox is told once, so it redraws once for the whole batch.
    EXPECT_EQ(redraws, 1);
    // The callback refers to a local counter, so it is removed before the test ends.
    MessageItem::onRead(eng) = nullptr;
}

// The buttons depend on two things: the answer in the message, and whether the street still lies
// in the tray of shares waiting to be placed.
TEST_F(TalkFixture, ReceiveCardOffersWhatTheShareAllows) {
    const std::string waitingStreet = SharedStreet("gw", 10, 10);
    // Puts the street in the tray under record "77", tied to message "9", the id that the card is
    // given below.
    MapMgr::Instance().AddShareStreetData("77", MapMgr::ToShareStreetData(waitingStreet, "9"));
    struct Case {
        const char* name;
        int agreed;
        std::string street;
        bool receive, refuse, check, refused, layout;
    };
    // Accepted is the one answer where the tray matters. The waiting street is in it, so the card
    // offers to lay it out; the street of group "gone" isn't, so it counts as placed and the card
    // offers the view. Without an answer field nothing is shown.
    const std::vector<Case> cases = {
        {"waiting", 2, waitingStreet, true, true, false, false, false},
        {"accepted, not placed", 1, waitingStreet, false, false, false, false, true},
        {"accepted and placed", 1, SharedStreet("gone", 10, 10), false, false, true, false, false},
        {"refused", 0, waitingStreet, false, false, false, true, false},
        {"no answer field", -1, waitingStreet, false, false, false, false, false},
    };
    auto* card = Make<MessageBoxShareReceive>("MessageBoxShareReceive");
    ASSERT_NE(card, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same card is filled again for each case, so it must also hide what the case before
        // had shown.
        card->SetData(Msg("9", kFriend, 3, c.street, c.agreed));
        EXPECT_EQ(Shown(card->receiveBtn), c.receive);
        EXPECT_EQ(Shown(card->refuseBtn), c.refuse);
        EXPECT_EQ(Shown(card->checkBtn), c.check);
        EXPECT_EQ(Shown(card->refuseTip), c.refused);
        EXPECT_EQ(Shown(card->layout), c.layout);
    }
}

// Follows a share from the tray to the map: placing it adds one group, uploads the map, removes
// the share from the tray and changes the card's button from laying out to viewing.
TEST_F(TalkFixture, PlacingFromTheCardAddsTheStreetOnceAndThenOffersTheView) {
    auto cell = std::make_shared<GirdData>();
    cell->id = "home";
    cell->mapGroup = "home-group";
    // The map needs a street of its own first, so that the share starting at 0, 0 has something to
    // collide with.
    map->girdDic.insert("home-group", {cell});
    gs->RefreshMap();
    const std::string street = SharedStreet("gs", 0, 0);  // on top of the street: moved aside
    MapMgr::Instance().AddShareStreetData("31", MapMgr::ToShareStreetData(street, "9"));
    auto* card = Make<MessageBoxShareReceive>("MessageBoxShareReceive");
    ASSERT_NE(card, nullptr);
    card->SetData(Msg("9", kFriend, 3, street, 1));
    // The card must offer the layout before it is tapped; otherwise the taps below would test
    // something else.
    ASSERT_TRUE(Shown(card->layout));
    card->NormalBtn();
    card->NormalBtn();  // a second tap places nothing more
    // The home group and one shared group. A second placement would have made it three.
    ASSERT_EQ(map->girdDic.size(), 2u);
    // Looked up by the message id "9", which was attached when the street went into the tray, and
    // not by the tray's own key "31".
    const GirdList* placed = gs->GetShareDataByShareId("9");
    ASSERT_NE(placed, nullptr);
    ASSERT_EQ(placed->size(), 2u);
    EXPECT_TRUE((*placed)[0]->buildData != nullptr);
    EXPECT_FALSE(Shown(card->layout));
    EXPECT_TRUE(Shown(card->checkBtn));
    // Placing changes the map, so it must have been sent to the uploader.
    EXPECT_FALSE(uploads.empty());
    EXPECT_FALSE(MapMgr::Instance().HasShareStreet(street)) << "the placed share left the tray";
}

// A row takes its text, sender, icon and state from the message, and the name from the friend list
// when the sender is in it.
TEST_F(TalkFixture, InboxRowsShowKindNameStateAndAge) {
    FriendMgr& store = FriendMgr::Instance();
    // The second friend has no name, so its row falls back to the account id, "201".
    store.friendList = {Friend(kFriend, "小糖"), Friend("201", "")};
    struct Case {
        MessageData m;
        std::string text, name, state;
        std::string icon;
    };
    MessageData read = Msg("4", "201", 0, "看过了");
    read.status = true;
    // A chat shows its own text and the friend's name. A request shows a fixed sender name even
    // though kFriend has one in the store. A share shows a fixed sentence in place of its street
    // JSON.
    const std::vector<Case> cases = {
        {Msg("1", kFriend, 0, "你好"), "你好", "小糖", "信件未读", "chat"},
        {Msg("2", kFriend, 1, "申请"), "申请", "Pellavine", "信件未读", "person_add"},
        {Msg("3", kFriend, 3, "{}"), "给你分享了糖块/街区，是否同意接收", "小糖", "信件未读",
         "share"},
        {read, "看过了", "201", "信件已读", "chat"},
    };
    auto* row = Make<MessageItem>("MessageItem");
    ASSERT_NE(row, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        row->SetData(c.m);
        EXPECT_EQ(row->messageText.Get()->text, c.text);
        EXPECT_EQ(row->userNameText.Get()->text, c.name);
        EXPECT_EQ(row->readStateText.Get()->text, c.state);
        // The colour changes together with the text: darker once read, lighter grey while unread.
        EXPECT_EQ(row->readStateText.Get()->color,
                  c.m.status ? engine::Color(82, 79, 76, 255) : engine::Color(157, 157, 157, 255));
        EXPECT_EQ(row->icon.Get()->icon, c.icon);
    }
    MessageData recent = Msg("5", kFriend, 0, "刚才");
    // Ninety seconds are cut down to whole minutes, giving 1. Starting from the middle of the
    // minute leaves 30 seconds before the text would change, so a slow run doesn't break the
    // check.
    recent.createTime = DateTime::Now().AddSeconds(-90).ToString();
    row->SetData(recent);
    EXPECT_EQ(row->timerText.Get()->text, "1分钟前");
    // A message without a time gets an empty label, and the age shown for the message before must
    // go.
    recent.createTime.clear();
    row->SetData(recent);
    EXPECT_EQ(row->timerText.Get()->text, "");
}

// Both taps mark the message read, but only the chat opens a conversation. The notice comes first,
// so that the panel's state can be checked before anything has opened it.
TEST_F(TalkFixture, TappingAnInboxRowMarksItReadAndOpensItsConversation) {
    FriendMgr& store = FriendMgr::Instance();
    store.friendList = {Friend(kFriend, "小糖")};
    store.AddLeaveMessage(Msg("1", kFriend, 2, "{}", 2));
    store.AddLeaveMessage(Msg("2", kFriend, 0, "你好"));
    auto* row = Make<MessageItem>("MessageItem");
    ASSERT_NE(row, nullptr);
    row->SetData(store.leaveMessages[0]);
    row->OnClick();
    EXPECT_EQ(row->readStateText.Get()->text, "信件已读");
    // Of the two unread messages the notice is now read, and the chat is left.
    EXPECT_EQ(store.GetLeaveUnReadMessageCount(), 1);
    EXPECT_NE(UIManager::Instance()->GetUIState<FriendDialogBoxPanel>(), UIState::Show)
        << "a share notice opens nothing";
    row->SetData(store.leaveMessages[1]);
    row->OnClick();
    EXPECT_EQ(store.GetLeaveUnReadMessageCount(), 0);
    ASSERT_EQ(UIManager::Instance()->GetUIState<FriendDialogBoxPanel>(), UIState::Show);
    // The message only carries the sender's id; the name in the panel comes from the matching
    // entry in the friend list.
    EXPECT_EQ(UIManager::Instance()->GetUI<FriendDialogBoxPanel>()->friendData.userName, "小糖");
}

// Only messages of type 1 are listed here, so the chat from "202" is left out and three of the
// four appear, in inbox order.
TEST_F(TalkFixture, SystemConversationListsRequestsWithTheirAnswers) {
    FriendMgr& store = FriendMgr::Instance();
    store.AddLeaveMessage(Msg("1", "201", 1, "小甜请求添加你为好友", 2));
    store.AddLeaveMessage(Msg("2", "202", 0, "聊天"));
    store.AddLeaveMessage(Msg("3", "203", 1, "小酸请求添加你为好友", 1));
    store.AddLeaveMessage(Msg("4", "204", 1, "小苦请求添加你为好友", 0));
    auto* p = UIManager::Instance()->OpenUI<SystemDialogBoxPanel>();
    ASSERT_NE(p, nullptr);
    // The account passed in doesn't narrow the list: the requests from "203" and "204" are shown
    // as well.
    p->SetAccountId(Friend("201", ""));
    std::vector<MessageBoxSystem*> shown;
    for (engine::Node* n : p->content.Get()->node().children())
        if (n->activeSelf()) shown.push_back(n->GetComponent<MessageBoxSystem>());
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0]->messageText.Get()->text, "小甜请求添加你为好友");
    // With no text in the message the sentence is built from the sender: the account id "205"
    // while the name is empty, and the name once there is one.
    MessageData bare = Msg("5", "205", 1, "", 2);
    EXPECT_EQ(MessageBoxSystem::Text(bare), "205 请求添加你为好友");
    bare.userName = "小咸";
    EXPECT_EQ(MessageBoxSystem::Text(bare), "小咸 请求添加你为好友");
    // One row for each answer, in the order stored above: 2 shows the buttons, 1 the accepted mark
    // and 0 the refused mark, with the other two hidden.
    struct Want {
        bool buttons, received, refused;
    } want[] = {{true, false, false}, {false, true, false}, {false, false, true}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Shown(shown[i]->btnObj), want[i].buttons) << i;
        EXPECT_EQ(Shown(shown[i]->receiveTip), want[i].received) << i;
        EXPECT_EQ(Shown(shown[i]->refuseTip), want[i].refused) << i;
    }
    store.leaveMessages.clear();
    p->SetAccountId(Friend("201", ""));
    // Old rows may be gone or merely switched off. Both count as empty.
    EXPECT_TRUE(p->content.Get()->node().children().empty() ||
                !p->content.Get()->node().children()[0]->activeSelf());
}

// Goes through the panel without a server: which friends get a row, which rows can be used, what
// the search matches, and what closing resets.
TEST_F(TalkFixture, SharePanelRowsSearchAndRefusals) {
    FriendMgr& store = FriendMgr::Instance();
    auto* p = UIManager::Instance()->OpenUI<SharePanel>();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(Shown(p->friendTip)) << "no friends yet";
    UIManager::Instance()->CloseUI(p);
    // Lets the closing finish before the same panel is opened again.
    Run(0.5);

    store.friendList = {Friend("201", "小甜"), Friend("202", "", true)};
    p = UIManager::Instance()->OpenUI<SharePanel>();
    EXPECT_FALSE(Shown(p->friendTip));
    std::vector<ShareInfoItem*> rows;
    for (engine::Node* n : p->shareLayout.Get()->node().children())
        if (n->activeSelf()) rows.push_back(n->GetComponent<ShareInfoItem>());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->nickNameText.Get()->text, "小甜");
    // A friend without a name is shown by a fixed prefix followed by the account id.
    EXPECT_EQ(rows[1]->nickNameText.Get()->text, "Pellavine202");
    EXPECT_EQ(rows[1]->accoundIdText.Get()->text, "id:202");
    EXPECT_TRUE(Shown(rows[0]->shareOn));
    // A deleted friend still has a row, but with the off mark, and sharing from it does nothing.
    EXPECT_FALSE(Shown(rows[1]->shareOn));
    EXPECT_TRUE(Shown(rows[1]->shareOff));

    rows[1]->Share();  // deleted: nothing at all
    EXPECT_EQ(Tip(), "");
    rows[0]->Share();  // nothing selected on the street
    EXPECT_EQ(Tip(), "分享数据错误！");
    // Taken down so that the next check reads the tip raised by the search and not this one.
    UIManager::Instance()->GetUI<CommonTipPanel>()->Hide();

    p->searchInputField.Get()->SetText("小甜");  // names are not searched
    p->Search();
    // Only ids are matched, so a friend's exact name finds nobody and raises the tip.
    EXPECT_EQ(Tip(), "没有该好友");
    p->searchInputField.Get()->SetText("202");
    p->Search();
    rows.clear();
    for (engine::Node* n : p->shareLayout.Get()->node().children())
        if (n->activeSelf()) rows.push_back(n->GetComponent<ShareInfoItem>());
    // "202" finds its friend although that friend is deleted, and the other row is no longer
    // active.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->friendData.accountId, "202");

    store.AddShareFriend("201");
    p->Close();
    // The panel remembers whom it has shared with only while it is open. Closing it forgets them,
    // so the same friend can be chosen again next time.
    EXPECT_TRUE(store.shareFriendCache.empty());
}

// ---- sending a share to a real server ----------------------------------------------------

struct TalkServerTest : TalkFixture {
    std::unique_ptr<support::StreetServer> server;
    std::unique_ptr<support::ApiClient> api;
    support::Account a, b;
    GirdPtr picked;

    // The base SetUp points the app at the refusing address and signs in kMe, so the real server
    // and account A have to be set after it. A and B are made friends through the API, and the
    // local friend list is filled by hand, since nothing here polls.
    void SetUp() override {
        TalkFixture::SetUp();
        // A failed assertion in the base SetUp only leaves that function, so it has to be checked
        // before going on without a scene.
        ASSERT_FALSE(HasFatalFailure());
        const std::string dir = ::testing::TempDir() + "/talk-" + std::to_string(getpid());
        // The folder is named after the process and not the test, so emptying it gives each test
        // in the same run a server with no accounts or shares from the one before.
        fs::remove_all(dir);
        server = std::make_unique<support::StreetServer>(
            support::ServerOptions{.dir = dir, .devAccounts = false});
        AppSettings::Instance().serverBaseUrl = server->url();
        api = std::make_unique<support::ApiClient>(server->url());
        std::string why;
        a = api->smsLogin("13900000301", server->outboxPath(), &why);
        ASSERT_FALSE(a.id.empty()) << why;
        b = api->smsLogin("13900000302", server->outboxPath(), &why);
        ASSERT_FALSE(b.id.empty()) << why;
        ASSERT_EQ(
            api->post("/friend/add", {{"accountId", a.id}, {"friendId", b.id}}, a.token).code(),
            200);
        ASSERT_EQ(api->get(support::PathWithQuery(
                               "/friend/agreedFriend",
                               {{"accountId", b.id}, {"friendId", a.id}, {"agreed", "True"}}),
                           b.token)
                      .code(),
                  200);
        UserMgr::Instance().userData.accountId = a.id;
        UserMgr::Instance().userData.token = a.token;
        FriendMgr::Instance().friendList = {Friend(b.id, "小乙")};
        // One block picked on the street.
        picked = std::make_shared<GirdData>();
        picked->id = "cell-1";
        picked->mapGroup = "g";
        auto block = std::make_shared<BuildData>();
        block->id = "block-1";
        block->type = 1;
        block->name = "小店";
        block->link = "https://item.jd.com/1.html";
        block->dueTime = "2999/1/1 0:00:00";
        block->mapGroup = "g";
        picked->buildData = block;
        map->girdDic.insert("g", {picked});
        // The share panel sends what is selected on the street. Without this a tap on a row only
        // raises the tip about wrong share data, as the panel test above shows.
        gs->Select(picked);
    }
    void TearDown() override {
        server.reset();
        TalkFixture::TearDown();
    }
    // Frames until the common tip shows something; its text.
    std::string AwaitTip() {
        // A limit for the wait. When it runs out the result is an empty string, which fails the
        // caller's comparison instead of hanging the run.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (Tip().empty() && std::chrono::steady_clock::now() < end) {
            eng.RunFrame(0.02);
            // Waits for the network between frames, so the loop doesn't spin while the server
            // works.
            eng.http().WaitForActivity(5);
        }
        std::string shown = Tip();
        if (auto* tip = UIManager::Instance()->GetUI<CommonTipPanel>(); tip && tip->isShow)
            tip->Hide();
        return shown;
    }
    // The first visible row, or null without one. B is the only friend in the list, so that row is
    // B's.
    ShareInfoItem* Row(SharePanel* p) {
        for (engine::Node* n : p->shareLayout.Get()->node().children())
            if (n->activeSelf()) return n->GetComponent<ShareInfoItem>();
        return nullptr;
    }
    // Asks the server, as B, how many messages wait for an answer, so the count doesn't rest on
    // what the sending app believes. The friend request was accepted in SetUp and no longer
    // counts, which leaves the shares.
    int Waiting() {
        const support::Reply r =
            api->get(support::PathWithQuery("/friend/getMesaage", {{"accountId", b.id}}), b.token);
        int n = 0;
        for (const auto& m : r.data()) n += m.value("agreed", -1) == 2 ? 1 : 0;
        return n;
    }
};

// Three rules in a row: one share per friend while the panel is open, at most five unanswered
// shares per receiver, and a limit on the size of a street. The last two are decided by the
// server, and its reason reaches the player as a tip.
TEST_F(TalkServerTest, AShareGoesOnceWhileThePanelIsOpenAndRefusalsAreShown) {
    auto* p = UIManager::Instance()->OpenUI<SharePanel>();
    ASSERT_NE(p, nullptr);
    ShareInfoItem* row = Row(p);
    ASSERT_NE(row, nullptr);
    row->Share();
    EXPECT_EQ(AwaitTip(), "分享成功");
    EXPECT_FALSE(row->isOn);
    EXPECT_TRUE(Shown(row->shareOff));
    row->Share();  // the same friend again while the panel is open: nothing goes
    // Some frames for a second request to go out, if one had been made. The server's count then
    // shows that there was none.
    for (int i = 0; i < 10; ++i) eng.RunFrame(0.02);
    EXPECT_EQ(Waiting(), 1);

    // Reopened, the row is on again; the server refuses a sixth waiting share.
    p->Close();
    Run(0.5);
    p = UIManager::Instance()->OpenUI<SharePanel>();
    // The row is looked up again, because opening the panel fills its rows afresh.
    row = Row(p);
    ASSERT_TRUE(row && row->isOn);
    // Four more on top of the one already waiting make five, the most that the server accepts.
    for (int i = 0; i < 4; ++i) {
        row->Share();
        EXPECT_EQ(AwaitTip(), "分享成功") << i;
        // Forgetting the friend and redrawing the row switches it on again, in place of closing
        // and opening the panel for each share.
        FriendMgr::Instance().ClearShareFriend();
        row->RefreshUI(row->friendData);
    }
    EXPECT_EQ(Waiting(), 5);
    row->Share();
    // Unlike a successful share, a refusal leaves the row on.
    EXPECT_EQ(AwaitTip(), "对方还有5个分享未处理，请稍后再分享");
    EXPECT_TRUE(row->isOn) << "a refused share can be tried again later";

    // A street over the server's size limit is refused with its reason.
    picked->buildData->name = std::string(300 * 1024, 'x');
    // The selected cell was changed in place, so the same selection now carries a name of 300 KB,
    // over the limit of 256. Five shares still wait at this point, yet the tip speaks of the size,
    // so that is the reason given first.
    row->Share();
    EXPECT_EQ(AwaitTip(), "分享的街区过大，最多256KB");
    // Neither of the two refused shares was stored.
    EXPECT_EQ(Waiting(), 5);
}

// The card can't tell whether a long share is in the tray until its text has been fetched, because
// the listed message is empty. This follows such a share from the server's list to the street.
TEST_F(TalkServerTest, ALongShareListedByReferenceIsFetchedBeforeItIsPlaced) {
    // A name of 12 KB is enough for the server to list the share by reference and not with its
    // text.
    const std::string big = SharedStreet("gl", 20, 20, std::string(12 * 1024, 'y'));
    ASSERT_EQ(api->post("/friend/share/street",
                        {{"accountId", a.id}, {"friendId", b.id}, {"streetData", big}}, a.token)
                  .code(),
              200);
    const support::Reply r =
        api->get(support::PathWithQuery("/friend/getFriendMessages",
                                        {{"accountId", b.id}, {"friendId", a.id}}),
                 b.token);
    ASSERT_EQ(r.data().size(), 1u) << r.text();
    // Read from the server's real answer, so the reference and the id are the ones that the fetch
    // and the tray need.
    MessageData m = MessageData::Read(r.data()[0]);
    ASSERT_TRUE(m.message.empty());
    ASSERT_FALSE(m.contentRef.empty());
    // SetUp signed in A, the sender. The card belongs to the receiver, so the app becomes B before
    // the card asks for the text.
    UserMgr::Instance().userData.accountId = b.id;
    UserMgr::Instance().userData.token = b.token;
    // The tray holds the whole text under this message's id, as it would after accepting; the card
    // has to match it with what it fetches.
    MapMgr::Instance().AddShareStreetData("5", MapMgr::ToShareStreetData(big, m.id));
    m.agreed = 1;  // answered on another device
    auto* card = Make<MessageBoxShareReceive>("MessageBoxShareReceive");
    ASSERT_NE(card, nullptr);
    card->SetData(m);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Frames have to run for the fetch to finish and the card to redraw. The time limit turns a
    // missing answer into a failed check below.
    while (!Shown(card->layout) && std::chrono::steady_clock::now() < end) {
        eng.RunFrame(0.02);
        eng.http().WaitForActivity(5);
    }
    ASSERT_TRUE(Shown(card->layout)) << "waiting to be placed, once its text came";
    card->NormalBtn();
    const GirdList* placed = gs->GetShareDataByShareId(m.id);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->size(), 2u);
    // The name has its full length, so the placed street was built from the whole text and not
    // from the empty listed one.
    EXPECT_EQ((*placed)[0]->buildData->name, std::string(12 * 1024, 'y'));
}

// ---- the screens, saved for a person to look over -----------------------------------------

struct TalkGallery : TalkFixture {
    // Saves the current screen as a PNG. The folder is found from the program's own directory and
    // made when absent.
    std::string Shoot(const std::string& name) {
        const std::string dir = std::string(STREET_BIN_DIR) + "/../screenshots/panels";
        fs::create_directories(dir);
        const std::string path = dir + "/" + name + ".png";
        bool saved = false;
        gfx.render->RequestScreenshot(path, [&](bool ok, const std::string&) { saved = ok; });
        // The request is only carried out when a frame is drawn, and the callback sets the local
        // flag during it, so the check has to come after this line.
        Frame();
        EXPECT_TRUE(saved) << path;
        return path;
    }
};

// The only checks are that the panels open and the pictures are saved; how they look is left to a
// person. The data is chosen to put as many different states as possible on each screen.
TEST_F(TalkGallery, ConversationSystemShareAndTrayScreens) {
    // Drawing has to be switched on before the first frame that should be photographed.
    gfx.render->enabled = true;
    FriendMgr& store = FriendMgr::Instance();
    store.friendList = {Friend(kFriend, "小糖"), Friend("201", "小甜"), Friend("202", "", true)};
    // Tied to message "8" below, whose street is the same and whose answer is 1, so that its card
    // shows the layout button beside the waiting card of message "4".
    MapMgr::Instance().AddShareStreetData(
        "31", MapMgr::ToShareStreetData(SharedStreet("gw", 10, 10), "8"));
    store.AddMessage(kFriend, Msg("1", kFriend, 0, "你的街道真好看！"));
    store.AddMessage(kFriend, Msg("2", kMe, 0, "谢谢，我把新开的一条街分享给你吧，里面有两家店"));
    store.AddMessage(kFriend, Msg("3", kMe, 3, SharedStreet("g1", 10, 10), 1));
    store.AddMessage(kFriend, Msg("4", kFriend, 3, SharedStreet("g2", 10, 10), 2));
    store.AddMessage(kFriend, Msg("8", kFriend, 3, SharedStreet("gw", 10, 10), 1));
    OpenConversation();
    // 48 frames for the panel to settle before the picture. The pauses after closing keep one
    // panel from showing in the next one's picture.
    Run(0.8);
    Shoot("FriendDialogBoxPanel-bubbles");
    UIManager::Instance()->CloseAllUI();
    Run(0.5);

    store.AddLeaveMessage(Msg("11", "201", 1, "小甜请求添加你为好友", 2));
    store.AddLeaveMessage(Msg("12", "202", 1, "小酸请求添加你为好友", 1));
    // No text and no name, so the picture also has a row whose sentence is built from the account
    // id.
    store.AddLeaveMessage(Msg("13", "203", 1, "", 0));
    auto* sys = UIManager::Instance()->OpenUI<SystemDialogBoxPanel>();
    ASSERT_NE(sys, nullptr);
    sys->SetAccountId(Friend("201", ""));
    Run(0.8);
    Shoot("SystemDialogBoxPanel-requests");
    UIManager::Instance()->CloseAllUI();
    Run(0.5);

    // Marked as already shared with, so the panel shows that state next to a friend who can still
    // be chosen and one who is deleted.
    store.AddShareFriend("201");
    UIManager::Instance()->OpenUI<SharePanel>();
    Run(0.8);
    Shoot("SharePanel-friends");
    UIManager::Instance()->CloseAllUI();
    Run(0.5);

    // Five streets with groups "t0" to "t4" under records "40" to "44", so the tray has several
    // entries to lay out in a row.
    for (int i = 0; i < 5; ++i)
        MapMgr::Instance().AddShareStreetData(
            std::to_string(40 + i),
            MapMgr::ToShareStreetData(SharedStreet("t" + std::to_string(i), 20, 20), "x"));
    auto* main = UIManager::Instance()->OpenUI<MainPanel>();
    ASSERT_NE(main, nullptr);
    main->ShowSharePar();
    Run(0.8);
    Shoot("MainPanel-tray");
}

}  // namespace

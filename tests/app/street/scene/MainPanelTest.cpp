// The main screen over the street: the share button, the tray of received streets and its
// indicator, and every street template building without a broken reference.
#include "StreetFixture.h"
#include "app/street/scene/ShareStreetItem.h"
#include "app/ui/InvitationPanel.h"
#include "app/ui/MainPanel.h"
#include "app/ui/Prompts.h"
#include "engine/assets/Templates.h"

using namespace streettest;

namespace {

// Opens the main panel through UIManager once the street fixture is up, then runs one frame, so
// every test below starts with the panel shown. If the panel can't be opened, the assertion in
// SetUp keeps the test body from running on a null pointer.
struct PanelFixture : StreetFixture {
    MainPanel* panel = nullptr;
    void SetUp() override {
        StreetFixture::SetUp();
        panel = UIManager::Instance()->OpenUI<MainPanel>();
        ASSERT_NE(panel, nullptr);
        Frame();
    }
    // Sets the received streets to exactly `count`, not `count` more: MapMgr is thrown away first,
    // so nothing from an earlier call stays. Share(2) gives share ids "0" and "1", holding the
    // groups "s0" and "s1" with one cell each.
    void Share(int count) {
        MapMgr::DestroyInstance();
        for (int i = 0; i < count; ++i) {
            auto street = std::make_shared<GirdDic>();
            street->insert("s" + std::to_string(i), {Cell(0, 0, "s" + std::to_string(i))});
            MapMgr::Instance().AddShareStreetData(std::to_string(i), street);
        }
    }
    // Reads the tray in child order, which the tray test compares with the order of the streets in
    // MapMgr. Inactive children are skipped, so an item left switched off after a longer list does
    // not count.
    std::vector<ShareStreetItem*> TrayItems() {
        std::vector<ShareStreetItem*> out;
        for (engine::Node* n : panel->shareScrollRect.Get()->content.Get()->node().children())
            if (n->activeSelf())
                if (auto* item = n->GetComponent<ShareStreetItem>()) out.push_back(item);
        return out;
    }
};

}  // namespace

TEST_F(PanelFixture, StreetTemplatesBuildCleanly) {
    for (const char* name :
         {"gird", "road", "modle", "BtnMenu", "BtnHome", "BtnFriend", "Board", "OptionCanvas",
          "ShareStreetItem", "DragStreetItem", "MainPanel", "InvitationPanel", "SelectDircPanel"}) {
        SCOPED_TRACE(name);
        auto asset = ResourcesManager::Instance()->GetRes<engine::TemplateAsset>(name);
        ASSERT_NE(asset, nullptr);
        // Broken references are collected here instead of being looked for in the node; the
        // template must give a node and leave this list empty.
        std::vector<std::string> errors;
        engine::Node* n =
            engine::Instantiate(eng, *asset, UIManager::Instance()->CanvasTrans(), &errors);
        EXPECT_NE(n, nullptr);
        // front() is only evaluated when the expectation fails, so it is never called on an empty
        // list.
        EXPECT_TRUE(errors.empty()) << errors.front();
        // Each template is removed before the next is built, so they don't pile up on the shared
        // canvas.
        eng.Destroy(n);
    }
}

TEST_F(PanelFixture, ShareNeedsASelection) {
    EXPECT_FALSE(panel->rightBottomObj.Get()->activeSelf());
    AddGroup("g", {Cell(0, 0)});
    gs->RefreshMap();
    // The street has a cell but no selection was started, so the call must end in the tip and not
    // in the share panel.
    panel->Share();
    auto* tip = UIManager::Instance()->GetUI<CommonTipPanel>();
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->isShow);
    EXPECT_EQ(tip->tipText.Get()->text, "请选择需要分享的街区/糖块");
    // Compared with Show instead of Hide, so a panel that was never opened passes too.
    EXPECT_NE(UIManager::Instance()->GetUIState("SharePanel"), UIState::Show);

    gs->ShowShareSelect();
    EXPECT_TRUE(panel->shareBtn.Get()->activeSelf());
    gs->CancelShareSelect();
    EXPECT_FALSE(panel->shareBtn.Get()->activeSelf());
}

TEST_F(PanelFixture, TheTrayListsReceivedStreetsFromThePool) {
    struct TrayCase {
        int streets;
        bool indicator;
    };
    // The order matters: going from 5 to 4 shows that a surplus item disappears, and the second 4
    // shows that refilling an unchanged list adds nothing. Five streets bring up the indicator,
    // four do not.
    for (const TrayCase c : {TrayCase{5, true}, TrayCase{4, false}, TrayCase{4, false}}) {
        SCOPED_TRACE(c.streets);
        Share(c.streets);
        panel->ShowSharePar();
        const auto items = TrayItems();
        ASSERT_EQ(items.size(), static_cast<size_t>(c.streets));  // rebuilt, never duplicated
        size_t i = 0;
        for (auto& [id, street] : MapMgr::Instance().shareStreetDatas)
            EXPECT_EQ(items[i++]->streetDatas, street);
        EXPECT_EQ(panel->scrollSlider.Get()->node().activeSelf(), c.indicator);
        EXPECT_FALSE(panel->greateBtn.Get()->activeSelf());
        EXPECT_FALSE(panel->shareBtn.Get()->activeSelf());
    }
    // Leaving the tray brings back greateBtn alone; shareBtn stays hidden because no share
    // selection is active.
    panel->HideSharePar();
    EXPECT_TRUE(panel->greateBtn.Get()->activeSelf());
    EXPECT_FALSE(panel->shareBtn.Get()->activeSelf());
    EXPECT_FALSE(panel->rightBottomObj.Get()->activeSelf());
}

TEST_F(PanelFixture, TheWelcomeScreenTurnsItsPagesAndHandsOver) {
    // The main panel is closed first, so that finding it shown at the end proves the welcome
    // screen opened it.
    UIManager::Instance()->CloseUI(panel);
    int guide = 0;
    // The callback holds a reference to the local counter, so it must be cleared before the test
    // returns.
    InvitationPanel::trigerGuide(eng) = [&] { ++guide; };
    auto* inv = UIManager::Instance()->OpenUI<InvitationPanel>();
    ASSERT_NE(inv, nullptr);
    engine::CanvasGroup* page1 = inv->invitationGroup1.Get();
    engine::CanvasGroup* page2 = inv->invitationGroup2.Get();
    EXPECT_FLOAT_EQ(page1->alpha, 0.1f);
    EXPECT_FLOAT_EQ(page2->alpha, 0);
    EXPECT_FALSE(page2->blocksRaycasts);
    for (int i = 0; i < 130; ++i) Frame();
    EXPECT_FLOAT_EQ(page1->alpha, 1);

    // No frame runs between this call and the next two checks: input moves to the second page at
    // once, while the fade needs the frames that follow.
    inv->Open();
    EXPECT_FALSE(page1->blocksRaycasts);
    EXPECT_TRUE(page2->blocksRaycasts);
    for (int i = 0; i < 70; ++i) Frame();
    EXPECT_FLOAT_EQ(page1->alpha, 0);
    EXPECT_FLOAT_EQ(page2->alpha, 1);

    inv->EnterGame();
    EXPECT_EQ(guide, 0);  // only once the page has moved away
    for (int i = 0; i < 40; ++i) Frame();
    EXPECT_EQ(guide, 1);
    EXPECT_EQ(UIManager::Instance()->GetUIState<InvitationPanel>(), UIState::Hide);
    EXPECT_EQ(UIManager::Instance()->GetUIState<MainPanel>(), UIState::Show);
    InvitationPanel::trigerGuide(eng) = {};
}

TEST_F(PanelFixture, TheDirectionPanelRecordsThePickAndCloses) {
    struct DircCase {
        void (SelectDircPanel::*pick)();
        CreateDirc expect;
    };
    const std::vector<DircCase> cases = {{&SelectDircPanel::Top, CreateDirc::Top},
                                         {&SelectDircPanel::Bottom, CreateDirc::Bottom},
                                         {&SelectDircPanel::Left, CreateDirc::Left},
                                         {&SelectDircPanel::Right, CreateDirc::Right}};
    // The panel is opened anew in each round because every pick hides it. The pick is read from
    // BuildSystem, which keeps it after the panel has closed.
    for (const auto& c : cases) {
        auto* p = UIManager::Instance()->OpenUI<SelectDircPanel>();
        ASSERT_NE(p, nullptr);
        (p->*c.pick)();
        EXPECT_EQ(BuildSystem::Instance().createDirc, c.expect);
        EXPECT_EQ(UIManager::Instance()->GetUIState<SelectDircPanel>(), UIState::Hide);
    }
}

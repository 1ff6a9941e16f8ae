// The panel gallery: every panel of the asset store opened on its own and saved as
// <build>/screenshots/panels/<Panel>.png, for a person to look over. Each must draw
// something of its own: a panel that opens blank is a failure.
#include <filesystem>

#include "AppUiFixture.h"

#include "app/account/UserMgr.h"
#include "app/social/AddFriendItem.h"
#include "app/social/DeleteFriendTipPanel.h"
#include "app/social/FriendMgr.h"
#include "app/social/FriendPanel.h"
#include "app/ui/MainPanel.h"
#include "engine/render/Image.h"

using apptest::AppUiFixture;

namespace {

namespace fs = std::filesystem;

// The panel templates: every *.node.json of assets/ui and its prompts (the kit holds parts,
// not panels).
std::vector<std::string> PanelNames() {
    std::vector<std::string> names;
    // directory_iterator does not go into subfolders, so the prompts folder has to be listed on
    // its own.
    for (const char* folder : {"/assets/ui", "/assets/ui/prompts"})
        for (const auto& e : fs::directory_iterator(std::string(STREET_SOURCE_DIR) + folder)) {
            const std::string file = e.path().filename().string();
            // Cuts the whole double suffix, so MainPanel.node.json gives MainPanel, the name
            // OpenUI takes.
            if (file.ends_with(".node.json"))
                names.push_back(file.substr(0, file.size() - std::string(".node.json").size()));
        }
    // The order a directory is read in is unspecified; sorting makes the panels open in the same
    // order on every machine.
    std::sort(names.begin(), names.end());
    return names;
}

struct Gallery : AppUiFixture {
    std::string Shoot(const std::string& name) {
        const std::string dir = std::string(STREET_BIN_DIR) + "/../screenshots/panels";
        fs::create_directories(dir);
        const std::string path = dir + "/" + name + ".png";
        bool saved = false;
        // The callback writes to a local through a reference, so the picture has to be finished
        // within the Frame() below, before this method returns.
        gfx.render->RequestScreenshot(path, [&](bool ok, const std::string& why) {
            saved = ok;
            EXPECT_TRUE(ok) << why;
        });
        Frame();
        EXPECT_TRUE(saved) << path;
        return path;
    }
};

// Looks at every second pixel both ways, about a quarter of the picture, so a count of 500 stands
// for some 2000 pixels. Pictures of different sizes give -1, which fails the caller's check as a
// blank panel would.
long PixelsThatDiffer(const engine::Image& a, const engine::Image& b) {
    if (a.width != b.width || a.height != b.height) return -1;
    long n = 0;
    for (int y = 0; y < a.height; y += 2)
        for (int x = 0; x < a.width; x += 2) {
            const engine::Color p = a.At(x, y), q = b.At(x, y);
            // The three channel differences are added up: a grey of 200 against 208 gives 24 and
            // is not counted, against 209 it gives 27 and is.
            if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 24) ++n;
        }
    return n;
}

TEST_F(Gallery, EveryPanelOpensAndDrawsItself) {
    gfx.render->enabled = true;
    Run(0.2);
    engine::Image empty;
    // The screen before any panel opens is what each panel's picture is compared with.
    ASSERT_TRUE(engine::Image::LoadPng(Shoot("_empty"), empty));
    int panels = 0;
    for (const std::string& name : PanelNames()) {
        UIBase* panel = mgr().OpenUI(name);
        if (!panel) continue;  // a part, not a panel
        ++panels;
        Run(0.8);  // past the opening slide
        engine::Image shot;
        ASSERT_TRUE(engine::Image::LoadPng(Shoot(name), shot)) << name;
        EXPECT_GT(PixelsThatDiffer(shot, empty), 500) << name << " opens blank";
        // The closed panel needs time to leave the screen; what remained of it would count as
        // drawing by the next panel and could hide a blank one.
        mgr().CloseAllUI();
        Run(0.8);
    }
    // Without this the test would pass with nothing checked if no name opened as a panel.
    EXPECT_GT(panels, 0);
}

// The friend panel filled: both tabs with rows and the badge, found accounts in every
// state, and the removal confirmation over it.
TEST_F(Gallery, FriendScreensWithRows) {
    gfx.render->enabled = true;
    UserMgr::Instance().userData.accountId = "100";
    FriendMgr& store = FriendMgr::Instance();
    auto friendOf = [](const std::string& id, const std::string& name, bool deleted) {
        FriendData d;
        d.accountId = id;
        d.userName = name;
        d.deleted = deleted;
        return d;
    };
    auto message = [](const std::string& id, const std::string& from, const std::string& name,
                      int type, int agreed, bool read, const std::string& text) {
        MessageData m;
        m.id = id;
        m.friendId = from;
        m.userName = name;
        m.messageType = type;
        m.agreed = agreed;
        m.status = read;
        m.message = text;
        return m;
    };
    // Covers a named friend, one with an empty name and one marked deleted.
    store.friendList = {friendOf("100203", "蓝莓松饼", false), friendOf("100204", "", false),
                        friendOf("100205", "旧朋友", true)};
    // The first two are unread and the third is read, so the badge checked at the end has
    // something to count. The first sender is not in the friend list; the other two are.
    store.leaveMessages = {message("1", "100206", "路过的猫", 1, 2, false, ""),
                           message("2", "100203", "蓝莓松饼", 0, -1, false, "明天一起逛街吗？"),
                           message("3", "100204", "", 0, -1, true, "收到啦")};
    auto* panel = mgr().OpenUI<FriendPanel>();
    ASSERT_NE(panel, nullptr);
    Run(0.8);
    Shoot("FriendPanel-friends");
    panel->RightClick();
    Run(0.3);
    Shoot("FriendPanel-messages");

    panel->LeftClick();
    // The result rows are made by hand below, so the text goes in without the field's change
    // notification.
    panel->searchInputField->SetTextWithoutNotify("糖");
    // The friends' rows have to go first, as the found accounts are put under the same content
    // node.
    panel->ClearFriendList();
    const std::pair<const char*, FriendState> found[] = {{"糖果小铺", FriendState::None},
                                                         {"糖霜", FriendState::Applying},
                                                         {"", FriendState::Already},
                                                         {"我自己", FriendState::Self},
                                                         {"糖心", FriendState::Asked}};
    int id = 100300;
    for (const auto& [name, state] : found) {
        engine::Node* n = SceneObjectPool::Instance().GetInstance(
            "AddFriendItem", &panel->friendItemContent->node());
        ASSERT_NE(n, nullptr);
        // Keeps the rows in the order of the array, wherever the pool's object stood among its
        // siblings before.
        n->SetAsLastSibling();
        n->GetComponent<AddFriendItem>()->SetData(friendOf(std::to_string(id++), name, false),
                                                  state);
    }
    Run(0.3);
    Shoot("AddFriendItem");

    // The friend panel is left open, so the picture shows the confirmation on top of it.
    ASSERT_NE(ConfirmDeleteFriend("100203"), nullptr);
    Run(0.8);
    Shoot("DeleteFriendTipPanel-over-FriendPanel");
    mgr().CloseAllUI();
    Run(0.8);

    // The main screen's ways to the friend panel carry the unread count.
    auto* main = mgr().OpenUI<MainPanel>();
    ASSERT_NE(main, nullptr);
    // A dot counts as active in the hierarchy only if its parents are active too, so the menu is
    // opened before the dots are checked.
    main->ShowRightMenu();
    Run(0.8);
    // The loop below would pass on an empty list, so the number of dots is settled first.
    ASSERT_EQ(main->friendRedDot.size(), 2u);
    for (const auto& dot : main->friendRedDot) EXPECT_TRUE(dot->activeInHierarchy());
    Shoot("MainPanel-friend-badge");
    mgr().CloseAllUI();
    Run(0.8);
}

}  // namespace

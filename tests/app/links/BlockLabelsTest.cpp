// The words the street shows about blocks: the selected block's name and platform above its
// options, and a named group's name on its signboard. Drawn with the font and saved as
// <build>/screenshots/blocks/*.png for a person to look over.
#include <gtest/gtest.h>

#include <filesystem>

#include "../input/PointerGestures.h"
#include "app/core/ConfigMgr.h"
#include "app/core/Log.h"
#include "app/input/StreetInput.h"
#include "app/street/model/MapMgr.h"
#include "app/street/model/StreetRules.h"
#include "app/street/scene/BuildSystem.h"
#include "app/street/scene/GameSystem.h"
#include "app/street/scene/StreetObjects.h"
#include "app/street/scene/StreetScene.h"
#include "app/ui/LabelPaint.h"
#include "app/util/DateTime.h"
#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "engine/window/Graphics.h"
#include "support/AppFixture.h"

namespace {

// Puts a three-cell street into a drawn scene and reads back the words its labels carry. SetUp
// hands GameSystem an empty map and fills it afterwards through the shared pointer, so RefreshMap
// has to come after the insert. Tests then tap a cell, or change a block's data and refresh again,
// run some frames and look a label up by its child path. The title and due rules are also called
// directly, from tables.
GirdPtr Cell(double x, double z, const std::string& group, const std::string& name = {},
             int label = 0) {
    auto c = std::make_shared<GirdData>();
    c->posX = x;
    c->posZ = z;
    c->mapGroup = group;
    c->groupName = "零食街";
    // The id joins the group and both coordinates, so the cells of one group stay distinct: x 1, z
    // 0 in g1 gives g11.000000_0.000000, because to_string prints a double with six decimals.
    c->id = group + std::to_string(x) + "_" + std::to_string(z);
    // Without a name the cell gets no buildData at all, which is how the tests make an empty cell.
    if (!name.empty()) {
        c->buildData = std::make_shared<BuildData>();
        c->buildData->id = name;
        c->buildData->name = name;
        c->buildData->type = 1;
        c->buildData->label = label;
        // Far enough ahead that no due mark appears unless a test changes the date.
        c->buildData->dueTime = "2999/1/1 0:00:00";
        c->buildData->mapGroup = group;
    }
    return c;
}

// A missing holder, child or label gives (none), so a label that exists but is blank can be told
// from one that was never made.
std::string Word(engine::Node* holder, const char* child) {
    engine::Node* n = holder ? holder->Find(child) : nullptr;
    const LabelPaint* l = n ? n->GetComponent<LabelPaint>() : nullptr;
    return l ? l->text : "(none)";
}

struct BlockLabels : support::AppFixture, PointerGestures<BlockLabels> {
    BlockLabels()
        : support::AppFixture({.width = 640, .height = 1136, .draw = true, .resources = true}) {}
    std::shared_ptr<MapData> map = std::make_shared<MapData>();
    GameSystem* gs = nullptr;
    engine::Camera* cam = nullptr;

    void SetUp() override {
        support::AppFixture::SetUp();
        // An ASSERT in the base SetUp only leaves that function, so this stops here instead of
        // going on with a half-built engine.
        ASSERT_FALSE(HasFatalFailure());
        gfx.physics->syncEveryQuery = true;
        Log::SetSink([](Log::Level, std::string_view, std::string_view) {});
        BuildStreetScene(eng);
        ASSERT_TRUE(InstallStreetInput(eng));
        gs = GameSystem::Instance;
        ASSERT_NE(gs, nullptr);
        gs->SetMap(map);
        // The upload is replaced by one that reports success at once, so no test depends on a
        // server.
        GameSystem::HooksOf(eng).mapUploader = [](const std::string&, std::function<void()> ok,
                                                  std::function<void(const std::string&)>) {
            ok();
        };
        cam = StreetMainCamera(eng);
        map->girdDic.insert("g1", {Cell(0, 0, "g1", "小熊饼干", 2), Cell(1, 0, "g1"),
                                   Cell(0, 1, "g1", "旅行视频", 1)});
        gs->RefreshMap();
        Frame();
    }
    void Frame() { eng.RunFrame(1.0 / 60); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    engine::Vec2 Screen(engine::Vec3 w) const {
        const engine::Vec3 s = cam->WorldToScreenPoint(w);
        return {s.x, s.y};
    }
    void Shoot(const std::string& name) {
        const std::string dir = std::string(STREET_BIN_DIR) + "/../screenshots/blocks";
        std::filesystem::create_directories(dir);
        // The callback writes to this local, so it has to run within the one frame below.
        bool saved = false;
        gfx.render->RequestScreenshot(dir + "/" + name + ".png",
                                      [&](bool ok, const std::string&) { saved = ok; });
        Frame();
        EXPECT_TRUE(saved);
    }
};

TEST_F(BlockLabels, SelectedBlockShowsItsNameAndPlatformAboveItsOptions) {
    Tap(Screen({0, 0, 0}));
    Frames(10);
    OptionCanvas* options = BuildSystem::Instance().optionObj.Get();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(Word(&options->node(), "layout/nameLabel"), "小熊饼干 · 淘宝");
    Shoot("options");
    // The same canvas, taken again over an empty cell, says nothing.
    BuildSystem::Instance().HideOption();
    Frames(2);
    Tap(Screen({1, 0, 0}));
    Frames(10);
    options = BuildSystem::Instance().optionObj.Get();
    ASSERT_NE(options, nullptr);
    // Blank rather than (none): the label is still there, and the first block's title has been
    // cleared from it.
    EXPECT_EQ(Word(&options->node(), "layout/nameLabel"), "");
}

// Name and platform are joined by the dot only when both exist. Label 7 has no platform name, so
// the name stands alone, and type 3 shows no platform although label 0 names one for type 1.
TEST_F(BlockLabels, OptionTitleTable) {
    struct Case {
        const char* name;
        int type, label;
        const char* title;
    } cases[] = {{"饼干", 1, 0, "饼干 · 京东"},
                 {"视频", 1, 1, "视频 · 抖音"},
                 {"", 1, 2, "淘宝"},
                 {"饼干", 1, 7, "饼干"},
                 {"", 3, 0, ""}};
    for (const Case& c : cases) {
        BuildData b;
        if (*c.name) b.name = c.name;
        b.type = c.type;
        b.label = c.label;
        EXPECT_EQ(OptionTitle(b), c.title) << c.name << " " << c.label;
    }
}

TEST_F(BlockLabels, NamedGroupsSignboardCarriesItsName) {
    int boards = 0;
    for (engine::Node* n : gs->girdPar->children())
        if (n->activeSelf() && n->name() == "Board(Clone)") {
            ++boards;
            EXPECT_EQ(Word(n, "Name"), "零食街");
        }
    // The loop also passes when it finds no board, so the count is checked too.
    EXPECT_GT(boards, 0);
    Shoot("signboard");
}

TEST_F(BlockLabels, ABlockDueWithinThreeDaysIsMarked) {
    GirdPtr soon = StreetRules::GetGirdDataByPos(map->girdDic, {0, 0, 1});
    GirdPtr later = StreetRules::GetGirdDataByPos(map->girdDic, {0, 0, 0});
    ASSERT_TRUE(soon && soon->buildData && later && later->buildData);
    // Tomorrow lies inside the three days, while the other block keeps its date in 2999.
    soon->buildData->dueTime = DateTime::Now().AddDays(1).ToString();
    gs->RefreshMap();
    Frames(2);
    Modle* marked = gs->GetModelByBuildData(soon->buildData);
    Modle* plain = gs->GetModelByBuildData(later->buildData);
    ASSERT_TRUE(marked && plain);
    EXPECT_EQ(Word(&marked->node(), "Due"), "即将到期");
    // A plain block shows no mark: none is made for it, or a reused model's is emptied.
    const std::string plainWord = Word(&plain->node(), "Due");
    EXPECT_TRUE(plainWord.empty() || plainWord == "(none)") << plainWord;
    Shoot("due-soon");
}

TEST(DueSoon, OnlyTheNextThreeDays) {
    // The time is passed in, so the limits can be tested to the second: exactly three days ahead,
    // 2026/12/28 12:00:00, still counts, and one second in the past does not. A missing or
    // unreadable date is not soon either.
    const DateTime now(2026, 12, 25, 12, 0, 0);
    struct Case {
        const char* what;
        std::optional<std::string> due;
        bool soon;
    } cases[] = {{"tomorrow", "2026/12/26 0:00:00", true},
                 {"in three days", "2026/12/28 12:00:00", true},
                 {"in four days", "2026/12/29 12:00:01", false},
                 {"passed", "2026/12/25 11:59:59", false},
                 {"no due date", std::nullopt, false},
                 {"unreadable", "soon", false}};
    for (const Case& c : cases) {
        BuildData b;
        b.dueTime = c.due;
        EXPECT_EQ(StreetRules::DueSoon(b, now), c.soon) << c.what;
    }
}

}  // namespace

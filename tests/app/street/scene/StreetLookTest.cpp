// The street as drawn: headless frames of a small and a large street, saved as PNG under
// the build folder for a look, with pixel checks that the parts show where they stand.
#include <filesystem>

#include "StreetFixture.h"
#include "app/street/scene/StreetArt.h"
#include "engine/render/Image.h"
#include "engine/render/RenderSystem.h"

using namespace streettest;

namespace {

bool Near(engine::Color a, engine::Color b, int tol) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

struct LookFixture : StreetFixture {
    engine::Image Shot(const std::string& file) {
        Frame();
        gfx.render->RenderFrame();
        engine::Image img;
        EXPECT_TRUE(gfx.renderer().ReadPixels(img));
        std::filesystem::create_directories(std::string(STREET_BIN_DIR) + "/screens");
        EXPECT_TRUE(img.SavePng(std::string(STREET_BIN_DIR) + "/screens/" + file));
        return img;
    }
    engine::Color At(const engine::Image& img, engine::Vec3 world) {
        const engine::Vec2 s = ScreenOf(world);
        return img.At(int(s.x), int(img.height - 1 - s.y));
    }
};

}  // namespace

TEST_F(LookFixture, SmallStreet) {
    std::vector<GirdPtr> a, b;
    for (int x = 0; x < 3; ++x)
        for (int z = 0; z < 2; ++z) {
            a.push_back(Cell(x, z));
            if (x + z < 3)
                a.back()->buildData = Block("a" + std::to_string(x * 2 + z), 1, x * 2 + z);
        }
    auto home = Cell(-3, 0), menu = Cell(-3, 1), friends = Cell(-3, 2);
    home->buildData = Block("h", 3);
    menu->buildData = Block("m", 2);
    friends->buildData = Block("f", 4);
    AddGroup("a", a);
    AddGroup("sys", {home, menu, friends});
    AddGroup("b", {Cell(2, -3), Cell(3, -3)});
    gs->RefreshMap();
    BuildSystem::Instance().ShowOption(&gs->GetGirdByGirdData(a[5])->node(), OptionType::Create);
    UIManager::Instance()->OpenUI("MainPanel");
    Cam().orthographicSize = 5;
    Cam().node().SetPosition(engine::Vec3{-0.5f, 0, -0.5f} - Cam().node().forward() * 300.f);
    const engine::Image img = Shot("street-small.png");
    // An empty tile shows its top, a lane its asphalt, the open ground its grass.
    EXPECT_TRUE(Near(At(img, {2, 0.06f, 1}), StreetArt::kTile, 60));
    EXPECT_TRUE(Near(At(img, {1.3f, 0.01f, -1}), StreetArt::kAsphalt, 40) ||
                Near(At(img, {1.3f, 0.01f, -1}), StreetArt::kLane, 40));
    EXPECT_TRUE(Near(At(img, {4, -0.05f, 5}), StreetArt::kGround, 60));

    // A block's options, then share selection over every block.
    BuildSystem::Instance().ShowOption(&gs->GetGirdByGirdData(a[2])->node(), OptionType::Model);
    Shot("street-options.png");
    BuildSystem::Instance().HideOption();
    gs->ShowShareSelect();
    gs->SelectGroup("a");
    Shot("street-share.png");
}

TEST_F(LookFixture, ThousandCells) {
    // Ten groups of a hundred cells, two rows apart.
    for (int g = 0; g < 10; ++g) {
        std::vector<GirdPtr> cells;
        for (int i = 0; i < 100; ++i) {
            cells.push_back(Cell(i % 10 + (g % 3) * 12, i / 10 + (g / 3) * 12));
            if (i % 3) cells.back()->buildData = Block("b" + std::to_string(g * 100 + i), 1, i % 6);
        }
        AddGroup("g" + std::to_string(g), cells);
    }
    gs->RefreshMap();
    EXPECT_EQ(Tiles().size(), 1000u);
    Cam().orthographicSize = 20;
    Cam().node().SetPosition(engine::Vec3{16, 0, 16} - Cam().node().forward() * 300.f);
    Shot("street-1000.png");
}

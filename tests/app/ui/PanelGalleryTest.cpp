// The panel gallery: every panel of the asset store opened on its own and saved as
// <build>/screenshots/panels/<Panel>.png, for a person to look over. Each must draw
// something of its own: a panel that opens blank is a failure.
#include <filesystem>

#include "AppUiFixture.h"

#include "engine/render/Image.h"

using apptest::AppUiFixture;

namespace {

namespace fs = std::filesystem;

// The panel templates: every *.node.json of assets/ui and its prompts (the kit holds parts,
// not panels).
std::vector<std::string> PanelNames() {
    std::vector<std::string> names;
    for (const char* folder : {"/assets/ui", "/assets/ui/prompts"})
        for (const auto& e : fs::directory_iterator(std::string(STREET_SOURCE_DIR) + folder)) {
            const std::string file = e.path().filename().string();
            if (file.ends_with(".node.json"))
                names.push_back(file.substr(0, file.size() - std::string(".node.json").size()));
        }
    std::sort(names.begin(), names.end());
    return names;
}

struct Gallery : AppUiFixture {
    std::string Shoot(const std::string& name) {
        const std::string dir = std::string(STREET_BIN_DIR) + "/../screenshots/panels";
        fs::create_directories(dir);
        const std::string path = dir + "/" + name + ".png";
        bool saved = false;
        gfx.render->RequestScreenshot(path, [&](bool ok, const std::string& why) {
            saved = ok;
            EXPECT_TRUE(ok) << why;
        });
        Frame();
        EXPECT_TRUE(saved) << path;
        return path;
    }
};

long PixelsThatDiffer(const engine::Image& a, const engine::Image& b) {
    if (a.width != b.width || a.height != b.height) return -1;
    long n = 0;
    for (int y = 0; y < a.height; y += 2)
        for (int x = 0; x < a.width; x += 2) {
            const engine::Color p = a.At(x, y), q = b.At(x, y);
            if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 24) ++n;
        }
    return n;
}

TEST_F(Gallery, EveryPanelOpensAndDrawsItself) {
    gfx.render->enabled = true;
    Run(0.2);
    engine::Image empty;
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
        mgr().CloseAllUI();
        Run(0.8);
    }
    EXPECT_GT(panels, 0);
}

}  // namespace

// A window resized (or moved to a screen of another pixel density) lays the UI out again at
// the new output size on the next frame: the canvas scale, the text's pixel size and the
// camera's aspect all follow, so nothing is drawn stretched from the old size.
#include "AppUiFixture.h"

#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"

using apptest::AppUiFixture;

TEST_F(AppUiFixture, ResizedOutputIsFollowedOnTheNextFrame) {
    auto* canvas = mgr().CanvasTrans()->GetComponent<engine::Canvas>();
    ASSERT_NE(canvas, nullptr);
    engine::Node* camNode = eng.CreateNode("Camera");
    auto* cam = camNode->AddComponent<engine::Camera>();
    cam->orthographicSize = 5;
    Frame();
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 1);
    struct Case {
        int w, h;
        float scale;  // canvas units to pixels
    };
    // Twice the pixels (a high-density screen), and a shorter window.
    for (const Case& c : {Case{1280, 2272, 2}, Case{640, 1136, 1}, Case{320, 568, 0.5f}}) {
        gfx.window->Resize(c.w, c.h);
        Frame();
        EXPECT_EQ(gfx.renderer().Width(), c.w);
        EXPECT_NEAR(canvas->scaleFactor(), c.scale, 1e-4) << c.w;
        // The canvas keeps its reference size in units, so the layout is the same picture.
        EXPECT_NEAR(canvas->canvasRect().w, 640, 0.5) << c.w;
        EXPECT_NEAR(cam->aspect(), static_cast<float>(c.w) / c.h, 1e-4) << c.w;
        // Text is rasterised at the new pixel size, not scaled from the old one.
        engine::UIText t;
        t.fontSize = 28;
        EXPECT_EQ(t.PixelSize(canvas->scaleFactor()), static_cast<int>(std::lround(28 * c.scale)));
    }
    // A screenshot after the resize has the new size.
    gfx.window->Resize(1280, 2272);
    gfx.render->enabled = true;
    UIHelp::ShowCommonTip("两次密码填写不一致");
    Frame();
    std::string path = testing::TempDir() + "resized.png";
    bool saved = false;
    gfx.render->RequestScreenshot(path, [&](bool ok, const std::string&) { saved = ok; });
    Frame();
    ASSERT_TRUE(saved);
    engine::Image shot;
    ASSERT_TRUE(engine::Image::LoadPng(path, shot));
    EXPECT_EQ(shot.width, 1280);
    EXPECT_EQ(shot.height, 2272);
    // The tip's text: dark glyph pixels along the middle row at twice the density.
    int dark = 0;
    for (int x = 240; x < 1040; ++x)
        if (shot.At(x, 1136).r < 120) ++dark;
    EXPECT_GT(dark, 20);
}

// Picture sequences of the light sweep and of a parabolic hop, written to
// <build>/screenshots/motions/ for a person to look over, with the pixels that show the
// motion checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../ui/AppUiFixture.h"
#include "app/anim/AnimationMgr.h"
#include "app/anim/ImageFlashEffect.h"
#include "app/anim/Motion.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"

using apptest::AppUiFixture;
namespace fs = std::filesystem;

namespace {

// Renders an animation at chosen moments, saves each picture as a PNG and checks the pixels that
// prove the movement. The sweep test sets the effect's phase directly, while the parabola test
// lets frames run between shots. Shoot draws and reads back the current state without advancing
// time, so whatever positions the scene has to happen before it.
struct MotionShots : AppUiFixture {
    void SetUp() override {
        AppUiFixture::SetUp();
        AnimationMgr::Reset();
        dir = std::string(STREET_BIN_DIR) + "/../screenshots/motions";
        fs::create_directories(dir);
    }
    void TearDown() override {
        AnimationMgr::Reset();
        AppUiFixture::TearDown();
    }
    engine::Image Shoot(const std::string& name) {
        gfx.render->RenderFrame();
        engine::Image img;
        EXPECT_TRUE(gfx.renderer().ReadPixels(img));
        std::string error;
        EXPECT_TRUE(img.SavePng(dir + "/" + name + ".png", &error)) << error;
        return img;
    }
    std::string dir;
};

// The plain sum of the three channels, from 0 to 765; enough to find the lightest column.
int Brightness(engine::Color c) {
    return c.r + c.g + c.b;
}

TEST_F(MotionShots, LightSweepCrossesTheCardAndStaysOnIt) {
    AddTemplate(R"({"name": "SweepCard", "rect": {"anchor": "center", "size": [400, 240]},
                    "components": [{"type": "Image", "color": "#3060C0"},
                                   {"type": "ImageFlashEffect", "Material": "LightSweep",
                                    "Duration": 1, "Interval": 2, "Angle": 30, "Scale": 1.5}]})");
    engine::Node* card =
        ResourcesManager::Instance()->GetObjInstance("SweepCard", mgr().CanvasTrans());
    ASSERT_NE(card, nullptr);
    Frame();
    auto* flash = card->GetComponent<ImageFlashEffect>();
    ASSERT_TRUE(flash->mDynaMaterial);
    // The card's rectangle in pixels (640 x 1136 reference screen, card centred).
    const int left = 320 - 200, right = 320 + 200, top = 568 - 120;
    const int midY = 568;
    int lastPeak = -1;
    for (int i = 0; i < 5; ++i) {
        // Phases 0.1, 0.3, 0.5, 0.7 and 0.9 s all lie within the one-second Duration, so each shot
        // falls inside the sweep.
        flash->SetPhaseTime(0.1f + 0.2f * static_cast<float>(i));
        const engine::Image img = Shoot("sweep-" + std::to_string(i));
        const engine::Color plain = img.At(left + 2, top + 2);
        // Where the band is brightest along the card's middle row.
        int peak = left, best = 0;
        for (int x = left; x < right; ++x) {
            const int b = Brightness(img.At(x, midY));
            // A strict comparison keeps the leftmost of equally bright columns.
            if (b > best) {
                best = b;
                peak = x;
            }
        }
        // BandCenter is a fraction of the card's width: 0.5 gives 120 + 200 = 320, the middle of
        // the card.
        const float expected = static_cast<float>(left) + *flash->BandCenter() * 400.f;
        // Near the edges the band is partly cut off and its brightest column no longer marks its
        // centre, so only centres strictly between 130 and 510 are compared.
        if (expected > left + 10 && expected < right - 10) {
            EXPECT_NEAR(peak, expected, 4) << "shot " << i;
            EXPECT_GT(best, Brightness(plain) + 150) << "shot " << i;
            EXPECT_GT(peak, lastPeak) << "the band moves left to right";
            lastPeak = peak;
        }
        // Nothing outside the card: the sweep is clipped to it.
        EXPECT_EQ(img.At(left - 3, midY), img.At(10, 10)) << "shot " << i;
        EXPECT_EQ(img.At(right + 2, midY), img.At(10, 10)) << "shot " << i;
        EXPECT_EQ(img.At(320, top - 3), img.At(10, 10)) << "shot " << i;
    }
    // Still -1 if no shot passed the edge test above, so this makes sure that at least one peak
    // was really compared.
    EXPECT_GT(lastPeak, 0);
    // Between sweeps the card is plain.
    flash->SetPhaseTime(1.5f);
    const engine::Image rest = Shoot("sweep-rest");
    for (int x = left + 1; x < right - 1; x += 9)
        ASSERT_EQ(rest.At(x, midY), rest.At(left + 2, top + 2)) << x;
}

TEST_F(MotionShots, ParabolaRisesThenFallsTowardsItsTarget) {
    engine::Node* camNode = eng.CreateNode("ShotCamera");
    camNode->SetPosition({0, 1.5f, -10});
    auto* cam = camNode->AddComponent<engine::Camera>();
    cam->orthographicSize = 6;
    cam->backgroundColor = engine::Color{235, 240, 245, 255};
    engine::Node* ground = eng.CreateNode("Ground");
    ground->SetPosition({0, -0.6f, 0});
    ground->SetLocalScale({10, 0.2f, 2});
    auto* g = ground->AddComponent<engine::MeshRenderer>();
    g->mesh = engine::Mesh::Box();
    g->material.color = engine::Color{120, 170, 110, 255};
    engine::Node* block = eng.CreateNode("Block");
    block->SetPosition({-2.5f, 0, 0});
    auto* b = block->AddComponent<engine::MeshRenderer>();
    b->mesh = engine::Mesh::Box();
    b->material.color = engine::Color{230, 90, 60, 255};
    // Without lighting the block is drawn in exactly its material colour, which the pixel check
    // relies on.
    b->material.lit = false;
    b->sortingOrder = 1;

    // One second from x = -2.5 to 2.5, rising 2 units on the way.
    MotionMgr::Instance().DoParabolaMotion(block, 1.f, {2.5f, 0, 0}, 2.f);
    std::vector<engine::Vec3> seen;
    // Seven shots, the first before any movement and the last after 60 frames, which is the full
    // second.
    for (int i = 0; i <= 6; ++i) {
        const engine::Image img = Shoot("parabola-" + std::to_string(i));
        const engine::Vec3 p = block->position();
        seen.push_back(p);
        // The block's middle shows its colour where the camera puts it.
        const engine::Vec3 s = cam->WorldToScreenPoint(p);
        // Screen y counts up from the bottom and image rows down from the top, hence height minus
        // y.
        EXPECT_EQ(img.At(static_cast<int>(s.x), static_cast<int>(img.height - s.y)),
                  (engine::Color{230, 90, 60, 255}))
            << "shot " << i;
        Frames(10);  // 1/6 s
    }
    // Straight along x, up for the first half, down for the second, ending near the target.
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i].x, seen[i - 1].x - 1e-4f);
    // Shot 3 comes after 30 frames, half the time, where the height should be close to its peak of
    // 2.
    EXPECT_GT(seen[3].y, 1.9f);
    EXPECT_LT(seen[1].y, seen[2].y);
    EXPECT_GT(seen[4].y, seen[5].y);
    EXPECT_NEAR(seen[6].x, 2.5f, 0.1f);
    EXPECT_NEAR(seen[6].y, 0, 0.1f);
    // Start and target both have z = 0, so the path must not leave that plane.
    for (const engine::Vec3& p : seen) EXPECT_FLOAT_EQ(p.z, 0);
}

}  // namespace

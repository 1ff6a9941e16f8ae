// The 2D drawing primitives on the offscreen software target.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>

#include "engine/render/Image.h"
#include "engine/render/SdlRenderer.h"

namespace engine {
namespace {

class RendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        r = CreateOffscreenRenderer(64, 48, &error);
        ASSERT_TRUE(r) << error;
        r->BeginFrame(kBg);
    }
    Image Frame() {
        Image img;
        EXPECT_TRUE(r->ReadPixels(img));
        return img;
    }
    static constexpr Color kBg{10, 20, 30, 255};
    std::unique_ptr<Renderer> r;
};

// Texture caches key on the id: a renderer made where a freed one lived (same address, same
// first texture slot) must not be taken for it.
TEST(RendererId, IsNeverReusedEvenAtTheSameAddress) {
    std::set<uint64_t> seen;
    for (int i = 0; i < 8; ++i) {
        auto r = CreateOffscreenRenderer(8, 8);
        ASSERT_TRUE(r);
        EXPECT_NE(r->id(), 0u);
        EXPECT_TRUE(seen.insert(r->id()).second) << "id " << r->id() << " came back";
    }
}

TEST_F(RendererTest, FillRectCoversExactlyItsPixels) {
    r->FillRect({8, 4, 10, 6}, Color{200, 0, 0, 255});
    Image img = Frame();
    ASSERT_EQ(img.width, 64);
    ASSERT_EQ(img.height, 48);
    EXPECT_EQ(img.At(8, 4), (Color{200, 0, 0, 255}));
    EXPECT_EQ(img.At(17, 9), (Color{200, 0, 0, 255}));
    EXPECT_EQ(img.At(18, 9), kBg);
    EXPECT_EQ(img.At(17, 10), kBg);
    EXPECT_EQ(img.At(7, 4), kBg);
}

TEST_F(RendererTest, NestedClipsIntersectAndPopRestores) {
    r->PushClip({0, 0, 32, 48});
    r->PushClip({16, 0, 48, 24});  // intersection: x 16..32, y 0..24
    r->FillRect({0, 0, 64, 48}, Color{0, 255, 0, 255});
    r->PopClip();
    r->FillRect({0, 40, 64, 8}, Color{0, 0, 255, 255});  // clipped to x < 32 only
    r->PopClip();
    Image img = Frame();
    EXPECT_EQ(img.At(20, 10), (Color{0, 255, 0, 255}));
    EXPECT_EQ(img.At(10, 10), kBg);
    EXPECT_EQ(img.At(40, 10), kBg);
    EXPECT_EQ(img.At(20, 30), kBg);
    EXPECT_EQ(img.At(10, 44), (Color{0, 0, 255, 255}));
    EXPECT_EQ(img.At(40, 44), kBg);
}

TEST_F(RendererTest, DisjointClipDrawsNothing) {
    // SDL reads an empty clip rectangle as "no clip"; ours must still draw nothing.
    r->PushClip({0, 0, 10, 10});
    r->PushClip({20, 20, 10, 10});
    r->FillRect({0, 0, 64, 48}, Color{255, 255, 255, 255});
    r->PopClip();
    r->PopClip();
    Image img = Frame();
    for (int y = 0; y < 48; y += 7)
        for (int x = 0; x < 64; x += 7) ASSERT_EQ(img.At(x, y), kBg) << x << "," << y;
}

TEST_F(RendererTest, RoundedRectHasSoftCornersAndSolidInside) {
    r->FillRoundedRect({4, 4, 40, 30}, 12, Color{255, 255, 255, 255});
    Image img = Frame();
    EXPECT_EQ(img.At(24, 19), (Color{255, 255, 255, 255}));  // centre
    EXPECT_EQ(img.At(4, 4), kBg);                            // cut corner
    EXPECT_EQ(img.At(24, 4), (Color{255, 255, 255, 255}));   // straight top edge
    // The corner's arc ramps from background to fill over partly covered pixels.
    int partial = 0;
    for (int y = 4; y < 16; ++y)
        for (int x = 4; x < 16; ++x) {
            const Color c = img.At(x, y);
            if (c.r > kBg.r + 20 && c.r < 235) ++partial;
        }
    EXPECT_GE(partial, 8) << "corner is not anti-aliased";
}

TEST_F(RendererTest, TexturedQuadSamplesTextureAndTint) {
    Image tex(2, 2, Color{255, 255, 255, 255});
    tex.Set(1, 0, Color{0, 0, 255, 255});
    TextureId id = r->CreateTexture(tex, TextureFilter::Nearest);
    ASSERT_TRUE(r->IsValid(id));
    r->DrawQuad(id, {0, 0, 20, 20});
    r->DrawQuad(id, {30, 0, 20, 20}, {0, 0, 1, 1}, Color{255, 0, 0, 255});
    Image img = Frame();
    EXPECT_EQ(img.At(4, 4), (Color{255, 255, 255, 255}));
    EXPECT_EQ(img.At(15, 4), (Color{0, 0, 255, 255}));
    EXPECT_EQ(img.At(34, 4), (Color{255, 0, 0, 255}));  // white * red tint
}

TEST_F(RendererTest, DestroyedTextureIdStaysInvalidAfterSlotReuse) {
    Image tex(1, 1, Color::White());
    TextureId a = r->CreateTexture(tex);
    r->DestroyTexture(a);
    TextureId b = r->CreateTexture(tex);
    EXPECT_FALSE(r->IsValid(a));
    EXPECT_TRUE(r->IsValid(b));
    EXPECT_NE(a, b);
    int w = 0, h = 0;
    EXPECT_FALSE(r->TextureSize(a, w, h));
}

TEST_F(RendererTest, RenderTargetKeepsItsOwnPixels) {
    TextureId target = r->CreateRenderTarget(8, 8);
    ASSERT_TRUE(r->SetRenderTarget(target));
    r->Clear(Color{0, 200, 0, 255});
    ASSERT_TRUE(r->SetRenderTarget({}));
    r->DrawQuad(target, {10, 10, 8, 8});
    Image img = Frame();
    EXPECT_EQ(img.At(12, 12), (Color{0, 200, 0, 255}));
    EXPECT_EQ(img.At(2, 2), kBg);
}

TEST_F(RendererTest, ResizeKeepsTextures) {
    Image tex(1, 1, Color{9, 99, 199, 255});
    TextureId id = r->CreateTexture(tex);
    ASSERT_TRUE(r->Resize(100, 80));
    EXPECT_EQ(r->Width(), 100);
    EXPECT_EQ(r->Height(), 80);
    r->BeginFrame(kBg);
    r->DrawQuad(id, {90, 70, 10, 10});
    Image img = Frame();
    EXPECT_EQ(img.width, 100);
    EXPECT_EQ(img.At(95, 75), (Color{9, 99, 199, 255}));
}

TEST_F(RendererTest, ScreenshotRoundTripsThroughPng) {
    r->FillRect({0, 0, 32, 48}, Color{250, 128, 3, 255});
    const std::string path = std::string(STREET_BIN_DIR) + "/../test-output/renderer-shot.png";
    std::string error;
    ASSERT_TRUE(r->SaveScreenshot(path, &error)) << error;
    Image back;
    ASSERT_TRUE(Image::LoadPng(path, back, &error)) << error;
    EXPECT_EQ(back.width, 64);
    EXPECT_EQ(back.At(5, 5), (Color{250, 128, 3, 255}));
    EXPECT_EQ(back.At(40, 5), kBg);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(ImageTest, BadPngIsAnErrorAndLeavesImageAlone) {
    const std::string path = std::string(STREET_BIN_DIR) + "/../test-output/not-a.png";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs("definitely not a png", f);
    std::fclose(f);
    Image img(3, 3, Color::White());
    std::string error;
    EXPECT_FALSE(Image::LoadPng(path, img, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(img.width, 3);
    EXPECT_FALSE(Image::LoadPng(path + ".missing", img, &error));
}

}  // namespace
}  // namespace engine

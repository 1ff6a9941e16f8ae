// The 2D drawing primitives on the offscreen software target.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "engine/render/Image.h"
#include "engine/render/SdlRenderer.h"

namespace engine {
namespace {

// Draws into a small software target, reads the pixels back and compares chosen ones with exact
// colours. The fixture opens a 64 by 48 frame filled with kBg, so a test can draw at once and any
// pixel still kBg was left alone. Tests that need several renderers, or none, do without the
// fixture. Reading back comes last, after clips are popped and the render target is reset.
class RendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        r = CreateOffscreenRenderer(64, 48, &error);
        // A fatal failure in SetUp keeps the test body from running, so no test uses a null
        // renderer.
        ASSERT_TRUE(r) << error;
        r->BeginFrame(kBg);
    }
    Image Frame() {
        Image img;
        // EXPECT, because the ASSERT macros return without a value and do not compile in a
        // function that returns an Image.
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
        // The renderer is freed at the end of each round, which lets the next one land at the same
        // address.
        auto r = CreateOffscreenRenderer(8, 8);
        ASSERT_TRUE(r);
        EXPECT_NE(r->id(), 0u);
        // insert reports false in second when the id is already in the set.
        EXPECT_TRUE(seen.insert(r->id()).second) << "id " << r->id() << " came back";
    }
}

TEST_F(RendererTest, FillRectCoversExactlyItsPixels) {
    // The far edges are exclusive: columns 8 to 17 and rows 4 to 9 are filled, so 18 and 10 are
    // already background.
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
    // Inside the outer clip but below the inner one, and above the second fill, which starts at y
    // 40.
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
    // Steps of 7 still hit both clip areas, for example (7, 7) in the first and (21, 21) in the
    // second.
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
            // Only red values from 31 to 234 count as partly covered; background is 10 and fill is
            // 255, so pixels close to either are left out.
            if (c.r > kBg.r + 20 && c.r < 235) ++partial;
        }
    EXPECT_GE(partial, 8) << "corner is not anti-aliased";
}

TEST_F(RendererTest, TexturedQuadSamplesTextureAndTint) {
    // White except for a blue top right texel. Stretched to 20 pixels, each texel is 10 wide, so x
    // 4 shows the left one and x 15 the right one.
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
    // The old id must stay invalid even if the new texture takes over the freed slot; otherwise a
    // kept id would draw someone else's picture.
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
    // An empty id switches back to the main target. This must come before the quad, which reads
    // from the texture just drawn into.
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
    // The quad ends at (100, 80), so it lies wholly outside the old 64 by 48 area and shows only
    // if the target really grew.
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
    // PNG is lossless, so the colours must come back exactly.
    EXPECT_EQ(back.At(5, 5), (Color{250, 128, 3, 255}));
    EXPECT_EQ(back.At(40, 5), kBg);
    // A finished save leaves no temporary file beside the picture.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

// Opaque pictures take shortcuts in software (a one-texel triangle filled in its colour, the
// rest from a copy in the target's format): every pixel must be what the plain textured path
// draws, here reached through a twin picture with one unused texel not quite opaque.
TEST(OpaquePictures, DrawWhatThePlainTexturedPathDraws) {
    // Every texel differs from its neighbours, so sampling the wrong one shows. The channels peak
    // at 230, 200 and 196 and fit in a byte.
    Image pic(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            pic.Set(x, y,
                    Color{uint8_t(20 + x * 30), uint8_t(200 - y * 25), uint8_t(x * y * 4), 255});
    Image almost = pic;
    almost.Set(7, 7, Color{1, 2, 3, 254});  // never sampled below
    Image later(8, 8, Color{90, 180, 45, 255});
    Image laterAlmost = later;
    laterAlmost.Set(7, 7, Color{1, 2, 3, 254});
    const Color white = Color::White(), tint{200, 120, 60, 255};
    // Texel (x, y) of the 8 x 8 picture at a corner.
    auto at = [](float x, float y) { return std::pair{(x + 0.5f) / 8, (y + 0.5f) / 8}; };
    auto tri = [&](std::vector<Vertex2D>& out, Vertex2D a, Vertex2D b, Vertex2D c) {
        out.insert(out.end(), {a, b, c});
    };
    // All three corners share one texture point, so the whole triangle shows a single texel.
    auto flat = [&](std::vector<Vertex2D>& out, float x, float y, float s, Color c, int tx,
                    int ty) {
        auto [u, v] = at(float(tx), float(ty));
        tri(out, {x, y, c, u, v}, {x + s, y + s * 0.4f, c, u, v}, {x + s * 0.3f, y + s, c, u, v});
    };
    // u stays at or below 0.8, which is 6.4 texels, so even linear filtering blends columns 5 and
    // 6 at most and never reaches texel (7, 7).
    auto spread = [&](std::vector<Vertex2D>& out, float x, float y, float s, Color c) {
        tri(out, {x, y, c, 0.05f, 0.02f}, {x + s, y + s * 0.2f, c, 0.8f, 0.1f},
            {x + s * 0.4f, y + s, c, 0.3f, 0.85f});
    };
    struct Case {
        const char* name;
        TextureFilter filter;
        // Appends triangles to the list. The lambdas in the table capture the helpers above by
        // reference, so the table must not outlive this test.
        std::function<void(std::vector<Vertex2D>&)> build;
    };
    const Case cases[] = {
        {"one texel", TextureFilter::Nearest, [&](auto& v) { flat(v, 3, 3, 30, white, 2, 3); }},
        {"one texel, tinted", TextureFilter::Nearest,
         [&](auto& v) { flat(v, 5, 2, 34, tint, 5, 1); }},
        {"spread over texels", TextureFilter::Linear, [&](auto& v) { spread(v, 2, 4, 40, white); }},
        {"spread, tinted", TextureFilter::Nearest, [&](auto& v) { spread(v, 6, 1, 38, tint); }},
        {"runs overlapping in order", TextureFilter::Nearest,
         [&](auto& v) {
             // One-texel and spread triangles alternate and overlap within a single draw call; if
             // one kind were drawn ahead of its turn, the wrong triangle would end up on top.
             spread(v, 2, 2, 40, white);
             flat(v, 10, 6, 30, tint, 6, 2);
             spread(v, 14, 3, 36, tint);
             flat(v, 4, 10, 28, white, 0, 6);
             flat(v, 20, 14, 26, white, 3, 3);
         }},
        {"upright right angles", TextureFilter::Nearest,
         [&](auto& v) {
             auto [u, w] = at(4, 4);
             // Two right-angled triangles share a diagonal and form a square from 4 to 30, with
             // edges along pixel rows and columns.
             tri(v, {4, 4, white, u, w}, {30, 4, white, u, w}, {30, 30, white, u, w});
             tri(v, {4, 4, white, u, w}, {30, 30, white, u, w}, {4, 30, white, u, w});
             flat(v, 20, 8, 24, white, 1, 5);
         }},
    };
    for (const Case& c : cases) {
        std::vector<Vertex2D> v;
        c.build(v);
        Image shots[2][2];
        // 0 draws the opaque picture, 1 its twin. Each has its own renderer, so nothing prepared
        // for one can serve the other.
        for (int plain = 0; plain < 2; ++plain) {
            auto r = CreateOffscreenRenderer(64, 48);
            ASSERT_TRUE(r);
            const TextureId tex = r->CreateTexture(plain ? almost : pic, c.filter);
            for (int round = 0; round < 2; ++round) {
                // The second round draws a new picture put into the same texture.
                if (round == 1) {
                    // Anything the renderer derived from the first picture must be dropped here,
                    // or round 1 would still show old colours and differ from the twin.
                    ASSERT_TRUE(r->UpdateTexture(tex, (plain ? laterAlmost : later).rgba.data()));
                }
                r->BeginFrame(Color{10, 20, 30, 255});
                r->DrawTriangles(tex, v);
                ASSERT_TRUE(r->ReadPixels(shots[plain][round]));
            }
        }
        for (int round = 0; round < 2; ++round) {
            int differ = 0, drawn = 0;
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64; ++x) {
                    differ += !(shots[0][round].At(x, y) == shots[1][round].At(x, y));
                    drawn += !(shots[1][round].At(x, y) == Color{10, 20, 30, 255});
                }
            EXPECT_EQ(differ, 0) << c.name << ", round " << round;
            // Two empty frames would also match, so the twin must have changed more than 100
            // pixels.
            EXPECT_GT(drawn, 100) << c.name << ", round " << round;
        }
    }
}

TEST(ImageTest, BadPngIsAnErrorAndLeavesImageAlone) {
    const std::string path = std::string(STREET_BIN_DIR) + "/../test-output/not-a.png";
    // fopen does not create missing directories.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs("definitely not a png", f);
    std::fclose(f);
    Image img(3, 3, Color::White());
    std::string error;
    EXPECT_FALSE(Image::LoadPng(path, img, &error));
    EXPECT_FALSE(error.empty());
    // The failed load must keep the 3 by 3 image that was there before.
    EXPECT_EQ(img.width, 3);
    // A file that does not exist is refused the same way, by returning false.
    EXPECT_FALSE(Image::LoadPng(path + ".missing", img, &error));
}

}  // namespace
}  // namespace engine

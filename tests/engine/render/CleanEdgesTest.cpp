// Smooth edges and fast copies on the offscreen software target: supersampled layers, upright
// pictures drawn as copies, rounded shapes without seams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "SceneTestUtil.h"
#include "engine/render/Image.h"
#include "engine/render/SdlRenderer.h"

namespace engine {
namespace {

constexpr Color kBlack{0, 0, 0, 255};
constexpr Color kWhite{255, 255, 255, 255};

// A line `width` pixels wide from (4, 6) to (60, 30), white on black.
void DrawThinLine(Renderer& r, float width) {
    const float dx = 56, dy = 24, len = std::sqrt(dx * dx + dy * dy);
    const float nx = -dy / len * width * 0.5f, ny = dx / len * width * 0.5f;
    const Vertex2D v[4] = {{4 + nx, 6 + ny, kWhite},
                           {60 + nx, 30 + ny, kWhite},
                           {60 - nx, 30 - ny, kWhite},
                           {4 - nx, 6 - ny, kWhite}};
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    r.DrawTriangles({}, v, idx);
}

// Columns the line crosses with no lit pixel, and pixels lit only in part.
struct LineLook {
    int gaps = 0;
    int partial = 0;
};

LineLook Look(const Image& img) {
    LineLook look;
    for (int x = 8; x < 56; ++x) {
        int lit = 0;
        for (int y = 0; y < img.height; ++y) {
            const int v = img.At(x, y).r;
            lit += v > 0;
            look.partial += v > 0 && v < 255;
        }
        look.gaps += lit == 0;
    }
    return look;
}

TEST(Supersample, ThinLinesStayWholeAndFadeAtTheirEdges) {
    // Directly, every pixel is either lit or not: a slanted line is a staircase. At twice the
    // resolution it stays a continuous line whose edge pixels are lit in part.
    for (const int factor : {1, 2}) {
        for (const float width : {0.6f, 1.5f}) {
            auto r = CreateOffscreenRenderer(64, 40);
            ASSERT_TRUE(r);
            r->BeginFrame(kBlack);
            if (factor > 1) {
                ASSERT_TRUE(r->BeginSupersample(factor));
            }
            DrawThinLine(*r, width);
            r->EndSupersample();
            Image img;
            ASSERT_TRUE(r->ReadPixels(img));
            const LineLook look = Look(img);
            EXPECT_EQ(look.gaps, 0) << factor << "x, width " << width;
            if (factor == 1) {
                EXPECT_EQ(look.partial, 0);
            } else {
                EXPECT_GT(look.partial, 40) << "width " << width << ": edges do not fade";
            }
        }
    }
}

TEST(Supersample, LayerStartsAsTheTargetAndEndsInPlace) {
    auto r = CreateOffscreenRenderer(32, 32);
    ASSERT_TRUE(r);
    r->BeginFrame(kBlack);
    r->FillRect({0, 0, 16, 32}, Color{200, 40, 40, 255});
    ASSERT_TRUE(r->BeginSupersample(2));
    EXPECT_FALSE(r->BeginSupersample(2)) << "layers do not nest";
    EXPECT_EQ(r->Width(), 32);  // the same coordinates as the target
    r->PushClip({0, 0, 32, 16});
    r->FillRect({8, 0, 16, 32}, kWhite);  // cut to the top half by the clip
    r->PopClip();
    r->EndSupersample();
    Image img;
    ASSERT_TRUE(r->ReadPixels(img));
    EXPECT_EQ(img.At(2, 20), (Color{200, 40, 40, 255}));  // drawn before, kept
    EXPECT_EQ(img.At(20, 20), kBlack);
    EXPECT_EQ(img.At(12, 4), kWhite);
    EXPECT_EQ(img.At(24, 4), kBlack);  // whole pixels stay exact
    EXPECT_EQ(img.At(23, 4), kWhite);
}

// A picture with a pixel grid drawn upright at whole texels goes by copy; the same picture as
// two triangles goes by the rasterizer. Both show the same pixels, tint included.
TEST(UprightPictures, CopyMatchesTheTrianglePath) {
    Image pic(16, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            pic.Set(x, y, Color{uint8_t(x * 16), uint8_t(y * 32), 90, uint8_t(255 - x * 8)});
    const Color tint{250, 200, 120, 220};
    struct Case {
        RectF dst;
        RectF uv;
    };
    for (const Case c : {Case{{4, 4, 16, 8}, {0, 0, 1, 1}}, Case{{3, 5, 32, 16}, {0, 0, 1, 1}},
                         Case{{6, 2, 8, 8}, {0.5f, 0, 0.5f, 1}}}) {
        Image shots[2];
        for (int path = 0; path < 2; ++path) {
            auto r = CreateOffscreenRenderer(48, 32);
            ASSERT_TRUE(r);
            const TextureId tex = r->CreateTexture(pic, TextureFilter::Nearest);
            r->BeginFrame(Color{30, 60, 90, 255});
            if (path == 0) {
                r->DrawQuad(tex, c.dst, c.uv, tint);
            } else {
                const RectF& d = c.dst;
                const RectF& t = c.uv;
                const Vertex2D v[6] = {{d.x, d.y, tint, t.x, t.y},
                                       {d.x + d.w, d.y, tint, t.x + t.w, t.y},
                                       {d.x + d.w, d.y + d.h, tint, t.x + t.w, t.y + t.h},
                                       {d.x, d.y, tint, t.x, t.y},
                                       {d.x + d.w, d.y + d.h, tint, t.x + t.w, t.y + t.h},
                                       {d.x, d.y + d.h, tint, t.x, t.y + t.h}};
                r->DrawTriangles(tex, v);  // two triangles of their own, no shared corners
            }
            ASSERT_TRUE(r->ReadPixels(shots[path]));
        }
        // Every pixel of the copy is within a pixel of the same colour in the triangle path:
        // the rasterizer samples up to a texel short towards the far edges.
        int unmatched = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 48; ++x) {
                int best = 255;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int bx = std::clamp(x + dx, 0, 47), by = std::clamp(y + dy, 0, 31);
                        const Color a = shots[0].At(x, y), b = shots[1].At(bx, by);
                        best = std::min(best, std::max({std::abs(a.r - b.r), std::abs(a.g - b.g),
                                                        std::abs(a.b - b.b)}));
                    }
                unmatched += best > 8;
            }
        EXPECT_EQ(unmatched, 0) << "at " << c.dst.x << ", " << c.dst.y;
    }
}

// A picture of one-texel stripes drawn eight times smaller reads as its mean grey, not as
// whichever stripes the samples hit; a new picture in the same texture is shrunk anew.
TEST(ShrunkPictures, ShowTheMeanOfTheirTexels) {
    Image stripes(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) stripes.Set(x, y, x % 2 ? kWhite : kBlack);
    auto r = CreateOffscreenRenderer(16, 16);
    ASSERT_TRUE(r);
    const TextureId tex = r->CreateTexture(stripes);
    auto shrunk = [&] {
        r->BeginFrame(Color{0, 0, 255, 255});
        const Vertex2D v[6] = {{4, 4, kWhite, 0, 0}, {12, 4, kWhite, 1, 0},  {12, 12, kWhite, 1, 1},
                               {4, 4, kWhite, 0, 0}, {12, 12, kWhite, 1, 1}, {4, 12, kWhite, 0, 1}};
        r->DrawTriangles(tex, v);
        Image img;
        EXPECT_TRUE(r->ReadPixels(img));
        return img;
    };
    Image img = shrunk();
    for (int y = 5; y < 11; ++y)
        for (int x = 5; x < 11; ++x) EXPECT_NEAR(img.At(x, y).r, 127, 8) << x << "," << y;
    Image red(64, 64, Color{255, 0, 0, 255});
    ASSERT_TRUE(r->UpdateTexture(tex, red.rgba.data()));
    img = shrunk();
    EXPECT_EQ(img.At(8, 8), (Color{255, 0, 0, 255}));
}

// Half-transparent rounded plates blend once everywhere: the pieces they are drawn in neither
// overlap nor leave gaps.
TEST(RoundedShapes, TranslucentFillHasNoSeams) {
    for (const float radius : {6.f, 15.f, 40.f}) {
        auto r = CreateOffscreenRenderer(96, 64);
        ASSERT_TRUE(r);
        r->BeginFrame(kBlack);
        r->FillRoundedRect({4.3f, 3.6f, 88, 56}, radius, Color{255, 255, 255, 128});
        Image img;
        ASSERT_TRUE(r->ReadPixels(img));
        const uint8_t inside = img.At(48, 32).r;
        EXPECT_NEAR(inside, 128, 2);
        int seams = 0;
        for (int y = 6; y < 58; ++y)
            for (int x = 6; x < 90; ++x) {
                // Inside the straight part of the shape, away from the fading edge.
                const bool nearCorner =
                    (x < 6 + radius || x > 90 - radius) && (y < 6 + radius || y > 58 - radius);
                if (!nearCorner && img.At(x, y).r != inside) ++seams;
            }
        EXPECT_EQ(seams, 0) << "radius " << radius;
    }
}

}  // namespace

namespace testing {
namespace {

using SceneEdges = HeadlessScene;

// Directly, every pixel is the sky or one of the box's three shades; supersampled, the
// silhouette and the edges between faces take colours in between.
TEST_F(SceneEdges, BoxEdgesBlendWhenSupersampled) {
    AddBox("box", {0, 0, 0}, Color{200, 100, 50, 255});
    for (const int factor : {1, 2}) {
        gfx.render->supersample = factor;
        const Image img = Render();
        const Color plain[4] = {kSky, PixelAt(img, *camera, {0, 0.5f, 0}),
                                PixelAt(img, *camera, {-0.5f, 0, 0}),
                                PixelAt(img, *camera, {0, 0, -0.5f})};
        int between = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                between +=
                    std::find(std::begin(plain), std::end(plain), img.At(x, y)) == std::end(plain);
        if (factor == 1) {
            EXPECT_EQ(between, 0);
        } else {
            EXPECT_GT(between, 100);
        }
        EXPECT_EQ(img.At(2, 2), kSky);
    }
}

}  // namespace
}  // namespace testing
}  // namespace engine

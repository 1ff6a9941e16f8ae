// Triangles far larger than the target (a zoomed-in ground plane) still cover what they
// should on the software target, plain and textured.
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/Image.h"
#include "engine/render/SdlRenderer.h"

namespace engine {
namespace {

constexpr Color kBg{10, 20, 30, 255};
constexpr Color kInk{200, 120, 40, 255};

Vertex2D V(float x, float y, float u = 0, float v = 0) {
    Vertex2D p;
    p.x = x;
    p.y = y;
    p.u = u;
    p.v = v;
    p.color = kInk;
    return p;
}

TEST(LargeGeometry, HugeQuadsCoverTheWholeTarget) {
    struct Case {
        float half;  // half the quad's side in pixels, centred on the target
        bool textured;
    };
    const std::vector<Case> cases = {{100, false},  {5e3f, false}, {6e4f, false}, {1e6f, false},
                                     {3e7f, false}, {6e4f, true},  {1e6f, true}};
    for (const Case& c : cases) {
        std::string error;
        auto r = CreateOffscreenRenderer(64, 48, &error);
        ASSERT_TRUE(r) << error;
        TextureId tex;
        if (c.textured) {
            Image white;
            white.width = white.height = 2;
            white.rgba.assign(16, 255);
            tex = r->CreateTexture(white);
            ASSERT_TRUE(r->IsValid(tex));
        }
        r->BeginFrame(kBg);
        const float cx = 32, cy = 24, h = c.half;
        // A turned square, as an isometric view draws the ground.
        const std::vector<Vertex2D> v = {V(cx, cy - h, 0, 0), V(cx + h, cy, 1, 0),
                                         V(cx, cy + h, 1, 1), V(cx - h, cy, 0, 1)};
        const std::vector<int> idx = {0, 1, 2, 0, 2, 3};
        r->DrawTriangles(tex, v, idx);
        Image img;
        ASSERT_TRUE(r->ReadPixels(img));
        for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 47}, {63, 47}, {32, 24}})
            EXPECT_EQ(img.At(x, y), kInk)
                << "half " << c.half << " textured " << c.textured << " at " << x << "," << y;
    }
}

// A huge triangle that only touches the target keeps its edge where it was.
TEST(LargeGeometry, ClippedEdgeStaysInPlace) {
    auto r = CreateOffscreenRenderer(64, 48);
    ASSERT_TRUE(r);
    r->BeginFrame(kBg);
    // Right edge along x = 40 over the whole target height.
    const std::vector<Vertex2D> v = {V(-1e6f, -1e6f), V(40, -1e6f), V(40, 1e6f), V(-1e6f, 1e6f)};
    const std::vector<int> idx = {0, 1, 2, 0, 2, 3};
    r->DrawTriangles({}, v, idx);
    Image img;
    ASSERT_TRUE(r->ReadPixels(img));
    for (int y : {0, 24, 47}) {
        EXPECT_EQ(img.At(39, y), kInk) << y;
        EXPECT_EQ(img.At(41, y), kBg) << y;
    }
}

}  // namespace
}  // namespace engine

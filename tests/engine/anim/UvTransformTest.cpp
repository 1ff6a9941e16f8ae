// A material's uv offset and scale, drawn through the scene on the offscreen renderer and on a
// window renderer: frames of a sheet and a texture that repeats past its edge.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "engine/render/Camera.h"
#include "engine/render/Image.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/SdlRenderer.h"
#include "engine/render/SdlRendererBackend.h"

namespace engine {
namespace {

constexpr int kSize = 64;   // the quad covers the middle 32 x 32 pixels
constexpr int kTex = 4;     // blocks of one colour a side
constexpr int kBlock = 16;  // texels a block: SDL's software sampling may land a texel off

Color Texel(int i, int j) {  // block column i, row j from the top
    return Color{static_cast<uint8_t>(40 + 60 * i), static_cast<uint8_t>(40 + 60 * j), 90, 255};
}

enum class Backend { Offscreen, Window };

class UvTransformTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        std::string error;
        if (GetParam() == Backend::Offscreen) {
            renderer = CreateOffscreenRenderer(kSize, kSize, &error);
        } else {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
            window = SDL_CreateWindow("uv", 0, 0, kSize, kSize, SDL_WINDOW_HIDDEN);
            ASSERT_NE(window, nullptr) << SDL_GetError();
            renderer = CreateWindowRenderer(window, WindowRendererOptions{false, false}, &error);
        }
        ASSERT_TRUE(renderer) << error;
        Image sheet(kTex * kBlock, kTex * kBlock);
        for (int y = 0; y < sheet.height; ++y)
            for (int x = 0; x < sheet.width; ++x) sheet.Set(x, y, Texel(x / kBlock, y / kBlock));
        texture = renderer->CreateTexture(sheet, TextureFilter::Nearest);
        ASSERT_TRUE(texture);

        engine = std::make_unique<Engine>();
        render = &engine->AddSubsystem<RenderSystem>(*engine, *renderer);
        Node* cam = engine->CreateNode("Camera");
        cam->SetPosition(Vec3{0, 0, -10});
        auto* c = cam->AddComponent<Camera>();
        c->orthographicSize = 1;
        Node* q = engine->CreateNode("Quad");
        quad = q->AddComponent<MeshRenderer>();
        quad->mesh = Mesh::Quad();
        quad->material.texture = texture;
        quad->material.lit = false;
    }
    void TearDown() override {
        engine.reset();
        renderer.reset();
        if (window) {
            SDL_DestroyWindow(window);
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
    }

    Image Render() {
        render->RenderFrame();
        Image img;
        EXPECT_TRUE(renderer->ReadPixels(img));
        return img;
    }

    // The texel a material shows at a pixel: the quad's own uvs run u = y + 0.5 and
    // v = 0.5 - x over its local plane, then the material's transform, then repeat.
    Color Expected(int px, int py) const {
        const float x = (static_cast<float>(px) + 0.5f - kSize / 2.f) / (kSize / 2.f);
        const float y = (kSize / 2.f - static_cast<float>(py) - 0.5f) / (kSize / 2.f);
        const Vec2 uv = quad->material.TransformUv({y + 0.5f, 0.5f - x});
        const float u = uv.x - std::floor(uv.x), v = uv.y - std::floor(uv.y);
        return Texel(static_cast<int>(u * kTex), static_cast<int>(v * kTex));
    }

    // Every pixel of the quad, but those within a pixel of a texel or repeat edge (where
    // rounding may pick either side).
    void ExpectQuad(const Image& img) {
        int checked = 0;
        for (int py = 17; py < 47; ++py)
            for (int px = 17; px < 47; ++px) {
                bool nearEdge = false;
                for (int dy = -1; dy <= 1 && !nearEdge; ++dy)
                    for (int dx = -1; dx <= 1 && !nearEdge; ++dx)
                        nearEdge = Expected(px + dx, py + dy) != Expected(px, py);
                if (nearEdge) continue;
                ASSERT_EQ(img.At(px, py), Expected(px, py)) << px << "," << py;
                ++checked;
            }
        EXPECT_GT(checked, 300);
    }

    SDL_Window* window = nullptr;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<Engine> engine;
    RenderSystem* render = nullptr;
    MeshRenderer* quad = nullptr;
    TextureId texture;
};

TEST_P(UvTransformTest, PlainUvsShowTheWholeTexture) {
    ExpectQuad(Render());
}

TEST_P(UvTransformTest, OffsetAndScalePickOneFrameOfASheet) {
    // Frames of a 2 x 2 sheet: the bottom-right one.
    quad->material.uvScale = {0.5f, 0.5f};
    quad->material.uvOffset = {0.5f, 0.5f};
    const Image img = Render();
    ExpectQuad(img);
    EXPECT_EQ(img.At(20, 20), Texel(3, 3));  // top-left corner: u = 1, v = 1 in the frame
}

TEST_P(UvTransformTest, OffsetsPastTheEdgeRepeatTheTexture) {
    quad->material.uvOffset = {0.5f, -0.25f};
    ExpectQuad(Render());
    quad->material.uvOffset = {-3.75f, 2.5f};
    quad->material.uvScale = {2, 1};
    ExpectQuad(Render());
}

TEST_P(UvTransformTest, AZeroScaleShowsOneTexel) {
    quad->material.uvScale = {0, 0};
    quad->material.uvOffset = {1.625f, 0.375f};  // repeats to 0.625, 0.375
    const Image img = Render();
    EXPECT_EQ(img.At(32, 32), Texel(2, 1));
    EXPECT_EQ(img.At(18, 45), Texel(2, 1));
}

INSTANTIATE_TEST_SUITE_P(Renderers, UvTransformTest,
                         ::testing::Values(Backend::Offscreen, Backend::Window),
                         [](const ::testing::TestParamInfo<Backend>& p) {
                             return p.param == Backend::Offscreen ? "Offscreen" : "Window";
                         });

}  // namespace
}  // namespace engine

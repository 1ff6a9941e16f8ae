// A headless engine with the presentation subsystems and an isometric camera.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/Engine.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/window/Graphics.h"

namespace engine::testing {

// Gives render tests a windowless engine with one camera whose view centres on the world origin.
// SetUp must succeed before a test touches gfx or camera; tests then add boxes, render a frame and
// look up the pixel under a world point.
class HeadlessScene : public ::testing::Test {
protected:
    void SetUp() override {
        WindowOptions o;
        o.width = kW;
        o.height = kH;
        o.loadFont = false;
        std::string error;
        ASSERT_TRUE(InstallGraphics(engine, o, gfx, &error)) << error;
        Node* camNode = engine.CreateNode("Camera");
        camNode->SetRotation(Quat::Euler(30, 45, 0));
        // Backing off along the view direction keeps the origin in the middle of the image.
        camNode->SetPosition(Vec3{} - camNode->forward() * 30.f);
        camera = camNode->AddComponent<Camera>();
        camera->orthographicSize = 3;
        camera->backgroundColor = kSky;
    }

    MeshRenderer* AddBox(const char* name, Vec3 pos, Color color, int layer = 0) {
        Node* n = engine.CreateNode(name);
        n->SetPosition(pos);
        n->SetLayer(layer);
        auto* r = n->AddComponent<MeshRenderer>();
        r->mesh = Mesh::Box();
        r->material.color = color;
        return r;
    }

    Image Render() {
        gfx.render->RenderFrame();
        Image img;
        EXPECT_TRUE(gfx.renderer().ReadPixels(img));
        return img;
    }

    // The pixel under a world point as seen by cam.
    static Color PixelAt(const Image& img, const Camera& cam, Vec3 world) {
        // Screen y counts up from the bottom and image rows count down: in a 240-pixel image, y =
        // 180 falls in row 60.
        const Vec3 s = cam.WorldToScreenPoint(world);
        return img.At(static_cast<int>(std::floor(s.x)),
                      static_cast<int>(std::floor(img.height - s.y)));
    }

    static constexpr int kW = 240, kH = 240;
    static constexpr Color kSky{150, 190, 230, 255};
    Engine engine;
    // Declared after engine, so it is destroyed before it.
    Graphics gfx;
    Camera* camera = nullptr;
};

}  // namespace engine::testing

// The 3D path: meshes projected by the orthographic camera, shaded, sorted and culled.
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "SceneTestUtil.h"
#include "engine/render/Image.h"
#include "support/AllocCounter.h"

namespace engine::testing {
namespace {

using SceneRender = HeadlessScene;

// Builds small scenes in a headless engine, renders them offscreen and checks pixels read back
// from the frame or the counts in the frame statistics. A test adds boxes, planes, cameras or
// overlays to the fixture's scene, calls Render, then samples the pixel under a chosen world point
// with PixelAt. The engine lives for the whole test, so a second Render sees the same scene plus
// whatever was changed in between. Sample points such as {0, 0.5, 0} are the centres of faces of a
// unit box, half a unit from its position.
TEST_F(SceneRender, BoxFacesAreShadedApartAndBackgroundIsClear) {
    AddBox("box", {0, 0, 0}, Color{200, 100, 50, 255});
    Image img = Render();
    const Color top = PixelAt(img, *camera, {0, 0.5f, 0});
    const Color left = PixelAt(img, *camera, {-0.5f, 0, 0});   // faces -x
    const Color front = PixelAt(img, *camera, {0, 0, -0.5f});  // faces -z
    // The three visible faces read as three different shades of the same colour.
    EXPECT_GT(top.r, left.r);
    EXPECT_GT(left.r, front.r);
    for (Color c : {top, left, front}) {
        // Shading that scales the channels alike keeps the 200:100 ratio of red to green. Rounding
        // g by half a step moves 2 * g by one, hence a tolerance instead of equality.
        EXPECT_NEAR(c.r, 2 * c.g, 3) << int(c.r) << " " << int(c.g);
        EXPECT_EQ(c.a, 255);
    }
    EXPECT_GT(top.r, 170);
    EXPECT_EQ(img.At(2, 2), kSky);
    EXPECT_EQ(img.At(kW - 3, kH - 3), kSky);
}

TEST_F(SceneRender, NearerBoxCoversFartherOneWhateverTheCreationOrder) {
    // Stepping back along the view axis leaves the projected position unchanged under an
    // orthographic camera, so both boxes land on the same pixels. The near one is created first,
    // so drawing in creation order would leave blue on top.
    const Vec3 towardCamera = camera->node().forward() * -2.f;
    AddBox("near", towardCamera, Color{255, 0, 0, 255});
    AddBox("far", {0, 0, 0}, Color{0, 0, 255, 255});
    Image img = Render();
    const Color c = PixelAt(img, *camera, towardCamera);
    EXPECT_GT(c.r, 100);
    EXPECT_EQ(c.b, 0);
}

TEST_F(SceneRender, SortingOrderPutsAGroundUnderFartherBoxes) {
    // Equal steps in x and z lead straight away from the camera, whose yaw is 45 degrees, so this
    // box lies deeper than the ground's centre at the origin.
    const Vec3 far{1.5f, 0, 1.5f};
    AddBox("far", far, Color{255, 0, 0, 255});
    Node* g = engine.CreateNode("ground");
    // Half a unit down puts the plane level with the undersides of boxes placed at y = 0.
    g->SetPosition({0, -0.5f, 0});
    auto* ground = g->AddComponent<MeshRenderer>();
    ground->mesh = Mesh::Plane();
    ground->material.color = Color{0, 255, 0, 255};
    // The ground's centre is nearer than the box, so depth alone draws it over the box.
    Image img = Render();
    EXPECT_EQ(PixelAt(img, *camera, far + Vec3{0, 0.5f, 0}).r, 0);
    // A lower sorting order draws first whatever the depth, so the same pixel turns from pure
    // green to the box's red.
    ground->sortingOrder = -1;
    img = Render();
    EXPECT_GT(PixelAt(img, *camera, far + Vec3{0, 0.5f, 0}).r, 100);
}

// A ground face reaching past the whole view is drawn as one fill: in the face's own shade,
// under what sorts after it, and only when it does reach past every edge.
TEST_F(SceneRender, AGroundCoveringTheViewLooksAsItsTrianglesWould) {
    const Vec3 boxAt{0.5f, 0, 0.5f};
    AddBox("box", boxAt, Color{255, 0, 0, 255});
    Node* g = engine.CreateNode("ground");
    g->SetPosition({0, -0.5f, 0});
    auto* ground = g->AddComponent<MeshRenderer>();
    ground->mesh = Mesh::Plane();
    ground->material.color = Color{60, 200, 90, 255};
    ground->sortingOrder = -1;
    // The ground's shade where its triangles are drawn: it ends inside the view.
    g->SetLocalScale({0.5f, 1, 0.5f});
    Image img = Render();
    // This point lies on the ground plane, on the camera's side of the origin and clear of the
    // box, and the half-scale plane still reaches it.
    const Color shade = PixelAt(img, *camera, {-1.5f, -0.5f, -1.5f});
    // Were the sample to miss the ground, the later comparisons would match sky against sky and
    // prove nothing.
    ASSERT_FALSE(shade == kSky);
    struct Case {
        float scale;
        bool covers;
    };
    // At 0.5 the corners of the image must still show sky; at 100 and 1e4 the plane runs past
    // every edge. Its shade may not change with the scale, so the comparison with the first render
    // is exact.
    for (const Case c : {Case{0.5f, false}, Case{100, true}, Case{1e4f, true}}) {
        g->SetLocalScale({c.scale, 1, c.scale});
        img = Render();
        EXPECT_EQ(PixelAt(img, *camera, {-1.5f, -0.5f, -1.5f}), shade) << c.scale;
        EXPECT_GT(PixelAt(img, *camera, boxAt + Vec3{0, 0.5f, 0}).r, 100) << c.scale;
        // The projected plane is convex, so if all four corner pixels lie on it, the whole view
        // does.
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{kW - 1, 0}, std::pair{0, kH - 1},
                                   std::pair{kW - 1, kH - 1}})
            EXPECT_EQ(img.At(x, y), c.covers ? shade : kSky) << c.scale << " at " << x << "," << y;
    }
}

TEST_F(SceneRender, CullingMaskAndViewBoundsLeaveBoxesOut) {
    // Clears bit 8 alone, so the camera draws every layer except 8.
    camera->cullingMask = ~(1u << 8);
    AddBox("hidden", {0, 0, 0}, Color{255, 0, 0, 255}, 8);
    // With the view heading along +x and +z, (50, 0, -50) is a purely sideways offset: the box
    // leaves the view at the side, not by depth.
    AddBox("offscreen", {50, 0, -50}, Color{255, 0, 0, 255});
    Image img = Render();
    EXPECT_EQ(PixelAt(img, *camera, {0, 0.5f, 0}), kSky);
    EXPECT_EQ(gfx.render->frameStats().visibleRenderers, 0u);
    EXPECT_EQ(gfx.render->frameStats().culledRenderers, 1u);  // the layer test comes first
}

// Culling works from bounds kept between frames: each change below must reach them.
TEST_F(SceneRender, CachedBoundsFollowMovesMeshesLayersAndReEnables) {
    const Vec3 away{50, 0, -50};
    auto expect = [&](uint64_t visible, uint64_t culled, const char* step) {
        Render();
        EXPECT_EQ(gfx.render->frameStats().visibleRenderers, visible) << step;
        EXPECT_EQ(gfx.render->frameStats().culledRenderers, culled) << step;
    };
    Node* parent = engine.CreateNode("parent");
    parent->SetPosition(away);
    MeshRenderer* child = AddBox("child", {0, 0, 0}, Color{255, 0, 0, 255});
    // Passing false keeps the local position of zero, so the child jumps to the parent's place and
    // is culled there.
    child->node().SetParent(parent, false);
    expect(0, 1, "child of a far parent");
    parent->SetPosition({0, 0, 0});
    expect(1, 0, "parent moved into view");
    // Two moves with no frame between: only the first tells the watch.
    parent->SetPosition(away);
    parent->SetPosition(away * 2.f);
    expect(0, 1, "moved twice out of view");
    // The frame rendered in between has to arm the watch again, or this move would go unnoticed
    // and the old bounds would still cull the child.
    parent->SetPosition({0, 0, 0});
    expect(1, 0, "back in view");

    MeshRenderer* side = AddBox("side", {8, 0, 0}, Color{0, 255, 0, 255});
    expect(1, 1, "a box beside the view");
    // A plain field assignment calls no setter, so the change has to be noticed when the next
    // frame is rendered.
    side->mesh = Mesh::Plane();  // reaches into the view from the same place
    expect(2, 0, "mesh swapped through the field");
    // A renderer on a masked layer counts as neither visible nor culled, which leaves just the
    // child: 1 and 0.
    side->node().SetLayer(8);
    camera->cullingMask = ~(1u << 8);
    expect(1, 0, "layer left out by the mask");
    camera->cullingMask = ~0u;

    // Disabling the first renderer moves the last one into its slot.
    MeshRenderer* last = AddBox("last", away, Color{0, 0, 255, 255});
    // The plane stays visible and the last box is still far away, giving 1 and 1.
    child->SetEnabled(false);
    expect(1, 1, "first disabled");
    last->node().SetPosition({0, 0, 1});
    expect(2, 0, "the moved-up renderer still follows its node");
    child->SetEnabled(true);
    // The plane and the last box are in view while the child leaves with its parent: 2 and 1.
    parent->SetPosition(away);
    expect(2, 1, "re-enabled renderer follows moves made while it was on");
}

TEST_F(SceneRender, InactiveOrDisabledRenderersAreNotDrawn) {
    MeshRenderer* a = AddBox("a", {0, 0, 0}, Color{255, 0, 0, 255});
    MeshRenderer* b = AddBox("b", {1.5f, 0, 0}, Color{0, 255, 0, 255});
    a->node().SetActive(false);
    b->SetEnabled(false);
    Image img = Render();
    EXPECT_EQ(PixelAt(img, *camera, {0, 0.5f, 0}), kSky);
    EXPECT_EQ(PixelAt(img, *camera, {1.5f, 0.5f, 0}), kSky);
    a->node().SetActive(true);
    img = Render();
    EXPECT_NE(PixelAt(img, *camera, {0, 0.5f, 0}), kSky);
}

TEST_F(SceneRender, SecondCameraDrawsOnlyInsideItsViewport) {
    AddBox("box", {0, 0, 0}, Color{255, 0, 0, 255});
    Node* n = engine.CreateNode("PanelCamera");
    n->SetPosition({100, 0, -10});  // looks at empty space
    auto* panel = n->AddComponent<Camera>();
    panel->rect = {0.5f, 0.5f, 0.5f, 0.5f};  // upper-right quarter
    panel->depth = 1;
    panel->backgroundColor = Color{0, 128, 0, 255};
    Image img = Render();
    // The viewport's y runs up from the bottom while image rows run down, so the upper-right
    // quarter holds image pixel (180, 60), which is screen point (180, 180).
    EXPECT_EQ(img.At(kW * 3 / 4, kH / 4), (Color{0, 128, 0, 255}));  // top-right in image rows
    EXPECT_EQ(img.At(kW / 4, kH * 3 / 4), kSky);
    EXPECT_NE(PixelAt(img, *camera, {0, 0.5f, 0}), kSky);  // centre: main camera's box
    EXPECT_TRUE(panel->ContainsScreenPoint({kW * 0.75f, kH * 0.75f}));
    EXPECT_FALSE(panel->ContainsScreenPoint({kW * 0.25f, kH * 0.75f}));
}

TEST_F(SceneRender, CameraWithTargetTextureDrawsThereOnly) {
    AddBox("box", {0, 0, 0}, Color{255, 0, 0, 255});
    camera->cullingMask = 0;  // the main camera shows only its background
    const TextureId target = gfx.renderer().CreateRenderTarget(64, 64);
    Node* n = engine.CreateNode("ViewCamera");
    n->SetRotation(camera->node().rotation());
    n->SetPosition(camera->node().position());
    auto* view = n->AddComponent<Camera>();
    view->targetTexture = target;
    view->orthographicSize = 2;
    view->backgroundColor = Color{0, 0, 80, 255};
    Image frame = Render();
    EXPECT_EQ(frame.At(kW / 2, kH / 2), kSky);
    // ReadPixels reads the current target, so the texture is bound for the read and the default
    // output is restored straight after.
    ASSERT_TRUE(gfx.renderer().SetRenderTarget(target));
    Image img;
    ASSERT_TRUE(gfx.renderer().ReadPixels(img));
    gfx.renderer().SetRenderTarget({});
    ASSERT_EQ(img.width, 64);
    EXPECT_EQ(view->pixelWidth(), 64.f);
    // The projection must come from the camera that drew this 64-pixel image; the main camera
    // would give positions for the 240-pixel frame.
    EXPECT_GT(PixelAt(img, *view, {0, 0.5f, 0}).r, 100);
    EXPECT_EQ(img.At(1, 1), (Color{0, 0, 80, 255}));
}

TEST_F(SceneRender, OverlaysDrawAfterTheSceneInTheirOrder) {
    AddBox("box", {0, 0, 0}, Color{255, 0, 0, 255});
    // Registered first but with the higher order, so it must end on top. It fills the upper 120
    // rows: row 60 lies under both fills, row 200 under the green one alone.
    const int late = gfx.render->AddOverlay(2, [](Renderer& r) {
        r.FillRect({0, 0, 240, 120}, Color{0, 0, 255, 255});
    });
    gfx.render->AddOverlay(1, [](Renderer& r) {
        r.FillRect({0, 0, 240, 240}, Color{0, 255, 0, 255});
    });
    Image img = Render();
    EXPECT_EQ(img.At(120, 60), (Color{0, 0, 255, 255}));
    EXPECT_EQ(img.At(120, 200), (Color{0, 255, 0, 255}));
    gfx.render->RemoveOverlay(late);
    img = Render();
    EXPECT_EQ(img.At(120, 60), (Color{0, 255, 0, 255}));
}

TEST_F(SceneRender, ScreenshotRequestWritesTheFrameDuringTheLoop) {
    AddBox("box", {0, 0, 0}, Color{255, 0, 0, 255});
    const std::string path = std::string(STREET_BIN_DIR) + "/../screenshots/engine-boxes.png";
    // A file left by an earlier run would let LoadPng succeed without a new screenshot.
    std::filesystem::remove(path);
    bool called = false, ok = false;
    gfx.render->RequestScreenshot(path, [&](bool success, const std::string&) {
        called = true;
        ok = success;
    });
    engine.RunFrame(1.0 / 60);
    ASSERT_TRUE(called);
    EXPECT_TRUE(ok);
    Image back;
    ASSERT_TRUE(Image::LoadPng(path, back));
    EXPECT_EQ(back.width, kW);
    EXPECT_EQ(back.At(2, 2), kSky);
}

TEST_F(SceneRender, SteadyFrameDoesNotAllocate) {
    for (int i = 0; i < 50; ++i)
        AddBox("b", {static_cast<float>(i % 7) - 3, 0, static_cast<float>(i / 7) - 3},
               Color{200, 180, 160, 255});
    gfx.render->AddOverlay(0, [](Renderer& r) {
        r.FillRoundedRect({10, 10, 80, 30}, 10, Color{255, 255, 255, 200});
    });
    // Warm-up frames let caches and buffers reach their final size before counting starts.
    // RenderFrame is called directly because the fixture's Render also reads the pixels into a new
    // Image.
    for (int i = 0; i < 3; ++i) gfx.render->RenderFrame();
    const long before = support::AllocationCount();
    gfx.render->RenderFrame();
    EXPECT_EQ(support::AllocationCount() - before, 0);
}

}  // namespace
}  // namespace engine::testing

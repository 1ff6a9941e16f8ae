// Orthographic camera math: screen space is pixels from the bottom-left.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/render/Camera.h"

namespace engine {
namespace {

// Checks that a tilted orthographic camera converts pixel positions and world positions into each
// other. The fixture gives each test its own engine and camera, turned about two axes and moved
// off the origin so that a swapped axis or lost offset shows up. The expected pixels follow from
// the 640 by 1136 output, and the expected distances from a half height of 5.
class CameraMath : public ::testing::Test {
protected:
    void SetUp() override {
        Node* n = engine.CreateNode("Camera");
        n->SetRotation(Quat::Euler(30, 45, 0));
        n->SetPosition({-8, 10, -8});
        cam = n->AddComponent<Camera>();
        cam->SetFallbackOutputSize(640, 1136);
        cam->orthographicSize = 5;
    }
    Engine engine;
    Camera* cam = nullptr;
};

TEST_F(CameraMath, WorldScreenWorldRoundTrips) {
    const Vec3 points[] = {{0, 0, 0}, {3.5f, 0, -2}, {-1, 2, 7}, {10, -1, 10}};
    for (const Vec3& p : points) {
        // s.z carries the depth; x and y alone would fit a whole line of world points.
        const Vec3 s = cam->WorldToScreenPoint(p);
        const Vec3 back = cam->ScreenToWorldPoint(s);
        EXPECT_TRUE(Approximately(back, p, 1e-3f)) << p.x << "," << p.y << "," << p.z;
    }
}

TEST_F(CameraMath, SizeIsHalfTheViewHeightAndOriginIsBottomLeft) {
    const Vec3 bottom = cam->ScreenToWorldPoint({320, 0, 10});
    const Vec3 top = cam->ScreenToWorldPoint({320, 1136, 10});
    EXPECT_NEAR(Distance(bottom, top), 10.f, 1e-3f);
    // Moving up the screen moves along the camera's up vector.
    EXPECT_GT(Dot(top - bottom, cam->node().up()), 0.f);
    // Half the width is 320 pixels; at 10 units per 1136 pixels that is about 2.82 units.
    const Vec3 right = cam->ScreenToWorldPoint({640, 0, 10});
    EXPECT_NEAR(Distance(bottom, right), 10.f * 320 / 1136, 1e-3f);  // half the width
    // The camera's own position projects to the screen centre at depth 0.
    const Vec3 c = cam->WorldToScreenPoint(cam->node().position());
    EXPECT_NEAR(c.x, 320, 1e-3f);
    EXPECT_NEAR(c.y, 568, 1e-3f);
    EXPECT_NEAR(c.z, 0, 1e-4f);
}

TEST_F(CameraMath, ScreenRayPassesThroughTheProjectedPoint) {
    const Vec3 target{2, 0, 3};
    const Vec3 s = cam->WorldToScreenPoint(target);
    const Ray ray = cam->ScreenPointToRay({s.x, s.y});
    EXPECT_TRUE(Approximately(ray.direction, cam->node().forward(), 1e-5f));
    const float d = Dot(target - ray.origin, ray.direction);
    // The ray starts on the near plane, while s.z is measured from the camera itself, so the two
    // differ by nearClipPlane.
    EXPECT_NEAR(d, s.z - cam->nearClipPlane, 1e-3f);
    EXPECT_TRUE(Approximately(ray.GetPoint(d), target, 1e-3f));
}

TEST_F(CameraMath, ViewportMapsIntoItsPartOfTheScreen) {
    // The rect holds fractions of the output: x starts at 0.5 * 640 = 320 and is 320 wide, so the
    // centre is 480; the height is 568, so the centre is 284.
    cam->rect = {0.5f, 0, 0.5f, 0.5f};
    const Vec3 centre = cam->WorldToScreenPoint(cam->node().position());
    EXPECT_NEAR(centre.x, 480, 1e-3f);
    EXPECT_NEAR(centre.y, 284, 1e-3f);
    const RectF r = cam->pixelRect();
    EXPECT_FLOAT_EQ(r.x, 320);
    EXPECT_FLOAT_EQ(r.w, 320);
    EXPECT_FLOAT_EQ(r.h, 568);
    // Size still spans the viewport's height.
    const Vec3 a = cam->ScreenToWorldPoint({480, 0, 1});
    const Vec3 b = cam->ScreenToWorldPoint({480, 568, 1});
    EXPECT_NEAR(Distance(a, b), 10.f, 1e-3f);
}

}  // namespace
}  // namespace engine

// Quaternion, Euler and matrix identities the scene graph and cameras rely on.

#include <gtest/gtest.h>

#include "engine/core/Math.h"

using namespace engine;

namespace {

// Compares rotation, matrix and interpolation helpers with results worked out by hand. Each test
// builds its own values, so they share no state and can run in any order. Angles are in degrees,
// and tables of rows carry the cases where one rule must hold for several inputs.
TEST(EngineCoreMath, EulerAnglesRoundTrip) {
    // Angles are compared as well as rotations, so a row must already have the form EulerAngles
    // returns: 350 has to come back as 350, not as the equal turn -10.
    const std::vector<Vec3> angles = {
        {0, 0, 0}, {30, 45, 0}, {10, 20, 30}, {0, 270, 0}, {350, 10, 5}, {45, 0, 90},
    };
    for (const Vec3& a : angles) {
        SCOPED_TRACE(testing::Message() << a.x << "," << a.y << "," << a.z);
        Quat q = Quat::Euler(a);
        EXPECT_TRUE(Approximately(Quat::Euler(q.EulerAngles()), q));
        EXPECT_TRUE(Approximately(q.EulerAngles(), a, 1e-2f));
    }
}

TEST(EngineCoreMath, RotationsFollowTheAxisConventions) {
    struct Row {
        Quat q;
        Vec3 in, out;
    };
    // Opposite vectors in the last row have a zero cross product, which names no axis, so FromTo
    // must find a perpendicular one itself.
    const std::vector<Row> rows = {
        {Quat::Euler(0, 90, 0), {0, 0, 1}, {1, 0, 0}},
        {Quat::Euler(90, 0, 0), {0, 0, 1}, {0, -1, 0}},
        {Quat::Euler(0, 0, 90), {1, 0, 0}, {0, 1, 0}},
        {Quat::LookRotation({1, 0, 0}), {0, 0, 1}, {1, 0, 0}},
        {Quat::FromTo({0, 1, 0}, {0, 0, -1}), {0, 1, 0}, {0, 0, -1}},
        {Quat::FromTo({1, 0, 0}, {-1, 0, 0}), {1, 0, 0}, {-1, 0, 0}},
    };
    for (const auto& r : rows) EXPECT_TRUE(Approximately(r.q * r.in, r.out));
}

TEST(EngineCoreMath, MatrixInversesUndoTransforms) {
    Mat4 m = Mat4::TRS({1, 2, 3}, Quat::Euler(10, 20, 30), {2, 0.5f, 3});
    Vec3 p{4, -5, 6};
    EXPECT_TRUE(Approximately(m.Inverse().TransformPoint(m.TransformPoint(p)), p));
    EXPECT_TRUE(Approximately(m.AffineInverse().TransformPoint(m.TransformPoint(p)), p));
    EXPECT_TRUE(Approximately(m * m.Inverse(), Mat4::Identity()));
    EXPECT_TRUE(Approximately(m.TransformDirection({0, 0, 0}), Vec3{}));

    // Depth maps near to -1 and far to 1, with visible points at positive z: here z = 1 gives -1
    // and z = 11 gives 1.
    Mat4 ortho = Mat4::Ortho(-4, 4, -2, 2, 1, 11);
    EXPECT_TRUE(Approximately(ortho.ProjectPoint({4, 2, 11}), Vec3{1, 1, 1}));
    EXPECT_TRUE(Approximately(ortho.ProjectPoint({-4, -2, 1}), Vec3{-1, -1, -1}));
    Mat4 persp = Mat4::Perspective(60, 1, 1, 100);
    EXPECT_NEAR(persp.ProjectPoint({0, 0, 1}).z, -1, 1e-4);
    EXPECT_NEAR(persp.ProjectPoint({0, 0, 100}).z, 1, 1e-4);
}

TEST(EngineCoreMath, InterpolationClampsItsParameter) {
    // Unclamped, 1.5 would give 15.
    EXPECT_FLOAT_EQ(Lerp(0.f, 10.f, 1.5f), 10.f);
    EXPECT_EQ(Lerp(Vec3{0, 0, 0}, Vec3{2, 4, 6}, 0.5f), (Vec3{1, 2, 3}));
    EXPECT_TRUE(
        Approximately(Slerp(Quat::Identity(), Quat::Euler(0, 90, 0), 0.5f), Quat::Euler(0, 45, 0)));
    EXPECT_NEAR(Angle(Quat::Identity(), Quat::Euler(0, 90, 0)), 90, 1e-3);
    EXPECT_EQ(Vec3{}.Normalized(), Vec3{}) << "a zero vector stays zero instead of NaN";
}

}  // namespace

// The particle burst: thrown from one point, pulled down, fading out, the same every run.
#include <gtest/gtest.h>

#include "engine/render/Particles.h"

using namespace engine;

TEST(ParticleBurst, FliesFallsFadesAndEnds) {
    ParticleSettings s;
    s.count = 40;
    s.lifetime = 0.5f;
    s.direction = 90;
    s.spread = 60;  // upwards, within 30 degrees of vertical
    ParticleBurst a(7), b(7);
    a.Emit(s, {10, 20});
    b.Emit(s, {10, 20});
    ASSERT_EQ(a.particles().size(), 40u);
    for (const Particle& p : a.particles()) {
        EXPECT_GT(p.velocity.y, 0);
        EXPECT_LE(std::abs(p.velocity.x), p.velocity.y * 0.58f + 1e-3f);  // tan 30°
        EXPECT_EQ(p.color(s), s.startColor);
        EXPECT_FLOAT_EQ(p.size(s), s.sizeStart);
    }
    const float vy = a.particles()[0].velocity.y;
    a.Step(s, 0.1f);
    b.Step(s, 0.1f);
    EXPECT_NEAR(a.particles()[0].velocity.y, vy + s.gravity * 0.1f, 1e-3f);
    for (size_t i = 0; i < a.particles().size(); ++i) {
        EXPECT_EQ(a.particles()[i].position.x, b.particles()[i].position.x);
        EXPECT_LT(a.particles()[i].size(s), s.sizeStart);
        EXPECT_LT(a.particles()[i].color(s).a, s.startColor.a);
    }
    for (int i = 0; i < 5; ++i) a.Step(s, 0.1f);
    EXPECT_FALSE(a.alive());
    // A second burst adds to the first one's particles.
    b.Emit(s, {0, 0});
    EXPECT_EQ(b.particles().size(), 80u);
}

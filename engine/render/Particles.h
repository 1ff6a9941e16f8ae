#pragma once
// A small particle burst: particles thrown from one point with a random speed and direction
// inside a cone, pulled by gravity, shrinking and fading over their life. Deterministic for a
// given seed, so tests and replays see the same burst. Drawn by whoever holds it (the UI's
// ParticleEmitter draws them as discs).
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Color.h"

namespace engine {

struct ParticleSettings {
    int count = 24;                       // particles per burst
    float lifetime = 0.6f;                // seconds
    float speedMin = 80, speedMax = 240;  // units per second
    float direction = 90;                 // degrees, 0 = +x, 90 = +y
    float spread = 360;                   // degrees around the direction
    float gravity = -420;                 // units per second squared along y
    float sizeStart = 12, sizeEnd = 2;    // diameter in units
    Color startColor = Color{255, 214, 120, 255};
    Color endColor = Color{255, 142, 107, 0};
};

struct Particle {
    Vec2 position, velocity;
    float age = 0, life = 1;
    float size(const ParticleSettings& s) const;
    Color color(const ParticleSettings& s) const;
};

class ParticleBurst {
public:
    explicit ParticleBurst(uint32_t seed = 0x5eed) : state_(seed ? seed : 1) {}
    // Adds settings.count particles at origin (the earlier ones keep flying).
    void Emit(const ParticleSettings& settings, Vec2 origin);
    // Moves every particle dt seconds on and drops the expired ones.
    void Step(const ParticleSettings& settings, float dt);
    void Clear() { particles_.clear(); }
    const std::vector<Particle>& particles() const { return particles_; }
    bool alive() const { return !particles_.empty(); }

private:
    float Random01();
    uint32_t state_;
    std::vector<Particle> particles_;
};

}  // namespace engine

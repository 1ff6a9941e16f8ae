/*
 * Simulates short-lived particles on the CPU. Emit draws each particle's velocity and life from
 * the burst's own random state, then Step moves, ages and drops them. Gravity, size and colour are
 * read from the settings passed to each call, so changing those affects particles already in
 * flight.
 */
#include "engine/render/Particles.h"

#include <algorithm>
#include <cmath>

namespace engine {

float Particle::size(const ParticleSettings& s) const {
    // A life of zero counts as finished. With sizes 12 to 2, age 0.3 of life 0.6 gives 7.
    const float t = life > 0 ? std::clamp(age / life, 0.f, 1.f) : 1.f;
    return s.sizeStart + (s.sizeEnd - s.sizeStart) * t;
}

Color Particle::color(const ParticleSettings& s) const {
    const float t = life > 0 ? std::clamp(age / life, 0.f, 1.f) : 1.f;
    return Lerp(s.startColor, s.endColor, t);
}

float ParticleBurst::Random01() {
    // xorshift32: small, fast and the same everywhere.
    state_ ^= state_ << 13;
    // state_ must never be zero, or the shifts would keep it there; the constructor turns seed 0
    // into 1.
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    // The top 24 bits fit a float exactly, so the result stays below 1.
    return static_cast<float>(state_ >> 8) / static_cast<float>(1u << 24);
}

void ParticleBurst::Emit(const ParticleSettings& s, Vec2 origin) {
    const int n = std::max(0, s.count);
    particles_.reserve(particles_.size() + static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // The order of the Random01 calls (angle, speed, life) is part of what makes a seed
        // repeatable.
        const float angle = (s.direction + (Random01() - 0.5f) * s.spread) * kPi / 180.f;
        const float speed = s.speedMin + (s.speedMax - s.speedMin) * Random01();
        Particle p;
        p.position = origin;
        p.velocity = {std::cos(angle) * speed, std::sin(angle) * speed};
        // A little spread in life so the burst does not vanish all at once.
        p.life = s.lifetime * (0.75f + 0.25f * Random01());
        particles_.push_back(p);
    }
}

void ParticleBurst::Step(const ParticleSettings& s, float dt) {
    if (dt <= 0) return;
    for (Particle& p : particles_) {
        // Velocity changes before position, so the result depends slightly on the step length.
        p.velocity.y += s.gravity * dt;
        p.position.x += p.velocity.x * dt;
        p.position.y += p.velocity.y * dt;
        p.age += dt;
    }
    particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                    [](const Particle& p) { return p.age >= p.life; }),
                     particles_.end());
}

}  // namespace engine

/*
 * Runs one burst of particles and paints it as discs. Particle positions stay relative to the
 * burst's origin, and Draw adds the rectangle's current centre, so moving the node also moves
 * particles in flight.
 */
#include "engine/ui/ParticleEmitter.h"

#include "engine/core/Engine.h"

namespace engine {

void ParticleEmitter::Awake() {
    if (playOnAwake) Play();
}

void ParticleEmitter::Play() {
    burst_.Emit(settings, {0, 0});
}

void ParticleEmitter::Update() {
    if (burst_.alive()) burst_.Step(settings, engine().time().deltaTime());
}

void ParticleEmitter::Draw(UiDrawContext& ctx) {
    RectTransform* rt = rectTransform();
    if (!burst_.alive() || !rt || !ctx.renderer) return;
    const UiRect r = rt->worldRect();
    const float cx = (r.x + r.w * 0.5f) * ctx.scale;
    // Canvas y points up and screen y down, hence the flip here and the minus on the particle's y
    // below.
    const float cy = static_cast<float>(ctx.screenHeight) - (r.y + r.h * 0.5f) * ctx.scale;
    for (const Particle& p : burst_.particles()) {
        const float d = std::max(0.f, p.size(settings)) * ctx.scale;
        // Discs under half a pixel across are skipped.
        if (d < 0.5f) continue;
        const Color c = (p.color(settings) * color * tint).WithAlpha(ctx.alpha);
        if (c.a == 0) continue;
        const RectF px{cx + p.position.x * ctx.scale - d * 0.5f,
                       cy - p.position.y * ctx.scale - d * 0.5f, d, d};
        ctx.renderer->FillRoundedRect(px, d * 0.5f, c);
    }
}

}  // namespace engine

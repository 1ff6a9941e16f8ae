#pragma once
// A UI particle effect: Play() throws a burst (Particles.h) from the centre of its
// rectangle; the particles fly in the node's canvas units and are drawn as discs above the
// widgets before it. Moving the node between bursts moves where the next one starts.
#include "engine/render/Particles.h"
#include "engine/ui/Widgets.h"

namespace engine {

class ParticleEmitter : public Graphic {
public:
    ParticleEmitter() { raycastTarget = false; }
    ParticleSettings settings;
    bool playOnAwake = false;

    void Play();
    void Stop() { burst_.Clear(); }
    bool isPlaying() const { return burst_.alive(); }
    const ParticleBurst& burst() const { return burst_; }
    void Draw(UiDrawContext& ctx) override;

protected:
    void Awake() override;
    void Update() override;

private:
    ParticleBurst burst_;
};

}  // namespace engine

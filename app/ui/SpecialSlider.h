// SpecialSlider: a progress bar on an image, filled by amount or resized in width, with a
// particle burst played at the bar's current end.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/ParticleEmitter.h"
#include "engine/ui/Widgets.h"

enum class SliderType : int { FillAmount = 0, Weight = 1 };

class SpecialSlider : public engine::Component {
public:
    float weight = 0;  // the full width, measured at creation
    engine::Handle<engine::ParticleEmitter> sliderEffect;
    float value = 0;  // last fill amount
    engine::Handle<engine::UIImage> slider;

    virtual void SetValue(SliderType sliderType, float v);
    virtual void PlayEffect();

protected:
    void Awake() override;
};

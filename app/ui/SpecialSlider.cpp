/*
 * Shows progress by fill amount or by width, and places a particle effect at the filled end. Awake
 * measures the full width that both uses depend on.
 */
#include "app/ui/SpecialSlider.h"

#include "engine/core/Node.h"

void SpecialSlider::Awake() {
    if (auto* rt = node().GetComponent<engine::RectTransform>()) weight = rt->size().x;
    slider = engine::Handle<engine::UIImage>(node().GetComponent<engine::UIImage>());
}

void SpecialSlider::SetValue(SliderType sliderType, float v) {
    if (sliderType == SliderType::Weight) {
        // Only the width changes; the anchors stay.
        if (auto* rt = node().GetComponent<engine::RectTransform>())
            rt->SetSizeWithCurrentAnchors(0, weight * v);
        // Returns before value is stored, so PlayEffect keeps using the last fill amount.
        return;
    }
    if (!slider.Get())
        slider = engine::Handle<engine::UIImage>(node().GetComponent<engine::UIImage>());
    if (engine::UIImage* img = slider.Get()) img->fillAmount = v;
    value = v;
}

void SpecialSlider::PlayEffect() {
    engine::ParticleEmitter* effect = sliderEffect.Get();
    if (!effect) return;
    engine::Vec3 p = node().localPosition();
    // With x 10, width 200 and value 0.25, the burst plays at x 60.
    effect->node().SetLocalPosition({p.x + value * weight, p.y, p.z});
    effect->Play();
}

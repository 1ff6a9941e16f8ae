// A light sweep over a UI image: a soft bright band, tilted by Angle, crosses the image in
// Duration seconds once every Interval seconds, clipped to the image's rectangle. Drawn after
// the image (put it after the image's component), with no shader: the band's colour ramps
// from clear at its edges to Color at Power in its middle.
#pragma once

#include <optional>
#include <string>

#include "engine/core/Node.h"
#include "engine/render/Color.h"
#include "engine/ui/Widgets.h"

// What the sweep draws with: the settings, as a sweep material's parameters.
struct FlashMaterial {
    std::string name;
    std::string mainTexture;  // a sprite drawn under the sweep instead of the image's own
    engine::Color lightColor = engine::Color::White();
    float lightPower = 1;
    float lightScale = 1;
    float lightAngle = 45;
    float lightDuration = 1;
    float lightInterval = 3;
    float lightOffSetX = 0;
    bool keepOutOfSaves = true;
};

class ImageFlashEffect : public engine::Graphic {
public:
    ImageFlashEffect() { raycastTarget = false; }

    std::string Material;         // the sweep material's name; without one nothing sweeps
    std::string OverrideTexture;  // a sprite shown instead of the image's picture
    float Scale = 1;              // band width: 1 is a fifth of the image's width
    float Angle = 45;             // degrees from upright, leaning right at the top
    float Duration = 1;           // seconds to cross
    float Interval = 3;           // seconds from one sweep's start to the next
    float OffSet = 0;             // shifts the band along the image, in image widths
    engine::Color Color = engine::Color::White();
    float Power = 1;  // brightness: the middle's alpha is Color's times Power

    std::optional<FlashMaterial> mDynaMaterial;
    engine::Handle<engine::UIImage> mGraphic;

    // Applies the settings (also at creation); false when the effect cannot work.
    bool UpdateParam();
    // Seconds into the current interval.
    float phaseTime() const { return time_; }
    void SetPhaseTime(float t) { time_ = t; }
    // Where the band's middle is, as a fraction of the image's width from its left edge at
    // its vertical middle; none between sweeps.
    std::optional<float> BandCenter() const;

    void Draw(engine::UiDrawContext& ctx) override;

protected:
    void Start() override;
    void Update() override;

private:
    float time_ = 0;
};

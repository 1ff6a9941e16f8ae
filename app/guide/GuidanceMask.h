// The guide's darkening overlay and its touch filter. GuidanceMask darkens its rectangle
// except inside a hole, a circle ("_Center", "_Slider") or a rectangle ("_Center",
// "_SliderX", "_SliderY"), all in the root canvas' units. It is drawn as plain triangles (a
// ring around a circle, four bands around a rectangle), so every renderer shows it alike.
#pragma once

#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/ui/RaycastFilter.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Widgets.h"

enum class GuidanceShape { Circle = 0, Rect = 1 };

class GuidanceMask : public engine::Graphic {
public:
    GuidanceMask() { color = engine::Color{0, 0, 0, 166}; }

    GuidanceShape shape = GuidanceShape::Circle;
    engine::Vec4 center{};  // x, y of the hole's centre, then 0, 0
    float slider = 0;       // circle radius
    float sliderX = 0;      // rectangle half width
    float sliderY = 0;      // rectangle half height
    // Before any parameter is set the whole rectangle is dark.
    bool hasHole = false;

    // The parameters by their names: "_Center" (vector), "_Slider", "_SliderX", "_SliderY".
    void SetVector(std::string_view name, engine::Vec4 value);
    void SetFloat(std::string_view name, float value);

    void Draw(engine::UiDrawContext& ctx) override;

private:
    // Kept between frames so drawing does not allocate.
    std::vector<engine::Vertex2D> vertices_;
    std::vector<engine::Vec2> directions_;
};

// The mask's touch filter: with a target it takes only the touches outside the target's
// rectangle, without one every touch.
class GuidanceEventPenetrate : public engine::RaycastHole {
public:
    engine::Handle<engine::RectTransform> mTagrget;
    void SetTarget(engine::RectTransform* target);
};

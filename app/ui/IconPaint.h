#pragma once
// Gives the mesh on its node a round button face with an icon of the icon font: a disc in
// `color` with a white rim and the white glyph `icon`, so a scene object (the options
// over a tapped cell) names its look the way a UI icon does.
#include <string>

#include "engine/core/Component.h"
#include "engine/render/Image.h"

namespace engine {
class IconFont;
}

class IconPaint : public engine::Component {
public:
    std::string icon;
    std::string color = "#8fb8e8";

    // The face as pixels (size x size); false when the icon font lacks the icon.
    static bool DrawFace(engine::IconFont& font, const std::string& icon, engine::Color disc,
                         int size, engine::Image& out);

protected:
    void Awake() override;
};

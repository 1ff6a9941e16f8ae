#pragma once
// Gives the mesh on its node a word on a rounded plate, drawn through the text renderer, so
// a scene object (the special buildings of the street) says what it does beside its icon.
// The node's x scale is set from its y scale and the word's width: the plate never
// stretches.
#include <string>

#include "engine/core/Component.h"
#include "engine/render/Image.h"

namespace engine {
class TextSystem;
}

class LabelPaint : public engine::Component {
public:
    std::string text;
    std::string color = "#FFFFFFE6";  // the plate
    std::string textColor = "#333A45";

    // The plate with the word (text pixels `px` high); false without a font.
    // Repaints with another word; an empty word hides the plate.
    void SetText(const std::string& word);

    static bool DrawPlate(engine::TextSystem& ts, const std::string& text, engine::Color plate,
                          engine::Color ink, int px, engine::Image& out);

protected:
    void Awake() override;

private:
    void Paint();
};

// JSON forms of colours and rectangles for templates and settings.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "engine/render/Color.h"

namespace engine {

void to_json(nlohmann::json& j, const Color& c);
void from_json(const nlohmann::json& j, Color& c);  // [r,g,b] or [r,g,b,a] 0-255, or "#rrggbb[aa]"
void to_json(nlohmann::json& j, const RectF& r);
void from_json(const nlohmann::json& j, RectF& r);  // [x,y,w,h] or {"x":..,"y":..,"w":..,"h":..}

}  // namespace engine

/*
 * Reads and writes Padding as JSON; reading accepts three shapes and throws on anything else.
 */
#include "engine/ui/UiJson.h"

#include <stdexcept>

namespace engine {

void to_json(nlohmann::json& j, const Padding& p) {
    j = {p.left, p.right, p.top, p.bottom};
}

void from_json(const nlohmann::json& j, Padding& p) {
    if (j.is_number()) {
        // One number sets all four sides: 8 gives 8, 8, 8, 8.
        p.left = p.right = p.top = p.bottom = j.get<float>();
    } else if (j.is_array() && j.size() == 4) {
        p = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j[3].get<float>()};
    } else if (j.is_object()) {
        // A side that is not named becomes 0 rather than keeping its old value.
        p.left = j.value("left", 0.f);
        p.right = j.value("right", 0.f);
        p.top = j.value("top", 0.f);
        p.bottom = j.value("bottom", 0.f);
    } else {
        throw std::invalid_argument("padding must be a number, [l, r, t, b] or an object");
    }
}

}  // namespace engine

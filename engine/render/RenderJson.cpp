/*
 * Converts colours and rectangles to and from JSON, throwing on malformed input and assigning the
 * result only after every part has been read.
 */
#include "engine/render/RenderJson.h"

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace engine {

void to_json(nlohmann::json& j, const Color& c) {
    j = nlohmann::json::array({c.r, c.g, c.b, c.a});
}

void from_json(const nlohmann::json& j, Color& c) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        if (!s.empty() && s[0] == '#') s.erase(0, 1);
        if (s.size() != 6 && s.size() != 8)
            throw std::invalid_argument("colour needs #rrggbb or #rrggbbaa");
        size_t used = 0;
        // stoul stops at the first character it cannot read: "ff00zz" leaves used at 4 of 6 and is
        // refused below.
        const unsigned long v = std::stoul(s, &used, 16);
        if (used != s.size()) throw std::invalid_argument("colour is not hexadecimal");
        // Eight digits carry alpha, six do not.
        c = Color::Hex(static_cast<uint32_t>(v), s.size() == 8);
        return;
    }
    if (!j.is_array() || j.size() < 3 || j.size() > 4)
        throw std::invalid_argument("colour needs [r,g,b] or [r,g,b,a]");
    auto byte = [](const nlohmann::json& v) {
        // Read as int and checked before narrowing, since 256 cast straight to a byte would become
        // 0.
        const int x = v.get<int>();
        if (x < 0 || x > 255) throw std::out_of_range("colour component outside 0-255");
        return static_cast<uint8_t>(x);
    };
    // Three components mean opaque.
    c = {byte(j[0]), byte(j[1]), byte(j[2]), j.size() == 4 ? byte(j[3]) : uint8_t(255)};
}

void to_json(nlohmann::json& j, const RectF& r) {
    j = nlohmann::json::array({r.x, r.y, r.w, r.h});
}

void from_json(const nlohmann::json& j, RectF& r) {
    if (j.is_object()) {
        // Keys left out of the object count as 0, while the array form needs all four numbers.
        r = {j.value("x", 0.f), j.value("y", 0.f), j.value("w", 0.f), j.value("h", 0.f)};
        return;
    }
    if (!j.is_array() || j.size() != 4) throw std::invalid_argument("rectangle needs [x,y,w,h]");
    r = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j[3].get<float>()};
}

}  // namespace engine

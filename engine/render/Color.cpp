/*
 * Does 8-bit colour arithmetic and rectangle clipping, rounding to nearest and clamping float
 * input so that results stay within a byte.
 */
#include "engine/render/Color.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
uint8_t ToByte(float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f));
}
uint8_t Mul(uint8_t a, uint8_t b) {
    // Adding 127 rounds to nearest: 100 * 200 gives 20127 / 255 = 78. A factor of 255 leaves the
    // other value unchanged.
    return static_cast<uint8_t>((a * b + 127) / 255);
}
}  // namespace

Color Color::FromFloat(float r, float g, float b, float a) {
    return {ToByte(r), ToByte(g), ToByte(b), ToByte(a)};
}

Color Color::operator*(Color o) const {
    return {Mul(r, o.r), Mul(g, o.g), Mul(b, o.b), Mul(a, o.a)};
}

Color Color::WithAlpha(float alpha01) const {
    Color c = *this;
    // Factors above 1 saturate at 255 in ToByte instead of wrapping.
    c.a = ToByte(a / 255.f * alpha01);
    return c;
}

Color Lerp(Color a, Color b, float t) {
    t = std::clamp(t, 0.f, 1.f);
    auto mix = [t](uint8_t x, uint8_t y) {
        // y - x is computed as int, so falling channels work: 200 to 100 at t = 0.25 gives 175.
        return static_cast<uint8_t>(std::lround(x + (y - x) * t));
    };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

RectF Intersect(const RectF& a, const RectF& b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    // Rectangles that merely touch count as disjoint.
    if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace engine

// Colours and small 2D shapes shared by the renderer, text and UI.
#pragma once

#include <cstdint>

namespace engine {

// 8-bit straight-alpha RGBA, the layout SDL uses for vertex colours.
struct Color {
    uint8_t r = 255, g = 255, b = 255, a = 255;

    static constexpr Color White() { return {255, 255, 255, 255}; }
    static constexpr Color Black() { return {0, 0, 0, 255}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
    // From 0xRRGGBB or 0xRRGGBBAA style literals: Hex(0x4a90e2) or Hex(0x4a90e280, true).
    static constexpr Color Hex(uint32_t v, bool hasAlpha = false) {
        return hasAlpha ? Color{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}
                        : Color{uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), 255};
    }
    static Color FromFloat(float r, float g, float b, float a = 1.f);

    // Component-wise product, as a tint applies to a texture or a group alpha to a widget.
    Color operator*(Color o) const;
    Color WithAlpha(float alpha01) const;  // multiplies the current alpha
    bool operator==(const Color&) const = default;
};

Color Lerp(Color a, Color b, float t);

// Pixel-space rectangle (renderer coordinates: origin top-left, y down).
struct RectF {
    float x = 0, y = 0, w = 0, h = 0;
    bool Empty() const { return w <= 0 || h <= 0; }
    bool Contains(float px, float py) const {
        return px >= x && py >= y && px < x + w && py < y + h;
    }
    bool operator==(const RectF&) const = default;
};

RectF Intersect(const RectF& a, const RectF& b);  // empty (w = h = 0) when disjoint

}  // namespace engine

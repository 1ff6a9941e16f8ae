// Rounding used to snap street positions to cells.
#pragma once

#include <cmath>

struct MathUtils {
    // floor(value * 10^digits + 0.5) / 10^digits in float arithmetic: halves go towards
    // positive infinity (2.5 -> 3, -2.5 -> -2).
    static float Round(float value, int digits) {
        const float scale = std::pow(10.0f, float(digits));
        return std::floor(value * scale + 0.5f) / scale;
    }
};

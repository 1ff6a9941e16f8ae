// Small vector helpers for street input.
#pragma once

#include "engine/core/Math.h"

struct VecUtils {
    // The foot of w on the plane through P with unit normal n.
    static engine::Vec3 PointToPlane(const engine::Vec3& w, const engine::Vec3& P,
                                     const engine::Vec3& n) {
        return w - n * engine::Dot(w - P, n);
    }
};

#pragma once
// JSON forms of the math types: [x, y, ...] arrays or {"x": ..., "y": ...} objects
// (missing members read as 0, or 1 for a quaternion's w).

#include <nlohmann/json.hpp>

#include "engine/core/Math.h"

namespace engine {

void to_json(nlohmann::json& j, const Vec2& v);
void from_json(const nlohmann::json& j, Vec2& v);
void to_json(nlohmann::json& j, const Vec3& v);
void from_json(const nlohmann::json& j, Vec3& v);
void to_json(nlohmann::json& j, const Vec4& v);
void from_json(const nlohmann::json& j, Vec4& v);
void to_json(nlohmann::json& j, const Quat& q);
void from_json(const nlohmann::json& j, Quat& q);

}  // namespace engine

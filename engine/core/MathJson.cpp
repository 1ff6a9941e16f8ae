/*
 * Converts vectors and quaternions to and from JSON through the to_json and from_json overloads
 * that nlohmann::json looks up by argument type. They write arrays, but read either arrays or
 * objects with named members.
 */
#include "engine/core/MathJson.h"

namespace engine {
namespace {
float Member(const nlohmann::json& j, const char* key, std::size_t index, float fallback) {
    // Short arrays are filled from the fallback and extra elements ignored: [1, 2] read as a Vec3
    // gives (1, 2, 0).
    if (j.is_array()) return index < j.size() ? j.at(index).get<float>() : fallback;
    if (j.is_object()) {
        auto it = j.find(key);
        return it != j.end() ? it->get<float>() : fallback;
    }
    throw nlohmann::json::type_error::create(302, "expected an array or object of numbers", &j);
}
}  // namespace

void to_json(nlohmann::json& j, const Vec2& v) {
    j = {v.x, v.y};
}
void from_json(const nlohmann::json& j, Vec2& v) {
    v = {Member(j, "x", 0, 0), Member(j, "y", 1, 0)};
}
void to_json(nlohmann::json& j, const Vec3& v) {
    j = {v.x, v.y, v.z};
}
void from_json(const nlohmann::json& j, Vec3& v) {
    v = {Member(j, "x", 0, 0), Member(j, "y", 1, 0), Member(j, "z", 2, 0)};
}
void to_json(nlohmann::json& j, const Vec4& v) {
    j = {v.x, v.y, v.z, v.w};
}
void from_json(const nlohmann::json& j, Vec4& v) {
    v = {Member(j, "x", 0, 0), Member(j, "y", 1, 0), Member(j, "z", 2, 0), Member(j, "w", 3, 0)};
}
void to_json(nlohmann::json& j, const Quat& q) {
    j = {q.x, q.y, q.z, q.w};
}
void from_json(const nlohmann::json& j, Quat& q) {
    // w falls back to 1, so an empty array or object reads as the identity.
    q = {Member(j, "x", 0, 0), Member(j, "y", 1, 0), Member(j, "z", 2, 0), Member(j, "w", 3, 1)};
}

}  // namespace engine

// Vec3: three floats, the street model's position and offset type (x right, z up the map,
// y height).
#pragma once

#include <cmath>
#include <cstddef>
#include <functional>
#include <ostream>

// Having no constructors keeps this an aggregate, so the operators can return {x, y, z} directly;
// a default Vec3 is the origin.
struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    constexpr Vec3& operator+=(const Vec3& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    constexpr Vec3& operator-=(const Vec3& o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    // s is a copy, so v *= v.x scales all three axes by the old x.
    constexpr Vec3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    // Exact comparison; tolerant comparison is ExPend::IsSimiLar.
    constexpr bool operator==(const Vec3& o) const = default;

    // Needs no square root, so it stays constexpr and suits comparisons against a squared limit:
    // (3, 0, 4) gives 25, where length() gives 5.
    constexpr float sqrMagnitude() const { return x * x + y * y + z * z; }
    float length() const { return std::sqrt(sqrMagnitude()); }
    float magnitude() const { return length(); }

    static float Distance(const Vec3& a, const Vec3& b) { return (a - b).length(); }
    // t is clamped to [0, 1]; LerpUnclamped extrapolates.
    static constexpr Vec3 Lerp(const Vec3& a, const Vec3& b, float t) {
        // t = 1.5 becomes 1 and t = -0.2 becomes 0; a NaN fails both tests and passes through.
        return LerpUnclamped(a, b, t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t));
    }
    static constexpr Vec3 LerpUnclamped(const Vec3& a, const Vec3& b, float t) {
        // From 2 to 10, t = 0.25 gives 4 and t = 1.5 gives 14. Rounding can make t = 1 miss b
        // slightly, so avoid exact comparison with the end point.
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    }
    static constexpr Vec3 zero() { return {0.0f, 0.0f, 0.0f}; }
};

constexpr Vec3 operator*(float s, const Vec3& v) {
    return v * s;
}

inline std::ostream& operator<<(std::ostream& os, const Vec3& v) {
    return os << '(' << v.x << ", " << v.y << ", " << v.z << ')';
}

// Lets Vec3 be a key in unordered containers; it must stay in step with operator==, since equal
// keys need equal hashes.
template <>
struct std::hash<Vec3> {
    std::size_t operator()(const Vec3& v) const noexcept {
        // +0.0f and -0.0f compare equal, so they must hash alike.
        auto h = [](float f) { return std::hash<float>{}(f == 0.0f ? 0.0f : f); };
        std::size_t seed = h(v.x);
        // Mixing in the shifted seed makes the order of the axes count; a plain XOR of the three
        // hashes would give (1, 2, 0) and (2, 1, 0) the same value.
        seed ^= h(v.y) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        seed ^= h(v.z) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        return seed;
    }
};

/*
 * Defines float value types for vectors, rotations and transforms, with the short operations
 * inline and the longer ones only declared. Vectors supply axes, angles and positions to Quat, and
 * Mat4::TRS folds a position, a Quat and a scale into one matrix. Matrices and quaternions both
 * combine by multiplication, with the right operand acting first. The == operators compare
 * exactly, so computed results are better compared with Approximately.
 */
#pragma once
// Small vector, quaternion and matrix math for the scene graph, cameras and UI.
// Conventions: y up, z forward; Euler angles in degrees applied z, then x, then y;
// Mat4 is column-major (m[col * 4 + row]) and multiplies column vectors.

#include <cmath>
#include <cstdint>

namespace engine {

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDeg2Rad = kPi / 180.0f;
inline constexpr float kRad2Deg = 180.0f / kPi;
// Smallest length the Normalized() methods will divide by; Quat::Inverse compares it with a
// squared length instead.
inline constexpr float kEpsilon = 1e-6f;

// Needs lo <= hi. A NaN fails both comparisons and is returned unchanged.
inline float Clamp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
inline float Clamp01(float v) {
    return Clamp(v, 0.0f, 1.0f);
}
// Stops at the ends: Lerp(10, 20, 1.5) gives 20, where LerpUnclamped gives 25.
inline float Lerp(float a, float b, float t) {
    return a + (b - a) * Clamp01(t);
}
inline float LerpUnclamped(float a, float b, float t) {
    return a + (b - a) * t;
}
// The tolerance is absolute, not relative. From 128 upward neighbouring floats are more than 1e-5
// apart, so the default then accepts only equal values; pass a larger eps for large numbers.
inline bool Approximately(float a, float b, float eps = 1e-5f) {
    return std::fabs(a - b) <= eps;
}

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    // Does not check for zero; Normalized() tests the length before it divides.
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    Vec2& operator+=(Vec2 o) { return *this = *this + o; }
    Vec2& operator-=(Vec2 o) { return *this = *this - o; }
    Vec2& operator*=(float s) { return *this = *this * s; }
    constexpr bool operator==(const Vec2&) const = default;
    float Length() const { return std::sqrt(x * x + y * y); }
    // Avoids the square root, which is enough for comparing lengths or testing for zero.
    constexpr float SqrLength() const { return x * x + y * y; }
    Vec2 Normalized() const;
};
inline constexpr Vec2 operator*(float s, Vec2 v) {
    return v * s;
}
inline constexpr float Dot(Vec2 a, Vec2 b) {
    return a.x * b.x + a.y * b.y;
}
inline float Distance(Vec2 a, Vec2 b) {
    return (a - b).Length();
}
inline Vec2 Lerp(Vec2 a, Vec2 b, float t) {
    t = Clamp01(t);
    return a + (b - a) * t;
}

// Used for positions, directions, scales and Euler angles alike; the type does not tell them
// apart, so the caller picks the matching Mat4 transform.
struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vec3& operator+=(const Vec3& o) { return *this = *this + o; }
    Vec3& operator-=(const Vec3& o) { return *this = *this - o; }
    Vec3& operator*=(float s) { return *this = *this * s; }
    Vec3& operator/=(float s) { return *this = *this / s; }
    constexpr bool operator==(const Vec3&) const = default;
    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    constexpr float SqrLength() const { return x * x + y * y + z * z; }
    Vec3 Normalized() const;

    static constexpr Vec3 Zero() { return {0, 0, 0}; }
    static constexpr Vec3 One() { return {1, 1, 1}; }
    static constexpr Vec3 Up() { return {0, 1, 0}; }
    static constexpr Vec3 Right() { return {1, 0, 0}; }
    // The three axes fit together so that Cross(Right, Up) is Forward, Cross(Up, Forward) is Right
    // and Cross(Forward, Right) is Up.
    static constexpr Vec3 Forward() { return {0, 0, 1}; }
};
inline constexpr Vec3 operator*(float s, const Vec3& v) {
    return v * s;
}
inline constexpr float Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Swapping the operands flips the sign. The result is zero for parallel inputs, which LookRotation
// uses to detect an unusable up vector.
inline constexpr Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Multiplies component by component, unlike Dot, which sums the products to one number.
inline constexpr Vec3 Scale(const Vec3& a, const Vec3& b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}
inline float Distance(const Vec3& a, const Vec3& b) {
    return (a - b).Length();
}
inline Vec3 Lerp(const Vec3& a, const Vec3& b, float t) {
    t = Clamp01(t);
    return a + (b - a) * t;
}
inline Vec3 LerpUnclamped(const Vec3& a, const Vec3& b, float t) {
    return a + (b - a) * t;
}
// Works per component, so the result may equal neither input: (1, 5, 0) and (3, 2, 0) give (1, 2,
// 0). fmin returns the other operand when one is NaN.
inline Vec3 Min(const Vec3& a, const Vec3& b) {
    return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)};
}
inline Vec3 Max(const Vec3& a, const Vec3& b) {
    return {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)};
}
// Each axis is checked on its own, so the points may lie slightly farther apart than eps. The
// default is ten times looser than the one for single floats.
inline bool Approximately(const Vec3& a, const Vec3& b, float eps = 1e-4f) {
    return Approximately(a.x, b.x, eps) && Approximately(a.y, b.y, eps) &&
           Approximately(a.z, b.z, eps);
}

// For Mat4 products, w = 1 makes a point that translation moves and w = 0 a direction that it
// leaves alone.
struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr Vec4() = default;
    constexpr Vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr Vec4(const Vec3& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
    constexpr Vec4 operator+(const Vec4& o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
    constexpr Vec4 operator-(const Vec4& o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
    constexpr Vec4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
    constexpr bool operator==(const Vec4&) const = default;
    // Drops w without dividing by it; Mat4::ProjectPoint does that division itself.
    constexpr Vec3 xyz() const { return {x, y, z}; }
};
inline constexpr float Dot(const Vec4& a, const Vec4& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
inline Vec4 Lerp(const Vec4& a, const Vec4& b, float t) {
    t = Clamp01(t);
    return a + (b - a) * t;
}

// Holds a rotation as axis * sin(half angle) in x, y, z and cos(half angle) in w. The default
// value is the identity, and rotating a vector is correct only at unit length.
struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr Quat() = default;
    constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    static constexpr Quat Identity() { return {0, 0, 0, 1}; }
    static Quat AngleAxis(float degrees, const Vec3& axis);
    // Rotation by z, then x, then y degrees.
    static Quat Euler(const Vec3& degrees);
    static Quat Euler(float x, float y, float z) { return Euler(Vec3{x, y, z}); }
    // Rotation turning +z to forward and +y as close as possible to up.
    static Quat LookRotation(const Vec3& forward, const Vec3& up = Vec3::Up());
    // Only the directions matter, not the lengths; a zero vector on either side gives the
    // identity.
    static Quat FromTo(const Vec3& from, const Vec3& to);

    // Degrees in [0, 360), inverse of Euler().
    Vec3 EulerAngles() const;
    Quat Normalized() const;
    // Equals the inverse only at unit length, where it saves the division that Inverse() makes.
    constexpr Quat Conjugate() const { return {-x, -y, -z, w}; }
    Quat Inverse() const;
    // Tells q and -q apart although they rotate alike; Approximately treats them as equal.
    constexpr bool operator==(const Quat&) const = default;
};
Quat operator*(const Quat& a, const Quat& b);
Vec3 operator*(const Quat& q, const Vec3& v);
inline constexpr float Dot(const Quat& a, const Quat& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
// Angle in degrees between two rotations.
float Angle(const Quat& a, const Quat& b);
// Clamps t to 0 to 1 and turns at an even rate along the shorter arc.
Quat Slerp(const Quat& a, const Quat& b, float t);
inline bool Approximately(const Quat& a, const Quat& b, float eps = 1e-4f) {
    // Both inputs need unit length, since longer ones could pass by size alone. The dot product is
    // the cosine of half the angle between them, so the default eps accepts rotations up to about
    // 1.6 degrees apart.
    return std::fabs(Dot(a, b)) >= 1.0f - eps;  // q and -q are the same rotation
}

struct Mat4 {
    // Each group of four is a column, not a row, so the translation sits in m[12], m[13] and
    // m[14].
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static constexpr Mat4 Identity() { return {}; }
    static Mat4 Translation(const Vec3& t);
    static Mat4 Rotation(const Quat& q);
    static Mat4 Scaling(const Vec3& s);
    // Translation * Rotation * Scale.
    static Mat4 TRS(const Vec3& t, const Quat& r, const Vec3& s);
    // Maps the box [left,right] x [bottom,top] x [near,far] onto [-1,1]^3.
    static Mat4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
    // The camera looks along +z, and depth maps to -1 at zNear and 1 at zFar. zNear must be above
    // 0 and differ from zFar, and aspect is width over height.
    static Mat4 Perspective(float fovYDegrees, float aspect, float zNear, float zFar);

    // Takes the row first although storage runs by column: (0, 3) is m[12], the x translation.
    float& operator()(int row, int col) { return m[col * 4 + row]; }
    float operator()(int row, int col) const { return m[col * 4 + row]; }
    Vec4 Column(int c) const { return {m[c * 4], m[c * 4 + 1], m[c * 4 + 2], m[c * 4 + 3]}; }

    Mat4 Transposed() const;
    // General inverse; a singular matrix gives the identity.
    Mat4 Inverse() const;
    // Affine inverse (rotation, scale, translation only); cheaper than Inverse().
    Mat4 AffineInverse() const;

    Vec4 operator*(const Vec4& v) const;
    // Affine transform of a point (w = 1, no divide).
    Vec3 TransformPoint(const Vec3& p) const;
    // Projective transform of a point (divides by w).
    Vec3 ProjectPoint(const Vec3& p) const;
    // Direction or vector (w = 0): no translation.
    Vec3 TransformDirection(const Vec3& d) const;
    Vec3 GetTranslation() const { return {m[12], m[13], m[14]}; }
    bool operator==(const Mat4& o) const;
};
// To place a child under its parent, write parent * child, since the right factor acts first.
Mat4 operator*(const Mat4& a, const Mat4& b);
bool Approximately(const Mat4& a, const Mat4& b, float eps = 1e-4f);

}  // namespace engine

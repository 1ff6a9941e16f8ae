/*
 * Does the longer vector, quaternion and matrix work behind the small math types. Rotations change
 * form in two helpers: TRS and EulerAngles turn a quaternion into matrix rows, and LookRotation
 * builds rows and turns them into a quaternion. Degenerate input, such as a zero axis or a
 * singular matrix, gives a zero vector or the identity. Quaternion products and Slerp use their
 * inputs as given, so these should have unit length, while TRS, Angle and EulerAngles normalize
 * first.
 */
#include "engine/core/Math.h"

#include <algorithm>

namespace engine {

Vec2 Vec2::Normalized() const {
    float len = Length();
    return len > kEpsilon ? *this / len : Vec2{};
}

Vec3 Vec3::Normalized() const {
    float len = Length();
    // The zero vector doubles as a failure signal: AngleAxis, LookRotation and FromTo test for it
    // and return the identity.
    return len > kEpsilon ? *this / len : Vec3{};
}

Quat Quat::AngleAxis(float degrees, const Vec3& axis) {
    Vec3 a = axis.Normalized();
    if (a.SqrLength() == 0) return Identity();
    // A quaternion stores the half angle: 90 degrees about y gives sin and cos of 45 degrees, so
    // about (0, 0.707, 0, 0.707).
    float half = degrees * kDeg2Rad * 0.5f;
    float s = std::sin(half);
    return {a.x * s, a.y * s, a.z * s, std::cos(half)};
}

Quat Quat::Euler(const Vec3& d) {
    Quat qx = AngleAxis(d.x, Vec3::Right());
    Quat qy = AngleAxis(d.y, Vec3::Up());
    Quat qz = AngleAxis(d.z, Vec3::Forward());
    // The rightmost factor acts first on a vector, so this order applies z, then x, then y.
    // EulerAngles relies on the same order when it takes the angles apart.
    return qy * qx * qz;
}

namespace {
// Rotation matrix rows r[row][col] of a unit quaternion.
void QuatToRows(const Quat& q, float r[3][3]) {
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    r[0][0] = 1 - 2 * (yy + zz);
    r[0][1] = 2 * (xy - wz);
    r[0][2] = 2 * (xz + wy);
    r[1][0] = 2 * (xy + wz);
    r[1][1] = 1 - 2 * (xx + zz);
    r[1][2] = 2 * (yz - wx);
    r[2][0] = 2 * (xz - wy);
    r[2][1] = 2 * (yz + wx);
    r[2][2] = 1 - 2 * (xx + yy);
}

// Each branch divides by s, which is four times one component of the result. The tests pick a
// component that is well away from zero, because dividing by a tiny one would magnify rounding
// errors. For half a turn about x the diagonal is (1, -1, -1) and the trace -1, so the second
// branch runs with s = 4 and gives x = 1 and the rest 0.
Quat RowsToQuat(const float r[3][3]) {
    Quat q;
    float trace = r[0][0] + r[1][1] + r[2][2];
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2;
        q.w = 0.25f * s;
        q.x = (r[2][1] - r[1][2]) / s;
        q.y = (r[0][2] - r[2][0]) / s;
        q.z = (r[1][0] - r[0][1]) / s;
    } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
        float s = std::sqrt(1.0f + r[0][0] - r[1][1] - r[2][2]) * 2;
        q.w = (r[2][1] - r[1][2]) / s;
        q.x = 0.25f * s;
        q.y = (r[0][1] + r[1][0]) / s;
        q.z = (r[0][2] + r[2][0]) / s;
    } else if (r[1][1] > r[2][2]) {
        float s = std::sqrt(1.0f + r[1][1] - r[0][0] - r[2][2]) * 2;
        q.w = (r[0][2] - r[2][0]) / s;
        q.x = (r[0][1] + r[1][0]) / s;
        q.y = 0.25f * s;
        q.z = (r[1][2] + r[2][1]) / s;
    } else {
        float s = std::sqrt(1.0f + r[2][2] - r[0][0] - r[1][1]) * 2;
        q.w = (r[1][0] - r[0][1]) / s;
        q.x = (r[0][2] + r[2][0]) / s;
        q.y = (r[1][2] + r[2][1]) / s;
        q.z = 0.25f * s;
    }
    // Takes out the rounding error left by rows that are not perfectly orthonormal.
    return q.Normalized();
}

float Wrap360(float deg) {
    float r = std::fmod(deg, 360.0f);
    // fmod keeps the sign of its input, so -90 stays -90 here and becomes 270.
    if (r < 0) r += 360.0f;
    if (r >= 360.0f - 1e-4f) r = 0;  // keep 359.99998 from standing in for 0
    return r;
}
}  // namespace

Quat Quat::LookRotation(const Vec3& forward, const Vec3& up) {
    Vec3 f = forward.Normalized();
    if (f.SqrLength() == 0) return Identity();
    // The operand order sets the handedness: up (0, 1, 0) crossed with forward (0, 0, 1) gives
    // right (1, 0, 0).
    Vec3 r = Cross(up, f).Normalized();
    if (r.SqrLength() == 0) {
        // up parallel to forward: any perpendicular right axis will do
        r = Cross(std::fabs(f.y) < 0.99f ? Vec3::Up() : Vec3::Right(), f).Normalized();
    }
    // Recomputing up from the other two makes all three axes perpendicular even when the given up
    // was tilted.
    Vec3 u = Cross(f, r);
    // The axes form the columns, so the rotation takes +x to r, +y to u and +z to f.
    float m[3][3] = {{r.x, u.x, f.x}, {r.y, u.y, f.y}, {r.z, u.z, f.z}};
    return RowsToQuat(m);
}

Quat Quat::FromTo(const Vec3& from, const Vec3& to) {
    Vec3 a = from.Normalized(), b = to.Normalized();
    if (a.SqrLength() == 0 || b.SqrLength() == 0) return Identity();
    float d = Dot(a, b);
    if (d >= 1.0f - 1e-6f) return Identity();
    // For opposite vectors both the cross product and 1 + d vanish, so the general formula has no
    // axis to offer. Any axis perpendicular to a will do for the half turn; the second choice
    // covers a lying along x.
    if (d <= -1.0f + 1e-6f) {
        Vec3 axis = Cross(Vec3::Right(), a);
        if (axis.SqrLength() < 1e-6f) axis = Cross(Vec3::Up(), a);
        return AngleAxis(180.0f, axis);
    }
    Vec3 c = Cross(a, b);
    // Adding 1 to the dot product halves the angle without trigonometry. From +x to +y this is (0,
    // 0, 1, 1), which normalizes to 90 degrees about z.
    return Quat{c.x, c.y, c.z, 1.0f + d}.Normalized();
}

Vec3 Quat::EulerAngles() const {
    float r[3][3];
    QuatToRows(Normalized(), r);
    // For the y * x * z order this matrix entry is minus the sine of x. Rounding can push it
    // slightly past 1, where asin would return NaN.
    float sx = Clamp(-r[1][2], -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    if (std::fabs(sx) < 0.9999f) {
        y = std::atan2(r[0][2], r[2][2]);
        z = std::atan2(r[1][0], r[1][1]);
    } else {
        // With x at plus or minus 90 degrees, y and z turn about the same line and only their
        // combination is known. All of it goes to y: angles (90, 30, 10) come back as about (90,
        // 20, 0), which is the same rotation.
        y = std::atan2(-r[2][0], r[0][0]);
        z = 0;
    }
    // asin gives x from -90 to 90, so after wrapping, x lies in 0 to 90 or from 270 up; -30 is
    // reported as 330.
    return {Wrap360(x * kRad2Deg), Wrap360(y * kRad2Deg), Wrap360(z * kRad2Deg)};
}

Quat Quat::Normalized() const {
    float len = std::sqrt(x * x + y * y + z * z + w * w);
    if (len < kEpsilon) return Identity();
    return {x / len, y / len, z / len, w / len};
}

// Dividing the conjugate by the squared length makes this a true inverse for quaternions of other
// than unit length too. The cutoff applies to the squared length, so it takes effect below a
// length of 0.001.
Quat Quat::Inverse() const {
    float n = x * x + y * y + z * z + w * w;
    if (n < kEpsilon) return Identity();
    return {-x / n, -y / n, -z / n, w / n};
}

// Not commutative: a * b rotates by b first, then by a.
Quat operator*(const Quat& a, const Quat& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Vec3 operator*(const Quat& q, const Vec3& v) {
    // v + 2w(u x v) + 2u x (u x v), u = vector part
    Vec3 u{q.x, q.y, q.z};
    // Sharing t between both terms saves a cross product and avoids building a matrix. The formula
    // holds only for a unit q; other lengths distort the vector.
    Vec3 t = Cross(u, v) * 2.0f;
    return v + t * q.w + Cross(u, t);
}

float Angle(const Quat& a, const Quat& b) {
    // The absolute value treats q and -q as one rotation, which keeps the result within 0 to 180
    // degrees. The dot product is the cosine of half the angle, hence the doubling below, and min
    // keeps rounding from taking acos out of its domain.
    float d = std::fabs(Dot(a.Normalized(), b.Normalized()));
    return std::acos(std::min(d, 1.0f)) * 2.0f * kRad2Deg;
}

Quat Slerp(const Quat& a, const Quat& bIn, float t) {
    t = Clamp01(t);
    Quat b = bIn;
    float d = Dot(a, b);
    if (d < 0) {
        // Negating b leaves its rotation unchanged but makes the blend take the shorter way round.
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // For nearly equal inputs sin(theta) approaches zero and the weights below would divide by it.
    // A straight blend, normalized, is practically the same over so small an arc.
    if (d > 0.9995f) {
        Quat r{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
               a.w + (b.w - a.w) * t};
        return r.Normalized();
    }
    float theta = std::acos(d);
    float s = std::sin(theta);
    float wa = std::sin((1 - t) * theta) / s, wb = std::sin(t * theta) / s;
    return Quat{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}
        .Normalized();
}

Mat4 Mat4::Translation(const Vec3& t) {
    Mat4 r;
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    return r;
}

Mat4 Mat4::Rotation(const Quat& q) {
    return TRS({}, q, Vec3::One());
}

Mat4 Mat4::Scaling(const Vec3& s) {
    Mat4 r;
    r.m[0] = s.x;
    r.m[5] = s.y;
    r.m[10] = s.z;
    return r;
}

Mat4 Mat4::TRS(const Vec3& t, const Quat& q, const Vec3& s) {
    float r[3][3];
    // Normalizing first keeps a quaternion of another length from adding scale to the matrix.
    QuatToRows(q.Normalized(), r);
    Mat4 out;
    for (int col = 0; col < 3; ++col) {
        float sc = col == 0 ? s.x : (col == 1 ? s.y : s.z);
        // Scaling whole columns applies the scale along the object's own axes, before the
        // rotation.
        for (int row = 0; row < 3; ++row) out.m[col * 4 + row] = r[row][col] * sc;
        out.m[col * 4 + 3] = 0;
    }
    out.m[12] = t.x;
    out.m[13] = t.y;
    out.m[14] = t.z;
    out.m[15] = 1;
    return out;
}

// Each axis is scaled to a width of 2 and shifted to centre on 0: with l = 0 and r = 800, x = 0
// goes to -1 and x = 800 to 1. The two bounds of an axis must differ, or the divisions break down.
Mat4 Mat4::Ortho(float l, float r, float b, float t, float n, float f) {
    Mat4 o;
    o.m[0] = 2 / (r - l);
    o.m[5] = 2 / (t - b);
    o.m[10] = 2 / (f - n);
    o.m[12] = -(r + l) / (r - l);
    o.m[13] = -(t + b) / (t - b);
    o.m[14] = -(f + n) / (f - n);
    return o;
}

Mat4 Mat4::Perspective(float fovY, float aspect, float n, float f) {
    Mat4 o;
    float c = 1.0f / std::tan(fovY * kDeg2Rad * 0.5f);
    o.m[0] = c / aspect;
    o.m[5] = c;
    o.m[10] = (f + n) / (f - n);
    // Copies view-space z into w, so the later divide by w shrinks distant points. With n = 1 and
    // f = 3, m[10] is 2 and m[14] is -3: z = 1 gives -1 / 1 = -1, and z = 3 gives 3 / 3 = 1.
    o.m[11] = 1;
    o.m[14] = -2 * f * n / (f - n);
    o.m[15] = 0;
    return o;
}

Mat4 Mat4::Transposed() const {
    Mat4 o;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) o.m[c * 4 + r] = m[r * 4 + c];
    return o;
}

// Builds the matrix of cofactors (the adjugate) and divides it by the determinant, which comes
// from the first column and the cofactors already computed.
Mat4 Mat4::Inverse() const {
    const float* a = m;
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] +
             a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
             a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] +
             a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
              a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
             a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] +
             a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] -
             a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] +
              a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] -
             a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] +
              a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] -
              a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] -
             a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // The cutoff is absolute, so a plain uniform scale below about 0.0001 already counts as
    // singular, its determinant being the cube of the scale.
    if (std::fabs(det) < 1e-12f) return Identity();
    Mat4 o;
    for (int i = 0; i < 16; ++i) o.m[i] = inv[i] / det;
    return o;
}

Mat4 Mat4::AffineInverse() const {
    // 3x3 part by cofactors (handles non-uniform scale), then the translation.
    float a = m[0], b = m[4], c = m[8];
    float d = m[1], e = m[5], f = m[9];
    float g = m[2], h = m[6], i = m[10];
    // These cofactors of the first row serve twice, for the determinant and as the first column of
    // the inverse.
    float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    float det = a * A + b * B + c * C;
    if (std::fabs(det) < 1e-12f) return Inverse();
    float inv[3][3] = {{A / det, -(b * i - c * h) / det, (b * f - c * e) / det},
                       {B / det, (a * i - c * g) / det, -(a * f - c * d) / det},
                       {C / det, -(a * h - b * g) / det, (a * e - b * d) / det}};
    // Starts as the identity, so the bottom row stays 0, 0, 0, 1. The bottom row of the source is
    // not read, which is why a projection needs Inverse() instead.
    Mat4 o;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) o.m[col * 4 + row] = inv[row][col];
    // Undoing the move must happen in the inverted space: scale 2 with translation (4, 0, 0)
    // inverts to scale 0.5 with translation (-2, 0, 0).
    Vec3 t{m[12], m[13], m[14]};
    for (int row = 0; row < 3; ++row)
        o.m[12 + row] = -(inv[row][0] * t.x + inv[row][1] * t.y + inv[row][2] * t.z);
    return o;
}

Vec4 Mat4::operator*(const Vec4& v) const {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w,
            m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
            m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w,
            m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
}

Vec3 Mat4::TransformPoint(const Vec3& p) const {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
            m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

Vec3 Mat4::ProjectPoint(const Vec3& p) const {
    Vec4 r = *this * Vec4(p, 1);
    // A point in the plane where w is 0 has no finite projection, so it comes back undivided.
    if (std::fabs(r.w) < 1e-12f) return r.xyz();
    return r.xyz() / r.w;
}

// Scale still applies, so a unit direction may come back with another length.
Vec3 Mat4::TransformDirection(const Vec3& d) const {
    return {m[0] * d.x + m[4] * d.y + m[8] * d.z, m[1] * d.x + m[5] * d.y + m[9] * d.z,
            m[2] * d.x + m[6] * d.y + m[10] * d.z};
}

bool Mat4::operator==(const Mat4& o) const {
    return std::equal(m, m + 16, o.m);
}

// Entry (r, c) is row r of a times column c of b, so the product applies b to a vector first.
// Writing to a separate o keeps the inputs intact while they are still being read.
Mat4 operator*(const Mat4& a, const Mat4& b) {
    Mat4 o;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[k * 4 + r] * b.m[c * 4 + k];
            o.m[c * 4 + r] = s;
        }
    return o;
}

bool Approximately(const Mat4& a, const Mat4& b, float eps) {
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a.m[i] - b.m[i]) > eps) return false;
    return true;
}

}  // namespace engine

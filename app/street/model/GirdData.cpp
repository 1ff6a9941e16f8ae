/*
 * Grid arithmetic for cells, and the comparisons the street rules are built on. Step turns a
 * direction into a neighbouring position through Offset, with Top as +z and Right as +x. Cells
 * narrow their 64-bit fields to float for it, and SetPosition widens floats back.
 */
#include "app/street/model/GirdData.h"

#include <cmath>

namespace StreetGeom {

void Offset(RoadDirc d, float& dx, float& dz) {
    dx = 0;
    dz = 0;
    switch (d) {
        case RoadDirc::Top:
            dz = 1;
            break;
        case RoadDirc::Bottom:
            dz = -1;
            break;
        case RoadDirc::Left:
            dx = -1;
            break;
        case RoadDirc::Right:
            dx = 1;
            break;
        case RoadDirc::LeftTop:
            dx = -1;
            dz = 1;
            break;
        case RoadDirc::LeftBottom:
            dx = -1;
            dz = -1;
            break;
        case RoadDirc::RightTop:
            dx = 1;
            dz = 1;
            break;
        case RoadDirc::RightBottom:
            dx = 1;
            dz = -1;
            break;
    }
}

Vec3 Step(Vec3 p, RoadDirc d) {
    float dx, dz;
    Offset(d, dx, dz);
    return Vec3{p.x + dx, p.y, p.z + dz};
}

bool Equal(Vec3 a, Vec3 b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    // Squared 1e-10 is a distance of 1e-5. Points that share an infinite coordinate are never
    // equal here, since the difference is NaN, while ExactlyEqual can accept them.
    return dx * dx + dy * dy + dz * dz < 1e-10f;
}

bool ExactlyEqual(Vec3 a, Vec3 b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool Within(Vec3 a, Vec3 b, float tol) {
    // A box, not a sphere: with tol 0.5 a point 0.5 off on both x and z passes, though it is about
    // 0.71 away.
    return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol &&
           std::fabs(a.z - b.z) <= tol;
}

float Distance(Vec3 a, Vec3 b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace StreetGeom

Vec3 GirdData::position() const {
    return Vec3{static_cast<float>(posX), static_cast<float>(posY), static_cast<float>(posZ)};
}

bool GirdData::CotainsPosition(Vec3 p) const {
    const double x = p.x, z = p.z;
    // A cell at x = 4 covers 2.5 to 5.5, so areas of nearby cells overlap and one point can lie in
    // several.
    return posX - 1.5 <= x && x <= posX + 1.5 && posZ - 1.5 <= z && z <= posZ + 1.5;
}

void GirdData::SetPosition(Vec3 p) {
    posX = p.x;
    posY = p.y;
    posZ = p.z;
}

void GirdData::MovePosition(float dx, float dy, float dz) {
    // The whole position goes through float, so even a zero step can round a stored value such as
    // 0.1.
    const Vec3 p = position();
    SetPosition(Vec3{p.x + dx, p.y + dy, p.z + dz});
}

bool SameFields(const GirdData& a, const GirdData& b) {
    const bool blocks = (!a.buildData && !b.buildData) ||
                        (a.buildData && b.buildData && *a.buildData == *b.buildData);
    return blocks && a.id == b.id && a.posX == b.posX && a.posY == b.posY && a.posZ == b.posZ &&
           a.girdType == b.girdType && a.mapGroup == b.mapGroup && a.groupName == b.groupName &&
           a.shareMessageId == b.shareMessageId;
}

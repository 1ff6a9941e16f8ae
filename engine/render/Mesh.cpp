/*
 * Builds the triangle meshes that renderers share and reads meshes and materials from JSON. The
 * built-in shapes are assembled from four-corner faces, while loaded meshes are checked for
 * matching array sizes and valid indices before they reach the caller. Both routes finish with
 * RecalculateBounds, because the stored bounds do not follow later edits to the positions.
 */
#include "engine/render/Mesh.h"

#include <algorithm>
#include <fstream>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/core/MathJson.h"

namespace engine {

void Mesh::RecalculateBounds() {
    if (positions.empty()) {
        boundsMin = boundsMax = {};
        return;
    }
    // Starts from a real vertex, not zero, which would pull the origin in: positions with x from 2
    // to 3 must not give 0 to 3.
    boundsMin = boundsMax = positions.front();
    for (const Vec3& p : positions) {
        boundsMin = Min(boundsMin, p);
        boundsMax = Max(boundsMax, p);
    }
}

namespace {
// Corners must run around the face in the order that makes cross(b - a, c - a) point outwards. The
// quad splits along a-c, and base offsets the indices past earlier faces: the second face of a box
// has base 4 and adds 4, 5, 6 and 4, 6, 7.
void AddFace(Mesh& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
    const int base = static_cast<int>(m.positions.size());
    m.positions.insert(m.positions.end(), {a, b, c, d});
    m.uvs.insert(m.uvs.end(), {Vec2{0, 1}, Vec2{1, 1}, Vec2{1, 0}, Vec2{0, 0}});
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}
}  // namespace

std::shared_ptr<const Mesh> Mesh::Box() {
    // Built once on the first call, then the same const mesh is handed to later callers; changing
    // it would affect all of them.
    static const std::shared_ptr<const Mesh> box = [] {
        auto m = std::make_shared<Mesh>();
        const float h = 0.5f;
        // Each face listed counter-clockwise as seen from outside, bottom-left first.
        AddFace(*m, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h});  // -z
        AddFace(*m, {h, -h, h}, {h, h, h}, {-h, h, h}, {-h, -h, h});      // +z
        AddFace(*m, {-h, -h, h}, {-h, h, h}, {-h, h, -h}, {-h, -h, -h});  // -x
        AddFace(*m, {h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h});      // +x
        AddFace(*m, {-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h});      // +y
        AddFace(*m, {-h, -h, h}, {-h, -h, -h}, {h, -h, -h}, {h, -h, h});  // -y
        m->RecalculateBounds();
        return m;
    }();
    return box;
}

std::shared_ptr<const Mesh> Mesh::Quad() {
    static const std::shared_ptr<const Mesh> quad = [] {
        auto m = std::make_shared<Mesh>();
        AddFace(*m, {-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0});
        m->RecalculateBounds();
        return m;
    }();
    return quad;
}

std::shared_ptr<const Mesh> Mesh::Plane() {
    static const std::shared_ptr<const Mesh> plane = [] {
        auto m = std::make_shared<Mesh>();
        AddFace(*m, {-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5});
        m->RecalculateBounds();
        return m;
    }();
    return plane;
}

// Works on a local mesh and moves it into out last, so a failed read leaves out as it was. An
// empty positions array is accepted and gives an empty mesh.
bool Mesh::FromJson(const nlohmann::json& j, Mesh& out, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!j.is_object() || !j.contains("positions") || !j["positions"].is_array())
        return fail("mesh needs a \"positions\" array");
    Mesh m;
    try {
        for (const auto& p : j["positions"]) m.positions.push_back(p.get<Vec3>());
        if (j.contains("uvs"))
            for (const auto& uv : j["uvs"]) m.uvs.push_back(uv.get<Vec2>());
        if (j.contains("indices"))
            for (const auto& i : j["indices"]) m.indices.push_back(i.get<int>());
    } catch (const std::exception& e) {
        return fail(std::string("bad mesh value: ") + e.what());
    }
    if (!m.uvs.empty() && m.uvs.size() != m.positions.size())
        return fail("mesh has " + std::to_string(m.uvs.size()) + " uvs for " +
                    std::to_string(m.positions.size()) + " positions");
    // Without indices, each three consecutive positions form a triangle. Integer division drops an
    // incomplete last one: 7 positions give 7 / 3 * 3 = 6 indices.
    if (m.indices.empty())
        for (int i = 0; i < static_cast<int>(m.positions.size() / 3 * 3); ++i)
            m.indices.push_back(i);
    if (m.indices.size() % 3 != 0) return fail("mesh index count is not a multiple of 3");
    // Checked here so that stored indices can address positions without a further range test.
    for (int i : m.indices)
        if (i < 0 || i >= static_cast<int>(m.positions.size()))
            return fail("mesh index " + std::to_string(i) + " out of range");
    m.RecalculateBounds();
    out = std::move(m);
    return true;
}

bool Mesh::LoadJson(const std::string& path, Mesh& out, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        if (error) *error = "cannot open " + path;
        return false;
    }
    // With exceptions turned off, a syntax error yields a discarded value instead of throwing.
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_discarded()) {
        if (error) *error = "bad JSON in " + path;
        return false;
    }
    return FromJson(j, out, error);
}

void to_json(nlohmann::json& j, const Material& m) {
    j = nlohmann::json{{"color", m.color}, {"lit", m.lit}, {"doubleSided", m.doubleSided}};
    // Default offset and scale are left out of the JSON; from_json restores the same defaults when
    // they are missing.
    if (m.uvOffset != Vec2{0, 0}) j["uvOffset"] = m.uvOffset;
    if (m.uvScale != Vec2{1, 1}) j["uvScale"] = m.uvScale;
}

// Missing keys reset to defaults instead of keeping m's old values. The texture is the exception:
// it is not part of the JSON, so it is carried over. Assigning m last leaves it unchanged if a
// value throws.
void from_json(const nlohmann::json& j, Material& m) {
    Material out;
    if (j.contains("color")) out.color = j["color"].get<Color>();
    out.lit = j.value("lit", true);
    out.doubleSided = j.value("doubleSided", false);
    if (j.contains("uvOffset")) out.uvOffset = j["uvOffset"].get<Vec2>();
    if (j.contains("uvScale")) out.uvScale = j["uvScale"].get<Vec2>();
    out.texture = m.texture;
    m = out;
}

}  // namespace engine

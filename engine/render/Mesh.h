// Triangle meshes and materials for the scene. Meshes are shared, immutable once built.
// Winding: cross(b - a, c - a) points out of the front face.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/Math.h"
#include "engine/render/Color.h"
#include "engine/render/RenderJson.h"
#include "engine/render/Renderer.h"

namespace engine {

struct Mesh {
    std::vector<Vec3> positions;
    std::vector<Vec2> uvs;      // empty, or one per position
    std::vector<int> indices;   // triangle list
    Vec3 boundsMin, boundsMax;  // local bounds, kept by RecalculateBounds

    void RecalculateBounds();

    // Unit cube centred on the origin, 4 vertices per face so faces shade apart.
    static std::shared_ptr<const Mesh> Box();
    // 1 x 1 in the xy plane, facing -z (towards a camera looking along +z).
    static std::shared_ptr<const Mesh> Quad();
    // 10 x 10 in the xz plane, facing +y.
    static std::shared_ptr<const Mesh> Plane();

    // {"positions": [[x,y,z]...], "uvs": [[u,v]...], "indices": [i...]}; false with a reason
    // on bad shape or an index out of range.
    static bool FromJson(const nlohmann::json& j, Mesh& out, std::string* error = nullptr);
    static bool LoadJson(const std::string& path, Mesh& out, std::string* error = nullptr);
};

struct Material {
    Color color = Color::White();  // multiplies the texture
    TextureId texture;
    bool lit = true;           // flat shading by the render system's light
    bool doubleSided = false;  // back faces are culled otherwise
    // The mesh's uvs become uv * uvScale + uvOffset; outside 0..1 the texture repeats
    // (sprite-sheet frames, scrolling textures).
    Vec2 uvOffset{0, 0};
    Vec2 uvScale{1, 1};
    Vec2 TransformUv(Vec2 uv) const {
        return {uv.x * uvScale.x + uvOffset.x, uv.y * uvScale.y + uvOffset.y};
    }
    bool operator==(const Material&) const = default;
};

// {"color": ..., "lit": true, "doubleSided": false, "uvOffset": [0, 0], "uvScale": [1, 1]};
// textures are bound by the asset side.
void to_json(nlohmann::json& j, const Material& m);
void from_json(const nlohmann::json& j, Material& m);

}  // namespace engine

// The own street's ground drawn in square chunks: the box parts of every cell tile and every
// road tile of a chunk are one mesh under one renderer, so a large street does not carry two
// or three renderers per cell. Faces are baked already lit, into a palette, and in the order
// the renderer draws separate objects (farthest first), so the picture stays what the
// separate parts drew. The tiles keep their nodes and colliders: picking is unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/street/model/StreetRules.h"
#include "engine/core/Math.h"
#include "engine/core/Node.h"
#include "engine/render/Color.h"
#include "engine/render/Image.h"
#include "engine/render/Mesh.h"

namespace engine {
class Camera;
class Engine;
class RenderSystem;
struct DirectionalLight;
}  // namespace engine

namespace StreetBake {

// Both street cameras look this way; they pan and zoom but never turn.
inline constexpr float kPitch = 40, kYaw = 45;
engine::Vec3 ViewForward();

// A box part of a scene object: centre and size in the object's own units, and its colour.
struct BoxPart {
    engine::Vec3 center, size;
    engine::Color color;
};

// The cell tile's node: its rotation and scale, and its parts (top, then edge) in its units.
inline constexpr engine::Vec3 kTileEuler{0, 180, 0};
inline constexpr engine::Vec3 kTileScale{0.01f, 1e-05f, 0.01f};
const std::vector<BoxPart>& TileParts();

// A sugar-block model's parts in its own units; the first, the body, takes the skin colour.
const std::vector<BoxPart>& ModelParts();
// A model's rotation in the street: the tile's turn (models are not turned on their tile).
inline constexpr engine::Vec3 kModelEuler{0, 180, 0};

// A colour as the renderer lights a face of unit normal `n`.
engine::Color Lit(engine::Color c, engine::Vec3 n, const engine::DirectionalLight& light);

// Distinct colours in the order first asked for.
struct Palette {
    std::vector<engine::Color> colors;
    int Slot(engine::Color c);
};

// A sugar-block model as one mesh of all its parts (every face: a dragged model may be seen
// from anywhere), the parts in the order the renderer drew them apart, with uvs into row 0
// of `palette`; row s holds the lit colours with skin s on the body (a material's uv offset
// of s * rowV picks it).
struct ModelLook {
    std::shared_ptr<engine::Mesh> mesh;
    engine::Image palette;
    float rowV = 0;
};
ModelLook BakeModel(const std::vector<engine::Color>& skins, const engine::DirectionalLight& light);

}  // namespace StreetBake

class StreetGround {
public:
    static constexpr int kChunk = 16;  // cells a side

    // The atlas (road looks and the tiles' lit colours) for the renderer, if there is one;
    // chunks are made under `root`, on `layer`.
    void Setup(engine::RenderSystem* rs, engine::Node* root, int layer);

    // The chunks from the tiles and roads shown: every chunk, or only those that hold one of
    // `places` (the others are as they were). A chunk's mesh is made when it is first in a
    // camera's view (ShowInView), or at once when it was made before.
    void Build(const std::vector<engine::Vec3>& cells, const std::vector<RoadTile>& roads,
               const std::vector<engine::Vec3>* places = nullptr);
    // Makes the meshes of the chunks the camera sees on the ground that are not made yet.
    void ShowInView(const engine::Camera& camera);
    // Makes every chunk's mesh (a picture of the whole street).
    void ShowAll();
    void Clear();

    engine::Node* root() const { return root_.Get(); }
    static uint64_t KeyOf(engine::Vec3 p);

private:
    struct Quad {
        engine::Vec3 p[4];  // drawn as (0, 1, 2) and (0, 2, 3)
        engine::Vec2 uv;
    };
    struct Chunk {
        std::vector<engine::Vec3> cells;
        std::vector<std::pair<engine::Vec3, int>> roads;  // centre and look
        engine::Handle<engine::Node> node;
        bool made = false;  // its mesh shows this content
    };
    void MakeMesh(Chunk& chunk);
    void Drop(Chunk& chunk);
    engine::Vec2 RoadUv(int look, engine::Vec2 uv) const;

    engine::Handle<engine::Node> root_;
    int layer_ = 0;
    engine::Material material_;
    std::vector<std::vector<Quad>> tileQuads_;  // per tile part, around the cell's position
    engine::Vec2 whiteUv_;                      // a road of no look: the template's plain white
    int atlasW_ = 1, atlasH_ = 1;
    std::unordered_map<uint64_t, Chunk> chunks_;
};

/*
 * Merges many small boxes and road quads into few meshes whose colours already contain the light,
 * so they are drawn unlit from one texture. A sugar-block model becomes one mesh with a palette
 * row per skin. For the ground, Setup comes first: it bakes the tile faces, the atlas and the
 * material that chunk meshes copy. Build then sorts cells and roads into chunks by key, and a
 * chunk's mesh is made later, when a camera sees it or the whole street is wanted. Triangles are
 * written farthest first, since their order in the mesh takes the place of the renderer's sorting
 * of separate objects.
 */
#include "app/street/scene/StreetGround.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "app/street/scene/StreetArt.h"
#include "engine/core/Engine.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSystem.h"

namespace StreetBake {

engine::Vec3 ViewForward() {
    return engine::Quat::Euler(kPitch, kYaw, 0) * engine::Vec3::Forward();
}

// In world units after kTileScale, the top is 0.94 wide and spans y -0.04 to 0.06; the edge is 1
// wide and spans -0.04 to 0.01. MakeMesh uses a part's index here as its kind and as its index
// into tileQuads_, so the order matters.
const std::vector<BoxPart>& TileParts() {
    static const std::vector<BoxPart> parts = {
        {{0, 1000, 0}, {94, 10000, 94}, engine::Color::Hex(0xb4d9a4)},
        {{0, -1500, 0}, {100, 5000, 100}, engine::Color::Hex(0x9cc48e)},
    };
    return parts;
}

// The body must stay first, because BakeModel gives the skin to index 0. Thin parts are set to
// stick out of the body: the door spans z 60.8 to 65.2, while the body's face is at 62.
const std::vector<BoxPart>& ModelParts() {
    static const std::vector<BoxPart> parts = {
        {{0, 57, 0}, {124, 89, 124}, engine::Color::Hex(0xf6a5b5)},   // body
        {{0, 110, 0}, {142, 16, 142}, engine::Color::Hex(0xfbf3e4)},  // roof
        {{0, 80, 67}, {129, 11, 18}, engine::Color::Hex(0xffffff)},   // awning
        {{0, 33, 63}, {31, 40, 4.4f}, engine::Color::Hex(0x8a6a58)},  // door
        {{63, 66, 0}, {4.4f, 27, 44}, engine::Color::Hex(0xfff6d8)},  // window
    };
    return parts;
}

// Brightness is ambient plus intensity times the cosine between normal and light, with faces
// turned away getting ambient only. A light without direction counts as shining along +z, which
// avoids normalising a zero vector. Alpha is kept.
engine::Color Lit(engine::Color c, engine::Vec3 n, const engine::DirectionalLight& light) {
    engine::Vec3 toLight = -light.direction;
    toLight = toLight.SqrLength() > 0 ? toLight.Normalized() : engine::Vec3{0, 0, -1};
    const float k = light.ambient + light.intensity * std::max(0.f, engine::Dot(n, toLight));
    // Rounds to nearest and caps at 255, so a bright light cannot wrap a channel: 200 at k 1.5 is
    // 300 and becomes 255, 101 at k 0.5 is 50.5 and becomes 51.
    auto shade = [k](uint8_t v) {
        const float s = static_cast<float>(v) * k;
        return static_cast<uint8_t>(s >= 255.f ? 255.f : s + 0.5f);
    };
    return {shade(c.r), shade(c.g), shade(c.b), c.a};
}

// Equal colours share a slot. Colours are only appended, so a slot handed out earlier keeps its
// number and uvs made from it stay valid.
int Palette::Slot(engine::Color c) {
    for (std::size_t i = 0; i < colors.size(); ++i)
        if (colors[i] == c) return static_cast<int>(i);
    colors.push_back(c);
    return static_cast<int>(colors.size()) - 1;
}

namespace {

// Sampling at the centre of a block keeps texture filtering away from the neighbouring colours.
constexpr int kBlock = 4;  // a palette colour is a block this wide, sampled at its centre

struct Face {
    engine::Vec3 a, b, c;
    engine::Vec3 normal;  // unit
};

// The triangles of a unit box under `m`, in the box mesh's order.
std::vector<Face> BoxFaces(const engine::Mat4& m) {
    const auto& box = *engine::Mesh::Box();
    std::vector<Face> out;
    for (std::size_t t = 0; t + 2 < box.indices.size(); t += 3) {
        Face f{m.TransformPoint(box.positions[static_cast<std::size_t>(box.indices[t])]),
               m.TransformPoint(box.positions[static_cast<std::size_t>(box.indices[t + 1])]),
               m.TransformPoint(box.positions[static_cast<std::size_t>(box.indices[t + 2])]),
               {}};
        // Taken from the transformed corners, so uneven scaling cannot skew it. A triangle without
        // area gets an up normal instead of a division by zero.
        const engine::Vec3 n = engine::Cross(f.b - f.a, f.c - f.a);
        f.normal = n.SqrLength() > 0 ? n.Normalized() : engine::Vec3{0, 1, 0};
        out.push_back(f);
    }
    return out;
}

engine::Mat4 PartMatrix(const BoxPart& p) {
    return engine::Mat4::TRS(p.center, engine::Quat::Identity(), p.size);
}

// Must use the same slot layout as FillBlock. Slot 8 with 30 a row in a 120 pixel wide image has
// its centre at x 8 * 4 + 2 = 34, so u is 34 / 120.
engine::Vec2 BlockUv(int slot, int perRow, int x0, int y0, int w, int h) {
    const int bx = x0 + (slot % perRow) * kBlock + kBlock / 2;
    const int by = y0 + (slot / perRow) * kBlock + kBlock / 2;
    return {static_cast<float>(bx) / static_cast<float>(w),
            static_cast<float>(by) / static_cast<float>(h)};
}

void FillBlock(engine::Image& img, int slot, int perRow, int x0, int y0, engine::Color c) {
    const int bx = x0 + (slot % perRow) * kBlock, by = y0 + (slot / perRow) * kBlock;
    for (int y = 0; y < kBlock; ++y)
        for (int x = 0; x < kBlock; ++x) img.Set(bx + x, by + y, c);
}

}  // namespace

// The mesh stays in the model's own units and unturned; kModelEuler only enters the depth order
// and the lighting. The baked light therefore matches the scene while the model's node has that
// rotation.
ModelLook BakeModel(const std::vector<engine::Color>& skins,
                    const engine::DirectionalLight& light) {
    const std::vector<BoxPart>& parts = ModelParts();
    const engine::Quat turn = engine::Quat::Euler(kModelEuler);
    const engine::Vec3 f = ViewForward();
    // Far parts first, as the renderer sorts separate objects; equal depths keep part order.
    std::vector<std::size_t> order(parts.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return engine::Dot(turn * parts[a].center, f) > engine::Dot(turn * parts[b].center, f);
    });
    // One slot for each face of each part: five parts give 30 slots, a palette 120 pixels wide.
    const int slots = static_cast<int>(parts.size()) * 6;
    // Without skins there is still one row, in which the body keeps its own colour. Six skins give
    // six rows, and rowV is 4 / 24.
    const int rows = std::max<int>(1, static_cast<int>(skins.size()));
    ModelLook look;
    look.palette = engine::Image(slots * kBlock, rows * kBlock, engine::Color::White());
    look.rowV = static_cast<float>(kBlock) / static_cast<float>(rows * kBlock);
    auto mesh = std::make_shared<engine::Mesh>();
    for (std::size_t pi : order) {
        const std::vector<Face> faces = BoxFaces(PartMatrix(parts[pi]));
        for (std::size_t t = 0; t < faces.size(); ++t) {
            const Face& face = faces[t];
            // Relies on the box mesh listing both triangles of a face together: triangles 4 and 5
            // of part 1 both get slot 1 * 6 + 2 = 8. The slot comes from the part's index, not its
            // place in the drawing order.
            const int slot = static_cast<int>(pi) * 6 + static_cast<int>(t / 2);
            const engine::Vec3 worldNormal = turn * face.normal;
            for (int r = 0; r < rows; ++r) {
                // Only the body differs between rows. The other parts repeat their colour in every
                // row, so moving the uv offset to another skin leaves them unchanged.
                const engine::Color base = pi == 0 && !skins.empty()
                                               ? skins[static_cast<std::size_t>(r)]
                                               : parts[pi].color;
                FillBlock(look.palette, slot, slots, 0, r * kBlock, Lit(base, worldNormal, light));
            }
            const engine::Vec2 uv =
                BlockUv(slot, slots, 0, 0, look.palette.width, look.palette.height);
            const int base = static_cast<int>(mesh->positions.size());
            // Corners are not shared between triangles, as each face needs its own uv; the same uv
            // three times gives one flat colour.
            mesh->positions.insert(mesh->positions.end(), {face.a, face.b, face.c});
            mesh->uvs.insert(mesh->uvs.end(), {uv, uv, uv});
            mesh->indices.insert(mesh->indices.end(), {base, base + 1, base + 2});
        }
    }
    mesh->RecalculateBounds();
    look.mesh = std::move(mesh);
    return look;
}

}  // namespace StreetBake

namespace {

constexpr int kBlock = 4;
// 64 + 2 = 66 pixels a side.
constexpr int kLookCell = StreetArt::kRoadImageSize + 2;  // a look with a 1 px border
constexpr int kAtlasColumns = 7;
constexpr int kPaletteCell = StreetArt::kRoadLookCount;  // the cell after the looks
// 66 / 4 gives 16 blocks a row. White plus at most six faces for each of two tile parts is 13
// colours, so the palette fits in the first row of its cell.
constexpr int kPerRow = kLookCell / kBlock;
constexpr int kAtlasW = kAtlasColumns * kLookCell;
// Rounds up to whole rows with the palette cell counted: (37 + 7) / 7 = 6 rows, 396 pixels. The
// palette cell 37 is then in column 2 of row 5, at (132, 330).
constexpr int kAtlasH = ((kPaletteCell + kAtlasColumns) / kAtlasColumns) * kLookCell;

engine::Vec2 CellOrigin(int cell) {
    return {static_cast<float>((cell % kAtlasColumns) * kLookCell),
            static_cast<float>((cell / kAtlasColumns) * kLookCell)};
}

// A road tile's quad as the road template draws it: flat, picture top along +z.
constexpr engine::Vec3 kRoadQuad[4] = {
    {-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}};
// Corner by corner with kRoadQuad; v 0 is the picture's top row and belongs to the +z edge.
constexpr engine::Vec2 kRoadUv[4] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
// Build puts every road at this height, whatever y its data holds.
constexpr float kRoadLift = 0.01f;

}  // namespace

// Cells are centred on whole numbers, so chunk 0 covers -0.5 to 15.5: x 15 gives 0, 16 gives 1 and
// -1 gives -1, as floor rounds down below zero too. The casts through uint32_t keep a negative z
// from spreading its sign bits over x's half. ShowInView decodes this layout, so change both
// together.
uint64_t StreetGround::KeyOf(engine::Vec3 p) {
    const auto x = static_cast<int32_t>(std::floor((p.x + 0.5f) / kChunk));
    const auto z = static_cast<int32_t>(std::floor((p.z + 0.5f) / kChunk));
    return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(z);
}

// The light is read once here and baked into the colours; a later change of light needs another
// Setup and newly made chunk meshes. Without a renderer the quads are still built, so chunks get
// their geometry with a plain coloured material.
void StreetGround::Setup(engine::RenderSystem* rs, engine::Node* root, int layer) {
    root_ = engine::Handle<engine::Node>(root);
    layer_ = layer;
    const engine::DirectionalLight light = rs ? rs->light : engine::DirectionalLight{};
    const engine::Vec3 f = StreetBake::ViewForward();
    const engine::Mat4 tile =
        engine::Mat4::TRS({}, engine::Quat::Euler(StreetBake::kTileEuler), StreetBake::kTileScale);
    engine::Image atlas(kAtlasW, kAtlasH, engine::Color::White());
    const engine::Vec2 pal = CellOrigin(kPaletteCell);
    const int px = static_cast<int>(pal.x), py = static_cast<int>(pal.y);
    StreetBake::Palette palette;
    // Writes the colour's block into the atlas and returns its centre, so it has to run before the
    // atlas becomes a texture.
    auto uvOf = [&](engine::Color c) {
        const int slot = palette.Slot(c);
        const int bx = px + (slot % kPerRow) * kBlock, by = py + (slot / kPerRow) * kBlock;
        for (int y = 0; y < kBlock; ++y)
            for (int x = 0; x < kBlock; ++x) atlas.Set(bx + x, by + y, c);
        return engine::Vec2{static_cast<float>(bx + kBlock / 2) / kAtlasW,
                            static_cast<float>(by + kBlock / 2) / kAtlasH};
    };
    whiteUv_ = uvOf(engine::Color::White());
    // Only the faces the camera sees: the others are culled at every frame anyway.
    tileQuads_.clear();
    for (const StreetBake::BoxPart& part : StreetBake::TileParts()) {
        std::vector<Quad>& quads = tileQuads_.emplace_back();
        // Places the part in tile units first, then turns and scales it to world units around the
        // cell's position, which MakeMesh adds.
        const engine::Mat4 m =
            tile * engine::Mat4::TRS(part.center, engine::Quat::Identity(), part.size);
        const auto& box = *engine::Mesh::Box();
        // The box is four corners a face, drawn as (0, 1, 2) and (0, 2, 3).
        for (std::size_t v = 0; v + 3 < box.positions.size(); v += 4) {
            Quad q;
            for (std::size_t k = 0; k < 4; ++k) q.p[k] = m.TransformPoint(box.positions[v + k]);
            const engine::Vec3 n = engine::Cross(q.p[1] - q.p[0], q.p[2] - q.p[0]);
            // A normal pointing along the view belongs to a hidden face; faces without area go as
            // well. Three of a box's six faces remain. This holds only while the cameras keep the
            // direction of ViewForward.
            if (engine::Dot(n, f) >= 0 || n.SqrLength() <= 0) continue;
            q.uv = uvOf(StreetBake::Lit(part.color, n.Normalized(), light));
            quads.push_back(q);
        }
    }
    material_ = engine::Material{};
    // The palette already contains the light; a lit material would apply it twice.
    material_.lit = false;
    if (!rs) {
        material_.color = StreetArt::kTile;
        return;
    }
    for (int look = 0; look < StreetArt::kRoadLookCount; ++look) {
        const engine::Image img = StreetArt::DrawRoadLook(look);
        const engine::Vec2 o = CellOrigin(look);
        // The border repeats the picture's edge, so filtering at a tile's rim stays inside.
        for (int y = -1; y <= img.height; ++y)
            for (int x = -1; x <= img.width; ++x)
                atlas.Set(
                    static_cast<int>(o.x) + 1 + x, static_cast<int>(o.y) + 1 + y,
                    img.At(std::clamp(x, 0, img.width - 1), std::clamp(y, 0, img.height - 1)));
    }
    // Uploaded last, once both the palette blocks and the road looks are in the image.
    material_.texture = rs->renderer().CreateTexture(atlas);
}

// Maps 0 to 1 within a look's picture to the atlas, with the + 1 skipping the border. Look 8
// starts at (66, 66), so its u runs from 67 / 462 to 131 / 462.
engine::Vec2 StreetGround::RoadUv(int look, engine::Vec2 uv) const {
    const engine::Vec2 o = CellOrigin(look);
    return {(o.x + 1 + uv.x * StreetArt::kRoadImageSize) / kAtlasW,
            (o.y + 1 + uv.y * StreetArt::kRoadImageSize) / kAtlasH};
}

// Keeps the node, hidden and without a mesh, for MakeMesh to fill again. The lists of cells and
// roads are left to the caller.
void StreetGround::Drop(Chunk& chunk) {
    chunk.made = false;
    if (engine::Node* n = chunk.node.Get()) {
        n->SetActive(false);
        if (auto* r = n->GetComponent<engine::MeshRenderer>()) r->mesh = nullptr;
    }
}

// Entries and nodes stay for reuse. As nothing counts as made afterwards, the next Build leaves
// the meshes to ShowInView or ShowAll.
void StreetGround::Clear() {
    for (auto& [key, chunk] : chunks_) {
        chunk.cells.clear();
        chunk.roads.clear();
        Drop(chunk);
    }
}

// Pass the full lists of cells and roads even with `places`: an affected chunk is emptied and
// refilled from them, so anything left out would vanish from it.
void StreetGround::Build(const std::vector<engine::Vec3>& cells, const std::vector<RoadTile>& roads,
                         const std::vector<engine::Vec3>* places) {
    std::unordered_set<uint64_t> dirty;
    if (places) {
        for (const engine::Vec3& p : *places) dirty.insert(KeyOf(p));
        // An empty list means nothing changed, unlike a null pointer, which means every chunk.
        if (dirty.empty()) return;
    }
    auto wanted = [&](uint64_t key) { return !places || dirty.contains(key); };
    std::vector<uint64_t> remake;  // shown before: made again at once
    auto empty = [&](uint64_t key, Chunk& chunk) {
        // Has to be read before Drop resets the flag.
        if (chunk.made) remake.push_back(key);
        chunk.cells.clear();
        chunk.roads.clear();
        Drop(chunk);
    };
    // A few places look up their chunks rather than walk all of them.
    if (places) {
        for (const uint64_t key : dirty)
            if (auto it = chunks_.find(key); it != chunks_.end()) empty(key, it->second);
    } else {
        for (auto& [key, chunk] : chunks_) empty(key, chunk);
    }
    for (const engine::Vec3& c : cells)
        if (const uint64_t k = KeyOf(c); wanted(k)) chunks_[k].cells.push_back(c);
    for (const RoadTile& r : roads) {
        const engine::Vec3 p{r.info.position.x, kRoadLift, r.info.position.z};
        if (const uint64_t k = KeyOf(p); wanted(k)) chunks_[k].roads.emplace_back(p, r.look);
    }
    // Runs after the refill so the mesh shows the new content. A chunk that ended up empty is
    // turned away by MakeMesh and stays hidden.
    for (uint64_t key : remake) MakeMesh(chunks_[key]);
}

void StreetGround::ShowAll() {
    for (auto& [key, chunk] : chunks_)
        if (!chunk.made) MakeMesh(chunk);
}

// Finds the ground rectangle, along x and z, around the view's four corners. With a turned camera
// it is larger than the view itself, so some chunks just outside are made too. Chunks keep their
// mesh when they leave the view.
void StreetGround::ShowInView(const engine::Camera& cam) {
    const engine::RectF pr = cam.pixelRect();
    const engine::Node& n = cam.node();
    const engine::Vec3 f = n.forward();
    // A view level with the ground never meets it, and f.y is divided by below.
    if (pr.Empty() || cam.orthographicSize <= 0 || std::fabs(f.y) < 1e-4f) return;
    // orthographicSize is half the view's height: size 5 in a 1920 x 1080 rectangle gives a half
    // width of about 8.89.
    const float halfH = cam.orthographicSize, halfW = halfH * pr.w / pr.h;
    const engine::Vec3 at = n.position(), right = n.right(), up = n.up();
    float x0 = 1e30f, x1 = -1e30f, z0 = 1e30f, z1 = -1e30f;
    // Where the view's corners meet the ground; a tile reaches half a unit past its cell.
    for (float sx : {-1.f, 1.f})
        for (float sy : {-1.f, 1.f}) {
            const engine::Vec3 q = at + right * (sx * halfW) + up * (sy * halfH);
            // Follows the view direction from the corner to y = 0; the distance may be negative
            // for a corner below the ground.
            const engine::Vec3 g = q + f * (-q.y / f.y);
            x0 = std::min(x0, g.x - 1);
            x1 = std::max(x1, g.x + 1);
            z0 = std::min(z0, g.z - 1);
            z1 = std::max(z1, g.z + 1);
        }
    for (auto& [key, chunk] : chunks_) {
        if (chunk.made || (chunk.cells.empty() && chunk.roads.empty())) continue;
        // Undoes KeyOf: the cast to int32_t brings back the sign, and the half unit puts the edge
        // of chunk 0 at -0.5.
        const float cx = static_cast<float>(static_cast<int32_t>(key >> 32)) * kChunk - 0.5f;
        const float cz =
            static_cast<float>(static_cast<int32_t>(key & 0xffffffffu)) * kChunk - 0.5f;
        if (cx > x1 || cx + kChunk < x0 || cz > z1 || cz + kChunk < z0) continue;
        MakeMesh(chunk);
    }
}

void StreetGround::MakeMesh(Chunk& chunk) {
    engine::Node* par = root_.Get();
    // Leaves `made` false, so a chunk that gets content later is still picked up.
    if (!par || (chunk.cells.empty() && chunk.roads.empty())) return;
    const engine::Vec3 f = StreetBake::ViewForward();
    // What the renderer would have drawn apart, farthest first: each tile part and road at
    // its centre's depth; ties in a fixed order, so a chunk is the same however it came.
    struct Item {
        float depth;
        int kind;  // tile part index, or the part count for a road
        engine::Vec3 pos;
        int look;
    };
    const int roadKind = static_cast<int>(tileQuads_.size());
    std::vector<Item> items;
    items.reserve(chunk.cells.size() * tileQuads_.size() + chunk.roads.size());
    const engine::Mat4 tile =
        engine::Mat4::TRS({}, engine::Quat::Euler(StreetBake::kTileEuler), StreetBake::kTileScale);
    const auto& parts = StreetBake::TileParts();
    std::size_t quads = chunk.roads.size();
    for (const engine::Vec3& c : chunk.cells)
        for (int k = 0; k < roadKind; ++k) {
            // Depth is taken at the part's centre, not at the faces kept. With the view looking
            // down, a cell's edge, centred 0.025 lower than its top, is deeper and is drawn first.
            const engine::Vec3 centre =
                c + tile.TransformPoint(parts[static_cast<std::size_t>(k)].center);
            items.push_back({engine::Dot(centre, f), k, c, 0});
            quads += tileQuads_[static_cast<std::size_t>(k)].size();
        }
    for (const auto& [p, look] : chunk.roads)
        items.push_back({engine::Dot(p, f), roadKind, p, look});
    // Depth is compared with a and b swapped, which sorts it descending while the rest ascends. At
    // equal depth tile parts come before roads. std::sort does not keep the order of equal items,
    // hence the position as the last key.
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return std::tie(b.depth, a.kind, a.pos.x, a.pos.z) <
               std::tie(a.depth, b.kind, b.pos.x, b.pos.z);
    });
    auto mesh = std::make_shared<engine::Mesh>();
    mesh->positions.reserve(quads * 4);
    mesh->uvs.reserve(quads * 4);
    mesh->indices.reserve(quads * 6);
    // Appends four corners of its own for each quad, with the triangles in the order Quad
    // describes. Calls must come in sorted order, since the index order is the drawing order.
    auto add = [&](const engine::Vec3(&p)[4], engine::Vec3 at, const engine::Vec2(&uv)[4]) {
        const int base = static_cast<int>(mesh->positions.size());
        for (int k = 0; k < 4; ++k) {
            mesh->positions.push_back(at + p[k]);
            mesh->uvs.push_back(uv[k]);
        }
        mesh->indices.insert(mesh->indices.end(),
                             {base, base + 1, base + 2, base, base + 2, base + 3});
    };
    for (const Item& it : items) {
        if (it.kind < roadKind) {
            for (const Quad& q : tileQuads_[static_cast<std::size_t>(it.kind)])
                add(q.p, it.pos, {q.uv, q.uv, q.uv, q.uv});
            continue;
        }
        // A look outside the table would address a wrong atlas cell, so it gets the white block at
        // all four corners.
        const bool known = it.look >= 0 && it.look < StreetArt::kRoadLookCount;
        engine::Vec2 uv[4];
        for (int i = 0; i < 4; ++i) uv[i] = known ? RoadUv(it.look, kRoadUv[i]) : whiteUv_;
        add(kRoadQuad, it.pos, uv);
    }
    mesh->RecalculateBounds();
    engine::Node* n = chunk.node.Get();
    // Created on first use only; after a Drop the same node and renderer are filled again.
    if (!n) {
        n = par->engine().CreateNode("GroundChunk", par);
        n->SetLayer(layer_);
        auto* r = n->AddComponent<engine::MeshRenderer>();
        // Under everything that stands on the ground, whatever its depth.
        r->sortingOrder = -1;
        chunk.node = engine::Handle<engine::Node>(n);
    }
    auto* r = n->GetComponent<engine::MeshRenderer>();
    // Set at every making, so a chunk made again after another Setup takes the new texture.
    r->material = material_;
    r->mesh = std::shared_ptr<const engine::Mesh>(std::move(mesh));
    n->SetActive(true);
    // From here on ShowInView and ShowAll skip the chunk until Drop clears the flag.
    chunk.made = true;
}

// The street seen from far out: every cell one flat square coloured by what stands on it,
// every block one box, roads plain strips. It is built from the map and the road tiles the
// street shows, as two merged meshes (flat squares, boxes) per square chunk of the grid, and
// brought up to date chunk by chunk: a chunk whose squares did not change keeps its meshes.
//
// Past showSize of the main camera's zoom the camera draws these instead of the detailed
// street's layers; below hideSize the detailed street comes back. The detailed street stays
// built and its colliders stay in place, so taps and drags pick as they do close up. While the
// street's option buttons or share toggles are out, the detailed street shows: they live on
// its layers.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/street/model/MapData.h"
#include "app/street/model/RoadGrid.h"
#include "app/street/model/StreetRules.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Node.h"
#include "engine/core/Object.h"
#include "engine/render/Mesh.h"

namespace engine {
class Camera;
}

namespace StreetLodLayers {
constexpr int kLod = 12;   // the zoomed-out street
constexpr int kOver = 13;  // drawn over either street: the held block, the drop highlight
// The detailed street's layers (default and "Gird").
constexpr uint32_t kDetailMask = (1u << 0) | (1u << 8);
}  // namespace StreetLodLayers

// One unit square of the grid as the far view draws it.
struct LodSquare {
    float x = 0, z = 0;
    uint8_t ground = 0;  // palette index of the flat square
    uint8_t box = 0;     // palette index of the box standing on it; 0: none
    bool operator==(const LodSquare&) const = default;
};

namespace LodPalette {
enum : uint8_t {
    kNone = 0,
    kRoad = 1,
    kTile = 2,
    kSkinTile = 3,  // + skin, kSkinCount of them
};
constexpr int kSkinCount = 6;
constexpr uint8_t kSkinBox = kSkinTile + kSkinCount;
constexpr uint8_t kSystemTile = kSkinBox + kSkinCount;  // + (type - 2) for types 2, 3, 4
constexpr uint8_t kSystemBox = kSystemTile + 3;
constexpr int kCount = kSystemBox + 3;
constexpr int kTexels = 4;  // a colour's square in the palette picture

const std::vector<engine::Color>& Colors();
// The palette as a picture: colour i fills texels [i * kTexels, (i + 1) * kTexels).
engine::Image Picture();
engine::Vec2 Uv(uint8_t index);
// The palette index a uv of the meshes names.
int IndexOfUv(engine::Vec2 uv);

uint8_t GroundOf(const GirdData& cell);
uint8_t BoxOf(const GirdData& cell);
}  // namespace LodPalette

struct LodChunkMeshes {
    std::shared_ptr<engine::Mesh> flat;   // null when the chunk has no square
    std::shared_ptr<engine::Mesh> boxes;  // null when no block stands in it
};

class StreetLod : public engine::Component {
public:
    static inline StreetLod* Instance = nullptr;
    static constexpr int kChunk = 16;  // chunk side in grid squares
    // A box's half width: under half a cell's width on screen, so the boxes of two cells
    // never overlap there and their draw order cannot matter.
    static constexpr float kBoxHalf = 0.25f;
    static constexpr float kBoxHeight = 0.45f;
    static constexpr float kFlatHeight = 0.005f;

    float showSize = 16;  // orthographic half height past which the far view shows
    float hideSize = 14;  // ... and under which the detailed street returns

    using ChunkKey = std::pair<int, int>;  // chunk column (x) and row (z)
    using Squares = std::map<ChunkKey, std::vector<LodSquare>>;

    // The squares of a street by chunk. A chunk's list is sorted by place (z, then x), and at
    // one place by colour: a road (the lowest colour of a square) comes before a cell there,
    // so the cell is drawn over it. The list depends only on what stands where, never on the
    // order of the roads or the cells, so a chunk can be listed from what it holds alone.
    static Squares SquaresOf(const GirdDic& map, const std::vector<RoadTile>& roads);
    // The same, with the cell record of each square (null for a road) in `sources`.
    using Sources = std::map<ChunkKey, std::vector<const GirdData*>>;
    static Squares SquaresOf(const GirdDic& map, const std::vector<RoadTile>& roads,
                             Sources* sources);
    static ChunkKey ChunkOf(float x, float z);
    // One chunk's meshes: same-coloured runs of whole squares merged into rectangles, boxes
    // with only the faces that can face a camera looking along viewDir, farthest first.
    static LodChunkMeshes BuildChunk(const std::vector<LodSquare>& squares, engine::Vec3 viewDir);

    // The street changed: its chunks are brought up to date before the far view next shows.
    static void Changed();
    // These cells' blocks changed in place (the cells stayed): their chunks are built again
    // from the squares they showed with these cells' new looks, unless a move lists them.
    static void BlocksChanged(std::span<const GirdData* const> cells);
    // What a move of cells did, told by the street's catch-up: `gone` left the places `goneAt`
    // (their records are never read: they may be freed by now), `came` stand where they are
    // now. Their chunks are listed again from the cells each chunk holds and the road grid.
    static void CellsMoved(std::span<const GirdData* const> gone, std::span<const ::Vec3> goneAt,
                           std::span<const GirdData* const> came);
    // The squares at these places (x and z; y is not read) may differ although no cell came
    // or went there: roads came or went. Their chunks are listed again as CellsMoved does.
    // Chunks none of these notes names are trusted as they are: together with BlocksChanged
    // they name every place whose square came, went or changed colour.
    // More places than kAreaPlaces, or most of the chunks, bring the whole street up to date.
    static void AreaChanged(std::span<const engine::Vec3> places);
    static constexpr std::size_t kAreaPlaces = 4096;
    // Brings every chunk up to date with this street now, whatever was noted; returns how
    // many were built again.
    int Refresh(const GirdDic& map, const std::vector<RoadTile>& roads);
    // Brings the chunks up to date as Changed, CellsMoved, AreaChanged and BlocksChanged asked
    // (every chunk when the camera turned since they were built); returns how many were built
    // again. `grid` tells where each of `roads` stands; without a valid one a noted chunk
    // brings the whole street up to date.
    int RefreshNoted(const GirdDic& map, const std::vector<RoadTile>& roads,
                     const RoadGrid* grid = nullptr);
    // How the last refresh went: nothing to do, blocks redrawn in their chunks, noted chunks
    // listed again, or the whole street listed.
    enum class Pass { kNone, kBlocks, kChunks, kStreet };
    Pass lastPass() const { return lastPass_; }
    // Where the chunks differ from a whole listing of this street; empty when they do not.
    std::string Differs(const GirdDic& map, const std::vector<RoadTile>& roads) const;

    bool shown() const { return shown_; }
    bool dirty() const { return dirty_ || !pending_.empty() || !area_.empty(); }
    // Shows the far view or the detailed street at once (the zoom decides again next frame).
    void Show(bool far);
    engine::Node* root() const { return root_.Get(); }
    std::size_t chunkCount() const { return chunks_.size(); }
    // How many chunk meshes were built since the start.
    std::size_t chunksBuilt() const { return chunksBuilt_; }
    const LodChunkMeshes* ChunkMeshes(ChunkKey key) const;
    // What a chunk shows, as of the last refresh.
    const std::vector<LodSquare>* ChunkSquares(ChunkKey key) const;

protected:
    void Awake() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    struct Chunk {
        std::vector<LodSquare> squares;
        // Each square's cell, null for a road. Only read once no move names it as gone: a
        // record that left may be freed.
        std::vector<const GirdData*> sources;
        LodChunkMeshes meshes;
        engine::Handle<engine::Node> node;
    };
    // A cell that left a chunk or came to one, in the order the catch-ups told them.
    struct Move {
        const GirdData* cell;
        ChunkKey key;
        bool came;
    };
    engine::Camera* MainCamera() const;
    // The street's options or share toggles are out: they draw on the detailed layers.
    static bool OptionsOut();
    void RefreshFromStreet();
    void NoteBlocks(std::span<const GirdData* const> cells);
    void NoteArea(ChunkKey key);
    void NoteMoves(std::span<const GirdData* const> gone, std::span<const ::Vec3> goneAt,
                   std::span<const GirdData* const> came);
    void SetDirty();
    bool Turned() const;
    // Builds the chunks whose blocks changed; returns how many.
    int RefreshPending();
    using Listing =
        std::map<ChunkKey, std::pair<std::vector<LodSquare>, std::vector<const GirdData*>>>;
    // The noted chunks listed again from the cells they hold and the grid's roads; false
    // when the notes do not fit what the chunks hold.
    bool ListNoted(const std::vector<RoadTile>& roads, const RoadGrid& grid, Listing& out) const;
    int RefreshArea(const GirdDic& map, const std::vector<RoadTile>& roads, const RoadGrid& grid);
    // Builds the chunks of `keys` from their squares as patched in place, but for those listed
    // again in `listed`; returns how many.
    int BuildPatched(const std::set<ChunkKey>& keys, const Listing* listed);
    void DropChunk(std::map<ChunkKey, Chunk>::iterator it);
    void ShowChunk(Chunk& chunk);
    engine::Node* TakeNode();

    std::map<ChunkKey, Chunk> chunks_;
    std::set<ChunkKey> pending_;  // chunks whose squares changed since they were built
    std::set<ChunkKey> area_;     // chunks to list again from what they hold
    std::vector<Move> moves_;     // cells that left or came to chunks of area_
    std::size_t chunksBuilt_ = 0;
    std::vector<engine::Handle<engine::Node>> spare_;  // chunk nodes no chunk uses now
    engine::Handle<engine::Node> root_;
    engine::Material material_;
    engine::Vec3 viewDir_;
    bool shown_ = false;
    bool dirty_ = true;
    bool applied_ = false;
    Pass lastPass_ = Pass::kNone;
};

/*
 * Turns the street into coloured unit squares grouped by chunk, merges each chunk into a flat mesh
 * and a box mesh, and swaps the camera's layers by zoom between this far view and the detailed
 * street. Squares come from a whole listing of map and roads or, for noted chunks, from the cells
 * those already hold; both ways end in the same sort, so lists can be compared and unchanged
 * chunks skipped. Change notes gather in dirty_, area_, moves_ and pending_ until the far view is
 * due and Show refreshes. Awake has to run before a refresh, as chunk nodes hang under its root.
 */
#include "app/street/scene/StreetLod.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>

#include "app/street/scene/BuildSystem.h"
#include "app/street/scene/GameSystem.h"
#include "app/street/scene/StreetArt.h"
#include "app/street/scene/StreetScene.h"
#include "engine/core/Engine.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/window/Graphics.h"

namespace {

// Blends each channel on its own, t = 0 giving a and t = 1 giving b; alpha is 255 whatever the
// inputs hold. For t = 0.45, channels 100 and 255 give 55 + 114.75, rounded to 170.
engine::Color Mix(engine::Color a, engine::Color b, float t) {
    auto m = [t](uint8_t x, uint8_t y) {
        return static_cast<uint8_t>(
            std::lround(static_cast<float>(x) * (1 - t) + static_cast<float>(y) * t));
    };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), 255};
}

// A missing record, a missing id and an empty id all count as no block, so GroundOf and BoxOf may
// read buildData once this is true.
bool HasBlockId(const GirdData& c) {
    return c.buildData && c.buildData->id && !c.buildData->id->empty();
}

// Lets small float error pass: 3.00005 counts as whole, 3.001 does not. SortChunk tests for exact
// whole numbers instead.
bool Whole(float v) {
    return std::abs(v - std::round(v)) < 1e-4f;
}

// Rounds towards minus infinity, where plain division rounds towards zero and would put -1 and 1
// in the same chunk. With d = 16, -1 and -16 give -1, and -17 gives -2. d must be positive.
int FloorDiv(int v, int d) {
    return v >= 0 ? v / d : -((-v + d - 1) / d);
}

// The chunk a square at (x, z) is in: the grid square that holds it, rounded half up.
inline StreetLod::ChunkKey KeyOf(float x, float z) {
    // With chunks of 16, x = 15.4 is grid square 15 in chunk 0, while x = 15.5 is already square
    // 16 in chunk 1.
    const int gx = static_cast<int>(std::floor(x + 0.5f));
    const int gz = static_cast<int>(std::floor(z + 0.5f));
    return {FloorDiv(gx, StreetLod::kChunk), FloorDiv(gz, StreetLod::kChunk)};
}

constexpr std::size_t kAhead = 16;  // cells fetched ahead of the one read

// A hint to the cache: it changes timing, never a result.
void Prefetch(const GirdData* c) {
    __builtin_prefetch(&c->posX);
    __builtin_prefetch(&c->buildData);
}

// A cell may have no buildData, so null is turned away before the field addresses are formed.
void Prefetch(const BuildData* b) {
    if (!b) return;
    __builtin_prefetch(&b->id);
    __builtin_prefetch(&b->skin);
}

// The order of a chunk's list: by place, then by colour.
bool Before(const LodSquare& a, const LodSquare& b) {
    // Squares that tie here are equal in all four fields. The sorted list is therefore the same
    // whatever order the squares came in, and Refresh can compare lists with ==.
    if (a.z != b.z) return a.z < b.z;
    if (a.x != b.x) return a.x < b.x;
    if (a.ground != b.ground) return a.ground < b.ground;
    return a.box < b.box;
}

// Puts a chunk's squares, and the sources beside them, in the order of a chunk's list.
void SortChunk(std::vector<LodSquare>& squares, std::vector<const GirdData*>* sources) {
    // An empty list counts as sorted, so squares.front() below has a square to read.
    if (std::is_sorted(squares.begin(), squares.end(), Before)) return;
    const std::size_t n = squares.size();
    // Squares on whole places of the chunk's grid go by place in one pass; only those that
    // share a place are compared.
    constexpr int kSide = StreetLod::kChunk;
    // The first square names the chunk for the whole list. The origin is kept in 64 bits so that
    // key times side cannot overflow.
    const StreetLod::ChunkKey key = KeyOf(squares.front().x, squares.front().z);
    const int64_t ox = int64_t{key.first} * kSide, oz = int64_t{key.second} * kSide;
    // The highest place is 15 * 16 + 15 = 255, which just fits a byte; a larger kChunk would need
    // a wider type here.
    std::vector<uint8_t> place(n);
    bool onGrid = true;
    for (std::size_t i = 0; i < n && onGrid; ++i) {
        const LodSquare& q = squares[i];
        const int64_t ix = static_cast<int64_t>(q.x) - ox, iz = static_cast<int64_t>(q.z) - oz;
        // The test is exact because the place comes from a truncating cast: 2.99999 would land on
        // place 2, although Before sorts it after 2. One such square sends the whole list to the
        // comparing sort, and the places filled so far are dropped.
        onGrid = std::floor(q.x) == q.x && std::floor(q.z) == q.z && ix >= 0 && ix < kSide &&
                 iz >= 0 && iz < kSide;
        place[i] = static_cast<uint8_t>(iz * kSide + ix);
    }
    if (!onGrid) {
        // Pairs keep each source beside its square through the sort. Identical squares may swap
        // their sources, which is why Differs sorts the sources before it compares them.
        std::vector<std::pair<LodSquare, const GirdData*>> both;
        both.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            both.emplace_back(squares[i], sources ? (*sources)[i] : nullptr);
        std::sort(both.begin(), both.end(),
                  [](const auto& a, const auto& b) { return Before(a.first, b.first); });
        for (std::size_t i = 0; i < n; ++i) {
            squares[i] = both[i].first;
            if (sources) (*sources)[i] = both[i].second;
        }
        return;
    }
    // A count for place p goes one slot up, so after the running sum end[p] is where p's run
    // starts. Places 0, 0, 2 count as end[1] = 2 and end[3] = 1, and sum to starts 0, 2, 2 for
    // places 0, 1, 2.
    std::array<uint32_t, kSide * kSide + 1> end{};
    for (const uint8_t p : place) ++end[p + 1u];
    for (std::size_t b = 1; b < end.size(); ++b) end[b] += end[b - 1];
    std::vector<LodSquare> sorted(n);
    std::vector<const GirdData*> sortedSources(sources ? n : 0);
    for (std::size_t i = 0; i < n; ++i) {
        // Takes the next free slot of the run and moves the mark on, so when the pass is over each
        // start has become that run's end.
        const uint32_t at = end[place[i]]++;
        sorted[at] = squares[i];
        if (sources) sortedSources[at] = (*sources)[i];
    }
    // Now end[b] is where place b's run ends; a road and cells at one place go by colour.
    for (std::size_t b = 0, from = 0; b + 1 < end.size(); from = end[b++])
        for (std::size_t i = from + 1; i < end[b]; ++i)
            for (std::size_t j = i; j > from && Before(sorted[j], sorted[j - 1]); --j) {
                // An insertion sort inside one run: j stops at from, so no square leaves its
                // place's run, and the sources swap in step to stay paired.
                std::swap(sorted[j], sorted[j - 1]);
                if (sources) std::swap(sortedSources[j], sortedSources[j - 1]);
            }
    squares = std::move(sorted);
    if (sources) *sources = std::move(sortedSources);
}

// Reads the record and its buildData, so the cell must still be alive. The position is taken as it
// is, unrounded.
LodSquare SquareOf(const GirdData& c) {
    return LodSquare{static_cast<float>(c.posX), static_cast<float>(c.posZ),
                     LodPalette::GroundOf(c), LodPalette::BoxOf(c)};
}
// Box 0 is kNone, so no box is raised on a road.
LodSquare RoadSquare(const ::Vec3& at) {
    return LodSquare{at.x, at.z, LodPalette::kRoad, 0};
}

// Appends one face of a box: corners c + n*hn -/+ u -/+ v, wound so it faces along n.
void Face(engine::Mesh& m, engine::Vec3 c, engine::Vec3 u, engine::Vec3 v, engine::Vec2 uv) {
    // Indices are relative to the whole mesh, so the base is taken before the four corners go in.
    // Faces share no corners, as each corner carries its own face's colour.
    const int base = static_cast<int>(m.positions.size());
    m.positions.push_back(c - u - v);
    m.positions.push_back(c + u - v);
    m.positions.push_back(c + u + v);
    m.positions.push_back(c - u + v);
    for (int i = 0; i < 4; ++i) m.uvs.push_back(uv);
    // Two triangles that share the diagonal from corner 0 to corner 2. The order sets which way
    // the face looks.
    for (int i : {0, 1, 2, 0, 2, 3}) m.indices.push_back(base + i);
}

// A flat rectangle facing up over [x0, x1] x [z0, z1].
void Flat(engine::Mesh& m, float x0, float z0, float x1, float z1, engine::Vec2 uv) {
    const float y = StreetLod::kFlatHeight;
    const engine::Vec3 c{(x0 + x1) * 0.5f, y, (z0 + z1) * 0.5f};
    // u runs along z and v along x because cross(z, x) is up; with the two swapped the rectangle
    // would face down.
    Face(m, c, {0, 0, (z1 - z0) * 0.5f}, {(x1 - x0) * 0.5f, 0, 0}, uv);
}

}  // namespace

// --- palette -------------------------------------------------------------------------------

const std::vector<engine::Color>& LodPalette::Colors() {
    // Built at the first call and kept for the whole run. Every index except kNone is given a
    // colour below; kNone stays white and marks an empty place, not something to draw.
    static const std::vector<engine::Color> colors = [] {
        std::vector<engine::Color> c(kCount, engine::Color::White());
        const engine::Color white = engine::Color::White();
        // The detailed road is asphalt between pavements: from far out, their blend.
        c[kRoad] = Mix(StreetArt::kAsphalt, StreetArt::kPavement, 0.35f);
        c[kTile] = engine::Color::Hex(0xb4d9a4);
        const auto& skins = StreetArt::SkinColors();
        for (int i = 0; i < kSkinCount; ++i) {
            // With fewer skin colours than kSkinCount the last one repeats: given four, entries 4
            // and 5 take colour 3. There must be at least one.
            const engine::Color s = skins[static_cast<std::size_t>(
                std::min<int>(i, static_cast<int>(skins.size()) - 1))];
            // The ground is a paler tint of the box's colour, so the box stands out against its
            // own square.
            c[kSkinTile + i] = Mix(s, white, 0.45f);
            c[kSkinBox + i] = s;
        }
        // The system buildings' roofs, as they read from above.
        const std::array<engine::Color, 3> roofs = {engine::Color::Hex(0x8f79c9),
                                                    engine::Color::Hex(0xe87c6c),
                                                    engine::Color::Hex(0x6fb898)};
        for (int i = 0; i < 3; ++i) {
            c[kSystemTile + i] = Mix(roofs[static_cast<std::size_t>(i)], white, 0.55f);
            c[kSystemBox + i] = roofs[static_cast<std::size_t>(i)];
        }
        return c;
    }();
    return colors;
}

engine::Image LodPalette::Picture() {
    const auto& colors = Colors();
    // One row of squares: 21 colours of 4 texels make a picture 84 wide and 4 high.
    engine::Image img(kCount * kTexels, kTexels);
    for (int i = 0; i < kCount; ++i)
        for (int y = 0; y < kTexels; ++y)
            for (int x = 0; x < kTexels; ++x)
                img.Set(i * kTexels + x, y, colors[static_cast<std::size_t>(i)]);
    return img;
}

engine::Vec2 LodPalette::Uv(uint8_t index) {
    // The middle of the colour's square: no filter reaches a neighbour from there.
    return {(static_cast<float>(index) + 0.5f) / static_cast<float>(kCount), 0.5f};
}

// Undoes Uv: index 2 has u = 2.5 / 21, which times 21 is 2.5 and floors to 2. The half keeps float
// error away from the neighbouring index.
int LodPalette::IndexOfUv(engine::Vec2 uv) {
    return static_cast<int>(std::floor(uv.x * static_cast<float>(kCount)));
}

uint8_t LodPalette::GroundOf(const GirdData& cell) {
    if (!HasBlockId(cell)) return kTile;
    const int type = cell.buildData->type;
    // Types 2, 3 and 4 have colours of their own and ignore the skin: type 3 gives 15 + 3 - 2 =
    // 16. Other types go by skin.
    if (type >= 2 && type <= 4) return static_cast<uint8_t>(kSystemTile + type - 2);
    // As the detailed skins: past the last takes the last.
    const int skin = std::clamp(cell.buildData->skin, 0, kSkinCount - 1);
    return static_cast<uint8_t>(kSkinTile + skin);
}

// Chooses by the same tests as GroundOf, so a box and its ground are of one family; type 3 gives
// 18 + 3 - 2 = 19 here. A cell without a block gets kNone and so no box.
uint8_t LodPalette::BoxOf(const GirdData& cell) {
    if (!HasBlockId(cell)) return kNone;
    const int type = cell.buildData->type;
    if (type >= 2 && type <= 4) return static_cast<uint8_t>(kSystemBox + type - 2);
    // Skin -1 becomes 0 and skin 9 becomes 5, so the index cannot run into the system colours.
    const int skin = std::clamp(cell.buildData->skin, 0, kSkinCount - 1);
    return static_cast<uint8_t>(kSkinBox + skin);
}

// --- building ------------------------------------------------------------------------------

StreetLod::ChunkKey StreetLod::ChunkOf(float x, float z) {
    return KeyOf(x, z);
}

StreetLod::Squares StreetLod::SquaresOf(const GirdDic& map, const std::vector<RoadTile>& roads) {
    return SquaresOf(map, roads, nullptr);
}

StreetLod::Squares StreetLod::SquaresOf(const GirdDic& map, const std::vector<RoadTile>& roads,
                                        Sources* sources) {
    Squares out;
    // Neighbours in a group mostly share a chunk: the last one found is tried first.
    ChunkKey lastKey{};
    // Pointers into a std::map's values stay good while other keys are added, which is what makes
    // keeping them between calls possible.
    std::vector<LodSquare>* last = nullptr;
    std::vector<const GirdData*>* lastSources = nullptr;
    auto add = [&](const LodSquare& square, const GirdData* cell) {
        const ChunkKey key = ChunkOf(square.x, square.z);
        // The null test matters for the first square: lastKey starts as (0, 0), which is a real
        // chunk's key.
        if (!last || key != lastKey) {
            last = &out[key];
            if (sources) lastSources = &(*sources)[key];
            lastKey = key;
        }
        // The square and its source are pushed together, so index i names the same square in both
        // lists; SortChunk and NoteBlocks rely on that.
        last->push_back(square);
        if (lastSources) lastSources->push_back(cell);
    };
    for (const RoadTile& r : roads) add(RoadSquare(r.info.position), nullptr);
    for (const auto& [id, cells] : map)
        for (std::size_t i = 0, n = cells.size(); i < n; ++i) {
            // The cells lie apart in memory: the next ones are fetched while this one is read.
            if (i + kAhead < n) Prefetch(cells[i + kAhead].get());
            // Reading this cell's buildData pointer touches the record itself, which was asked for
            // eight cells earlier, so the two fetches are staggered.
            if (i + kAhead / 2 < n) Prefetch(cells[i + kAhead / 2]->buildData.get());
            add(SquareOf(*cells[i]), cells[i].get());
        }
    for (auto& [key, squares] : out) SortChunk(squares, sources ? &(*sources)[key] : nullptr);
    return out;
}

// Works from its arguments alone and touches no chunk or node. The squares must be of one chunk
// and in sorted order; either mesh may come back null.
LodChunkMeshes StreetLod::BuildChunk(const std::vector<LodSquare>& squares, engine::Vec3 viewDir) {
    LodChunkMeshes out;
    if (squares.empty()) return out;
    auto flat = std::make_shared<engine::Mesh>();

    // Whole squares go on a grid of the chunk, later ones over earlier ones; the rest are
    // drawn one by one where they stand.
    const ChunkKey key = ChunkOf(squares.front().x, squares.front().z);
    const int ox = key.first * kChunk, oz = key.second * kChunk;
    // Zero is kNone, so places no square writes stay empty and yield no rectangle.
    std::array<uint8_t, kChunk * kChunk> grid{};
    for (const LodSquare& s : squares) {
        if (!Whole(s.x) || !Whole(s.z)) {
            Flat(*flat, s.x - 0.5f, s.z - 0.5f, s.x + 0.5f, s.z + 0.5f, LodPalette::Uv(s.ground));
            continue;
        }
        // Rounded rather than cut off, since Whole lets 2.99995 through and a plain cast would
        // make it 2.
        const int ix = static_cast<int>(std::lround(s.x)) - ox;
        const int iz = static_cast<int>(std::lround(s.z)) - oz;
        if (ix >= 0 && ix < kChunk && iz >= 0 && iz < kChunk) {
            const int i = iz * kChunk + ix;
            // A road sorts before a cell at the same place, so the cell's colour is written last
            // and wins.
            grid[static_cast<std::size_t>(i)] = s.ground;
        }
    }
    // Greedy rectangles: a run along x, grown along z while the rows below match it.
    std::array<bool, kChunk * kChunk> used{};
    auto at = [](int x, int z) {
        const int i = z * kChunk + x;
        return static_cast<std::size_t>(i);
    };
    for (int z = 0; z < kChunk; ++z)
        for (int x = 0; x < kChunk; ++x) {
            const uint8_t c = grid[at(x, z)];
            if (c == LodPalette::kNone || used[at(x, z)]) continue;
            // Say one colour fills x 0 to 2 in row 0 and x 0 to 3 in row 1: w grows to 3 and h to
            // 2, and the square left at x = 3 becomes a rectangle of its own. Seven squares take
            // two rectangles.
            int w = 1;
            while (x + w < kChunk && grid[at(x + w, z)] == c && !used[at(x + w, z)]) ++w;
            int h = 1;
            for (; z + h < kChunk; ++h) {
                bool same = true;
                // A row joins only if its whole width matches and is free; one other colour or one
                // taken place ends the growth.
                for (int i = 0; i < w && same; ++i)
                    same = grid[at(x + i, z + h)] == c && !used[at(x + i, z + h)];
                if (!same) break;
            }
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i) used[at(x + i, z + j)] = true;
            // Squares are centred on whole places, so the one at 3 spans 2.5 to 3.5 and the edge
            // lies half a unit before the first place.
            const float x0 = static_cast<float>(ox + x) - 0.5f;
            const float z0 = static_cast<float>(oz + z) - 0.5f;
            Flat(*flat, x0, z0, x0 + static_cast<float>(w), z0 + static_cast<float>(h),
                 LodPalette::Uv(c));
        }
    // A mesh without faces is not handed out: ShowChunk takes null as the sign to hide the part.
    if (!flat->indices.empty()) {
        flat->RecalculateBounds();
        out.flat = std::move(flat);
    }

    // Boxes, farthest first along the view.
    std::vector<const LodSquare*> standing;
    for (const LodSquare& s : squares)
        if (s.box != LodPalette::kNone) standing.push_back(&s);
    if (standing.empty()) return out;
    // Height is left out because all boxes stand equally high, so it would add the same amount to
    // each.
    auto depth = [&viewDir](const LodSquare* s) { return s->x * viewDir.x + s->z * viewDir.z; };
    // Ties keep the list's order, so the same squares and view give the same mesh. Looking
    // straight down, every depth is equal and the order does not change.
    std::stable_sort(standing.begin(), standing.end(),
                     [&](const LodSquare* a, const LodSquare* b) { return depth(a) > depth(b); });
    auto boxes = std::make_shared<engine::Mesh>();
    const float hw = kBoxHalf, hh = kBoxHeight * 0.5f;
    struct Side {
        engine::Vec3 n, u, v;  // cross(u, v) == n
        // How far the face lies from the box's centre along n: half the height for the top, half
        // the width for the walls.
        float reach;
    };
    // There is no underside; the top and four walls are the only candidates.
    const std::array<Side, 5> sides = {{
        {{0, 1, 0}, {0, 0, hw}, {hw, 0, 0}, hh},
        {{1, 0, 0}, {0, hh, 0}, {0, 0, hw}, hw},
        {{-1, 0, 0}, {0, 0, hw}, {0, hh, 0}, hw},
        {{0, 0, 1}, {hw, 0, 0}, {0, hh, 0}, hw},
        {{0, 0, -1}, {0, hh, 0}, {hw, 0, 0}, hw},
    }};
    // Sized once: a large street's far view is thousands of boxes a chunk.
    std::size_t facing = 0;
    // A face can be seen when its normal points against the view. Straight down leaves the top
    // alone; a view along (1, -1, 1) leaves three faces, so 100 boxes need 1200 corners and 1800
    // indices. The loop below has to use the same test for the reserved sizes to fit.
    for (const Side& side : sides) facing += engine::Dot(side.n, viewDir) < 0 ? 1 : 0;
    const std::size_t faces = standing.size() * facing;
    boxes->positions.reserve(faces * 4);
    boxes->uvs.reserve(faces * 4);
    boxes->indices.reserve(faces * 6);
    for (const LodSquare* s : standing) {
        // The box's underside rests at the flat squares' height: its centre is at 0.005 + 0.225 =
        // 0.23.
        const engine::Vec3 centre{s->x, kFlatHeight + hh, s->z};
        for (const Side& side : sides)
            if (engine::Dot(side.n, viewDir) < 0)
                Face(*boxes, centre + side.n * side.reach, side.u, side.v, LodPalette::Uv(s->box));
    }
    boxes->RecalculateBounds();
    out.boxes = std::move(boxes);
    return out;
}

// --- the component -------------------------------------------------------------------------

void StreetLod::Changed() {
    // Without an instance the note can be dropped, because a new component starts dirty and lists
    // the whole street.
    if (Instance) Instance->dirty_ = true;
}

void StreetLod::AreaChanged(std::span<const engine::Vec3> places) {
    if (!Instance || Instance->dirty_ || places.empty()) return;
    if (places.size() > kAreaPlaces) {
        Instance->SetDirty();
        return;
    }
    // NoteArea may give up and mark the whole street partway through; the calls that follow then
    // return at once.
    for (const engine::Vec3& p : places) Instance->NoteArea(ChunkOf(p.x, p.z));
}

void StreetLod::CellsMoved(std::span<const GirdData* const> gone, std::span<const ::Vec3> goneAt,
                           std::span<const GirdData* const> came) {
    if (Instance && (!gone.empty() || !came.empty())) Instance->NoteMoves(gone, goneAt, came);
}

void StreetLod::NoteMoves(std::span<const GirdData* const> gone, std::span<const ::Vec3> goneAt,
                          std::span<const GirdData* const> came) {
    if (dirty_) return;
    // gone and goneAt are paired by index, so unequal lengths cannot be matched up. The cap counts
    // moves gathered since the last refresh, not just this call's: more than 8192 brings a whole
    // listing.
    if (gone.size() != goneAt.size() ||
        moves_.size() + gone.size() + came.size() > 2 * kAreaPlaces) {
        SetDirty();
        return;
    }
    // The departures are noted before the arrivals because ListNoted replays them in order: a cell
    // moved within its chunk must be taken out before it is added again. The loop stops once
    // dirty, so moves_ stays empty after SetDirty cleared it.
    for (std::size_t i = 0; i < gone.size() && !dirty_; ++i) {
        // The chunk comes from goneAt, as gone[i] may point to a freed record and is kept only as
        // an address to compare.
        const ChunkKey key = ChunkOf(goneAt[i].x, goneAt[i].z);
        moves_.push_back(Move{gone[i], key, false});
        NoteArea(key);
    }
    for (std::size_t i = 0; i < came.size() && !dirty_; ++i) {
        const GirdData* c = came[i];
        const ChunkKey key = ChunkOf(static_cast<float>(c->posX), static_cast<float>(c->posZ));
        moves_.push_back(Move{c, key, true});
        NoteArea(key);
    }
}

void StreetLod::NoteArea(ChunkKey key) {
    if (dirty_) return;
    area_.insert(key);
    // Listing most chunks one by one costs what listing the street does.
    if (area_.size() > 8 && area_.size() * 2 > chunks_.size()) SetDirty();
}

void StreetLod::SetDirty() {
    // pending_ is kept on purpose: Refresh needs it to know which chunks have patched squares but
    // old meshes. The moves go, and with them addresses that may be stale.
    dirty_ = true;
    area_.clear();
    moves_.clear();
}

void StreetLod::BlocksChanged(std::span<const GirdData* const> cells) {
    if (Instance && !cells.empty()) Instance->NoteBlocks(cells);
}

void StreetLod::NoteBlocks(std::span<const GirdData* const> cells) {
    if (dirty_) return;  // every chunk is looked at anyway
    for (const GirdData* cell : cells) {
        if (!cell) continue;
        const ChunkKey key =
            ChunkOf(static_cast<float>(cell->posX), static_cast<float>(cell->posZ));
        if (area_.contains(key)) continue;  // listed again, with every cell's look
        auto it = chunks_.find(key);
        Chunk* chunk = it == chunks_.end() ? nullptr : &it->second;
        bool found = false;
        for (std::size_t i = 0; chunk && i < chunk->sources.size(); ++i) {
            // Sources are compared by address and not read, so a stale entry does no harm here.
            if (chunk->sources[i] != cell) continue;
            // Only the list is patched; the mesh keeps the old colour until the next refresh,
            // which is what pending_ records. The list may also be out of order until BuildPatched
            // sorts it.
            chunk->squares[i].ground = LodPalette::GroundOf(*cell);
            chunk->squares[i].box = LodPalette::BoxOf(*cell);
            found = true;
        }
        if (!found) {
            // Not where the chunks last saw it, and no move told where it went: only a whole
            // listing finds the chunk it left.
            SetDirty();
            return;
        }
        pending_.insert(key);
    }
}

bool StreetLod::Turned() const {
    engine::Camera* cam = MainCamera();
    const engine::Vec3 view = cam ? cam->node().forward() : engine::Vec3{0, -1, 0};
    // Compares direction alone, so panning or zooming builds nothing again. A turn does, since the
    // visible faces and the order of the boxes were chosen for the old direction.
    return !(view == viewDir_);
}

int StreetLod::RefreshPending() {
    lastPass_ = pending_.empty() ? Pass::kNone : Pass::kBlocks;
    // Builds with the viewDir_ of the last whole refresh, so callers make sure first that the
    // camera has not turned.
    const int built = BuildPatched(pending_, nullptr);
    pending_.clear();
    chunksBuilt_ += static_cast<std::size_t>(built);
    return built;
}

int StreetLod::BuildPatched(const std::set<ChunkKey>& keys, const Listing* listed) {
    int built = 0;
    for (const ChunkKey& key : keys) {
        auto it = chunks_.find(key);
        // A noted chunk may be gone by now, or be in the new listing and already handled by
        // RefreshArea.
        if (it == chunks_.end() || (listed && listed->contains(key))) continue;
        // A new colour may move a square past another at its place.
        SortChunk(it->second.squares, &it->second.sources);
        it->second.meshes = BuildChunk(it->second.squares, viewDir_);
        ShowChunk(it->second);
        ++built;
    }
    return built;
}

void StreetLod::Awake() {
    Instance = this;
    auto& layers = engine().layers();
    if (layers.LayerToName(StreetLodLayers::kLod).empty())
        layers.SetName(StreetLodLayers::kLod, "StreetLod");
    if (layers.LayerToName(StreetLodLayers::kOver).empty())
        layers.SetName(StreetLodLayers::kOver, "StreetOver");
    root_ = node().CreateChild("LodPar");
    // Hidden to match shown_, which starts false; Show switches it on.
    root_->SetActive(false);
    material_.color = engine::Color::White();
    // Without a render system the material has no texture, but the chunks are still listed and
    // built.
    if (engine::RenderSystem* rs = engine::FindGraphics(engine()).render)
        material_.texture =
            rs->renderer().CreateTexture(LodPalette::Picture(), engine::TextureFilter::Nearest);
}

void StreetLod::OnDestroy() {
    // Another component may have become the instance since, and must not be cleared by this one's
    // end.
    if (Instance == this) Instance = nullptr;
}

engine::Camera* StreetLod::MainCamera() const {
    return StreetMainCamera(engine());
}

bool StreetLod::OptionsOut() {
    if (GameSystem* gs = GameSystem::Instance; gs && gs->IsShare) return true;
    const OptionCanvas* options = BuildSystem::Instance().optionObj.Get();
    return options && options->node().activeInHierarchy();
}

engine::Node* StreetLod::TakeNode() {
    while (!spare_.empty()) {
        // A spare node may have been destroyed in the meantime; its handle then gives null and the
        // next spare is tried.
        engine::Node* n = spare_.back().Get();
        spare_.pop_back();
        if (n) {
            n->SetActive(true);
            return n;
        }
    }
    engine::Node* n = root_->CreateChild("LodChunk");
    // ShowChunk finds the parts by these names, so both places have to change together.
    for (const char* part : {"Flat", "Boxes"}) {
        engine::Node* p = n->CreateChild(part);
        p->SetLayer(StreetLodLayers::kLod);
        auto* r = p->AddComponent<engine::MeshRenderer>();
        r->material = material_;
        // The flat squares under everything else of the far view, the boxes over the drop
        // highlight (which draws at order 0).
        r->sortingOrder = std::string_view(part) == "Flat" ? -1 : 1;
    }
    n->SetLayer(StreetLodLayers::kLod);
    return n;
}

void StreetLod::ShowChunk(Chunk& chunk) {
    engine::Node* n = chunk.node.Get();
    if (!n) {
        n = TakeNode();
        chunk.node = n;
    }
    auto set = [](engine::Node* part, const std::shared_ptr<engine::Mesh>& mesh) {
        if (!part) return;
        // A reused node still carries its former chunk's meshes. Both parts are set each time, and
        // a null mesh hides its part, so nothing of the old chunk remains.
        part->SetActive(mesh != nullptr);
        if (auto* r = part->GetComponent<engine::MeshRenderer>()) r->mesh = mesh;
    };
    set(n->Find("Flat"), chunk.meshes.flat);
    set(n->Find("Boxes"), chunk.meshes.boxes);
}

int StreetLod::Refresh(const GirdDic& map, const std::vector<RoadTile>& roads) {
    dirty_ = false;
    area_.clear();
    moves_.clear();
    lastPass_ = Pass::kStreet;
    // Chunks whose squares were changed in place since they were built.
    const std::set<ChunkKey> pending = std::move(pending_);
    // A moved-from set is valid but its contents are unspecified, so it is emptied explicitly.
    pending_.clear();
    engine::Camera* cam = MainCamera();
    const engine::Vec3 view = cam ? cam->node().forward() : engine::Vec3{0, -1, 0};
    const bool turned = !(view == viewDir_);
    // Set before any chunk is built, as BuildChunk takes its faces and box order from it.
    viewDir_ = view;
    Sources sources;
    Squares next = SquaresOf(map, roads, &sources);
    int built = 0;
    // Chunks that vanished go first, so that their nodes are spare by the time new chunks ask for
    // one below.
    for (auto it = chunks_.begin(); it != chunks_.end();) {
        if (next.contains(it->first)) {
            ++it;
            continue;
        }
        // Stepped on before the drop, because erasing makes the iterator to that chunk invalid.
        auto gone = it++;
        DropChunk(gone);
    }
    for (auto& [key, squares] : next) {
        Chunk& chunk = chunks_[key];
        // Taken over even if the squares turn out equal: a cell may have been replaced by another
        // that looks the same, and later notes are matched against these addresses.
        chunk.sources = std::move(sources[key]);
        // A patched chunk's squares already equal the new listing while its mesh shows the old
        // colour; without the pending test it would be skipped. A chunk that was just added has no
        // node and so is built.
        if (!turned && chunk.node.Get() && chunk.squares == squares && !pending.contains(key))
            continue;
        chunk.meshes = BuildChunk(squares, viewDir_);
        chunk.squares = std::move(squares);
        ShowChunk(chunk);
        ++built;
    }
    chunksBuilt_ += static_cast<std::size_t>(built);
    return built;
}

void StreetLod::DropChunk(std::map<ChunkKey, Chunk>::iterator it) {
    if (engine::Node* n = it->second.node.Get()) {
        n->SetActive(false);
        // The node is switched off and kept for TakeNode rather than destroyed.
        spare_.emplace_back(n);
    }
    chunks_.erase(it);
}

int StreetLod::RefreshNoted(const GirdDic& map, const std::vector<RoadTile>& roads,
                            const RoadGrid* grid) {
    // Every chunk faces another way after a turn.
    if (dirty_ || Turned()) return Refresh(map, roads);
    if (!area_.empty()) {
        // A noted chunk's roads are found on the grid; without one, only in the whole list.
        if (!grid || !grid->valid()) return Refresh(map, roads);
        // Blocks patched in other chunks are not lost on this path: RefreshArea builds the pending
        // ones too.
        return RefreshArea(map, roads, *grid);
    }
    return RefreshPending();
}

bool StreetLod::ListNoted(const std::vector<RoadTile>& roads, const RoadGrid& grid,
                          Listing& out) const {
    // The cells each noted chunk holds: those it listed, less those that left, with those
    // that came, in the order the catch-ups told them (a freed record's address may come
    // back as a new cell's).
    std::map<ChunkKey, std::vector<const GirdData*>> held;
    // Copies a chunk's cells at its first mention, so the replay leaves chunks_ untouched. Roads,
    // which have a null source, are left out and read afresh from the grid.
    auto heldBy = [&](ChunkKey key) -> std::vector<const GirdData*>& {
        auto [it, fresh] = held.try_emplace(key);
        if (fresh)
            if (auto c = chunks_.find(key); c != chunks_.end())
                for (const GirdData* s : c->second.sources)
                    if (s) it->second.push_back(s);
        return it->second;
    };
    for (const Move& m : moves_) {
        std::vector<const GirdData*>& cells = heldBy(m.key);
        const auto at = std::find(cells.begin(), cells.end(), m.cell);
        // A cell that came and is listed already, or left and is not, means the chunks were
        // listed from a map the catch-up had not seen yet.
        if (m.came == (at != cells.end())) return false;
        if (m.came) {
            cells.push_back(m.cell);
        } else {
            *at = cells.back();
            cells.pop_back();
        }
    }
    for (const ChunkKey& key : area_) {
        auto& [squares, sources] = out[key];
        // No move names these as gone: they are the map's records, safe to read.
        for (const GirdData* c : heldBy(key)) {
            const LodSquare s = SquareOf(*c);
            // A cell that now stands in another chunk moved without a note. The notes then cannot
            // be relied on, and false sends the caller to a whole listing.
            if (KeyOf(s.x, s.z) != key) return false;
            squares.push_back(s);
            sources.push_back(c);
        }
        // The grid holds whole places not far out: a chunk past that has no road.
        const int64_t x0 = int64_t{key.first} * kChunk, z0 = int64_t{key.second} * kChunk;
        constexpr int64_t kFar = int64_t{1} << 22;
        // The bound also keeps the casts to int below within range. Chunk 262143 starts at 4194288
        // and is searched; chunk 262144 starts at 4194304 and is not.
        const bool near = x0 > -kFar && x0 < kFar && z0 > -kFar && z0 < kFar;
        for (auto z = static_cast<int>(z0); near && z < z0 + kChunk; ++z)
            for (auto x = static_cast<int>(x0); x < x0 + kChunk; ++x) {
                const int32_t slot = grid.SlotAt(x, z);
                if (slot < 0) continue;
                // A slot past the list, or a road standing elsewhere than the grid says, means
                // that grid and list do not belong together.
                if (static_cast<std::size_t>(slot) >= roads.size()) return false;
                const ::Vec3& p = roads[static_cast<std::size_t>(slot)].info.position;
                if (p.x != static_cast<float>(x) || p.z != static_cast<float>(z)) return false;
                squares.push_back(RoadSquare(p));
                sources.push_back(nullptr);
            }
        SortChunk(squares, &sources);
    }
    return true;
}

int StreetLod::RefreshArea(const GirdDic& map, const std::vector<RoadTile>& roads,
                           const RoadGrid& grid) {
    Listing next;
    // The notes are cleared only after this, since ListNoted reads them. If it fails, its partial
    // listing is dropped and Refresh still finds pending_ intact.
    if (!ListNoted(roads, grid, next)) return Refresh(map, roads);
    const std::set<ChunkKey> pending = std::move(pending_);
    pending_.clear();
    area_.clear();
    moves_.clear();
    lastPass_ = Pass::kChunks;
    int built = 0;
    for (auto& [key, listed] : next) {
        auto& [squares, sources] = listed;
        // All cells and roads have left, so the chunk itself goes, not just its meshes.
        if (squares.empty()) {
            if (auto it = chunks_.find(key); it != chunks_.end()) DropChunk(it);
            continue;
        }
        Chunk& chunk = chunks_[key];
        chunk.sources = std::move(sources);
        // No test for a turned camera is needed: RefreshNoted sends that case to Refresh.
        if (chunk.node.Get() && chunk.squares == squares && !pending.contains(key)) continue;
        chunk.meshes = BuildChunk(squares, viewDir_);
        chunk.squares = std::move(squares);
        ShowChunk(chunk);
        ++built;
    }
    // Chunks not listed again whose blocks changed in place.
    built += BuildPatched(pending, &next);
    chunksBuilt_ += static_cast<std::size_t>(built);
    return built;
}

// Lists the whole street afresh and reports the first difference only. It compares squares and
// sources, not the meshes built from them.
std::string StreetLod::Differs(const GirdDic& map, const std::vector<RoadTile>& roads) const {
    Sources sources;
    const Squares all = SquaresOf(map, roads, &sources);
    auto name = [](ChunkKey k) {
        return "far view: chunk " + std::to_string(k.first) + "," + std::to_string(k.second);
    };
    // A square's record matters too: a stale one is read when its chunk is listed again.
    auto sorted = [](std::vector<const GirdData*> v) {
        // std::less orders unrelated pointers consistently, which a plain < does not promise.
        std::sort(v.begin(), v.end(), std::less<>());
        return v;
    };
    for (const auto& [key, squares] : all) {
        auto it = chunks_.find(key);
        if (it == chunks_.end()) return name(key) + " is not shown";
        if (it->second.squares != squares) return name(key) + " shows other squares";
        if (sorted(it->second.sources) != sorted(sources[key]))
            return name(key) + " keeps other cells";
    }
    for (const auto& [key, chunk] : chunks_)
        if (!all.contains(key)) return name(key) + " shows squares no longer there";
    return {};
}

void StreetLod::RefreshFromStreet() {
    // With a street at hand the notes decide how much is listed. Without one there is no map to
    // list from, so only blocks patched in place can be redrawn, and wider changes stay noted.
    if (GameSystem* gs = GameSystem::Instance) {
        const GirdDic& map = gs->Map().girdDic;
        RefreshNoted(map, gs->ShownRoadTiles(), gs->ShownRoadGrid());
        // Where the street checks its changes, what the far view trusted is checked too.
        if (lastPass_ == Pass::kBlocks || lastPass_ == Pass::kChunks)
            if (const auto& report = gs->hooks().unnotedChange)
                if (std::string what = Differs(map, gs->ShownRoadTiles()); !what.empty())
                    report(what);
    } else if (!dirty_ && area_.empty() && !Turned())
        RefreshPending();
}

// The pointer leads into the chunk itself: it lasts until that chunk is dropped, and a refresh may
// change what it shows.
const LodChunkMeshes* StreetLod::ChunkMeshes(ChunkKey key) const {
    auto it = chunks_.find(key);
    return it == chunks_.end() ? nullptr : &it->second.meshes;
}

const std::vector<LodSquare>* StreetLod::ChunkSquares(ChunkKey key) const {
    auto it = chunks_.find(key);
    return it == chunks_.end() ? nullptr : &it->second.squares;
}

void StreetLod::Show(bool far) {
    // Brought up to date before the root is switched on, so stale chunks are not drawn first.
    // Going back to the detailed street leaves the notes for the next time.
    if (far && dirty()) RefreshFromStreet();
    shown_ = far;
    applied_ = true;
    if (engine::Node* r = root_.Get()) r->SetActive(far);
    if (engine::Camera* cam = MainCamera()) {
        const uint32_t lod = 1u << StreetLodLayers::kLod;
        // Only the detail bits 0 and 8 and the far view's bit 12 change hands. Other bits stay as
        // they are, among them 13, which is drawn over either street.
        if (far)
            cam->cullingMask = (cam->cullingMask & ~StreetLodLayers::kDetailMask) | lod;
        else
            cam->cullingMask = (cam->cullingMask | StreetLodLayers::kDetailMask) & ~lod;
    }
}

void StreetLod::LateUpdate() {
    engine::Camera* cam = MainCamera();
    if (!cam) return;
    const float size = cam->orthographicSize;
    // Between the two sizes the current view stays: at 15, with limits 16 and 14, whichever is
    // shown remains. hideSize must not exceed showSize, or a size between them would flip the view
    // every frame.
    bool far = shown_ ? size > hideSize : size > showSize;
    if (far && OptionsOut()) far = false;
    // The first frame sets the camera's layers either way.
    if (far != shown_ || (far && dirty()) || !applied_) Show(far);
}

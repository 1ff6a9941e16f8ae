/*
 * Turns cells into road tiles, using a GridIndex to look only at candidates near a position.
 * GetRoadInfos lays a ring around each cell and strikes the roads that stand on cells; ShapesOf
 * gives each road a shape from the sides that hold another road, and LooksOf picks the material
 * index from that shape and the shapes of the side roads, so shapes must come first. Roads are
 * known by their index in the list, which keeps infos, shapes and looks parallel. Sides and cells
 * are matched with a tolerance, repeated ring positions exactly.
 */
#include "app/street/model/RoadTiling.h"

#include <algorithm>

#include "app/street/model/GridIndex.h"

namespace {

// Each cell lays its roads in this order and the first to reach a position sets its tag, so a
// change here alters both the order and the tags of the list. RoadGrid.cpp holds the same order
// for its own tags.
constexpr RoadDirc kRingOrder[] = {RoadDirc::Top,         RoadDirc::Bottom,     RoadDirc::Left,
                                   RoadDirc::Right,       RoadDirc::LeftBottom, RoadDirc::LeftTop,
                                   RoadDirc::RightBottom, RoadDirc::RightTop};
constexpr float kNear = 0.1f;
// Equal positions differ by less than 1e-5 on every axis.
constexpr float kEqualTol = 1e-5f;

// Which side of a the road at p lies on: 0 top, 1 bottom, 2 left, 3 right, -1 none. The
// first matching side wins.
int SideOf(const RoadInfo& a, Vec3 p) {
    if (StreetGeom::Within(p, a.topPos(), kNear)) return 0;
    if (StreetGeom::Within(p, a.bottomPos(), kNear)) return 1;
    if (StreetGeom::Within(p, a.leftPos(), kNear)) return 2;
    if (StreetGeom::Within(p, a.rightPos(), kNear)) return 3;
    return -1;
}

// The ids stored are places in infos, so the index serves only that list, unchanged.
GridIndex IndexRoads(const std::vector<RoadInfo>& infos) {
    GridIndex index(0.5f);
    index.Reserve(infos.size());
    for (std::size_t i = 0; i < infos.size(); ++i)
        index.Add(static_cast<int>(i), infos[i].position);
    return index;
}

// Calls f(j) for every road that may lie on a side of a (some more than once).
template <typename F>
void ForEachBeside(const GridIndex& index, const RoadInfo& a, F&& f) {
    index.ForEachNear(a.topPos(), kNear, f);
    index.ForEachNear(a.bottomPos(), kNear, f);
    index.ForEachNear(a.leftPos(), kNear, f);
    index.ForEachNear(a.rightPos(), kNear, f);
}

}  // namespace

std::vector<RoadInfo> RoadTiling::GetRoadInfos(const GirdList& datas) {
    std::vector<RoadInfo> roads;
    roads.reserve(datas.size() * 3 + 8);

    GridIndex seenIndex(0.5f);
    seenIndex.Reserve(datas.size() * 3 + 8);
    std::vector<Vec3> seen;
    std::vector<char> marked;
    auto findSeen = [&](Vec3 p) {
        int found = -1;
        seenIndex.ForEachNear(p, 0.0f, [&](int i) {
            if (found < 0 && marked[i] && StreetGeom::ExactlyEqual(seen[i], p)) found = i;
        });
        return found;
    };

    for (const GirdPtr& cell : datas) {
        for (RoadDirc d : kRingOrder) {
            const Vec3 n = cell->GetPosByDirc(d);
            if (findSeen(n) >= 0) continue;
            roads.push_back({d, n});
            seenIndex.Add(static_cast<int>(seen.size()), n);
            seen.push_back(n);
            marked.push_back(1);
        }
        // Forgets a road an earlier cell laid where this cell stands, so a later cell may lay it
        // again. With cells at x = 0, 1 and 2 in a row, the first and the third both put a road on
        // x = 1; the two copies are struck out together below.
        const int own = findSeen(cell->position());
        if (own >= 0) marked[own] = 0;
    }

    std::vector<Vec3> cells;
    cells.reserve(datas.size());
    for (const GirdPtr& cell : datas) cells.push_back(cell->position());
    // Waits until the whole ring is laid, because a road may fall on a cell that comes earlier or
    // later in the list.
    RemoveRoadsOnCells(roads, cells);
    return roads;
}

void RoadTiling::RemoveRoadsOnCells(std::vector<RoadInfo>& roads, const std::vector<Vec3>& cells) {
    GridIndex cellIndex(0.5f);
    cellIndex.Reserve(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) cellIndex.Add(static_cast<int>(i), cells[i]);
    std::erase_if(roads, [&](const RoadInfo& r) {
        bool onCell = false;
        cellIndex.ForEachNear(r.position, kEqualTol, [&](int i) {
            if (StreetGeom::Equal(r.position, cells[i])) onCell = true;
        });
        return onCell;
    });
}

RoadRowState RoadTiling::ShapeOf(bool top, bool bottom, bool left, bool right) {
    // The index adds 8 for a road on top, 4 for bottom, 2 for left and 1 for right. Corner shapes
    // are named after the two sides without a road: top and left give 8 + 2 = 10, RightBottom.
    // Three-road shapes name the straight pair and then the empty side: bottom, left and right
    // give 7, LeftRightTop. A road with no neighbours (0) shares TopRight with the bottom and left
    // corner (6).
    static constexpr RoadRowState kShapes[16] = {
        RoadRowState::TopRight,          RoadRowState::Right,         RoadRowState::Left,
        RoadRowState::LeftRight,         RoadRowState::Bottom,        RoadRowState::TopLeft,
        RoadRowState::TopRight,          RoadRowState::LeftRightTop,  RoadRowState::Top,
        RoadRowState::LeftBottom,        RoadRowState::RightBottom,   RoadRowState::LeftRightBottom,
        RoadRowState::TopBottom,         RoadRowState::TopBottomLeft, RoadRowState::TopBottomRight,
        RoadRowState::TopBottomLeftRight};
    return kShapes[(top ? 8 : 0) | (bottom ? 4 : 0) | (left ? 2 : 0) | (right ? 1 : 0)];
}

bool RoadTiling::IsJunction(RoadRowState s) {
    // Relies on the numbering of RoadRowState, where the four shapes with three roads and the one
    // with four hold 4 to 8 without a gap.
    const int v = static_cast<int>(s);
    return v >= 4 && v <= 8;
}

RoadRowState RoadTiling::CheckRoldState(const RoadInfo& roadInfo,
                                        const std::vector<RoadInfo>& infos) {
    bool side[4] = {};
    for (const RoadInfo& other : infos) {
        if (StreetGeom::Equal(other.position, roadInfo.position)) continue;
        const int s = SideOf(roadInfo, other.position);
        if (s >= 0) side[s] = true;
    }
    return ShapeOf(side[0], side[1], side[2], side[3]);
}

namespace {

std::vector<RoadRowState> ShapesOf(const std::vector<RoadInfo>& infos, const GridIndex& index) {
    std::vector<RoadRowState> shapes;
    shapes.reserve(infos.size());
    for (const RoadInfo& a : infos) {
        bool side[4] = {};
        ForEachBeside(index, a, [&](int j) {
            const Vec3 p = infos[j].position;
            // The road itself, or a copy at the same position, must not count as its own
            // neighbour.
            if (StreetGeom::Equal(p, a.position)) return;
            const int s = SideOf(a, p);
            if (s >= 0) side[s] = true;
        });
        shapes.push_back(RoadTiling::ShapeOf(side[0], side[1], side[2], side[3]));
    }
    return shapes;
}

std::vector<int> LooksOf(const std::vector<RoadInfo>& infos,
                         const std::vector<RoadRowState>& roadRowStates, const GridIndex& index) {
    // Roads beyond the shorter list get no look, and below they are skipped as neighbours because
    // they may have no shape to read.
    const std::size_t n = std::min(infos.size(), roadRowStates.size());
    std::vector<int> looks;
    looks.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // A later road on the same side decides that side's flag.
        int last[4] = {-1, -1, -1, -1};
        ForEachBeside(index, infos[i], [&](int j) {
            if (static_cast<std::size_t>(j) == i || static_cast<std::size_t>(j) >= n) return;
            const int s = SideOf(infos[i], infos[j].position);
            // The highest index wins whatever order the candidates come in, and repeated reports
            // change nothing.
            if (s >= 0) last[s] = std::max(last[s], j);
        });
        bool junction[4];
        for (int s = 0; s < 4; ++s)
            junction[s] = last[s] >= 0 && RoadTiling::IsJunction(roadRowStates[last[s]]);
        looks.push_back(RoadTiling::MaterialIndex(roadRowStates[i], junction[0], junction[1],
                                                  junction[2], junction[3]));
    }
    return looks;
}

}  // namespace

std::vector<RoadRowState> RoadTiling::CheckRoldStates(const std::vector<RoadInfo>& infos) {
    return ShapesOf(infos, IndexRoads(infos));
}

void RoadTiling::ShapesAndLooks(const std::vector<RoadInfo>& infos,
                                std::vector<RoadRowState>& shapes, std::vector<int>& looks) {
    const GridIndex index = IndexRoads(infos);
    shapes = ShapesOf(infos, index);
    looks = LooksOf(infos, shapes, index);
}

// Each shape owns its own run of indexes and the flags choose within it, so the weights must stay
// in step with the order of RoadNearState. A corner reads the flags of the sides that hold its
// roads, not those in its name: TopRight, with roads at the bottom and left, gives 0 to 3. For
// LeftRight a junction on the right only gives 25 + 2 = 27, and on both sides 28.
int RoadTiling::MaterialIndex(RoadRowState shape, bool tj, bool bj, bool lj, bool rj) {
    const int t = tj ? 1 : 0, b = bj ? 1 : 0, l = lj ? 1 : 0, r = rj ? 1 : 0;
    switch (shape) {
        case RoadRowState::TopRight:
            return 0 + b + 2 * l;
        case RoadRowState::LeftBottom:
            return 8 + t + 2 * r;
        case RoadRowState::RightBottom:
            return 4 + 2 * t + l;
        case RoadRowState::TopLeft:
            return 12 + 2 * b + r;
        case RoadRowState::TopBottomRight:
            return 16;
        case RoadRowState::LeftRightBottom:
            return 17;
        case RoadRowState::LeftRightTop:
            return 18;
        case RoadRowState::TopBottomLeft:
            return 19;
        case RoadRowState::TopBottomLeftRight:
            return 20;
        case RoadRowState::LeftRight:
            return 25 + 2 * r + l;
        case RoadRowState::TopBottom:
            return 21 + b + 2 * t;
        case RoadRowState::Top:
            return 29 + b;
        case RoadRowState::Bottom:
            return 33 + t;
        case RoadRowState::Left:
            return 35 + r;
        case RoadRowState::Right:
            return 31 + l;
    }
    // Reached only by a value outside the enum, which then gets the first look.
    return 0;
}

std::vector<int> RoadTiling::GetRoadTextureIndexes(const std::vector<RoadInfo>& infos,
                                                   const std::vector<RoadRowState>& roadRowStates) {
    return LooksOf(infos, roadRowStates, IndexRoads(infos));
}

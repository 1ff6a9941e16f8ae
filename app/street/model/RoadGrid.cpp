/*
 * Keeps a dense array of places over a rectangle of whole-number positions, each counting the
 * cells that stand there and holding the index of a shown tile. Reset builds the window from a
 * full street; Move then adjusts the counts as cells leave and arrive, widening the window when
 * needed, and the queries derive a road's tile from the counts alone. Move does not touch the
 * slots, so they are the caller's to bring up to date through Slot. A failed Reset or Move leaves
 * the grid empty, and only a successful Reset fills it again.
 */
#include "app/street/model/RoadGrid.h"

#include <algorithm>
#include <cmath>

namespace {

// Far enough out for any street, near enough that the grid's int arithmetic cannot overflow.
constexpr float kFarthest = 1 << 20;

// The four sides stand before the four corners, so TileAt tags a road with a corner only when no
// side direction finds a cell.
constexpr RoadDirc kRingOrder[] = {RoadDirc::Top,         RoadDirc::Bottom,     RoadDirc::Left,
                                   RoadDirc::Right,       RoadDirc::LeftBottom, RoadDirc::LeftTop,
                                   RoadDirc::RightBottom, RoadDirc::RightTop};

// A grid much larger than its street costs more memory than it saves time.
bool TooSparse(std::size_t area, std::size_t cells) {
    // The flat part lets small streets spread out: 10 cells may use 80 + 65536 = 65616 places, so
    // a 256 by 256 window passes and a 257 by 257 one (66049) does not.
    return area > 8 * cells + (std::size_t{1} << 16);
}

}  // namespace

bool RoadGrid::Fits(Vec3 cell) {
    // NaN and infinity fail the range comparison, so a place that fits can be cast to int.
    return cell.y == 0 && std::fabs(cell.x) < kFarthest && std::fabs(cell.z) < kFarthest &&
           std::floor(cell.x) == cell.x && std::floor(cell.z) == cell.z;
}

void RoadGrid::Clear() {
    places_.clear();
    places_.shrink_to_fit();
    x0_ = z0_ = w_ = h_ = 0;
    cellCount_ = 0;
}

bool RoadGrid::Window(int x0, int z0, int x1, int z1) {
    // Room to grow by a sixteenth on every side, and at least the reach of a road's look.
    const int margin = kReach + 1 + std::max(x1 - x0, z1 - z0) / 16;
    // For cells from 0 to 160 the margin is 3 + 1 + 10 = 14, so the window starts at -14 and is
    // 161 + 28 = 189 places wide.
    const int nx0 = x0 - margin, nz0 = z0 - margin;
    const int nw = x1 - x0 + 1 + 2 * margin, nh = z1 - z0 + 1 + 2 * margin;
    const std::size_t area = static_cast<std::size_t>(nw) * static_cast<std::size_t>(nh);
    if (TooSparse(area, cellCount_)) return false;
    std::vector<Place> next(area);
    for (int z = 0; z < h_; ++z)
        for (int x = 0; x < w_; ++x) {
            const Place& p = places_[static_cast<std::size_t>(z) * static_cast<std::size_t>(w_) +
                                     static_cast<std::size_t>(x)];
            // The old window must lie inside the new one or this index leaves the array. With an
            // old start of -4 and a new one of -9, old column 0 lands in column 5. After Clear
            // there is nothing to copy.
            const std::size_t at =
                static_cast<std::size_t>(z + z0_ - nz0) * static_cast<std::size_t>(nw) +
                static_cast<std::size_t>(x + x0_ - nx0);
            next[at] = p;
        }
    places_ = std::move(next);
    x0_ = nx0;
    z0_ = nz0;
    w_ = nw;
    h_ = nh;
    return true;
}

bool RoadGrid::Reset(std::span<const Vec3> cells, std::span<const RoadTile> tiles) {
    Clear();
    if (cells.empty()) return false;
    int x0 = 0, z0 = 0, x1 = 0, z1 = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (!Fits(cells[i])) return false;
        const int x = static_cast<int>(cells[i].x), z = static_cast<int>(cells[i].z);
        if (i == 0) {
            x0 = x1 = x;
            z0 = z1 = z;
        }
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        z0 = std::min(z0, z);
        z1 = std::max(z1, z);
    }
    // Set before Window, which weighs the area against this count.
    cellCount_ = cells.size();
    if (!Window(x0, z0, x1, z1)) {
        Clear();
        return false;
    }
    for (const Vec3& c : cells) {
        Place* p = At(static_cast<int>(c.x), static_cast<int>(c.z));
        // One more would wrap the 16-bit count to 0 and make a crowded place look free.
        if (p->cells == UINT16_MAX) {
            Clear();
            return false;
        }
        ++p->cells;
    }
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const Vec3 p = tiles[i].info.position;
        Place* at = Fits(p) ? At(static_cast<int>(p.x), static_cast<int>(p.z)) : nullptr;
        if (!at || at->slot >= 0) {
            Clear();
            return false;
        }
        at->slot = static_cast<int32_t>(i);
    }
    return true;
}

bool RoadGrid::Move(std::span<const Vec3> gone, std::span<const Vec3> came) {
    if (!valid()) return false;
    for (const Vec3& c : gone) {
        Place* p = Fits(c) ? At(static_cast<int>(c.x), static_cast<int>(c.z)) : nullptr;
        if (!p || p->cells == 0) {
            Clear();
            return false;
        }
        --p->cells;
        --cellCount_;
    }
    for (const Vec3& c : came) {
        if (!Fits(c)) {
            Clear();
            return false;
        }
        const int x = static_cast<int>(c.x), z = static_cast<int>(c.z);
        // A cell's roads lie one place beyond it: the window holds them too.
        if (!At(x - 1, z - 1) || !At(x + 1, z + 1)) {
            const bool grown = Window(std::min(x0_, x - 1), std::min(z0_, z - 1),
                                      std::max(x0_ + w_ - 1, x + 1), std::max(z0_ + h_ - 1, z + 1));
            if (!grown) {
                Clear();
                return false;
            }
        }
        // Looked up only after the growth above, since Window replaces the array and an earlier
        // pointer would dangle.
        Place* p = At(x, z);
        if (p->cells == UINT16_MAX) {
            Clear();
            return false;
        }
        ++p->cells;
        ++cellCount_;
    }
    return true;
}

bool RoadGrid::RoadAt(int x, int z) const {
    if (CellsAt(x, z) > 0) return false;
    for (int dz = -1; dz <= 1; ++dz)
        for (int dx = -1; dx <= 1; ++dx)
            if ((dx != 0 || dz != 0) && CellsAt(x + dx, z + dz) > 0) return true;
    return false;
}

RoadRowState RoadGrid::ShapeAt(int x, int z) const {
    return RoadTiling::ShapeOf(RoadAt(x, z + 1), RoadAt(x, z - 1), RoadAt(x - 1, z),
                               RoadAt(x + 1, z));
}

RoadTile RoadGrid::TileAt(int x, int z) const {
    RoadTile t;
    t.info.position = Vec3{static_cast<float>(x), 0, static_cast<float>(z)};
    for (RoadDirc d : kRingOrder) {
        float dx, dz;
        StreetGeom::Offset(d, dx, dz);
        // The offset is subtracted because the search runs from the road back to the cell that has
        // it on side d.
        if (CellsAt(x - static_cast<int>(dx), z - static_cast<int>(dz)) > 0) {
            t.info.roadDirc = d;
            break;
        }
    }
    t.shape = ShapeAt(x, z);
    // ShapeAt answers for places without a road too, so RoadAt has to be asked first.
    auto junction = [&](int sx, int sz) {
        return RoadAt(sx, sz) && RoadTiling::IsJunction(ShapeAt(sx, sz));
    };
    t.look = RoadTiling::MaterialIndex(t.shape, junction(x, z + 1), junction(x, z - 1),
                                       junction(x - 1, z), junction(x + 1, z));
    return t;
}

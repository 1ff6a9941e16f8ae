// The street's roads kept on the whole-number grid, for a street whose every cell stands on
// whole x and z at height 0 (the streets the rules make). There a place is a road when a cell
// stands on one of its eight neighbours and none on it, its shape follows from the roads on
// its four sides and its look from their shapes: the same tiles the rules give over the whole
// road list, found around a few cells instead. Cells that came or went change roads at most
// three places away (a look reads its sides' shapes, a shape its sides' roads, a road its
// neighbours' cells).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "app/street/model/StreetRules.h"

class RoadGrid {
public:
    // Whether a cell's place can be kept: whole x and z, not too far out, height 0.
    static bool Fits(Vec3 cell);

    // Starts over from a street's cells and the tiles shown for them (slot i is tiles[i]);
    // false, and left empty, when a cell does not fit or the street is too sparse for a grid.
    bool Reset(std::span<const Vec3> cells, std::span<const RoadTile> tiles);
    void Clear();
    bool valid() const { return !places_.empty(); }

    // Cells left `gone` and came to `came`; false, and left empty, when that cannot be kept.
    bool Move(std::span<const Vec3> gone, std::span<const Vec3> came);

    // Calls f(x, z) once for every place whose tile may differ after cells came to or went
    // from `cells` (all of them places Move was told of).
    template <typename F>
    void ForEachAround(std::span<const Vec3> cells, F&& f) {
        if (++stamp_ == 0) {
            for (Place& p : places_) p.mark = 0;
            stamp_ = 1;
        }
        for (const Vec3& c : cells) {
            const int cx = static_cast<int>(c.x), cz = static_cast<int>(c.z);
            for (int z = cz - kReach; z <= cz + kReach; ++z)
                for (int x = cx - kReach; x <= cx + kReach; ++x) {
                    Place* p = At(x, z);
                    if (!p || p->mark == stamp_) continue;
                    p->mark = stamp_;
                    f(x, z);
                }
        }
    }

    bool RoadAt(int x, int z) const;
    // The tile a road at (x, z) shows now: its shape, look, and as tag a side of a cell
    // beside it.
    RoadTile TileAt(int x, int z) const;
    // The index of the shown tile at a place inside the grid, -1 for none.
    int32_t& Slot(int x, int z) { return At(x, z)->slot; }
    int32_t SlotAt(int x, int z) const {
        const Place* p = At(x, z);
        return p ? p->slot : -1;
    }
    // How many cells stand at a place (none outside the grid).
    uint32_t CellsAt(int x, int z) const {
        const Place* p = At(x, z);
        return p ? p->cells : 0;
    }

private:
    static constexpr int kReach = 3;
    struct Place {  // 8 bytes: a large street's grid is a megabyte or less
        int32_t slot = -1;
        uint16_t cells = 0;
        uint16_t mark = 0;
    };
    Place* At(int x, int z) {
        const int ix = x - x0_, iz = z - z0_;
        if (ix < 0 || iz < 0 || ix >= w_ || iz >= h_) return nullptr;
        return &places_[static_cast<std::size_t>(iz) * static_cast<std::size_t>(w_) +
                        static_cast<std::size_t>(ix)];
    }
    const Place* At(int x, int z) const { return const_cast<RoadGrid*>(this)->At(x, z); }
    RoadRowState ShapeAt(int x, int z) const;
    // A window holding [x0, x1] x [z0, z1] with room to grow, the old places carried over.
    bool Window(int x0, int z0, int x1, int z1);

    std::vector<Place> places_;
    int x0_ = 0, z0_ = 0, w_ = 0, h_ = 0;
    std::size_t cellCount_ = 0;
    uint16_t stamp_ = 0;
};

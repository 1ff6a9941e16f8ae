// The map's cells by place, for the questions a drag asks at every pointer move while the map
// stays as it is: the cell under a point and where a dropped cell would be inserted. The
// answers are the street rules' own (StreetRules::GetGirdDataByPos and InsertionAt); only
// the cells near the point are looked at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/street/model/GridIndex.h"
#include "app/street/model/MapData.h"
#include "app/street/model/StreetRules.h"

class StreetLookup {
public:
    explicit StreetLookup(const GirdDic& map);

    // The first cell in map order within 0.5 of pos on each axis; null when none is.
    GirdPtr GirdAt(Vec3 pos) const;
    // Beside which cell, on which side, a cell dropped at pos would be inserted; none in
    // open ground.
    std::optional<StreetRules::Insertion> InsertionAt(Vec3 pos) const;

    // Whether it was built from this map as it is now (no group came or went since).
    bool Of(const GirdDic& map) const { return map_ == &map && shape_ == map.shape(); }

private:
    struct Item {
        GirdPtr cell;
        Vec3 pos;
        std::size_t group;
    };
    std::vector<Item> items_;  // in map order, cells in group order
    GridIndex index_{0.5f};
    const GirdDic* map_;
    uint64_t shape_;
};

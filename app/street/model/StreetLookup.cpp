#include "app/street/model/StreetLookup.h"

#include <limits>

StreetLookup::StreetLookup(const GirdDic& map) : map_(&map), shape_(map.shape()) {
    std::size_t count = 0;
    for (const auto& [id, cells] : map) count += cells.size();
    items_.reserve(count);
    index_.Reserve(count);
    std::size_t group = 0;
    for (const auto& [id, cells] : map) {
        for (const GirdPtr& c : cells) {
            index_.Add(static_cast<int>(items_.size()), c->position());
            items_.push_back({c, c->position(), group});
        }
        ++group;
    }
}

GirdPtr StreetLookup::GirdAt(Vec3 pos) const {
    // The earliest in map order: the scan's first hit.
    int best = -1;
    index_.ForEachNear(pos, 0.5f, [&](int i) {
        if ((best < 0 || i < best) && StreetGeom::Within(items_[i].pos, pos, 0.5f)) best = i;
    });
    return best < 0 ? nullptr : items_[static_cast<std::size_t>(best)].cell;
}

std::optional<StreetRules::Insertion> StreetLookup::InsertionAt(Vec3 pos) const {
    // The scan stops at the first group (map order) with a cell whose area holds pos and
    // takes its nearest such cell, the earlier one on equal distances.
    std::size_t group = std::numeric_limits<std::size_t>::max();
    int best = -1;
    float bestDistance = 0;
    index_.ForEachNear(pos, 1.5f, [&](int i) {
        const Item& item = items_[static_cast<std::size_t>(i)];
        if (item.group > group || !item.cell->CotainsPosition(pos)) return;
        const float d = StreetGeom::Distance(item.pos, pos);
        if (item.group < group || d < bestDistance || (d == bestDistance && i < best)) {
            group = item.group;
            best = i;
            bestDistance = d;
        }
    });
    if (best < 0) return std::nullopt;
    return StreetRules::InsertionBeside(items_[static_cast<std::size_t>(best)].cell, pos);
}

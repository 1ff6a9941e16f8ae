/*
 * Works out a street's roads, borders and ground-plane size from its groups of cells, and changes
 * the street by dropping cells in, clearing expired blocks and cutting out or placing shared
 * parts. The road path runs from each group's ring through a merge to shaped tiles; the placing
 * path runs from a closeness test through any shift and new id to insertion. Nothing is kept
 * between calls, so each call builds the grid indexes it needs. Cells are held by shared pointer,
 * so a move or rename made here shows wherever the same cell is held.
 */
#include "app/street/model/StreetRules.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "app/core/Log.h"
#include "app/street/model/GridIndex.h"
#include "app/util/DateTime.h"
#include "app/util/Guid.h"

namespace {

// Search reach for roads at an equal position. StreetGeom::Equal still decides, so this must not
// be smaller than the difference Equal accepts, or duplicates would be missed.
constexpr float kEqualTol = 1e-5f;

// The map's cell positions, grown as groups are added, for the closeness test.
class CellIndex {
public:
    void Add(const GirdList& cells) {
        for (const GirdPtr& c : cells) {
            // The number given to the index is the cell's place in positions_, so it has to be
            // taken before the push. Positions are copied here: a cell moved afterwards is still
            // tested at its old place, so move first and add second.
            index_.Add(static_cast<int>(positions_.size()), c->position());
            positions_.push_back(c->position());
        }
    }
    void Add(const GirdDic& map) {
        for (const auto& [id, cells] : map) Add(cells);
    }

    // True when a cell of the list has an indexed cell within about 3.5 on both x and z; the
    // comparison does not read y. Cells 3 apart on x hit, because the neighbour one step closer is
    // 2 away; cells 4 apart do not, because that neighbour is still 3 away. An empty list or an
    // empty index gives false.
    bool TooClose(const GirdList& cells) const {
        for (const GirdPtr& s : cells) {
            const Vec3 p = s->position();
            bool hit = false;
            // The reach is the 2.5 limit plus the one step to a neighbour; a smaller one would
            // skip cells whose neighbour is still within the limit.
            index_.ForEachNear(p, 3.5f, [&](int i) {
                // This leaves only the callback, not the walk over near cells; without it a later
                // cell would overwrite the hit.
                if (hit) return;
                const Vec3 c = positions_[i];
                for (int dx = -1; dx <= 1 && !hit; ++dx)
                    for (int dz = -1; dz <= 1 && !hit; ++dz) {
                        const Vec3 n{c.x + static_cast<float>(dx), c.y,
                                     c.z + static_cast<float>(dz)};
                        hit = std::fabs(n.x - p.x) <= 2.5f && std::fabs(n.z - p.z) <= 2.5f;
                    }
            });
            if (hit) return true;
        }
        return false;
    }

private:
    GridIndex index_;
    std::vector<Vec3> positions_;
};

// Slots 0 and 3 hold the largest z and x, slots 1 and 2 the smallest, hence the mix of max and
// min.
void Widen(Border& b, const Border& by) {
    b[0] = std::max(b[0], by[0]);
    b[1] = std::min(b[1], by[1]);
    b[2] = std::min(b[2], by[2]);
    b[3] = std::max(b[3], by[3]);
}

Border Grown(Border b) {
    return {b[0] + 1.5f, b[1] - 1.5f, b[2] - 1.5f, b[3] + 1.5f};
}

void MoveCells(const GirdList& cells, float dx, float dy, float dz) {
    for (const GirdPtr& c : cells) c->MovePosition(dx, dy, dz);
}

// With blocksToo false the blocks keep the mapGroup they had.
void Rename(const GirdList& cells, const std::string& id, bool blocksToo) {
    for (const GirdPtr& c : cells) {
        c->mapGroup = id;
        if (blocksToo && c->buildData) c->buildData->mapGroup = id;
    }
}

}  // namespace

std::vector<RoadInfo> StreetRules::GetStreetRoads(const GirdDic& map) {
    std::vector<std::vector<RoadInfo>> rings;
    rings.reserve(map.size());
    std::vector<Vec3> cells;
    for (const auto& [id, group] : map) {
        rings.push_back(RoadTiling::GetRoadInfos(group));
        for (const GirdPtr& c : group) cells.push_back(c->position());
    }
    // Pointers are taken only once rings is complete, and rings must stay unchanged until the
    // merge returns.
    std::vector<const std::vector<RoadInfo>*> ringOf;
    ringOf.reserve(rings.size());
    for (const std::vector<RoadInfo>& r : rings) ringOf.push_back(&r);
    return MergeStreetRoads(ringOf, cells);
}

std::vector<RoadInfo> StreetRules::MergeStreetRoads(
    const std::vector<const std::vector<RoadInfo>*>& rings, const std::vector<Vec3>& cells) {
    std::size_t total = 0;
    for (const std::vector<RoadInfo>* ring : rings) total += ring->size();
    std::vector<RoadInfo> roads;
    roads.reserve(total);
    GridIndex roadIndex(0.5f);
    roadIndex.Reserve(total);
    for (const std::vector<RoadInfo>* ring : rings)
        for (const RoadInfo& r : *ring) {
            bool present = false;
            roadIndex.ForEachNear(r.position, kEqualTol, [&](int i) {
                if (StreetGeom::Equal(roads[i].position, r.position)) present = true;
            });
            if (present) continue;
            // The index number is the road's place in roads, so it is read before the push.
            roadIndex.Add(static_cast<int>(roads.size()), r.position);
            roads.push_back(r);
        }
    // Runs after the merge because a road of one group can lie on a cell of another. It may
    // shorten roads, after which the numbers in roadIndex no longer fit.
    RoadTiling::RemoveRoadsOnCells(roads, cells);
    return roads;
}

std::vector<RoadTile> StreetRules::GetStreetRoadTiles(const GirdDic& map) {
    return TilesOf(GetStreetRoads(map));
}

std::vector<RoadTile> StreetRules::TilesOf(const std::vector<RoadInfo>& roads) {
    std::vector<RoadRowState> shapes;
    std::vector<int> looks;
    // Fills both lists in step with roads, so one index serves all three below.
    RoadTiling::ShapesAndLooks(roads, shapes, looks);
    std::vector<RoadTile> tiles(roads.size());
    for (std::size_t i = 0; i < roads.size(); ++i) tiles[i] = {roads[i], shapes[i], looks[i]};
    return tiles;
}

OrderedMap<std::string, GroupInfo> StreetRules::GetAllGroupInfo(const GirdDic& map) {
    OrderedMap<std::string, GroupInfo> infos;
    for (const auto& [id, cells] : map)
        infos.insert(id, GroupInfo{RoadTiling::GetRoadInfos(cells), cells});
    return infos;
}

Border StreetRules::GetGroupBorder(const GirdList& girdDatas) {
    if (girdDatas.empty()) return {0, 0, 0, 0};
    const Vec3 p = girdDatas.front()->position();
    // Starting from the first cell rather than zeros keeps the origin out of the border. Cells at
    // x 4, z 7 and x 6, z 2 give {7, 2, 4, 6}.
    Border b{p.z, p.z, p.x, p.x};
    for (const GirdPtr& c : girdDatas) {
        const Vec3 q = c->position();
        Widen(b, {q.z, q.z, q.x, q.x});
    }
    return b;
}

std::optional<Border> StreetRules::GetMapBorder(const GirdDic& maps) {
    std::vector<std::optional<Border>> groups;
    groups.reserve(maps.size());
    // A group without cells passes as none; its all-zero border would stretch the map's border to
    // the origin.
    for (const auto& [id, cells] : maps)
        groups.push_back(cells.empty() ? std::nullopt : std::optional(GetGroupBorder(cells)));
    return MergeBorders(groups);
}

std::optional<Border> StreetRules::MergeBorders(std::span<const std::optional<Border>> groups) {
    std::optional<Border> border;
    for (const std::optional<Border>& g : groups) {
        if (!g) continue;
        if (border)
            Widen(*border, *g);
        else
            border = g;
    }
    // A map whose groups have no cells still has a border, taken as all zeros.
    if (!border && !groups.empty()) border = Border{0, 0, 0, 0};
    return border;
}

float StreetRules::GetMapPlaneSize(const GirdDic& maps) {
    return PlaneSizeOf(GetMapBorder(maps));
}

float StreetRules::PlaneSizeOf(const std::optional<Border>& border) {
    if (!border) return 10.0f;
    float most = 0;
    // The value farthest from zero decides, whatever its sign. For {23, -4, -31, 8} that is -31:
    // 3.1 is cut to 3, plus 1 is 4, so the side is 40. An exact 20 already counts as 3, giving 30.
    for (float v : *border) most = std::max(most, std::trunc(std::fabs(v) / 10.0f) + 1.0f);
    return 10.0f * most;
}

// FitShareData finds groups by the mapGroup of the selected cells, so those must match the map's
// keys, as they do after this.
void StreetRules::SyncGroupId(GirdDic& map) {
    for (const auto& [id, cells] : map) Rename(cells, id, true);
}

void StreetRules::SyncGroupId(const std::string& id, const GirdList& cells) {
    Rename(cells, id, true);
}

// Halves go toward positive infinity: 2.5 becomes 3 and -2.5 becomes -2.
float StreetRules::RoundHalfUp(float v) {
    // In double v + 0.5 is exact; in float it can round up to the next whole number.
    return static_cast<float>(std::floor(static_cast<double>(v) + 0.5));
}

GirdPtr StreetRules::DirectPushGird(MapData& map, int type, Vec3 pos) {
    auto cell = std::make_shared<GirdData>();
    cell->girdType = type;
    cell->SetPosition(Vec3{RoundHalfUp(pos.x), pos.y, RoundHalfUp(pos.z)});
    map.AddGirdData(cell);
    return cell;
}

GirdPtr StreetRules::BuildGird(MapData& map, Vec3 pos) {
    auto cell = std::make_shared<GirdData>();
    cell->SetPosition(pos);
    map.AddGirdData(cell);
    return cell;
}

GirdPtr StreetRules::GetGirdDataByPos(const GirdDic& map, Vec3 pos) {
    for (const auto& [id, cells] : map)
        for (const GirdPtr& c : cells)
            if (StreetGeom::Within(c->position(), pos, 0.5f)) return c;
    return nullptr;
}

std::array<Vec3, 4> StreetRules::GetTargetPointArea(Vec3 pos, float weight) {
    return {Vec3{pos.x, pos.y, pos.z + weight}, Vec3{pos.x, pos.y, pos.z - weight},
            Vec3{pos.x - weight, pos.y, pos.z}, Vec3{pos.x + weight, pos.y, pos.z}};
}

int StreetRules::GetAreaPos(std::span<const Vec3> area, Vec3 pos) {
    if (area.size() < 2) return 0;
    int best = 0;
    float bestDistance = StreetGeom::Distance(area[0], pos);
    for (std::size_t i = 1; i < area.size(); ++i) {
        const float d = StreetGeom::Distance(area[i], pos);
        if (d < bestDistance) {
            // The strict comparison above is what leaves a tie with the lower index.
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

void StreetRules::PushGird(MapData& map, int type, Vec3 pos) {
    // The first cell is placed just as in open ground; this branch only adds the log line.
    if (map.girdDic.empty()) {
        Log::Print(std::string("第一次生成"));
        DirectPushGird(map, type, pos);
        return;
    }
    if (const auto at = InsertionAt(map, pos))
        map.InserGird(at->beside, type, at->side);
    else
        DirectPushGird(map, type, pos);
}

std::optional<StreetRules::Insertion> StreetRules::InsertionBeside(GirdPtr nearest, Vec3 pos) {
    if (!nearest) return std::nullopt;
    // The order of these four points must match RoadDirc, since the index is cast to it. With the
    // cell at x 4, z 4 and pos at x 4.9, z 4.2, the point at x 4.5 is nearest, so index 3, the
    // right side, is chosen.
    const std::array<Vec3, 4> area = GetTargetPointArea(nearest->position(), 0.5f);
    return Insertion{std::move(nearest), static_cast<RoadDirc>(GetAreaPos(area, pos))};
}

std::optional<StreetRules::Insertion> StreetRules::InsertionAt(const GirdDic& map, Vec3 pos) {
    return InsertionBeside(MapData::NearestHolding(map, pos), pos);
}

std::optional<StreetRules::Insertion> StreetRules::InsertionAt(MapData& map, Vec3 pos) {
    return InsertionBeside(map.NearestHolding(pos), pos);
}

bool StreetRules::DueSoon(const BuildData& block, const DateTime& now) {
    DateTime due;
    if (!block.dueTime || !DateTime::TryParse(*block.dueTime, due)) return false;
    // Both ends count: at 10:00 on the 1st, a block due at 10:00 on the 4th is still reported, one
    // due a minute later is not.
    return due >= now && due <= now.AddDays(3);
}

int StreetRules::CleanSugar(GirdDic& map, const DateTime& now) {
    return CleanSugar(map, now, nullptr);
}

// Clears only the block; the cell stays in its group. names may be null.
int StreetRules::CleanSugar(GirdDic& map, const DateTime& now, std::vector<std::string>* names) {
    int removed = 0;
    for (const auto& [id, cells] : map)
        for (const GirdPtr& c : cells) {
            if (!c->buildData) continue;
            // A missing due time becomes the earliest time, so such a block is removed, while
            // DueSoon answers false for it.
            const DateTime due = c->buildData->dueTime ? DateTime::Parse(*c->buildData->dueTime)
                                                       : DateTime::MinValue();
            // A block due exactly now stays.
            if (now > due) {
                if (names) names->push_back(c->buildData->name.value_or(""));
                c->buildData = nullptr;
                ++removed;
            }
        }
    return removed;
}

// Builds new cell and block objects, so later changes to the copy leave the map alone. Whole
// groups are copied even when one cell is selected. The result can be an empty street rather than
// null, when no selected cell's mapGroup is a key of the map.
StreetPtr StreetRules::FitShareData(const GirdDic& map, const GirdList& selected) {
    if (selected.empty()) return nullptr;
    std::unordered_set<std::string> groups;
    std::unordered_set<const GirdData*> chosen;
    for (const GirdPtr& c : selected) {
        // Selection is by object, not by id or place: the selected cells must be the map's own, or
        // their blocks are left out.
        chosen.insert(c.get());
        if (c->mapGroup) groups.insert(*c->mapGroup);
    }
    auto street = std::make_shared<GirdDic>();
    for (const auto& [id, cells] : map) {
        if (!groups.count(id) || cells.empty()) continue;
        const std::string newId = NewGuid();
        GirdList copies;
        copies.reserve(cells.size());
        for (const GirdPtr& c : cells) {
            // Fields not listed here, such as shareMessageId, keep their defaults in the copy.
            auto copy = std::make_shared<GirdData>();
            copy->id = c->id;
            copy->posX = c->posX;
            copy->posY = c->posY;
            copy->posZ = c->posZ;
            copy->girdType = c->girdType;
            copy->groupName = c->groupName;
            copy->mapGroup = newId;
            if (chosen.count(c.get()) && c->buildData) {
                const BuildData& b = *c->buildData;
                auto block = std::make_shared<BuildData>();
                block->id = b.id;
                block->link = b.link;
                block->name = b.name;
                block->skin = b.skin;
                block->type = b.type;
                block->createTime = b.createTime;
                block->dueTime = b.dueTime;
                block->mapGroup = newId;  // label stays 0: the receiver does not get it
                copy->buildData = std::move(block);
            }
            copies.push_back(std::move(copy));
        }
        street->insert(newId, std::move(copies));
    }
    return street;
}

// The result points at the map's own list, not a copy, so use it before the map changes.
const GirdList* StreetRules::GetShareDataByShareId(const GirdDic& map, const std::string& id) {
    for (const auto& [group, cells] : map)
        for (const GirdPtr& c : cells)
            if (c->shareMessageId == id) return &cells;
    return nullptr;
}

// Cells that already stand in the map hit themselves, so pass only cells not yet placed.
bool StreetRules::IsBeoccupied(const GirdDic& map, const GirdList& girdDatas) {
    CellIndex index;
    index.Add(map);
    return index.TooClose(girdDatas);
}

// Half the width in from the left and half the height down from the top, with y 0: {7, 2, 4, 6}
// gives x 5, z 4.5.
Vec3 StreetRules::GetBoderCenter(const Border& boder) {
    return Vec3{boder[2] + std::fabs(boder[3] - boder[2]) * 0.5f, 0.0f,
                boder[0] - std::fabs(boder[0] - boder[1]) * 0.5f};
}

void StreetRules::FillShareData(MapData& map, const GirdDic& street) {
    if (street.empty()) return;
    CellIndex index;
    index.Add(map.girdDic);
    std::optional<Border> mapBorder = GetMapBorder(map.girdDic);
    for (const auto& [key, cells] : street) {
        std::string id = key;
        // A new id keeps the received group from meeting a group of the map under the same key.
        if (map.girdDic.contains(id)) {
            id = NewGuid();
            Rename(cells, id, false);
        }
        // On a map without groups there is no border, so the first received group stays where it
        // stands.
        if (mapBorder && index.TooClose(cells)) {
            const Border m = Grown(*mapBorder);
            const Border g = Grown(GetGroupBorder(cells));
            // The smallest signed value picks the side, and its index is the Border slot. A map
            // border of {6, -6, -3, 3} grows to {7.5, -7.5, -4.5, 4.5}, so index 1, the bottom, is
            // chosen.
            const int side = static_cast<int>(std::min_element(m.begin(), m.end()) - m.begin());
            const Vec3 c = GetBoderCenter(m), d = GetBoderCenter(g);
            const float height = std::fabs(m[0] - m[1]), width = std::fabs(m[2] - m[3]);
            // t is the map's centre, moved below by its full height or width; e adds half the
            // group's own extent, so that the group's near edge, not its centre, meets t. In the
            // example above a single cell at the origin gets -15 - 1.5 = -16.5 on z, rounded to
            // -16, well clear of the map's lowest cell at -6.
            Vec3 t = c, e{0, 0, 0};
            switch (side) {
                case 0:
                    t.z += height;
                    e.z = (g[0] - g[1]) * 0.5f;
                    break;
                case 1:
                    t.z -= height;
                    e.z = -(g[0] - g[1]) * 0.5f;
                    break;
                case 2:
                    t.x -= width;
                    e.x = -(g[3] - g[2]) * 0.5f;
                    break;
                default:
                    t.x += width;
                    e.x = (g[3] - g[2]) * 0.5f;
                    break;
            }
            // Whole shifts keep the cells on the grid; a border centre is often a half.
            MoveCells(cells, RoundHalfUp(t.x + e.x - d.x), 0, RoundHalfUp(t.z + e.z - d.z));
        }
        // Comes after any renaming, so that the journal gets the id the group is stored under.
        map.journal.Group(id);
        map.girdDic.insert(id, cells);
        // Added after the move, together with the border below, so that the next group of the same
        // street also keeps clear of this one.
        index.Add(cells);
        if (!cells.empty()) {
            const Border g = GetGroupBorder(cells);
            if (mapBorder)
                Widen(*mapBorder, g);
            else
                mapBorder = g;
        } else if (!mapBorder) {
            // The same zeros MergeBorders gives a map whose groups have no cells.
            mapBorder = Border{0, 0, 0, 0};
        }
    }
}

// Works in two passes: every group is moved and tested before the first is inserted, so a refusal
// leaves the map as it was. The index holds only the map's earlier cells.
bool StreetRules::FillShareData(MapData& map, Vec3 centerPos, const GirdDic& street) {
    CellIndex index;
    index.Add(map.girdDic);
    for (const auto& [key, cells] : street) {
        const Vec3 centre = GetBoderCenter(GetGroupBorder(cells));
        // x and z shift by whole numbers, so the centre can land half a step off: from z 4.5 to 10
        // the shift is 5.5, rounded to 6, ending at 10.5. centre.y is 0, so the y shift is
        // centerPos.y itself.
        MoveCells(cells, RoundHalfUp(centerPos.x - centre.x), centerPos.y - centre.y,
                  RoundHalfUp(centerPos.z - centre.z));
        if (index.TooClose(cells)) return false;
    }
    for (const auto& [key, cells] : street) {
        std::string id = key;
        if (map.girdDic.contains(id)) {
            id = NewGuid();
            Rename(cells, id, true);
        }
        map.journal.Group(id);
        // The map now holds the same cell objects as the received street, so a later change to one
        // shows in both.
        map.girdDic.insert(id, cells);
    }
    return true;
}

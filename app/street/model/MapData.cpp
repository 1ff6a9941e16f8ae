#include "app/street/model/MapData.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "app/core/Log.h"
#include "app/street/model/GridIndex.h"
#include "app/util/Guid.h"

namespace {

bool IsDirection(RoadDirc d) {
    const int v = static_cast<int>(d);
    return v >= 0 && v <= 7;
}

// The push plan with an index over every planned position, so each step looks only at the
// positions near the examined group instead of the whole plan.
class PushPlanner {
public:
    PushPlanner(const GirdDic& dic, std::vector<MoveInfo>& plan) : dic_(dic), plan_(plan) {
        for (const MoveInfo& info : plan_) Index(info);
    }

    // Adds the entry of the first snapshot id without one; false when every id has one.
    bool Step(const std::vector<std::string>& keys, RoadDirc d) {
        while (cursor_ < keys.size() && planned_.count(keys[cursor_])) ++cursor_;
        if (cursor_ >= keys.size()) return false;
        const std::string& id = keys[cursor_];
        static const GirdList kNone;
        const GirdList* found = dic_.find(id);
        const GirdList& cells = found ? *found : kNone;

        MoveInfo info;
        info.mapGroup = id;
        info.isNeedProcress = Touches(cells);
        info.moveDatas.reserve(cells.size());
        for (const GirdPtr& c : cells) {
            const Vec3 p = c->position();
            info.moveDatas.push_back({info.isNeedProcress ? MapData::Move(p, d) : p, false});
        }
        plan_.push_back(std::move(info));
        Index(plan_.back());
        return true;
    }

private:
    void Index(const MoveInfo& info) {
        if (info.mapGroup) planned_.insert(*info.mapGroup);
        for (const MoveGirdData& m : info.moveDatas) {
            index_.Add(static_cast<int>(positions_.size()), m.position);
            positions_.push_back(m.position);
        }
    }

    // A cell's own position or one of its eight neighbours within 0.5 of a planned position.
    bool Touches(const GirdList& cells) const {
        static constexpr RoadDirc kAround[] = {
            RoadDirc::Top,     RoadDirc::Bottom,     RoadDirc::Left,     RoadDirc::Right,
            RoadDirc::LeftTop, RoadDirc::LeftBottom, RoadDirc::RightTop, RoadDirc::RightBottom};
        if (Alone(cells)) return false;
        for (const GirdPtr& c : cells) {
            Vec3 near[9];
            near[0] = c->position();
            for (int k = 0; k < 8; ++k) near[k + 1] = StreetGeom::Step(near[0], kAround[k]);
            bool hit = false;
            index_.ForEachNear(near[0], 1.5f, [&](int i) {
                if (hit) return;
                for (const Vec3& n : near)
                    if (StreetGeom::Within(n, positions_[i], 0.5f)) hit = true;
            });
            if (hit) return true;
        }
        return false;
    }

    // Whether no planned position lies anywhere near the group: most groups stand apart,
    // and one look over the square around the whole group then answers for all its cells.
    // Only a square not much wider than the group's cells' own looks is tried.
    bool Alone(const GirdList& cells) const {
        if (cells.empty()) return false;
        float x0 = 0, x1 = 0, z0 = 0, z1 = 0, y = 0;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const Vec3 p = cells[i]->position();
            if (!std::isfinite(p.x) || !std::isfinite(p.z)) return false;
            if (i == 0) {
                x0 = x1 = p.x;
                z0 = z1 = p.z;
                y = p.y;
            }
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            z0 = std::min(z0, p.z);
            z1 = std::max(z1, p.z);
        }
        // A cell's own look reaches 1.5 beyond it; the rest covers rounding.
        const float far = std::max(std::max(std::fabs(x0), std::fabs(x1)),
                                   std::max(std::fabs(z0), std::fabs(z1)));
        const float half = std::max(x1 - x0, z1 - z0) / 2 + 1.75f + 4e-6f * far;
        const float side = 2 * half + 2;
        if (side * side > 16.0f * static_cast<float>(cells.size())) return false;
        bool any = false;
        index_.ForEachNear({(x0 + x1) / 2, y, (z0 + z1) / 2}, half, [&](int) { any = true; });
        return !any;
    }

    const GirdDic& dic_;
    std::vector<MoveInfo>& plan_;
    GridIndex index_;
    std::vector<Vec3> positions_;
    std::unordered_set<std::string> planned_;
    std::size_t cursor_ = 0;
};

}  // namespace

const GirdList* MapData::Group(const NullableText& id) const {
    return id ? girdDic.find(*id) : nullptr;
}

std::size_t MapData::CellCount() const {
    std::size_t n = 0;
    for (const auto& [id, cells] : girdDic) n += cells.size();
    return n;
}

void MapData::AddGirdData(const GirdPtr& girdData) {
    std::string group = NewGuid();
    girdData->mapGroup = group;
    journal.Group(group);
    girdDic.insert(std::move(group), GirdList{girdData});
}

GirdPtr MapData::AddGird(const NullableText& mapGroup, Vec3 pos, int girdType) {
    auto cell = std::make_shared<GirdData>();
    cell->id = NewGuid();
    cell->girdType = girdType;
    cell->mapGroup = mapGroup;
    cell->SetPosition(pos);
    if (GirdList* group = mapGroup ? girdDic.find(*mapGroup) : nullptr) {
        group->push_back(cell);
        journal.Group(*mapGroup);
    } else {
        std::string id = NewGuid();
        journal.Group(id);
        girdDic.insert(std::move(id), GirdList{cell});
    }
    return cell;
}

void MapData::InserGird(GirdPtr girdData, int girdType, RoadDirc roadDirc) {
    GirdData& s = *girdData;
    if (girdType == 1 && s.girdType == 1) return;
    if (s.girdType != 0) {
        s.girdType = 0;
        journal.Cell(girdData);
        return;
    }
    const Vec3 target = s.GetPosByDirc(roadDirc);
    const std::optional<GirdList> shift = GetInserNeedMoveGroup(girdData, s.mapGroup, roadDirc);
    if (shift && !shift->empty()) {
        Log::Print(std::string("需要挤开"));
        for (const GirdPtr& c : *shift) {
            MoveGird(*c, roadDirc);
            journal.Moved(c);
        }
        AddGird(s.mapGroup, target, girdType);
    } else {
        Log::Print(std::string("不需要挤开"));
        if (IsDirection(roadDirc)) AddGird(s.mapGroup, s.GetPosByDirc(roadDirc), girdType);
    }
    InserMoveOtherGroup(girdData, roadDirc);
}

std::optional<GirdList> MapData::GetInserNeedMoveGroup(const GirdPtr& startGird,
                                                       const NullableText& moveGroup,
                                                       RoadDirc roadDirc) const {
    if (static_cast<int>(roadDirc) < 0 || static_cast<int>(roadDirc) > 3) return std::nullopt;
    const GirdList* cells = Group(moveGroup);
    if (!cells) return std::nullopt;
    const GirdData& s = *startGird;
    const Vec3 spot = s.GetPosByDirc(roadDirc);
    bool blocked = false;
    GirdList line;
    for (const GirdPtr& c : *cells) {
        if (StreetGeom::Equal(c->position(), spot)) blocked = true;
        bool beyond = false;
        switch (roadDirc) {
            case RoadDirc::Top:
                beyond = c->posZ > s.posZ && c->posX == s.posX;
                break;
            case RoadDirc::Bottom:
                beyond = c->posZ < s.posZ && c->posX == s.posX;
                break;
            case RoadDirc::Left:
                beyond = c->posX < s.posX && c->posZ == s.posZ;
                break;
            case RoadDirc::Right:
                beyond = c->posX > s.posX && c->posZ == s.posZ;
                break;
            default:
                break;
        }
        if (beyond) line.push_back(c);
    }
    if (!blocked) return std::nullopt;
    return line;
}

void MapData::InserMoveOtherGroup(GirdPtr startGird, RoadDirc roadDirc) {
    std::vector<MoveInfo> plan;
    MoveInfo first;
    first.mapGroup = startGird->mapGroup;
    if (const GirdList* cells = Group(startGird->mapGroup))
        for (const GirdPtr& c : *cells) first.moveDatas.push_back({c->position(), false});
    plan.push_back(std::move(first));

    const std::vector<std::string> keys = girdDic.keys();
    PushPlanner planner(girdDic, plan);
    while (plan.size() < girdDic.size())
        if (!planner.Step(keys, roadDirc)) break;

    for (const MoveInfo& info : plan) {
        if (!info.isNeedProcress) continue;
        const GirdList* cells = Group(info.mapGroup);
        if (!cells) continue;
        journal.Group(*info.mapGroup);
        for (std::size_t j = 0; j < cells->size() && j < info.moveDatas.size(); ++j)
            (*cells)[j]->SetPosition(info.moveDatas[j].position);
    }
}

void MapData::MoverOtherGroup(const GirdPtr& startGird,
                              const std::vector<std::string>& mapGroupKeys,
                              std::vector<MoveInfo>& moveGroupInfo, RoadDirc roadDirc) const {
    (void)startGird;  // the plan already holds the start group
    PushPlanner planner(girdDic, moveGroupInfo);
    planner.Step(mapGroupKeys, roadDirc);
}

void MapData::MoveGird(GirdData& girdData, RoadDirc roadDirc) {
    // No direction leaves the fields as read; going through the float form would round them.
    if (!IsDirection(roadDirc)) return;
    float dx, dz;
    StreetGeom::Offset(roadDirc, dx, dz);
    girdData.MovePosition(dx, 0, dz);
}

Vec3 MapData::Move(Vec3 startPos, RoadDirc roadDirc) {
    return StreetGeom::Step(startPos, roadDirc);
}

#include "app/street/model/MapData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_set>

#include "app/core/Log.h"
#include "app/street/model/GridIndex.h"
#include "app/util/Guid.h"

namespace {

bool IsDirection(RoadDirc d) {
    const int v = static_cast<int>(d);
    return v >= 0 && v <= 7;
}

constexpr RoadDirc kAround[] = {RoadDirc::Top,      RoadDirc::Bottom,     RoadDirc::Left,
                                RoadDirc::Right,    RoadDirc::LeftTop,    RoadDirc::LeftBottom,
                                RoadDirc::RightTop, RoadDirc::RightBottom};

// Every tolerance test with a NaN or infinite coordinate fails, so such a cell neither pushes
// nor is pushed.
bool Inert(Vec3 p) {
    return !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z);
}

// The (x, z) extent of some positions, inert ones left out.
struct Box {
    float x0 = INFINITY, x1 = -INFINITY, z0 = INFINITY, z1 = -INFINITY;

    bool empty() const { return !(x0 <= x1); }
    void Add(Vec3 p) {
        if (Inert(p)) return;
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        z0 = std::min(z0, p.z);
        z1 = std::max(z1, p.z);
    }
    // How far a cell of this box reaches: its neighbours lie 1 away and meet what lies within
    // 0.5 of them, 1.5 in all; the rest bounds the float rounding of the neighbour's step.
    double Reach() const {
        const double far = std::max(std::max(std::fabs(x0), std::fabs(x1)),
                                    std::max(std::fabs(z0), std::fabs(z1)));
        return 1.5 + 1e-6 * (1.0 + far);
    }
};

// Whether a cell of `cells` may reach a position of `to` at all.
bool InReach(const Box& cells, const Box& to) {
    if (cells.empty() || to.empty()) return false;
    const double r = cells.Reach();
    return to.x0 <= cells.x1 + r && cells.x0 - r <= to.x1 && to.z0 <= cells.z1 + r &&
           cells.z0 - r <= to.z1;
}

// The planned positions of one group (or of a whole plan), with an index over them made
// the first time a large test needs one.
struct Planned {
    std::vector<Vec3> pos;
    Box box;
    std::unique_ptr<GridIndex> index;

    void Boxed() {
        box = Box{};
        for (const Vec3 p : pos) box.Add(p);
        index.reset();
    }
};

// The push rule: a cell of `cells` or one of its eight neighbours lies within 0.5 of a
// position of `to`.
bool Touches(const std::vector<Vec3>& cells, const Box& cellBox, Planned& to) {
    if (!InReach(cellBox, to.box)) return false;
    // Only the cells near `to` can touch it; usually a strip along one side.
    std::vector<Vec3> near;
    for (const Vec3 c : cells) {
        Box one;
        one.Add(c);
        if (InReach(one, to.box)) near.push_back(c);
    }
    const bool few = near.size() * to.pos.size() <= 1024;
    if (!few && !to.index) {
        to.index = std::make_unique<GridIndex>();
        to.index->Reserve(to.pos.size());
        for (std::size_t i = 0; i < to.pos.size(); ++i)
            to.index->Add(static_cast<int>(i), to.pos[i]);
    }
    for (const Vec3 c : near) {
        Vec3 around[9];
        around[0] = c;
        for (int k = 0; k < 8; ++k) around[k + 1] = StreetGeom::Step(c, kAround[k]);
        auto hits = [&](Vec3 p) {
            for (const Vec3& n : around)
                if (StreetGeom::Within(n, p, 0.5f)) return true;
            return false;
        };
        bool hit = false;
        if (few) {
            for (std::size_t i = 0; i < to.pos.size() && !hit; ++i) hit = hits(to.pos[i]);
        } else {
            to.index->ForEachNear(c, 1.5f, [&](int i) { hit = hit || hits(to.pos[i]); });
        }
        if (hit) return true;
    }
    return false;
}

// The push over a whole map, deciding group after group in map order which ones move. A
// group is tested only against the groups planned before it whose box it can reach; a
// coarse grid of group boxes finds those, so groups standing apart cost one look over their
// cells, and positions are copied only for groups that are tested or move.
class PushPlan {
public:
    PushPlan(const GirdDic& dic, const NullableText& start, RoadDirc d) : dic_(dic) {
        const std::size_t n = dic.size();
        groups_.resize(n);
        for (std::size_t g = 0; g < n; ++g)
            for (const GirdPtr& c : Cells(g)) groups_[g].box.Add(c->position());
        loaded_.assign(n, false);

        // The start group is planned first, then the others in map order until the plan has
        // an entry per group: without a start group in the map the last one gets none.
        const std::size_t first = start ? dic.IndexOf(*start) : n;
        order_.reserve(n);
        if (first < n) order_.push_back(first);
        for (std::size_t g = 0; g < n && order_.size() < n; ++g)
            if (g != first) order_.push_back(g);
        if (first >= n && !order_.empty()) order_.pop_back();
        rank_.assign(n, kUnplanned);
        for (std::size_t r = 0; r < order_.size(); ++r) rank_[order_[r]] = r;

        Grid();
        seen_.assign(n, kUnplanned);
        for (std::size_t r = first < n ? 1 : 0; r < order_.size(); ++r) {
            const std::size_t g = order_[r];
            if (!Decide(g)) continue;
            moved_.push_back(g);
            Planned& planned = Load(g);
            for (Vec3& p : planned.pos) p = MapData::Move(p, d);
            planned.Boxed();
        }
    }

    // The groups that move, in map order, with their new positions.
    const std::vector<std::size_t>& moved() const { return moved_; }
    const std::vector<Vec3>& Positions(std::size_t g) const { return groups_[g].pos; }

private:
    static constexpr std::size_t kUnplanned = ~std::size_t{0};
    static constexpr double kBucket = 16;
    // A box wider than this many buckets is kept aside and looked at by every group.
    static constexpr int64_t kWide = 64;

    struct Span {
        int64_t x0, x1, z0, z1;
        bool wide() const { return x1 - x0 > kWide || z1 - z0 > kWide; }
    };
    static int64_t Key(double v) {
        return static_cast<int64_t>(std::clamp(std::floor(v / kBucket), -1e15, 1e15));
    }
    static Span Cover(const Box& b, double grow) {
        return {Key(b.x0 - grow), Key(b.x1 + grow), Key(b.z0 - grow), Key(b.z1 + grow)};
    }
    static uint64_t Bucket(int64_t kx, int64_t kz) {
        return (static_cast<uint64_t>(kx) << 32) ^ static_cast<uint64_t>(kz & 0xffffffff);
    }

    void Grid() {
        for (std::size_t g : order_) {
            if (groups_[g].box.empty()) continue;
            // A step moves a float by at most 2 (a tie rounded to even just above 2^24).
            const Span s = Cover(groups_[g].box, 3.0);
            if (s.wide()) {
                wide_.push_back(g);
                continue;
            }
            for (int64_t kx = s.x0; kx <= s.x1; ++kx)
                for (int64_t kz = s.z0; kz <= s.z1; ++kz) grid_.push_back({Bucket(kx, kz), g});
        }
        std::sort(grid_.begin(), grid_.end());
    }

    // Whether group g touches a group planned before it.
    bool Decide(std::size_t g) {
        const Box& box = groups_[g].box;
        if (box.empty()) return false;
        auto test = [&](std::size_t e) {
            if (seen_[e] == g || rank_[e] >= rank_[g]) return false;
            seen_[e] = g;
            return InReach(box, groups_[e].box) && Touches(Load(g).pos, box, Load(e));
        };
        const Span s = Cover(box, box.Reach());
        if (s.wide()) {
            for (std::size_t e = 0; e < groups_.size(); ++e)
                if (test(e)) return true;
            return false;
        }
        for (std::size_t e : wide_)
            if (test(e)) return true;
        for (int64_t kx = s.x0; kx <= s.x1; ++kx)
            for (int64_t kz = s.z0; kz <= s.z1; ++kz) {
                const uint64_t key = Bucket(kx, kz);
                auto it = std::lower_bound(grid_.begin(), grid_.end(),
                                           std::pair<uint64_t, std::size_t>{key, 0});
                for (; it != grid_.end() && it->first == key; ++it)
                    if (test(it->second)) return true;
            }
        return false;
    }

    const GirdList& Cells(std::size_t g) const {
        return (dic_.begin() + static_cast<std::ptrdiff_t>(g))->second;
    }
    // The group's positions as planned: its own until it is moved.
    Planned& Load(std::size_t g) {
        Planned& planned = groups_[g];
        if (!loaded_[g]) {
            loaded_[g] = true;
            for (const GirdPtr& c : Cells(g)) planned.pos.push_back(c->position());
        }
        return planned;
    }

    const GirdDic& dic_;
    std::vector<Planned> groups_;
    std::vector<bool> loaded_;
    std::vector<std::size_t> order_, rank_, seen_, moved_, wide_;
    std::vector<std::pair<uint64_t, std::size_t>> grid_;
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
    const PushPlan plan(girdDic, startGird->mapGroup, roadDirc);
    for (std::size_t g : plan.moved()) {
        auto& [id, cells] = *(girdDic.begin() + static_cast<std::ptrdiff_t>(g));
        journal.Group(id);
        const std::vector<Vec3>& p = plan.Positions(g);
        for (std::size_t j = 0; j < cells.size(); ++j) cells[j]->SetPosition(p[j]);
    }
}

void MapData::MoverOtherGroup(const GirdPtr& startGird,
                              const std::vector<std::string>& mapGroupKeys,
                              std::vector<MoveInfo>& moveGroupInfo, RoadDirc roadDirc) const {
    (void)startGird;  // the plan already holds the start group
    std::unordered_set<std::string> planned;
    std::vector<Vec3> targets;
    for (const MoveInfo& info : moveGroupInfo) {
        if (info.mapGroup) planned.insert(*info.mapGroup);
        for (const MoveGirdData& m : info.moveDatas) targets.push_back(m.position);
    }
    auto next = std::find_if(mapGroupKeys.begin(), mapGroupKeys.end(),
                             [&](const std::string& k) { return !planned.count(k); });
    if (next == mapGroupKeys.end()) return;
    static const GirdList kNone;
    const GirdList* found = girdDic.find(*next);
    const GirdList& cells = found ? *found : kNone;

    std::vector<Vec3> own;
    Box box;
    for (const GirdPtr& c : cells) {
        own.push_back(c->position());
        box.Add(own.back());
    }
    Planned to;
    to.pos = std::move(targets);
    to.Boxed();
    MoveInfo info;
    info.mapGroup = *next;
    info.isNeedProcress = Touches(own, box, to);
    for (const Vec3 p : own)
        info.moveDatas.push_back({info.isNeedProcress ? Move(p, roadDirc) : p, false});
    moveGroupInfo.push_back(std::move(info));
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

#include "app/street/model/MapData.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <unordered_map>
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

constexpr double kBucket = 16;
// A box spread over more than this many buckets is filed aside and looked at by every query.
constexpr int64_t kWide = 64;

struct Span {
    int64_t x0, x1, z0, z1;
    bool wide() const { return x1 - x0 > kWide || z1 - z0 > kWide; }
};
int64_t Key(double v) {
    return static_cast<int64_t>(std::clamp(std::floor(v / kBucket), -1e15, 1e15));
}
Span Cover(const Box& b, double grow) {
    return {Key(b.x0 - grow), Key(b.x1 + grow), Key(b.z0 - grow), Key(b.z1 + grow)};
}
uint64_t Bucket(int64_t kx, int64_t kz) {
    return (static_cast<uint64_t>(kx) << 32) ^ static_cast<uint64_t>(kz & 0xffffffff);
}

Box BoxOf(const GirdList& cells) {
    Box b;
    for (const GirdPtr& c : cells) b.Add(c->position());
    return b;
}

const GirdList& Cells(const GirdDic& dic, std::size_t g) {
    return (dic.begin() + static_cast<std::ptrdiff_t>(g))->second;
}

// Positions of groups read once for one push (as planned, for the groups it moves) or for
// one update of the kept view.
class Loaded {
public:
    explicit Loaded(const GirdDic& dic) : dic_(dic) {}

    // The group's positions: its own until the plan moves it. `box` is what is kept of it.
    Planned& Get(std::size_t g, const Box& box) {
        auto [it, added] = groups_.try_emplace(g);
        if (added) {
            for (const GirdPtr& c : Cells(dic_, g)) it->second.pos.push_back(c->position());
            it->second.box = box;
        }
        return it->second;
    }
    const Planned* Find(std::size_t g) const {
        auto it = groups_.find(g);
        return it == groups_.end() ? nullptr : &it->second;
    }

private:
    const GirdDic& dic_;
    // Node based: a group's entry stays where it is while others are added.
    std::unordered_map<std::size_t, Planned> groups_;
};

}  // namespace

// Each group is filed in the grid under every bucket its box reaches grown by its own reach
// and by 3 (a push moves a float by at most 2, a tie rounded to even just above 2^24). So a
// query over a box finds every group that may reach that box, and every group whose box or
// planned box that box may reach.
struct MapData::Kept {
    static constexpr std::size_t kNone = ~std::size_t{0};
    enum class Where : uint8_t { None, Grid, Wide };
    struct Filed {
        Where where = Where::None;
        Span span{};
    };

    const GirdDic* dic = nullptr;
    uint64_t shape = 0, places = 0;

    std::vector<Box> box;  // per group, in map order
    std::vector<Filed> filed;
    std::unordered_map<uint64_t, std::vector<std::size_t>> grid;
    std::vector<std::size_t> wide;
    // The groups that touch a group before them in map order as they stand: each push moves
    // them unless that group moves away first. leanAt is each group's place in leaning.
    std::vector<std::size_t> leaning, leanAt;
    // Groups MapData changed or added since the view was last brought up to date.
    std::vector<std::size_t> pending;
    std::vector<uint64_t> mark;  // the query that last reached each group
    uint64_t query = 0;

    bool Of(const MapData& m) const {
        return dic == &m.girdDic && shape == m.girdDic.shape() && places == m.journal.places();
    }
    void Stamp(const MapData& m) {
        dic = &m.girdDic;
        shape = m.girdDic.shape();
        places = m.journal.places();
    }

    void Rebuild(const GirdDic& map) {
        const std::size_t n = map.size();
        box.assign(n, Box{});
        filed.assign(n, Filed{});
        grid.clear();
        grid.reserve(n * 4);  // a group of ordinary size spans about four buckets
        wide.clear();
        leaning.clear();
        leanAt.assign(n, kNone);
        pending.clear();
        mark.assign(n, 0);
        for (std::size_t g = 0; g < n; ++g) {
            box[g] = BoxOf(Cells(map, g));
            File(g);
        }
        Loaded loaded(map);
        for (std::size_t g = 0; g < n; ++g) SetLean(g, LeansNow(g, loaded));
    }

    // Groups appended to the map since: room for them, with nothing filed yet.
    void Grow(std::size_t n) {
        if (box.size() >= n) return;
        box.resize(n);
        filed.resize(n);
        leanAt.resize(n, kNone);
        mark.resize(n, 0);
    }

    // The cells of these groups moved or changed: their boxes and filing anew, and whether
    // they and the groups after them that they could reach, before or now, touch an earlier
    // group.
    void Changed(const GirdDic& map, std::vector<std::size_t> groups, Loaded& loaded) {
        std::sort(groups.begin(), groups.end());
        groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
        std::vector<std::size_t> again = groups;
        auto later = [&](std::size_t x) {
            return [&again, x](std::size_t h) {
                if (h > x) again.push_back(h);
                return false;
            };
        };
        for (const std::size_t x : groups) {
            if (!box[x].empty()) Near(box[x], 0, later(x));
            Unfile(x);
            box[x] = BoxOf(Cells(map, x));
            File(x);
            if (!box[x].empty()) Near(box[x], 0, later(x));
        }
        std::sort(again.begin(), again.end());
        again.erase(std::unique(again.begin(), again.end()), again.end());
        for (const std::size_t r : again) SetLean(r, LeansNow(r, loaded));
    }

    void File(std::size_t g) {
        Filed& f = filed[g];
        f = Filed{};
        const Box& b = box[g];
        if (b.empty()) return;
        f.span = Cover(b, 3.0 + b.Reach());
        if (f.span.wide()) {
            f.where = Where::Wide;
            wide.push_back(g);
            return;
        }
        f.where = Where::Grid;
        for (int64_t kx = f.span.x0; kx <= f.span.x1; ++kx)
            for (int64_t kz = f.span.z0; kz <= f.span.z1; ++kz) grid[Bucket(kx, kz)].push_back(g);
    }

    void Unfile(std::size_t g) {
        auto drop = [g](std::vector<std::size_t>& v) {
            auto it = std::find(v.begin(), v.end(), g);
            if (it == v.end()) return;
            *it = v.back();
            v.pop_back();
        };
        Filed& f = filed[g];
        if (f.where == Where::Wide) drop(wide);
        if (f.where == Where::Grid)
            for (int64_t kx = f.span.x0; kx <= f.span.x1; ++kx)
                for (int64_t kz = f.span.z0; kz <= f.span.z1; ++kz) {
                    auto it = grid.find(Bucket(kx, kz));
                    if (it == grid.end()) continue;
                    drop(it->second);
                    if (it->second.empty()) grid.erase(it);
                }
        f = Filed{};
    }

    // Calls f once for every group filed where the box grown by `grow` reaches, and maybe
    // for others, until f returns true; whether one did.
    template <typename F>
    bool Near(const Box& b, double grow, F&& f) {
        const uint64_t q = ++query;
        auto visit = [&](std::size_t e) {
            if (mark[e] == q) return false;
            mark[e] = q;
            return f(e);
        };
        const Span s = Cover(b, grow);
        if (s.wide()) {
            for (std::size_t e = 0; e < box.size(); ++e)
                if (visit(e)) return true;
            return false;
        }
        for (std::size_t i = 0; i < wide.size(); ++i)
            if (visit(wide[i])) return true;
        for (int64_t kx = s.x0; kx <= s.x1; ++kx)
            for (int64_t kz = s.z0; kz <= s.z1; ++kz) {
                auto it = grid.find(Bucket(kx, kz));
                if (it == grid.end()) continue;
                for (const std::size_t e : it->second)
                    if (visit(e)) return true;
            }
        return false;
    }

    // Whether group g, as it stands, touches a group before it in map order as it stands.
    bool LeansNow(std::size_t g, Loaded& loaded) {
        const Box& b = box[g];
        if (b.empty()) return false;
        return Near(b, b.Reach(), [&](std::size_t e) {
            return e < g && InReach(b, box[e]) &&
                   Touches(loaded.Get(g, b).pos, b, loaded.Get(e, box[e]));
        });
    }

    void SetLean(std::size_t g, bool leans) {
        if (leans == (leanAt[g] != kNone)) return;
        if (leans) {
            leanAt[g] = leaning.size();
            leaning.push_back(g);
            return;
        }
        const std::size_t at = leanAt[g];
        leaning[at] = leaning.back();
        leanAt[leaning[at]] = at;
        leaning.pop_back();
        leanAt[g] = kNone;
    }
};

namespace {

// The push over a whole map, deciding in map order which groups move. Only groups that may
// move are decided: those the start group may reach, those that touch an earlier group as
// they stand, and those a moved group may reach at its new place; every other group touches
// nothing planned before it. A group is tested only against the groups planned before it
// whose box it can reach, found through the kept grid, and positions are read only for
// groups that are tested or move.
class PushPlan {
public:
    PushPlan(MapData::Kept& kept, const GirdDic& dic, const NullableText& start, RoadDirc d)
        : kept_(kept), loaded_(dic) {
        const std::size_t n = dic.size();
        // The start group is planned first, then the others in map order until the plan has
        // an entry per group: without a start group in the map the last one gets none.
        first_ = start ? dic.IndexOf(*start) : n;
        end_ = first_ < n || n == 0 ? n : n - 1;

        std::vector<std::size_t> queue;  // a min-heap of groups to decide
        auto add = [&](std::size_t h) {
            if (h != first_ && h < end_) {
                queue.push_back(h);
                std::push_heap(queue.begin(), queue.end(), std::greater<>());
            }
        };
        if (first_ < n && !kept_.box[first_].empty())
            kept_.Near(kept_.box[first_], 0, [&](std::size_t h) {
                add(h);
                return false;
            });
        for (const std::size_t h : kept_.leaning) add(h);

        std::size_t last = MapData::Kept::kNone;
        while (!queue.empty()) {
            std::pop_heap(queue.begin(), queue.end(), std::greater<>());
            const std::size_t g = queue.back();
            queue.pop_back();
            if (g == last) continue;
            last = g;
            if (!Decide(g)) continue;
            moved_.push_back(g);
            Planned& planned = loaded_.Get(g, kept_.box[g]);
            for (Vec3& p : planned.pos) p = MapData::Move(p, d);
            planned.Boxed();
            if (planned.box.empty()) continue;
            // Groups after it are decided later, against where it goes.
            kept_.Near(planned.box, 0, [&](std::size_t h) {
                if (h > g) add(h);
                return false;
            });
        }
    }

    // The groups that move, in map order, with their new positions.
    const std::vector<std::size_t>& moved() const { return moved_; }
    const std::vector<Vec3>& Positions(std::size_t g) const { return loaded_.Find(g)->pos; }
    Loaded& loaded() { return loaded_; }

private:
    // Whether group g touches a group planned before it.
    bool Decide(std::size_t g) {
        const Box& box = kept_.box[g];
        if (box.empty()) return false;
        return kept_.Near(box, box.Reach(), [&](std::size_t e) {
            if (e == g || (e != first_ && e > g)) return false;
            const Planned* seen = loaded_.Find(e);
            const Box& to = seen ? seen->box : kept_.box[e];
            return InReach(box, to) &&
                   Touches(loaded_.Get(g, box).pos, box, loaded_.Get(e, kept_.box[e]));
        });
    }

    MapData::Kept& kept_;
    Loaded loaded_;
    std::size_t first_ = 0, end_ = 0;
    std::vector<std::size_t> moved_;
};

// A kept view that differs from the map plans wrong pushes without a sign: in builds with
// checks, every push compares it with one made afresh and stops the program at once, so the
// edit or the update that was missed shows where it happened.
void CheckKept([[maybe_unused]] const MapData& map, [[maybe_unused]] const char* when) {
#ifndef NDEBUG
    const std::string mismatch = map.KeptMismatch();
    if (mismatch.empty()) return;
    std::fprintf(stderr, "push planner: kept view out of step with the map %s: %s\n", when,
                 mismatch.c_str());
    std::abort();
#endif
}

}  // namespace

MapData::KeptPtr::KeptPtr() = default;
MapData::KeptPtr::~KeptPtr() = default;
MapData::KeptPtr::KeptPtr(const KeptPtr&) {}
MapData::KeptPtr& MapData::KeptPtr::operator=(const KeptPtr& o) {
    if (this != &o) p_.reset();
    return *this;
}
void MapData::KeptPtr::reset(Kept* k) {
    p_.reset(k);
}

bool MapData::KeptCurrent() const {
    return kept_.get() && kept_.get()->Of(*this);
}

void MapData::KeptEdited(bool wasCurrent, std::size_t g) {
    if (!wasCurrent) return;
    Kept& k = *kept_.get();
    k.pending.push_back(g);
    k.Stamp(*this);
}

namespace {
void NearestIn(const GirdList& cells, Vec3 pos, GirdPtr& nearest, float& distance) {
    for (const GirdPtr& c : cells) {
        if (!c->CotainsPosition(pos)) continue;
        const float d = StreetGeom::Distance(c->position(), pos);
        if (!nearest || d < distance) {
            nearest = c;
            distance = d;
        }
    }
}
}  // namespace

GirdPtr MapData::NearestHolding(const GirdDic& map, Vec3 pos) {
    GirdPtr nearest;
    float distance = 0;
    for (const auto& [id, cells] : map) {
        NearestIn(cells, pos, nearest, distance);
        if (nearest) break;
    }
    return nearest;
}

GirdPtr MapData::NearestHolding(Vec3 pos) {
    if (Inert(pos)) return NearestHolding(girdDic, pos);
    GirdPtr nearest;
    float distance = 0;
    Kept& k = KeptNow();
    // A cell's area reaches 1.5 from it, as far as a neighbour's touch: the push's reach,
    // whose margin also covers the float rounding of the kept boxes.
    Box at;
    at.Add(pos);
    std::vector<std::size_t> near;
    k.Near(at, at.Reach(), [&](std::size_t g) {
        if (InReach(at, k.box[g])) near.push_back(g);
        return false;
    });
    std::sort(near.begin(), near.end());
    for (const std::size_t g : near) {
        NearestIn(Cells(girdDic, g), pos, nearest, distance);
        if (nearest) break;
    }
    return nearest;
}

MapData::Kept& MapData::KeptNow() {
    if (!kept_.get()) kept_.reset(new Kept);
    Kept& k = *kept_.get();
    if (!k.Of(*this)) {
        k.Rebuild(girdDic);
        k.Stamp(*this);
    } else if (!k.pending.empty()) {
        k.Grow(girdDic.size());
        Loaded loaded(girdDic);
        k.Changed(girdDic, std::move(k.pending), loaded);
        k.pending.clear();
    }
    return k;
}

std::string MapData::KeptMismatch() const {
    const Kept* k = kept_.get();
    if (!k || !k->Of(*this)) return {};
    Kept fresh;
    fresh.Rebuild(girdDic);
    // Noted edits are brought in at the next push.
    std::vector<bool> noted(girdDic.size(), false);
    for (const std::size_t g : k->pending)
        if (g < noted.size()) noted[g] = true;
    if (k->box.size() > girdDic.size()) return "more groups kept than the map has";
    auto same = [](const Box& a, const Box& b) {
        return std::bit_cast<uint32_t>(a.x0) == std::bit_cast<uint32_t>(b.x0) &&
               std::bit_cast<uint32_t>(a.x1) == std::bit_cast<uint32_t>(b.x1) &&
               std::bit_cast<uint32_t>(a.z0) == std::bit_cast<uint32_t>(b.z0) &&
               std::bit_cast<uint32_t>(a.z1) == std::bit_cast<uint32_t>(b.z1);
    };
    const std::size_t n = girdDic.size();
    for (std::size_t g = 0; g < n; ++g) {
        if (noted[g]) continue;
        const std::string id = (girdDic.begin() + static_cast<std::ptrdiff_t>(g))->first;
        if (g >= k->box.size()) return "group " + id + " not kept and not noted";
        if (!same(k->box[g], fresh.box[g])) return "group " + id + ": another box";
        if (k->filed[g].where != fresh.filed[g].where) return "group " + id + ": filed elsewhere";
        const Span a = k->filed[g].span, b = fresh.filed[g].span;
        if (k->filed[g].where != Kept::Where::None &&
            (a.x0 != b.x0 || a.x1 != b.x1 || a.z0 != b.z0 || a.z1 != b.z1))
            return "group " + id + ": filed under other buckets";
    }
    if (!k->pending.empty()) return {};  // the rest depends on the noted groups too
    for (std::size_t g = 0; g < n; ++g)
        if ((k->leanAt[g] != Kept::kNone) != (fresh.leanAt[g] != Kept::kNone))
            return "group " + (girdDic.begin() + static_cast<std::ptrdiff_t>(g))->first +
                   (fresh.leanAt[g] != Kept::kNone ? ": touches one before it, not kept so"
                                                   : ": kept as touching one before it");
    for (std::size_t i = 0; i < k->leaning.size(); ++i)
        if (k->leanAt[k->leaning[i]] != i) return "the list of touching groups is broken";
    auto sorted = [](std::vector<std::size_t> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    if (sorted(k->wide) != sorted(fresh.wide)) return "other groups filed aside";
    if (k->grid.size() != fresh.grid.size()) return "other buckets in the grid";
    for (const auto& [key, groups] : fresh.grid) {
        auto it = k->grid.find(key);
        if (it == k->grid.end() || sorted(it->second) != sorted(groups))
            return "a bucket of the grid holds other groups";
    }
    return {};
}

const GirdList* MapData::Group(const NullableText& id) const {
    return id ? girdDic.find(*id) : nullptr;
}

std::size_t MapData::CellCount() const {
    std::size_t n = 0;
    for (const auto& [id, cells] : girdDic) n += cells.size();
    return n;
}

void MapData::AddGirdData(const GirdPtr& girdData) {
    const bool current = KeptCurrent();
    std::string group = NewGuid();
    girdData->mapGroup = group;
    journal.Group(group);
    girdDic.insert(std::move(group), GirdList{girdData});
    KeptEdited(current, girdDic.size() - 1);
}

GirdPtr MapData::AddGird(const NullableText& mapGroup, Vec3 pos, int girdType) {
    auto cell = std::make_shared<GirdData>();
    cell->id = NewGuid();
    cell->girdType = girdType;
    cell->mapGroup = mapGroup;
    cell->SetPosition(pos);
    const bool current = KeptCurrent();
    if (GirdList* group = mapGroup ? girdDic.find(*mapGroup) : nullptr) {
        group->push_back(cell);
        journal.Group(*mapGroup);
        KeptEdited(current, girdDic.IndexOf(*mapGroup));
    } else {
        std::string id = NewGuid();
        journal.Group(id);
        girdDic.insert(std::move(id), GirdList{cell});
        KeptEdited(current, girdDic.size() - 1);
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
        const bool current = KeptCurrent();
        for (const GirdPtr& c : *shift) {
            MoveGird(*c, roadDirc);
            journal.Moved(c);
        }
        // The shifted cells are all of the start cell's group.
        KeptEdited(current, girdDic.IndexOf(*s.mapGroup));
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
    Kept& kept = KeptNow();
    CheckKept(*this, "before a push");
    PushPlan plan(kept, girdDic, startGird->mapGroup, roadDirc);
    for (std::size_t g : plan.moved()) {
        auto& [id, cells] = *(girdDic.begin() + static_cast<std::ptrdiff_t>(g));
        journal.Group(id);
        const std::vector<Vec3>& p = plan.Positions(g);
        for (std::size_t j = 0; j < cells.size(); ++j) cells[j]->SetPosition(p[j]);
    }
    if (!plan.moved().empty()) kept.Changed(girdDic, plan.moved(), plan.loaded());
    kept.Stamp(*this);
    CheckKept(*this, "after a push");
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

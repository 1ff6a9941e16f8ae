// The push of other groups against the planner it replaced (an index over every planned
// position, rebuilt for each push): the same groups move, in the same order, to the same
// places, and each planning step adds the same entry; on one map too, push after push, with
// the map edited between pushes as the app edits it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <unordered_set>

#include "TestStreets.h"
#include "app/street/model/GridIndex.h"
#include "app/street/model/StreetRules.h"

namespace {

namespace before {

class PushPlanner {
public:
    PushPlanner(const GirdDic& dic, std::vector<MoveInfo>& plan) : dic_(dic), plan_(plan) {
        for (const MoveInfo& info : plan_) Index(info);
    }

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

MoveInfo FirstEntry(const GirdDic& dic, const GirdPtr& start) {
    MoveInfo first;
    first.mapGroup = start->mapGroup;
    if (const GirdList* cells = start->mapGroup ? dic.find(*start->mapGroup) : nullptr)
        for (const GirdPtr& c : *cells) first.moveDatas.push_back({c->position(), false});
    return first;
}

std::vector<MoveInfo> Plan(const GirdDic& dic, const GirdPtr& start, RoadDirc d) {
    std::vector<MoveInfo> plan{FirstEntry(dic, start)};
    const std::vector<std::string> keys = dic.keys();
    PushPlanner planner(dic, plan);
    while (plan.size() < dic.size())
        if (!planner.Step(keys, d)) break;
    return plan;
}

// Moves the cells as the plan says; the ids of the groups moved, in order.
std::vector<std::string> Apply(GirdDic& dic, const std::vector<MoveInfo>& plan) {
    std::vector<std::string> moved;
    for (const MoveInfo& info : plan) {
        if (!info.isNeedProcress) continue;
        const GirdList& cells = *dic.find(*info.mapGroup);
        moved.push_back(*info.mapGroup);
        for (std::size_t j = 0; j < cells.size(); ++j)
            cells[j]->SetPosition(info.moveDatas[j].position);
    }
    return moved;
}

}  // namespace before

// Positions compared bit for bit, so NaN matches NaN and -0 does not match 0.
std::vector<std::array<uint64_t, 3>> Bits(const GirdDic& dic) {
    std::vector<std::array<uint64_t, 3>> out;
    for (const auto& [id, cells] : dic)
        for (const GirdPtr& c : cells)
            out.push_back({std::bit_cast<uint64_t>(c->posX), std::bit_cast<uint64_t>(c->posY),
                           std::bit_cast<uint64_t>(c->posZ)});
    return out;
}

bool SamePlanEntry(const MoveInfo& a, const MoveInfo& b) {
    if (a.mapGroup != b.mapGroup || a.isNeedProcress != b.isNeedProcress ||
        a.moveDatas.size() != b.moveDatas.size())
        return false;
    for (std::size_t i = 0; i < a.moveDatas.size(); ++i) {
        const Vec3 p = a.moveDatas[i].position, q = b.moveDatas[i].position;
        if (std::bit_cast<uint32_t>(p.x) != std::bit_cast<uint32_t>(q.x) ||
            std::bit_cast<uint32_t>(p.y) != std::bit_cast<uint32_t>(q.y) ||
            std::bit_cast<uint32_t>(p.z) != std::bit_cast<uint32_t>(q.z) ||
            a.moveDatas[i].isInserGird != b.moveDatas[i].isInserGird)
            return false;
    }
    return true;
}

// The push and its planning steps against the planner before, on one street; the groups the
// push moved. The start cell is the first cell of group `start`, or a loose cell of that
// group id (of no group for "").
std::vector<std::string> ExpectSamePush(const GirdDic& street, const std::string& start,
                                        bool startInMap, RoadDirc d) {
    MapData now;
    now.girdDic = test::Clone(street);
    GirdDic was = test::Clone(street);
    auto startCell = [&](const GirdDic& dic) {
        const GirdList* cells = dic.find(start);
        if (startInMap && cells && !cells->empty()) return cells->front();
        return test::Cell(0, 0, start);
    };
    const GirdPtr wasStart = startCell(was);

    const std::vector<MoveInfo> plan = before::Plan(was, wasStart, d);
    const std::vector<std::string> moved = before::Apply(was, plan);
    now.InserMoveOtherGroup(startCell(now.girdDic), d);
    EXPECT_EQ(Bits(now.girdDic), Bits(was));
    EXPECT_EQ(now.journal.groups(), moved);

    // Step by step, as a caller that reads the plan builds it.
    MapData steps;
    steps.girdDic = test::Clone(street);
    std::vector<MoveInfo> stepped{before::FirstEntry(steps.girdDic, startCell(steps.girdDic))};
    const std::vector<std::string> keys = steps.girdDic.keys();
    while (stepped.size() < steps.girdDic.size()) {
        const std::size_t had = stepped.size();
        steps.MoverOtherGroup(wasStart, keys, stepped, d);
        if (stepped.size() == had) break;
    }
    EXPECT_EQ(stepped.size(), plan.size());
    if (stepped.size() != plan.size()) return now.journal.groups();
    for (std::size_t i = 0; i < plan.size(); ++i)
        EXPECT_TRUE(SamePlanEntry(stepped[i], plan[i])) << "entry " << i;
    return now.journal.groups();
}

struct Spot {
    double x, z, y = 0;
};
struct Group {
    std::string id;
    std::vector<Spot> cells;
};
struct PushCase {
    const char* name;
    std::vector<Group> groups;
    std::string start;  // "" for a start cell of no group
    RoadDirc d;
    std::vector<std::string> moved;
    bool startInMap = true;  // false: a loose start cell carrying the id
};

void PrintTo(const PushCase& c, std::ostream* os) {
    *os << c.name;
}

GirdDic Build(const std::vector<Group>& groups) {
    GirdDic dic;
    for (const Group& g : groups) {
        GirdList list;
        for (const Spot& s : g.cells) {
            GirdPtr c = test::Cell(s.x, s.z, g.id);
            c->posY = s.y;
            list.push_back(c);
        }
        dic.insert(g.id, std::move(list));
    }
    return dic;
}

// A square block of side n at (x, z).
std::vector<Spot> Block(double x, double z, int n) {
    std::vector<Spot> out;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) out.push_back({x + i, z + j});
    return out;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class ModelPushPlan : public ::testing::TestWithParam<PushCase> {};

TEST_P(ModelPushPlan, MatchesThePlannerBefore) {
    const PushCase& c = GetParam();
    // The groups that move are spelled out too, so each case is known to show what it names.
    EXPECT_EQ(ExpectSamePush(Build(c.groups), c.start, c.startInMap, c.d), c.moved);
}

INSTANTIATE_TEST_SUITE_P(
    Streets, ModelPushPlan,
    ::testing::Values(
        // a, b and c each touch only where the one before them is planned to go.
        PushCase{
            "cascade",
            {{"s", {{0, 0}}}, {"a", {{1, 1}}}, {"b", {{3, 1}}}, {"c", {{5, 2}}}, {"far", {{9, 9}}}},
            "s",
            RoadDirc::Right,
            {"a", "b", "c"}},
        // v is pushed by u, which stays where it is.
        PushCase{"unmoved group pushes",
                 {{"s", {{0, 0}}}, {"u", {{10, 0}}}, {"v", {{11, 1}}}, {"w", {{-10, 0}}}},
                 "s",
                 RoadDirc::Top,
                 {"v"}},
        // Map order decides: b is planned before a moves up beside it.
        PushCase{"order",
                 {{"s", {{0, 0}}}, {"b", {{3, 0}}}, {"a", {{1, 0}}}},
                 "s",
                 RoadDirc::Right,
                 {"a"}},
        // k sits inside the box of the L but far from its cells; e1 touches at 0.5, e2 just
        // beyond.
        PushCase{"inside another's box",
                 {{"s",
                   {{0, 0},
                    {1, 0},
                    {2, 0},
                    {3, 0},
                    {4, 0},
                    {5, 0},
                    {6, 0},
                    {0, 1},
                    {0, 2},
                    {0, 3},
                    {0, 4},
                    {0, 5},
                    {0, 6}}},
                  {"k", {{4, 4}}},
                  {"e1", {{2, 1.5}}},
                  {"e2", {{4, 1.5000001}}}},
                 "s",
                 RoadDirc::Bottom,
                 {"e1"}},
        PushCase{
            "overlapping groups",
            {{"s", {{0, 0}, {1, 0}}}, {"t", {{0, 0}, {1, 0}}}, {"u", {{1, 0}}}, {"v", {{3, 0}}}},
            "s",
            RoadDirc::Left,
            {"t", "u"}},
        // Without a start group the last group gets no plan entry and never moves.
        PushCase{"no start group",
                 {{"a", {{0, 0}}}, {"b", {{1, 0}}}, {"c", {{2, 0}}}},
                 "",
                 RoadDirc::Right,
                 {"b"}},
        PushCase{"start group not in the map",
                 {{"a", {{0, 0}}}, {"b", {{1, 0}}}, {"c", {{2, 0}}}},
                 "ghost",
                 RoadDirc::Right,
                 {"b"},
                 false},
        PushCase{"empty groups",
                 {{"s", {}}, {"e", {}}, {"a", {{0, 1}}}, {"b", {{0, 2}}}},
                 "s",
                 RoadDirc::Top,
                 {"b"}},
        // NaN and infinite coordinates (1e300 is infinite as a float) touch nothing.
        PushCase{"NaN and infinite",
                 {{"s", {{0, 0}, {kNaN, 0}, {kInf, kInf}}},
                  {"n", {{kNaN, 1}, {1, kNaN}, {1, 1, kNaN}}},
                  {"i", {{kInf, kInf}, {1e300, 0}}},
                  {"m", {{kNaN, 0}, {1, 0}}},
                  {"after", {{2, 0}}}},
                 "s",
                 RoadDirc::Right,
                 {"m", "after"}},
        // Where a step of 1 rounds to 0 or 2.
        PushCase{"far off the grid",
                 {{"s", {{16777216.0, 0}}},
                  {"a", {{16777217.0, 0}}},
                  {"b", {{16777218.0, 0}}},
                  {"c", {{33554436.0, 1}}},
                  {"d", {{33554437.0, 1}}}},
                 "s",
                 RoadDirc::Right,
                 {"a", "b", "d"}},
        PushCase{"heights",
                 {{"s", {{0, 0}}}, {"up", {{1, 0, 0.6}}}, {"level", {{0, 1, 0.5}}}},
                 "s",
                 RoadDirc::Top,
                 {"level"}},
        // No direction: touched groups keep their places, rounded to floats.
        PushCase{"not a direction",
                 {{"s", {{0, 0}}}, {"a", {{1.1, 0.3}}}, {"b", {{5.1, 0}}}},
                 "s",
                 static_cast<RoadDirc>(9),
                 {"a"}},
        PushCase{"diagonal",
                 {{"s", {{0, 0}}}, {"a", {{1, 1}}}, {"b", {{3, 3}}}, {"c", {{3, 0}}}},
                 "s",
                 RoadDirc::RightTop,
                 {"a", "b"}},
        // Blocks large enough that a test indexes the group it is tested against.
        PushCase{"large blocks",
                 {{"s", Block(0, 0, 20)},
                  {"a", Block(20.5, 0, 20)},
                  {"b", Block(42, 0, 20)},
                  {"c", Block(0, 21.6, 20)},
                  {"d", Block(63.5, 0, 20)}},
                 "s",
                 RoadDirc::Right,
                 {"a", "b", "d"}},
        // Far from the start group: p touches o, planned before it, where they stand, and
        // moves; q touched p, but p moved away first; t touches r. o touches p but comes
        // before it.
        PushCase{"touching far away",
                 {{"s", {{0, 0}}},
                  {"o", {{299, 300}}},
                  {"p", {{300, 300}, {301, 300}}},
                  {"q", {{302, 301}}},
                  {"r", {{-300, 0}}},
                  {"t", {{-299, 1}}}},
                 "s",
                 RoadDirc::Left,
                 {"p", "t"}},
        // A group much wider than the coarse grid, reaching groups at both its ends.
        PushCase{"wide group",
                 {{"s", {{0, 0}}},
                  {"wide", {{1, 1}, {5000, 0}}},
                  {"left", {{-1, 1}}},
                  {"right", {{5002, 0}}},
                  {"mid", {{2500, 0}}}},
                 "s",
                 RoadDirc::Right,
                 {"wide", "left", "right"}}),
    [](const ::testing::TestParamInfo<PushCase>& param) {
        std::string name = param.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        std::replace(name.begin(), name.end(), '\'', '_');
        return name;
    });

// Groups of random shapes in a loose grid, some close enough to touch, with coordinates off
// the grid by amounts on either side of the rule's tolerance, heights, a few odd values,
// empty groups, and every direction.
TEST(ModelPushPlanSweep, RandomStreetsMatchThePlannerBefore) {
    std::mt19937 rng(20261225);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    static const double kOffsets[] = {0.0, 0.5, -0.5, 0.1, -0.1, 0.1000001, 1e-5, 0.25, 0.6};
    static const double kOdd[] = {kNaN, kInf, -kInf, 1e300, 16777217.0};
    for (int street = 0; street < 300; ++street) {
        std::vector<Group> groups;
        const int count = pick(1, 40), side = pick(1, 7), pitch = pick(2, 9);
        const double x0 = pick(-40, 40), z0 = pick(-40, 40);
        for (int g = 0; g < count; ++g) {
            Group group{"g" + std::to_string(g), {}};
            double x = x0 + (g % side) * pitch + pick(-2, 2) * 0.5;
            double z = z0 + (g / side) * pitch + pick(-2, 2) * 0.5;
            const int n = pick(0, 9) == 0 ? 0 : pick(1, 12);
            for (int k = 0; k < n; ++k) {
                Spot s{x, z};
                if (pick(0, 3) == 0) s.x += kOffsets[pick(0, 8)];
                if (pick(0, 3) == 0) s.z += kOffsets[pick(0, 8)];
                if (pick(0, 9) == 0) s.y = kOffsets[pick(0, 8)];
                if (pick(0, 60) == 0) s.x = kOdd[pick(0, 4)];
                group.cells.push_back(s);
                (pick(0, 1) ? x : z) += pick(0, 1) ? 1 : -1;
            }
            groups.push_back(std::move(group));
        }
        const int start = pick(-1, count - 1);
        const RoadDirc d = static_cast<RoadDirc>(pick(0, 8));
        SCOPED_TRACE("street " + std::to_string(street));
        ExpectSamePush(Build(groups), start < 0 ? "" : "g" + std::to_string(start), true, d);
    }
}

// The insertion as MapData makes it, its push planned by the planner before; `s` is a cell of
// `ref`. The groups the push moved.
std::vector<std::string> InsertBefore(MapData& ref, const GirdPtr& s, int type, RoadDirc d) {
    if (s->girdType != 0) {
        ref.InserGird(s, type, d);  // no cell is added and nothing pushed
        return {};
    }
    const Vec3 target = s->GetPosByDirc(d);
    const std::optional<GirdList> shift = ref.GetInserNeedMoveGroup(s, s->mapGroup, d);
    if (shift && !shift->empty()) {
        for (const GirdPtr& c : *shift) MapData::MoveGird(*c, d);
        ref.AddGird(s->mapGroup, target, type);
    } else if (static_cast<int>(d) >= 0 && static_cast<int>(d) <= 7) {
        ref.AddGird(s->mapGroup, target, type);
    }
    return before::Apply(ref.girdDic, before::Plan(ref.girdDic, s, d));
}

// The cell at the same place of the same group in a clone.
GirdPtr Same(const GirdDic& from, const GirdDic& to, const GirdData* cell) {
    for (std::size_t g = 0; g < from.size(); ++g) {
        const GirdList& a = (from.begin() + static_cast<std::ptrdiff_t>(g))->second;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i].get() == cell) return (to.begin() + static_cast<std::ptrdiff_t>(g))->second[i];
    }
    return nullptr;
}

// The notes of groups that were in the map before a step; a new group's id is new each time.
std::vector<std::string> Known(const std::vector<std::string>& notes, const GirdDic& before) {
    std::vector<std::string> out;
    for (const std::string& id : notes)
        if (before.contains(id)) out.push_back(id);
    return out;
}

// One map kept through many steps: drops as the street controller makes them (an insertion
// beside the nearest cell, or a new group in open ground), insertions in odd directions, and
// between them the other edits the app makes: kinds and blocks changed, a cell carrying
// another group id, groups moved or added from outside and noted, the map replaced or a group
// taken out, the journal cleared. Each insertion is compared with the same insertion on a
// copy of the map planned by the planner before, and what the map keeps for its pushes must
// match the map after every step.
TEST(ModelPushPlanSweep, PushesInARowOnOneMapMatchThePlannerBefore) {
    std::mt19937 rng(51225);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int street = 0; street < 60; ++street) {
        MapData now;
        const bool spread = street % 3 == 0;  // groups far apart as well, most untouched
        now.girdDic = test::RandomStreet(1000 + street, pick(1, spread ? 60 : 25), 10, true);
        if (spread) {
            int g = 0;
            for (auto& [id, cells] : now.girdDic) {
                const double dx = (g % 8) * 40.0, dz = (g / 8) * 40.0 + (g % 2) * 3;
                for (const GirdPtr& c : cells) {
                    c->posX += dx;
                    c->posZ += dz;
                }
                ++g;
            }
        }
        if (pick(0, 4) == 0) now.girdDic.insert("empty", {});
        if (pick(0, 4) == 0)
            now.girdDic.insert("odd", {test::Cell(kNaN, 0, "odd"), test::Cell(kInf, 2, "odd")});
        for (auto& [id, cells] : now.girdDic)
            for (const GirdPtr& c : cells) c->girdType = pick(0, 5) == 0 ? 1 : 0;

        auto anyCell = [&]() -> GirdPtr {
            std::vector<GirdPtr> all;
            for (const auto& [id, cells] : now.girdDic)
                for (const GirdPtr& c : cells)
                    if (std::isfinite(c->posX) && std::isfinite(c->posZ)) all.push_back(c);
            if (all.empty()) return nullptr;
            return all[static_cast<std::size_t>(pick(0, static_cast<int>(all.size()) - 1))];
        };
        auto anyGroup = [&]() -> std::string {
            if (now.girdDic.empty()) return "";
            return (now.girdDic.begin() + pick(0, static_cast<int>(now.girdDic.size()) - 1))->first;
        };

        for (int step = 0; step < 40; ++step) {
            SCOPED_TRACE("street " + std::to_string(street) + ", step " + std::to_string(step));
            const int op = pick(0, 99);
            const GirdPtr cell = anyCell();
            if (op < 60 || !cell) {
                // A drop near a cell, sometimes in open ground.
                const Vec3 at = cell ? cell->position() : Vec3{0, 0, 0};
                const float reach = pick(0, 5) == 0 ? 4.0f : 1.5f;
                const Vec3 pos{at.x + reach * static_cast<float>(pick(-10, 10)) / 10, 0,
                               at.z + reach * static_cast<float>(pick(-10, 10)) / 10};
                const int type = pick(0, 3) == 0 ? 1 : 0;
                MapData ref;
                ref.girdDic = test::Clone(now.girdDic);
                const GirdDic was = test::Clone(now.girdDic);
                now.journal.Clear();
                std::vector<std::string> moved;
                if (now.girdDic.empty()) {
                    StreetRules::PushGird(now, type, pos);
                    StreetRules::PushGird(ref, type, pos);
                } else if (const auto in = StreetRules::InsertionAt(ref.girdDic, pos)) {
                    moved = InsertBefore(ref, in->beside, type, in->side);
                    StreetRules::PushGird(now, type, pos);
                } else {
                    StreetRules::DirectPushGird(ref, type, pos);
                    StreetRules::PushGird(now, type, pos);
                }
                EXPECT_EQ(Bits(now.girdDic), Bits(ref.girdDic));
                std::vector<std::string> notes = ref.journal.groups();
                notes.insert(notes.end(), moved.begin(), moved.end());
                EXPECT_EQ(Known(now.journal.groups(), was), Known(notes, was));
            } else if (op < 68) {
                // An insertion in a direction a drop never picks.
                const RoadDirc d = static_cast<RoadDirc>(pick(0, 1) ? pick(4, 7) : 9);
                MapData ref;
                ref.girdDic = test::Clone(now.girdDic);
                const GirdPtr from = Same(now.girdDic, ref.girdDic, cell.get());
                InsertBefore(ref, from, 0, d);
                now.InserGird(cell, 0, d);
                EXPECT_EQ(Bits(now.girdDic), Bits(ref.girdDic));
            } else if (op < 72) {
                cell->girdType = 1 - cell->girdType;
                now.journal.Cell(cell);
            } else if (op < 75) {
                cell->buildData = std::make_shared<BuildData>();
                now.journal.Cell(cell);
            } else if (op < 78) {
                cell->mapGroup = "elsewhere";
                now.journal.Cell(cell);
            } else if (op < 83) {
                // A group moved from outside, noted.
                const std::string id = anyGroup();
                for (const GirdPtr& c : *now.girdDic.find(id)) c->MovePosition(pick(-1, 1), 0, 1);
                now.journal.Group(id);
            } else if (op < 87) {
                // A received group placed beside a cell.
                const std::string id = "in" + std::to_string(step);
                GirdList cells{test::Cell(cell->posX + 2, cell->posZ, id),
                               test::Cell(cell->posX + 3, cell->posZ, id)};
                now.journal.Group(id);
                now.girdDic.insert(id, std::move(cells));
            } else if (op < 90) {
                now.girdDic = test::Clone(now.girdDic);
            } else if (op < 92) {
                now.girdDic.erase(anyGroup());
            } else if (op < 95) {
                now.journal.Clear();
            } else {
                // A cell added to a group, or a group of its own, without a push.
                const int type = pick(0, 1);
                if (pick(0, 1))
                    now.AddGird(cell->mapGroup, cell->GetPosByDirc(RoadDirc::Bottom), type);
                else
                    StreetRules::DirectPushGird(now, type, cell->GetPosByDirc(RoadDirc::Top));
            }
            EXPECT_EQ(now.KeptMismatch(), "");
        }
    }
}

// A move that is not noted leaves what the map keeps out of step, and the check sees it; once
// noted, the next push plans from the map as it stands.
TEST(ModelPushPlanKept, AMoveNotNotedIsSeenAndANotedOneIsTakenIn) {
    MapData now;
    test::AddGroup(now.girdDic, "s", {{0, 0}});
    test::AddGroup(now.girdDic, "a", {{10, 0}});
    test::AddGroup(now.girdDic, "b", {{20, 0}});
    now.InserGird(now.girdDic.find("s")->front(), 0, RoadDirc::Right);
    ASSERT_EQ(now.KeptMismatch(), "");

    // a goes beside s; the next push from s must move it.
    const GirdPtr a = now.girdDic.find("a")->front();
    a->posX = 2;
    EXPECT_NE(now.KeptMismatch().find("group a"), std::string::npos) << now.KeptMismatch();
    now.journal.Moved(a);
    EXPECT_EQ(now.KeptMismatch(), "");

    now.journal.Clear();
    now.InserMoveOtherGroup(now.girdDic.find("s")->front(), RoadDirc::Right);
    EXPECT_EQ(now.journal.groups(), std::vector<std::string>{"a"});
    EXPECT_EQ(a->posX, 3);
    EXPECT_EQ(now.KeptMismatch(), "");
}

}  // namespace

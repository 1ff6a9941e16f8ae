// Small builders for streets in tests, the log capture, and literal (quadratic) versions of
// the indexed street rules to check them against.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "app/core/Log.h"
#include "app/street/model/MapData.h"
#include "app/street/model/RoadTiling.h"

namespace test {

// Without a group name mapGroup stays unset, so code that tells "no group" from a named one sees
// the former.
inline GirdPtr Cell(double x, double z, const std::string& group = "", int type = 0) {
    auto c = std::make_shared<GirdData>();
    c->posX = x;
    c->posZ = z;
    c->girdType = type;
    if (!group.empty()) c->mapGroup = group;
    return c;
}

// A group of cells at whole positions given as {x, z} pairs.
inline void AddGroup(GirdDic& dic, const std::string& id,
                     const std::vector<std::pair<double, double>>& cells, int type = 0) {
    GirdList list;
    // Each cell gets the key as its mapGroup, so a street built here starts out in sync.
    for (auto [x, z] : cells) list.push_back(Cell(x, z, id, type));
    dic.insert(id, std::move(list));
}

// Keeps the list order and drops the height, so comparing two results also compares the order of
// the cells.
inline std::vector<std::pair<double, double>> Positions(const GirdList& cells) {
    std::vector<std::pair<double, double>> out;
    for (const GirdPtr& c : cells) out.emplace_back(c->posX, c->posZ);
    return out;
}

// A deep copy: later changes to the source's cells or blocks do not show in it.
inline GirdDic Clone(const GirdDic& dic) {
    GirdDic out;
    for (const auto& [id, cells] : dic) {
        GirdList list;
        for (const GirdPtr& c : cells) {
            auto copy = std::make_shared<GirdData>(*c);
            // Copying the cell copies only the pointer to its block, so without this both streets
            // would share one block.
            if (c->buildData) copy->buildData = std::make_shared<BuildData>(*c->buildData);
            list.push_back(copy);
        }
        out.insert(id, std::move(list));
    }
    return out;
}

// Collects log lines for the life of the object.
class LogCapture {
public:
    LogCapture() {
        // The sink holds this object's address, so the object must stay where it is until the
        // destructor clears the sink. Each line is copied into a string because a view need not
        // outlive the call.
        Log::SetSink([this](Log::Level, std::string_view line, std::string_view) {
            lines.emplace_back(line);
        });
        Log::SetLevel(Log::Level::Verbose);  // every line, the verbose ones too
    }
    ~LogCapture() {
        // Must happen before lines is destroyed, or a later log call would write into a dead
        // vector. The level goes back to Info, whatever it was before the capture.
        Log::SetSink(nullptr);
        Log::SetLevel(Log::Level::Info);
    }
    std::vector<std::string> lines;
};

// A street with groups of random shapes, some coordinates off the grid by amounts that sit
// on either side of the rules' tolerances, and a few heights off zero.
inline GirdDic RandomStreet(unsigned seed, int groups, int maxCells, bool offGrid) {
    // The seed fixes the whole sequence of draws, so a failing street can be built again from its
    // arguments. An added, removed or reordered draw changes the streets for existing seeds.
    std::mt19937 rng(seed);
    // Both ends are included, so pick(0, 9) covers the ten offsets exactly.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    static const double kOffsets[] = {0.0, 0.5, -0.5, 0.1, -0.1, 0.1000001, 1e-5, 9e-6, 0.25, 0.6};
    GirdDic dic;
    for (int g = 0; g < groups; ++g) {
        const std::string id = "g" + std::to_string(g);
        GirdList list;
        int x = pick(-12, 12), z = pick(-12, 12);
        const int n = pick(1, maxCells);
        for (int k = 0; k < n; ++k) {
            auto c = Cell(x, z, id, pick(0, 1));
            // About one cell in four is moved. When offGrid is false the draw is skipped as well,
            // so the same seed gives a different walk and not the same street without offsets.
            if (offGrid && pick(0, 3) == 0) {
                // Only the stored position is offset; the walk itself goes on from the whole
                // numbers x and z.
                c->posX += kOffsets[pick(0, 9)];
                c->posZ += kOffsets[pick(0, 9)];
            }
            if (offGrid && pick(0, 9) == 0) c->posY = kOffsets[pick(0, 9)];
            list.push_back(c);
            // One step in a random direction. The walk may return to a place it has been, and
            // groups do not avoid each other, so streets can hold several cells on one spot.
            switch (pick(0, 3)) {
                case 0:
                    ++x;
                    break;
                case 1:
                    --x;
                    break;
                case 2:
                    ++z;
                    break;
                default:
                    --z;
                    break;
            }
        }
        dic.insert(id, std::move(list));
    }
    return dic;
}

namespace ref {

// Collects the neighbours of each cell, then drops those that lie on a cell. For cells at (0, 0)
// and (1, 0) the first adds 8 and the second 4, one of them (0, 0); removing (1, 0) and (0, 0)
// leaves 10.
inline std::vector<RoadInfo> GetRoadInfos(const GirdList& datas) {
    // The order matters: it sets the order of the result and which direction a position keeps when
    // several neighbours reach it.
    static const RoadDirc kOrder[] = {
        RoadDirc::Top,        RoadDirc::Bottom,  RoadDirc::Left,        RoadDirc::Right,
        RoadDirc::LeftBottom, RoadDirc::LeftTop, RoadDirc::RightBottom, RoadDirc::RightTop};
    std::vector<RoadInfo> roads;
    std::vector<Vec3> seen;
    auto find = [&](Vec3 p) {
        for (std::size_t i = 0; i < seen.size(); ++i)
            if (StreetGeom::ExactlyEqual(seen[i], p)) return static_cast<int>(i);
        return -1;
    };
    for (const GirdPtr& c : datas) {
        for (RoadDirc d : kOrder) {
            const Vec3 n = c->GetPosByDirc(d);
            if (find(n) < 0) {
                roads.push_back({d, n});
                seen.push_back(n);
            }
        }
        // Forgets the cell's own position in seen but not in roads, so a later neighbour can list
        // it again. The last pass removes such repeats, since they lie on a cell.
        const int own = find(c->position());
        if (own >= 0) seen.erase(seen.begin() + own);
    }
    // Goes backward so that an erase does not shift entries still to be visited. The break is
    // needed because after the erase index i no longer names the road being tested.
    for (int i = static_cast<int>(roads.size()) - 1; i >= 0; --i)
        for (const GirdPtr& c : datas)
            if (StreetGeom::Equal(roads[i].position, c->position())) {
                roads.erase(roads.begin() + i);
                break;
            }
    return roads;
}

// Joins the roads of the groups in map order; where two groups reach the same place, the earlier
// group's entry and direction stay.
inline std::vector<RoadInfo> StreetRoads(const GirdDic& map) {
    std::vector<RoadInfo> roads;
    for (const auto& [id, cells] : map)
        for (const RoadInfo& r : GetRoadInfos(cells)) {
            bool present = false;
            for (const RoadInfo& q : roads)
                present = present || StreetGeom::Equal(q.position, r.position);
            if (!present) roads.push_back(r);
        }
    // A second pass over the whole street is needed because a group's road may lie on a cell of
    // another group, which the per-group pass cannot see.
    for (int i = static_cast<int>(roads.size()) - 1; i >= 0; --i) {
        bool onCell = false;
        for (const auto& [id, cells] : map)
            for (const GirdPtr& c : cells)
                onCell = onCell || StreetGeom::Equal(roads[i].position, c->position());
        if (onCell) roads.erase(roads.begin() + i);
    }
    return roads;
}

// Both lists run in parallel: states[j] belongs to infos[j]. For each road it finds which of the
// four sides touch a junction, within 0.1, and turns that into a material index.
inline std::vector<int> Looks(const std::vector<RoadInfo>& infos,
                              const std::vector<RoadRowState>& states) {
    std::vector<int> looks;
    for (std::size_t i = 0; i < infos.size(); ++i) {
        bool t = false, b = false, l = false, r = false;
        for (std::size_t j = 0; j < infos.size(); ++j) {
            if (j == i) continue;
            // The flags are assigned and not combined, so if several roads lie on the same side,
            // the last one in the list decides.
            const bool junction = RoadTiling::IsJunction(states[j]);
            const Vec3 p = infos[j].position;
            if (StreetGeom::Within(p, infos[i].topPos(), 0.1f))
                t = junction;
            else if (StreetGeom::Within(p, infos[i].bottomPos(), 0.1f))
                b = junction;
            else if (StreetGeom::Within(p, infos[i].leftPos(), 0.1f))
                l = junction;
            else if (StreetGeom::Within(p, infos[i].rightPos(), 0.1f))
                r = junction;
        }
        looks.push_back(RoadTiling::MaterialIndex(states[i], t, b, l, r));
    }
    return looks;
}

// The push of other groups, step by step as the rule reads.
inline void InserMoveOtherGroup(GirdDic& dic, const GirdPtr& start, RoadDirc d) {
    // Works in two phases: first a plan of target positions for the groups, then the moves. While
    // planning, the cells keep their old positions, so each group is tested from where it stood.
    std::vector<MoveInfo> plan;
    MoveInfo first;
    first.mapGroup = start->mapGroup;
    if (const GirdList* cells = start->mapGroup ? dic.find(*start->mapGroup) : nullptr)
        for (const GirdPtr& c : *cells) first.moveDatas.push_back({c->position(), false});
    plan.push_back(first);
    const std::vector<std::string> keys = dic.keys();
    while (plan.size() < dic.size()) {
        // The first key in map order that has no plan entry yet. Each group is judged once, so one
        // found clear is not looked at again when a later group moves.
        const std::string* next = nullptr;
        for (const std::string& k : keys) {
            bool has = false;
            for (const MoveInfo& m : plan) has = has || m.mapGroup == k;
            if (!has) {
                next = &k;
                break;
            }
        }
        if (!next) break;
        const GirdList& cells = *dic.find(*next);
        bool touches = false;
        for (const GirdPtr& c : cells) {
            std::vector<Vec3> near{c->position()};
            for (int k = 0; k < 8; ++k) near.push_back(c->GetPosByDirc(static_cast<RoadDirc>(k)));
            // Compares with planned positions, so a group that was pushed can push the next.
            // Entries for groups that stay put count too.
            for (const MoveInfo& m : plan)
                for (const MoveGirdData& p : m.moveDatas)
                    for (const Vec3& n : near)
                        touches = touches || StreetGeom::Within(n, p.position, 0.5f);
        }
        MoveInfo info;
        info.mapGroup = *next;
        info.isNeedProcress = touches;
        for (const GirdPtr& c : cells)
            info.moveDatas.push_back(
                {touches ? MapData::Move(c->position(), d) : c->position(), false});
        plan.push_back(info);
    }
    for (const MoveInfo& m : plan) {
        if (!m.isNeedProcress) continue;
        const GirdList& cells = *dic.find(*m.mapGroup);
        // Positions were planned in the order of the cells, so the index pairs them; the lists
        // must not change in between.
        for (std::size_t j = 0; j < cells.size(); ++j)
            cells[j]->SetPosition(m.moveDatas[j].position);
    }
}

// True if a street cell or one of its eight neighbours lies within 2.5 of a given cell on both
// axes; height is ignored. For cells in line, 3 apart is occupied (the neighbour is 2 away) and 4
// apart is free (3 away).
inline bool IsBeoccupied(const GirdDic& map, const GirdList& cells) {
    for (const GirdPtr& s : cells)
        for (const auto& [id, list] : map)
            for (const GirdPtr& c : list) {
                std::vector<Vec3> near{c->position()};
                for (int k = 0; k < 8; ++k)
                    near.push_back(c->GetPosByDirc(static_cast<RoadDirc>(k)));
                for (const Vec3& n : near)
                    if (std::fabs(n.x - s->position().x) <= 2.5f &&
                        std::fabs(n.z - s->position().z) <= 2.5f)
                        return true;
            }
    // Also the answer when either the street or the given list is empty.
    return false;
}

}  // namespace ref
}  // namespace test

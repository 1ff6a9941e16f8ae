// Cost of the street model's whole-street operations over street sizes, and street-tool's
// roads end to end. Streets are blocks of 2x2 to 6x5 cells in rows, one or two lanes apart,
// every fifth cell carrying a sugar block (about 200 bytes of JSON per cell).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "app/core/Log.h"
#include "app/street/model/StreetJson.h"
#include "app/street/model/StreetRules.h"
#include "app/util/Guid.h"

namespace {

GirdDic MakeStreet(int cells, unsigned seed = 42) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int rowWidth = static_cast<int>(std::sqrt(cells) * 1.6) + 8;
    GirdDic street;
    int made = 0, x = 0, z = 0, rowHeight = 0;
    while (made < cells) {
        const int w = pick(2, 6), h = pick(2, 5);
        if (x + w > rowWidth) {
            x = 0;
            z += rowHeight + pick(1, 2);
            rowHeight = 0;
        }
        const std::string id = NewGuid();
        GirdList group;
        for (int i = 0; i < w && made < cells; ++i)
            for (int j = 0; j < h && made < cells; ++j, ++made) {
                auto c = std::make_shared<GirdData>();
                c->id = NewGuid();
                c->posX = x + i;
                c->posZ = z + j;
                c->mapGroup = id;
                if (made % 5 == 0) {
                    auto b = std::make_shared<BuildData>();
                    b->id = NewGuid();
                    b->name = "糖块";
                    b->link = "https://item.jd.com/100012043978.html";
                    b->type = 1;
                    b->createTime = "2026/12/23 11:01:08";
                    b->dueTime = "2027/12/23 11:01:08";
                    b->mapGroup = id;
                    c->buildData = b;
                }
                group.push_back(c);
            }
        street.insert(id, std::move(group));
        x += w + pick(1, 2);
        rowHeight = std::max(rowHeight, h);
    }
    return street;
}

GirdDic Clone(const GirdDic& d) {
    GirdDic out;
    for (const auto& [id, cells] : d) {
        GirdList list;
        list.reserve(cells.size());
        for (const GirdPtr& c : cells) list.push_back(std::make_shared<GirdData>(*c));
        out.insert(id, std::move(list));
    }
    return out;
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int n : {1000, 10000, 100000}) b->Arg(n);
    b->Unit(benchmark::kMillisecond);
}

void BM_Roads(benchmark::State& state) {
    const GirdDic street = MakeStreet(static_cast<int>(state.range(0)));
    std::size_t tiles = 0;
    for (auto _ : state) {
        const auto roads = StreetRules::GetStreetRoadTiles(street);
        tiles = roads.size();
        benchmark::DoNotOptimize(roads.data());
    }
    state.counters["tiles"] = static_cast<double>(tiles);
}
BENCHMARK(BM_Roads)->Apply(Sizes);

// A drop beside a cell in the middle row: a row shift plus the push plan over every group.
void BM_Place(benchmark::State& state) {
    const GirdDic street = MakeStreet(static_cast<int>(state.range(0)));
    const GirdList& middle =
        (street.begin() + static_cast<std::ptrdiff_t>(street.size() / 2))->second;
    const Vec3 drop = middle.front()->position() + Vec3{1.3f, 0, 0.1f};
    Log::IsLog = false;  // the rule's decision line would flood the report
    for (auto _ : state) {
        state.PauseTiming();
        MapData map;
        map.girdDic = Clone(street);
        state.ResumeTiming();
        StreetRules::PushGird(map, 0, drop);
        benchmark::DoNotOptimize(map.girdDic.size());
    }
}
BENCHMARK(BM_Place)->Apply(Sizes);

// Groups of 10x10 cells in a square of groups, `pitch` apart across and 12 apart down.
GirdDic SquareOfGroups(int groups, int pitch) {
    const int side = static_cast<int>(std::ceil(std::sqrt(groups)));
    GirdDic street;
    for (int g = 0; g < groups; ++g) {
        const std::string id = "g" + std::to_string(g);
        GirdList list;
        for (int i = 0; i < 100; ++i) {
            auto c = std::make_shared<GirdData>();
            c->posX = (g % side) * pitch + i % 10;
            c->posZ = (g / side) * 12 + i / 10;
            c->mapGroup = id;
            list.push_back(c);
        }
        street.insert(id, std::move(list));
    }
    return street;
}

// The push of other groups alone, on the scene bench's street of 10x10 groups in a square.
// Arg 1 = 0: groups 2 apart and the start group last in its row, so nothing moves (a drop on
// open ground). Arg 1 = 1: groups 1 apart across, and the first group grown to touch its
// neighbour, so the whole first row is pushed along, one group after the other.
void BM_Push(benchmark::State& state) {
    const int groups = std::max(1, static_cast<int>(state.range(0)) / 100);
    const bool cascade = state.range(1) != 0;
    const int side = static_cast<int>(std::ceil(std::sqrt(groups)));
    GirdDic street = SquareOfGroups(groups, cascade ? 11 : 12);
    GirdList& first = street.front().second;
    if (cascade) {
        auto c = std::make_shared<GirdData>(*first.front());
        c->posX = 10;
        first.push_back(c);
    }
    const std::size_t start = cascade ? 0 : static_cast<std::size_t>(std::min(side, groups) - 1);
    for (auto _ : state) {
        MapData map;
        map.girdDic = Clone(street);
        const GirdPtr cell = (map.girdDic.begin() + static_cast<std::ptrdiff_t>(start))->second[0];
        const auto t0 = std::chrono::steady_clock::now();
        map.InserMoveOtherGroup(cell, RoadDirc::Right);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        benchmark::DoNotOptimize(map.journal.places());
    }
}
// Timed by hand: pausing the timer around the copy of the street costs more than the push.
BENCHMARK(BM_Push)
    ->ArgsProduct({{4000, 10000, 40000}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Drops in a row on one map, as the app makes them: beside the right side of the last group
// of the first row of the street of BM_Push (groups 2 apart), ten to a column, column after
// column, so the group grows outward and nothing else moves. What the push keeps of the map
// between drops is made at the first one, before the timing.
void BM_PlaceInARow(benchmark::State& state) {
    const int groups = std::max(1, static_cast<int>(state.range(0)) / 100);
    const int side = static_cast<int>(std::ceil(std::sqrt(groups)));
    MapData map;
    map.girdDic = SquareOfGroups(groups, 12);
    const float edge = static_cast<float>((side - 1) * 12 + 10);
    Log::IsLog = false;
    StreetRules::PushGird(map, 0, {edge, 0, 0});
    int n = 10;
    for (auto _ : state) {
        StreetRules::PushGird(map, 0,
                              {edge + static_cast<float>(n / 10), 0, static_cast<float>(n % 10)});
        ++n;
    }
    benchmark::DoNotOptimize(map.journal.places());
}
BENCHMARK(BM_PlaceInARow)
    ->Arg(4000)
    ->Arg(10000)
    ->Arg(40000)
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

void BM_JsonWrite(benchmark::State& state) {
    const GirdDic street = MakeStreet(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = StreetJson::ToJson(street);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
}
BENCHMARK(BM_JsonWrite)->Apply(Sizes);

void BM_JsonRead(benchmark::State& state) {
    const std::string text = StreetJson::ToJson(MakeStreet(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        const StreetPtr street = StreetJson::Parse(text);
        if (!street) state.SkipWithError("the generated street did not read back");
        benchmark::DoNotOptimize(street.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(text.size() * state.iterations()));
}
BENCHMARK(BM_JsonRead)->Apply(Sizes);

// street-tool roads as a user runs it: process start, read, rebuild roads, write.
void BM_ToolRoads(benchmark::State& state) {
    const std::string text = StreetJson::ToJson(MakeStreet(static_cast<int>(state.range(0))));
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("street-bench-" + std::to_string(::getpid()) + ".json"))
                                 .string();
    std::ofstream(file, std::ios::binary) << text;
    const std::string cmd =
        std::string(STREET_BIN_DIR) + "/street-tool roads < '" + file + "' > /dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("street-tool roads failed");
    state.counters["json_MB"] = static_cast<double>(text.size()) / 1e6;
    std::filesystem::remove(file);
}
BENCHMARK(BM_ToolRoads)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

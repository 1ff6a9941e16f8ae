// The street scene's costs over street sizes (4k, 10k and 40k cells), headless at the app's
// 450 x 800: start to the first drawn street frame, a full rebuild from the map (the pool
// already holding enough objects), a change (a block moved to an empty cell, as a drop does),
// a steady frame at the default zoom, and a tap pick. Each reports the resident set size.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "app/core/AppEngine.h"
#include "app/core/Log.h"
#include "app/res/Loaders.h"
#include "app/res/ResTypes.h"
#include "app/res/ResourcesManager.h"
#include "app/res/SceneObjectPool.h"
#include "app/street/model/StreetLookup.h"
#include "app/street/scene/DragHighlight.h"
#include "app/street/scene/GameSystem.h"
#include "app/street/scene/StreetLod.h"
#include "app/street/scene/StreetScene.h"
#include "app/ui/UIBase.h"
#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"
#include "engine/platform/Platform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "engine/window/Graphics.h"

namespace {

// Square groups of 100 cells (a block each) two rows apart, about `cells` in all.
std::shared_ptr<MapData> MakeMap(int cells) {
    auto map = std::make_shared<MapData>();
    const int groups = std::max(1, cells / 100);
    const int side = static_cast<int>(std::ceil(std::sqrt(groups)));
    for (int g = 0; g < groups; ++g) {
        GirdList list;
        const int ox = (g % side) * 12, oz = (g / side) * 12;
        for (int i = 0; i < 100; ++i) {
            auto c = std::make_shared<GirdData>();
            c->posX = ox + i % 10;
            c->posZ = oz + i / 10;
            c->id = std::to_string(g * 100 + i);
            if (i % 3) {
                c->buildData = std::make_shared<BuildData>();
                c->buildData->id = c->id;
                c->buildData->type = 1;
                c->buildData->skin = i % 6;
            }
            list.push_back(c);
        }
        map->girdDic.insert("g" + std::to_string(g), list);
    }
    return map;
}

double RssMb() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// What the heap holds in use now; the resident set also keeps what was freed.
double HeapMb() {
    return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

constexpr float kDefaultZoom = 20;  // orthographic half height at the street's default zoom

struct Scene {
    engine::Engine eng;
    engine::Graphics gfx;
    GameSystem* gs = nullptr;
    double buildMs = 0, frameMs = 0;  // the first RefreshMap and the first frame, of the start
    explicit Scene(int cells) {
        AppEngine::Set(&eng);
        engine::WindowOptions wo;
        wo.headless = true;
        wo.width = 450;
        wo.height = 800;
        wo.loadFont = false;
        engine::InstallGraphics(eng, wo, gfx);
        RegisterAppUiTypes(eng.types());
        RegisterResTypes(eng.types());
        RegisterStreetSceneTypes(eng.types());
        Log::IsLog = false;
        SceneObjectPool::DestroyInstance();
        eng.platform().SetAssetPath(std::string(STREET_SOURCE_DIR) + "/assets");
        ResourcesManager::Instance()->LoadAll(LoaderType::Resources, "");
        BuildStreetScene(eng);
        gs = GameSystem::Instance;
        gs->SetMap(MakeMap(cells));
        const auto t0 = std::chrono::steady_clock::now();
        gs->RefreshMap();
        const auto t1 = std::chrono::steady_clock::now();
        StreetMainCamera(eng)->orthographicSize = kDefaultZoom;
        // STREET_BENCH_SHOTS=DIR keeps each size's first frame, to look at.
        if (const char* dir = std::getenv("STREET_BENCH_SHOTS"))
            gfx.render->RequestScreenshot(std::string(dir) + "/street-" + std::to_string(cells) +
                                          ".png");
        eng.RunFrame(1.0 / 60);
        const auto t2 = std::chrono::steady_clock::now();
        buildMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
        frameMs = std::chrono::duration<double, std::milli>(t2 - t1).count();
        if (const char* dir = std::getenv("STREET_BENCH_SHOTS")) {
            // And closer looks, where the parts can be told apart: the first group's corner,
            // and the detailed street at its widest.
            engine::Camera* cam = StreetMainCamera(eng);
            const engine::Vec3 home = cam->node().position();
            for (const auto& [name, size] : {std::pair{"near", 2.5f}, std::pair{"mid", 12.f}}) {
                cam->orthographicSize = size;
                cam->node().SetPosition(home + engine::Vec3{2, 0, 2});
                gfx.render->RequestScreenshot(std::string(dir) + "/street-" +
                                              std::to_string(cells) + "-" + name + ".png");
                eng.RunFrame(1.0 / 60);
            }
            cam->node().SetPosition(home);
            cam->orthographicSize = kDefaultZoom;
        }
    }
    ~Scene() {
        eng.Shutdown();
        AppEngine::Set(nullptr);
        SceneObjectPool::DestroyInstance();
        Log::IsLog = true;
    }
};

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(4000)->Arg(10000)->Arg(40000);
}

void BM_FirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        Scene s(static_cast<int>(state.range(0)));
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        state.counters["rssMB"] = RssMb();
        state.counters["heapMB"] = HeapMb();
        state.counters["buildMs"] = s.buildMs;
        state.counters["frameMs"] = s.frameMs;
    }
}
BENCHMARK(BM_FirstFrame)
    ->Apply(Sizes)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_RefreshMap(benchmark::State& state) {
    Scene s(static_cast<int>(state.range(0)));
    for (auto _ : state) s.gs->RefreshMap();
    state.counters["rssMB"] = RssMb();
}
BENCHMARK(BM_RefreshMap)->Apply(Sizes)->Unit(benchmark::kMillisecond);

// Two cells swap their blocks, noted as every editor notes what it changed, and the street
// catches up.
void SwapBlocks(Scene& s, const GirdPtr& a, const GirdPtr& b) {
    std::swap(a->buildData, b->buildData);
    s.gs->Touched(a);
    s.gs->Touched(b);
    s.gs->RefreshChanged();
}

// A block moves to the empty cell of its group and back: the change's rebuild, timed, then
// an untimed frame that draws it.
void BM_Change(benchmark::State& state) {
    Scene s(static_cast<int>(state.range(0)));
    GirdList& cells = s.gs->Map().girdDic.begin()->second;
    GirdPtr a = cells[1], b = cells[0];  // cell 0 is empty in MakeMap
    for (auto _ : state) {
        SwapBlocks(s, a, b);
        state.PauseTiming();
        s.eng.RunFrame(1.0 / 60);
        std::swap(a, b);
        state.ResumeTiming();
    }
    state.counters["rssMB"] = RssMb();
}
BENCHMARK(BM_Change)->Apply(Sizes)->Iterations(200)->Unit(benchmark::kMillisecond);

// Where BM_Place's n-th cell goes: beside the outermost group of the first row.
::Vec3 PlaceOf(int cells, int n) {
    const int side = static_cast<int>(std::ceil(std::sqrt(std::max(1, cells / 100))));
    const float edge = static_cast<float>((side - 1) * 12 + 10);
    return {edge + static_cast<float>(n / 10), 0, static_cast<float>(n % 10)};
}

// The first placement after a whole map arrived also makes what later ones keep (the push's
// view of the map, the groups' roads): timed apart as firstMs.
// With `far`, the far view's catch-up is timed too, as BM_FarPlace does.
double FirstPlace(Scene& s, int cells, bool far) {
    const auto t0 = std::chrono::steady_clock::now();
    s.gs->PushGird(0, PlaceOf(cells, 0), false, true);
    if (StreetLod* lod = StreetLod::Instance; lod && far) lod->Show(true);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    s.eng.RunFrame(1.0 / 60);
    return ms;
}

// A cell placed by a drop onto open ground beside the outermost group of the first row, as
// the drop does it: the rules place it, then the street catches up (roads and ground too).
void BM_Place(benchmark::State& state) {
    const int cells = static_cast<int>(state.range(0));
    Scene s(cells);
    state.counters["firstMs"] = FirstPlace(s, cells, false);
    int n = 1;
    double frames = 0;  // the frames that draw each change, not timed above
    for (auto _ : state) {
        s.gs->PushGird(0, PlaceOf(cells, n), false, true);
        state.PauseTiming();
        const auto t0 = std::chrono::steady_clock::now();
        s.eng.RunFrame(1.0 / 60);
        frames += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                      .count();
        ++n;
        state.ResumeTiming();
    }
    state.counters["frameMs"] = frames / std::max(1, n - 1);
}
BENCHMARK(BM_Place)->Apply(Sizes)->Iterations(50)->Unit(benchmark::kMillisecond);

// The same change zoomed out: the street's rebuild and the far view brought up to date, as
// the frame after the change does before it draws (the drawing is not timed).
void BM_FarChange(benchmark::State& state) {
    Scene s(static_cast<int>(state.range(0)));
    StreetMainCamera(s.eng)->orthographicSize = 30;
    s.eng.RunFrame(1.0 / 60);
    GirdList& cells = s.gs->Map().girdDic.begin()->second;
    GirdPtr a = cells[1], b = cells[0];
    for (auto _ : state) {
        SwapBlocks(s, a, b);
        if (StreetLod* lod = StreetLod::Instance) lod->Show(true);
        state.PauseTiming();
        s.eng.RunFrame(1.0 / 60);
        std::swap(a, b);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FarChange)->Apply(Sizes)->Iterations(100)->Unit(benchmark::kMillisecond);

// BM_Place's placement zoomed out, timed with the far view brought up to date as the frame
// after it does before it draws.
void BM_FarPlace(benchmark::State& state) {
    const int cells = static_cast<int>(state.range(0));
    Scene s(cells);
    StreetMainCamera(s.eng)->orthographicSize = 30;
    s.eng.RunFrame(1.0 / 60);
    state.counters["firstMs"] = FirstPlace(s, cells, true);
    int n = 1;
    double far = 0;  // the far view's catch-up alone
    for (auto _ : state) {
        s.gs->PushGird(0, PlaceOf(cells, n), false, true);
        const auto t0 = std::chrono::steady_clock::now();
        if (StreetLod* lod = StreetLod::Instance) lod->Show(true);
        far += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                   .count();
        state.PauseTiming();
        s.eng.RunFrame(1.0 / 60);
        ++n;
        state.ResumeTiming();
    }
    state.counters["farMs"] = far / std::max(1, n - 1);
}
BENCHMARK(BM_FarPlace)->Apply(Sizes)->Iterations(50)->Unit(benchmark::kMillisecond);

// The far view's catch-up alone, the street unchanged: arg 1 every chunk listed again from
// the street (Refresh), arg 0 one cell's place noted (AreaChanged, then RefreshNoted).
void BM_FarRefresh(benchmark::State& state) {
    Scene s(static_cast<int>(state.range(0)));
    StreetMainCamera(s.eng)->orthographicSize = 30;
    s.eng.RunFrame(1.0 / 60);
    StreetLod* lod = StreetLod::Instance;
    const GirdDic& map = s.gs->Map().girdDic;
    const std::vector<RoadTile>& roads = s.gs->ShownRoadTiles();
    const engine::Vec3 place = ToEngine(map.begin()->second.front()->position());
    const bool full = state.range(1) != 0;
    for (auto _ : state) {
        if (full) {
            benchmark::DoNotOptimize(lod->Refresh(map, roads));
        } else {
            StreetLod::AreaChanged({&place, 1});
            benchmark::DoNotOptimize(lod->RefreshNoted(map, roads, s.gs->ShownRoadGrid()));
        }
    }
    state.counters["chunks"] = static_cast<double>(lod->chunkCount());
    state.counters["roads"] = static_cast<double>(roads.size());
}
BENCHMARK(BM_FarRefresh)
    ->ArgsProduct({{4000, 10000, 40000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// What a dragged block's mark asks at each pointer move over open ground between the groups:
// arg 1 the rules' scans of the map (the cell under the point, then the insertion), arg 0
// the plan from the lookup a drag builds once (lookupMs).
void BM_DropPlan(benchmark::State& state) {
    const std::shared_ptr<MapData> map = MakeMap(static_cast<int>(state.range(0)));
    const bool scan = state.range(1) != 0;
    const auto t0 = std::chrono::steady_clock::now();
    const StreetLookup lookup(map->girdDic);
    state.counters["lookupMs"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    const GirdData* source = map->girdDic.begin()->second[1].get();
    float x = 0;
    for (auto _ : state) {
        const ::Vec3 p{10.6f + x, 0, 5};  // the lane right of the first column of groups
        if (scan) {
            const ::Vec3 c{StreetRules::RoundHalfUp(p.x), 0, StreetRules::RoundHalfUp(p.z)};
            benchmark::DoNotOptimize(StreetRules::GetGirdDataByPos(map->girdDic, c));
            benchmark::DoNotOptimize(StreetRules::InsertionAt(map->girdDic, p));
        } else {
            benchmark::DoNotOptimize(PlanDrop(lookup, source, p, 0));
        }
        x = x > 0.6f ? 0 : x + 0.1f;
    }
}
BENCHMARK(BM_DropPlan)->ArgsProduct({{4000, 10000, 40000}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_SteadyFrame(benchmark::State& state) {
    Scene s(static_cast<int>(state.range(0)));
    for (auto _ : state) s.eng.RunFrame(1.0 / 60);
    state.counters["visible"] = static_cast<double>(s.gfx.render->frameStats().visibleRenderers);
    state.counters["rssMB"] = RssMb();
}
BENCHMARK(BM_SteadyFrame)->Apply(Sizes)->Unit(benchmark::kMillisecond);

// Steady frames of the detailed street with the camera at the given half height.
void SteadyFrameAt(benchmark::State& state, float zoom) {
    Scene s(static_cast<int>(state.range(0)));
    StreetMainCamera(s.eng)->orthographicSize = zoom;
    for (auto _ : state) s.eng.RunFrame(1.0 / 60);
    state.counters["visible"] = static_cast<double>(s.gfx.render->frameStats().visibleRenderers);
    state.counters["triangles"] = static_cast<double>(s.gfx.render->frameStats().triangles);
}

// The detailed street at its widest zoom (past it the far view takes over).
void BM_SteadyFrameDetail(benchmark::State& state) {
    SteadyFrameAt(state, 12);
}
BENCHMARK(BM_SteadyFrameDetail)->Apply(Sizes)->Unit(benchmark::kMillisecond);

// The detailed street at the zoom the street camera starts with: fewer, larger objects.
void BM_SteadyFrameHome(benchmark::State& state) {
    SteadyFrameAt(state, 4);
}
BENCHMARK(BM_SteadyFrameHome)->Apply(Sizes)->Unit(benchmark::kMillisecond);

// The first pick of each frame, as a tap makes it.
void BM_TapPick(benchmark::State& state) {
    Scene s(static_cast<int>(state.range(0)));
    engine::Camera* cam = StreetMainCamera(s.eng);
    const uint32_t mask = 1u << StreetLayers::kGird;
    float x = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.eng.RunFrame(1.0 / 60);
        state.ResumeTiming();
        engine::RaycastHit hit;
        benchmark::DoNotOptimize(s.gfx.physics->Raycast(*cam, {100 + x, 400}, hit, 1000, mask));
        x = x > 300 ? 0 : x + 7;
    }
}
BENCHMARK(BM_TapPick)->Apply(Sizes)->Iterations(300)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();

// The street scene's costs over street sizes: a full rebuild from the map (steady state, the
// pool already holding enough objects), a tap pick into the built street, and one drawn
// frame of it headless.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "app/core/AppEngine.h"
#include "app/core/Log.h"
#include "app/res/Loaders.h"
#include "app/res/ResTypes.h"
#include "app/res/ResourcesManager.h"
#include "app/res/SceneObjectPool.h"
#include "app/street/scene/GameSystem.h"
#include "app/street/scene/StreetScene.h"
#include "app/ui/UIBase.h"
#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"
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

struct Scene {
    engine::Engine eng;
    engine::Graphics gfx;
    GameSystem* gs = nullptr;
    explicit Scene(int cells) {
        AppEngine::Set(&eng);
        engine::WindowOptions wo;
        wo.headless = true;
        wo.width = 640;
        wo.height = 1136;
        wo.loadFont = false;
        engine::InstallGraphics(eng, wo, gfx);
        RegisterAppUiTypes(eng.types());
        RegisterResTypes(eng.types());
        RegisterStreetSceneTypes(eng.types());
        Log::IsLog = false;
        ResourcesManager::ResetRegistry();
        SceneObjectPool::DestroyInstance();
        SetDefaultAssetRoot(std::string(STREET_SOURCE_DIR) + "/assets");
        ResourcesManager::Instance()->LoadAll(LoaderType::Resources, "");
        BuildStreetScene(eng);
        gs = GameSystem::Instance;
        gs->SetMap(MakeMap(cells));
        gs->RefreshMap();
        eng.RunFrame(1.0 / 60);
    }
    ~Scene() {
        eng.Shutdown();
        AppEngine::Set(nullptr);
        ResourcesManager::ResetRegistry();
        SceneObjectPool::DestroyInstance();
        Log::IsLog = true;
    }
};

void BM_RefreshMap(benchmark::State& state) {
    Scene s(static_cast<int>(state.range(0)));
    for (auto _ : state) s.gs->RefreshMap();
    state.SetComplexityN(state.range(0));
    state.counters["cells"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_RefreshMap)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_TapPick(benchmark::State& state) {
    Scene s(static_cast<int>(state.range(0)));
    engine::Camera* cam = StreetMainCamera(s.eng);
    cam->orthographicSize = 20;
    s.gfx.physics->SyncTransforms();
    const uint32_t mask = 1u << StreetLayers::kGird;
    float x = 0;
    for (auto _ : state) {
        engine::RaycastHit hit;
        benchmark::DoNotOptimize(s.gfx.physics->Raycast(*cam, {100 + x, 500}, hit, 1000, mask));
        x = x > 400 ? 0 : x + 7;
    }
}
BENCHMARK(BM_TapPick)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_DrawFrame(benchmark::State& state) {
    Scene s(static_cast<int>(state.range(0)));
    StreetMainCamera(s.eng)->orthographicSize = 20;
    for (auto _ : state) s.gfx.render->RenderFrame();
}
BENCHMARK(BM_DrawFrame)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();

// Street input over the real street scene at 1,000 and 10,000 cells, headless at 640 x 1136:
// a camera pan step (pointer drag, one engine frame, drawn or not), a tap pick on a cell
// (press and release frames, not drawn) and an idle frame to compare both with.
// "allocs/op" counts heap allocations inside the measured loop (operator new is counted by
// tests/support); the steady state allocates nothing when it reads 0.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/core/AppEngine.h"
#include "app/core/Log.h"
#include "app/input/InputDriver.h"
#include "app/input/StreetInput.h"
#include "app/input/StreetPort.h"
#include "app/input/TouchCamera.h"
#include "app/res/Loaders.h"
#include "app/res/ResTypes.h"
#include "app/res/ResourcesManager.h"
#include "app/res/SceneObjectPool.h"
#include "app/street/model/MapMgr.h"
#include "app/street/scene/BuildSystem.h"
#include "app/street/scene/GameSystem.h"
#include "app/street/scene/StreetScene.h"
#include "app/ui/UIBase.h"
#include "app/ui/UIManager.h"
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/platform/Platform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UISystem.h"
#include "engine/ui/Widgets.h"
#include "engine/window/Graphics.h"

#include "support/AllocCounter.h"

namespace {

using engine::Vec2;
using engine::Vec3;

constexpr double kFrame = 1.0 / 60;
constexpr Vec2 kScreen{640, 1136};

// Square groups of 100 cells two rows apart; two cells in three carry a block.
std::shared_ptr<MapData> MakeMap(int cells) {
    auto map = std::make_shared<MapData>();
    const int groups = std::max(1, cells / 100);
    const int side = static_cast<int>(std::ceil(std::sqrt(groups)));
    for (int g = 0; g < groups; ++g) {
        GirdList list;
        const int ox = (g % side) * 12, oz = (g / side) * 12;
        const std::string group = "g" + std::to_string(g);
        for (int i = 0; i < 100; ++i) {
            auto c = std::make_shared<GirdData>();
            c->posX = ox + i % 10;
            c->posZ = oz + i / 10;
            c->mapGroup = group;
            c->id = std::to_string(g * 100 + i);
            if (i % 3) {
                c->buildData = std::make_shared<BuildData>();
                c->buildData->id = c->id;
                c->buildData->name = c->id;
                c->buildData->type = 1;
                c->buildData->skin = i % 6;
                c->buildData->dueTime = "2999/1/1 0:00:00";
                c->buildData->mapGroup = group;
            }
            list.push_back(c);
        }
        map->girdDic.insert(group, list);
    }
    return map;
}

// The street scene with input installed as the main scene does it, the map built, and a
// full-screen input mask when the scene has no panels of its own to put one behind.
struct Street {
    engine::Engine eng;
    engine::Graphics gfx;
    GameSystem* gs = nullptr;
    engine::Camera* cam = nullptr;
    std::string error;

    explicit Street(int cells) {
        AppEngine::Set(&eng);
        engine::WindowOptions wo;
        wo.headless = true;
        wo.width = static_cast<int>(kScreen.x);
        wo.height = static_cast<int>(kScreen.y);
        wo.loadFont = false;
        if (!engine::InstallGraphics(eng, wo, gfx, &error)) return;
        engine::InstallUi(eng, gfx);
        RegisterAppUiTypes(eng.types());
        RegisterResTypes(eng.types());
        RegisterStreetSceneTypes(eng.types());
        Log::SetSink([](Log::Level, std::string_view, std::string_view) {});
        SceneObjectPool::DestroyInstance();
        BuildSystem::DestroyInstance();
        MapMgr::DestroyInstance();
        eng.platform().SetAssetPath(std::string(STREET_SOURCE_DIR) + "/assets");
        ResourcesManager::Instance()->LoadAll(LoaderType::Resources, "");
        BuildStreetScene(eng);
        if (!InstallStreetInput(eng)) {
            error = "no street camera";
            return;
        }
        if (!UIManager::Instance()) AddInputMask();
        gs = GameSystem::Instance;
        if (!gs) {
            error = "no street controller";
            return;
        }
        GameSystem::HooksOf(eng).mapUploader = [](const std::string&, std::function<void()> ok,
                                                  std::function<void(const std::string&)>) {
            ok();
        };
        gs->SetMap(MakeMap(cells));
        gs->RefreshMap();
        cam = StreetMainCamera(eng);
        Frames(3);
    }
    ~Street() {
        eng.Shutdown();
        AppEngine::Set(nullptr);
        Log::SetSink({});
        SceneObjectPool::DestroyInstance();
        BuildSystem::DestroyInstance();
        MapMgr::DestroyInstance();
    }

    void AddInputMask() {
        engine::Node* canvas = eng.CreateNode("Canvas");
        canvas->AddComponent<engine::RectTransform>();
        canvas->AddComponent<engine::Canvas>()->referenceResolution = kScreen;
        engine::Node* mask = canvas->CreateChild("InputMask");
        auto* rect = mask->AddComponent<engine::RectTransform>();
        rect->SetAnchors({0, 0}, {1, 1});
        rect->SetSizeDelta({0, 0});
        mask->AddComponent<engine::UIImage>()->color = engine::Color::Clear();
        mask->AddComponent<InputMask>();
    }

    void Frame() { eng.RunFrame(kFrame); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    engine::Input& input() { return gfx.input(); }
    Vec2 Screen(Vec3 w) const {
        const Vec3 s = cam->WorldToScreenPoint(w);
        return {s.x, s.y};
    }

    // Screen points of empty tiles well inside the screen, nearest its centre first.
    std::vector<Vec2> EmptyTilesOnScreen() {
        std::vector<Vec2> out;
        for (engine::Node* tile : gs->girdPar->children()) {
            if (!tile->activeSelf() || tile->name() != "gird(Clone)") continue;
            bool empty = true;
            for (engine::Node* c : tile->children())
                if (c->activeSelf() && c->CompareTag("Touch")) empty = false;
            if (!empty) continue;
            const Vec2 p = Screen(tile->position());
            if (p.x > 80 && p.x < kScreen.x - 80 && p.y > 200 && p.y < kScreen.y - 200)
                out.push_back(p);
        }
        const Vec2 mid = kScreen * 0.5f;
        std::sort(out.begin(), out.end(), [&](Vec2 a, Vec2 b) {
            return engine::Distance(a, mid) < engine::Distance(b, mid);
        });
        return out;
    }
};

#define STREET_OR_SKIP(s, state)                  \
    if (!(s).error.empty()) {                     \
        (state).SkipWithError((s).error.c_str()); \
        return;                                   \
    }

void Report(benchmark::State& state, long allocs) {
    state.counters["allocs/op"] =
        benchmark::Counter(static_cast<double>(allocs) / static_cast<double>(state.iterations()));
    state.counters["cells"] = static_cast<double>(state.range(0));
}

void ReportScene(benchmark::State& state, Street& s) {
    state.counters["colliders"] = static_cast<double>(s.gfx.physics->colliderCount());
    if (s.gfx.render->enabled) {
        state.counters["visible"] =
            static_cast<double>(s.gfx.render->frameStats().visibleRenderers);
        state.counters["triangles"] = static_cast<double>(s.gfx.render->frameStats().triangles);
    }
}

// A pointer drag held down across the loop; each step moves it along a triangle wave that
// never comes back to the press point (which would read as a long press after 0.5 s).
void PanStep(benchmark::State& state, bool draw) {
    Street s(static_cast<int>(state.range(0)));
    STREET_OR_SKIP(s, state);
    s.gfx.render->enabled = draw;
    const Vec2 start{220, 568};
    s.input().Inject(engine::InputEvent::Move(start));
    s.input().Inject(engine::InputEvent::Down(start));
    s.Frame();
    if (!InputDriver::instance || !InputDriver::instance->blockRayCast) {
        state.SkipWithError("the press did not reach the street");
        return;
    }
    const Vec3 camStart = s.cam->node().position();
    int step = 0;
    auto next = [&] {
        const int k = step++ % 40;
        const float off = 20.f + 10.f * static_cast<float>(k < 20 ? k : 40 - k);
        return Vec2{start.x + off, start.y + off * 0.5f};
    };
    for (int i = 0; i < 60; ++i) {  // warm up: pool, caches, first-drag paths
        s.input().Inject(engine::InputEvent::Move(next()));
        s.Frame();
    }
    if (engine::Distance(s.cam->node().position(), camStart) < 1e-3f) {
        state.SkipWithError("the drag did not pan the camera");
        return;
    }
    const long before = support::AllocationCount();
    for (auto _ : state) {
        s.input().Inject(engine::InputEvent::Move(next()));
        s.Frame();
    }
    Report(state, support::AllocationCount() - before);
    ReportScene(state, s);
}

void BM_PanFrameDrawn(benchmark::State& state) {
    PanStep(state, true);
}
void BM_PanFrameNoDraw(benchmark::State& state) {
    PanStep(state, false);
}

// Press and release on an empty cell, alternating between two cells apart on the screen so
// each tap hits a tile (not the options the previous tap opened over it).
void BM_TapPick(benchmark::State& state) {
    Street s(static_cast<int>(state.range(0)));
    STREET_OR_SKIP(s, state);
    s.gfx.render->enabled = false;
    const std::vector<Vec2> tiles = s.EmptyTilesOnScreen();
    if (tiles.empty()) {
        state.SkipWithError("no empty tile on screen");
        return;
    }
    const Vec2 a = tiles.front();
    auto far = std::find_if(tiles.begin(), tiles.end(),
                            [&](Vec2 p) { return engine::Distance(p, a) > 200; });
    if (far == tiles.end()) {
        state.SkipWithError("no second empty tile far enough");
        return;
    }
    const Vec2 points[2] = {a, *far};
    auto tap = [&](Vec2 p) {
        s.input().Inject(engine::InputEvent::Move(p));
        s.input().Inject(engine::InputEvent::Down(p));
        s.Frame();
        s.input().Inject(engine::InputEvent::Up(p));
        s.Frame();
    };
    for (int i = 0; i < 20; ++i) tap(points[i % 2]);
    // Each tap must select its own tile and open the options on it.
    engine::Node* selected[2] = {};
    for (int k = 0; k < 2; ++k) {
        tap(points[k]);
        OptionCanvas* options = BuildSystem::Instance().optionObj.Get();
        selected[k] = InputDriver::instance->touchModel->selectObj.Get();
        if (!options || !options->node().activeInHierarchy() || !selected[k] ||
            options->node().parent() != selected[k]) {
            state.SkipWithError("the tap did not open the cell options");
            return;
        }
    }
    if (selected[0] == selected[1]) {
        state.SkipWithError("both taps picked the same tile");
        return;
    }
    int i = 0;
    const long before = support::AllocationCount();
    for (auto _ : state) tap(points[i++ % 2]);
    Report(state, support::AllocationCount() - before);
    ReportScene(state, s);
}

// The same street with no input and nothing drawn: what every frame costs anyway.
void BM_IdleFrameNoDraw(benchmark::State& state) {
    Street s(static_cast<int>(state.range(0)));
    STREET_OR_SKIP(s, state);
    s.gfx.render->enabled = false;
    s.Frames(30);
    const long before = support::AllocationCount();
    for (auto _ : state) s.Frame();
    Report(state, support::AllocationCount() - before);
    ReportScene(state, s);
}

// Idle again after one still tap: the tap's pan target is the camera's own place, so it
// must be dropped at once rather than probed for in every late step (camTarget 0).
void BM_IdleFrameAfterTapNoDraw(benchmark::State& state) {
    Street s(static_cast<int>(state.range(0)));
    STREET_OR_SKIP(s, state);
    s.gfx.render->enabled = false;
    const Vec2 p = kScreen * 0.5f;
    s.input().Inject(engine::InputEvent::Move(p));
    s.input().Inject(engine::InputEvent::Down(p));
    s.Frame();
    s.input().Inject(engine::InputEvent::Up(p));
    s.Frames(120);
    const bool holding = InputDriver::instance && InputDriver::instance->touchCamera &&
                         !(InputDriver::instance->touchCamera->targetPos == Vec3{});
    const long before = support::AllocationCount();
    for (auto _ : state) s.Frame();
    Report(state, support::AllocationCount() - before);
    state.counters["camTarget"] = holding ? 1 : 0;
}

BENCHMARK(BM_PanFrameDrawn)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PanFrameNoDraw)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TapPick)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleFrameNoDraw)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleFrameAfterTapNoDraw)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

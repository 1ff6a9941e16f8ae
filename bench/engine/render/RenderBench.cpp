// Frame cost of the software renderer with a large street-like scene, and picking cost.
// "allocs/frame" counts heap allocations inside the measured loop: it must stay 0.
#include <benchmark/benchmark.h>

#include <random>

#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/window/Graphics.h"
#include "support/AllocCounter.h"

namespace {

using namespace engine;

// A grid of side x side boxes one unit apart, each with its own collider, seen by one orthographic
// camera. `engine` is declared before `gfx`, so it is built first and destroyed last.
struct Street {
    Engine engine;
    Graphics gfx;
    Camera* camera = nullptr;

    explicit Street(int side, float cameraSize) {
        WindowOptions o;
        o.width = 640;
        o.height = 1136;
        o.loadFont = false;
        InstallGraphics(engine, o, gfx);
        Node* cam = engine.CreateNode("Camera");
        cam->SetRotation(Quat::Euler(30, 45, 0));
        // Starts at the grid's middle, (50, 0, 50) for a side of 100, and backs off 200 units
        // against the view direction, which keeps the middle in the centre of the picture. The
        // rotation has to be set first, as forward() follows from it.
        cam->SetPosition(Vec3{side * 0.5f, 0, side * 0.5f} - cam->forward() * 200.f);
        camera = cam->AddComponent<Camera>();
        camera->orthographicSize = cameraSize;
        camera->farClipPlane = 1000;
        const Color palette[] = {Color::Hex(0xf6c89f), Color::Hex(0xa8d5ba), Color::Hex(0x9ec1e8),
                                 Color::Hex(0xf2a7b5)};
        for (int z = 0; z < side; ++z)
            for (int x = 0; x < side; ++x) {
                Node* n = engine.CreateNode("Gird");
                n->SetPosition({static_cast<float>(x), 0, static_cast<float>(z)});
                // Heights run from 0.4 to 0.8 in five steps: x = 1, z = 0 gives 7 % 5 = 2, so 0.6.
                // The 0.9 footprint leaves a gap of 0.1 between neighbours.
                n->SetLocalScale(
                    {0.9f, 0.4f + 0.1f * static_cast<float>((x * 7 + z * 3) % 5), 0.9f});
                auto* r = n->AddComponent<MeshRenderer>();
                r->mesh = Mesh::Box();
                r->material.color = palette[(x + z) % 4];
                n->AddComponent<BoxCollider>();
            }
    }
};

void BM_Frame10kBoxes(benchmark::State& state) {
    // 100 x 100 boxes; a camera size that shows them all, or a street-camera close-up;
    // drawn directly or supersampled.
    Street s(100, static_cast<float>(state.range(0)));
    s.gfx.render->supersample = static_cast<int>(state.range(1));
    // What these first frames allocate falls before the count is read, so the counter shows the
    // loop's allocations alone.
    for (int i = 0; i < 3; ++i) s.gfx.render->RenderFrame();
    const long before = support::AllocationCount();
    for (auto _ : state) s.gfx.render->RenderFrame();
    state.counters["allocs/frame"] =
        benchmark::Counter(static_cast<double>(support::AllocationCount() - before) /
                           static_cast<double>(state.iterations()));
    state.counters["visible"] = static_cast<double>(s.gfx.render->frameStats().visibleRenderers);
    state.counters["triangles"] = static_cast<double>(s.gfx.render->frameStats().triangles);
}
BENCHMARK(BM_Frame10kBoxes)
    ->ArgsProduct({{130, 8}, {1, 2}})
    ->ArgNames({"size", "supersample"})
    ->Unit(benchmark::kMillisecond);

void BM_Raycast10k(benchmark::State& state) {
    Street s(100, 75);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> sx(0, 640), sy(0, 1136);
    std::vector<Ray> rays;
    rays.reserve(10000);
    // The fixed seed repeats the same rays on each run, and building them here keeps
    // ScreenPointToRay out of the timed loop.
    for (int i = 0; i < 10000; ++i) rays.push_back(s.camera->ScreenPointToRay({sx(rng), sy(rng)}));
    s.gfx.physics->SyncTransforms();
    RaycastHit hit;
    int hits = 0;
    const long before = support::AllocationCount();
    for (auto _ : state) {
        // Reset for each pass, so the counter gives the hits among 10,000 rays whatever the number
        // of iterations.
        hits = 0;
        for (const Ray& r : rays) hits += s.gfx.physics->Raycast(r, hit) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
    state.counters["allocs/10k"] =
        benchmark::Counter(static_cast<double>(support::AllocationCount() - before) /
                           static_cast<double>(state.iterations()));
    state.counters["hits"] = hits;
    // One item is one ray, so the reported rate is rays per second.
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Raycast10k)->Unit(benchmark::kMillisecond);

void BM_ColliderMoves(benchmark::State& state) {
    // Re-binning after 100 of 10,000 colliders moved, then one cast: the drag case.
    Street s(100, 75);
    std::vector<Node*> movers;
    // The camera is a root too but has no collider, so only boxes are picked, the first 100 found.
    for (Node* n : s.engine.scenes().roots())
        if (n->GetComponent<BoxCollider>() && movers.size() < 100) movers.push_back(n);
    const Ray ray = s.camera->ScreenPointToRay({320, 568});
    RaycastHit hit;
    float t = 0;
    for (auto _ : state) {
        t += 0.01f;
        // t grows by 0.01 a pass: the boxes move forward until it exceeds 1, then back until it
        // exceeds 2 and restarts. A cycle of about 200 passes thus ends about where it began.
        for (Node* n : movers) n->SetPosition(n->position() + Vec3{0, 0, t > 1 ? -0.01f : 0.01f});
        if (t > 2) t = 0;
        // Comes after the moves, so that the cast meets the boxes where they now stand. Moves,
        // sync and cast are all timed.
        s.gfx.physics->SyncTransforms();
        benchmark::DoNotOptimize(s.gfx.physics->Raycast(ray, hit));
    }
}
BENCHMARK(BM_ColliderMoves)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

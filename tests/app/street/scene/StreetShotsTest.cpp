// A town of 40,000 cells in the app's 450 x 800 window, photographed close up, at the zoom
// the street opens at, zoomed out as the home building does it and as a whole, on the
// offscreen software renderer and on OpenGL in a window. The pictures land in
// <build>/screenshots/street/ for a person to look over; the test checks that each shows the
// ground and that the far pictures are a town, not one colour.
//
// The OpenGL case needs a display; CTest runs it under xvfb-run with SDL_RENDER_DRIVER=opengl
// and STREET_REQUIRE_GL=1, which turns a missing OpenGL renderer into a failure.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "app/core/AppEngine.h"
#include "app/core/ConfigMgr.h"
#include "app/core/Log.h"
#include "app/input/TouchCamera.h"
#include "app/res/Loaders.h"
#include "app/res/ResTypes.h"
#include "app/res/ResourcesManager.h"
#include "app/res/SceneObjectPool.h"
#include "app/street/scene/DragHighlight.h"
#include "app/street/scene/GameSystem.h"
#include "app/street/scene/StreetArt.h"
#include "app/street/scene/StreetLod.h"
#include "app/street/scene/StreetObjects.h"
#include "app/street/scene/StreetScene.h"
#include "app/ui/UIBase.h"
#include "engine/core/Engine.h"
#include "engine/platform/Platform.h"
#include "engine/render/Camera.h"
#include "engine/render/Image.h"
#include "engine/render/RenderSystem.h"
#include "engine/window/Graphics.h"
#include "support/AppFixture.h"

namespace {

// Plots of 12 x 12 in a square: most hold one group of 4 to 10 by 3 to 10 cells with blocks
// of every skin on about half of them, some are left as open ground; the three system
// buildings stand in the middle plot.
std::shared_ptr<MapData> Town(int cells, unsigned seed = 11) {
    std::mt19937 rng(seed);
    auto map = std::make_shared<MapData>();
    const int side = static_cast<int>(std::ceil(std::sqrt(cells / 40.0)));
    int made = 0, id = 0;
    std::vector<std::pair<int, int>> plots;
    for (int pz = 0; pz < side + 4; ++pz)
        for (int px = 0; px < side + 4; ++px) plots.emplace_back(px, pz);
    // Outward from the middle, so the middle plots are there whatever the count.
    const float mid = static_cast<float>(side + 3) / 2;
    std::stable_sort(plots.begin(), plots.end(), [mid](auto a, auto b) {
        auto d = [mid](std::pair<int, int> p) {
            return std::max(std::abs(static_cast<float>(p.first) - mid),
                            std::abs(static_cast<float>(p.second) - mid));
        };
        return d(a) < d(b);
    });
    for (std::size_t i = 0; i < plots.size() && made < cells; ++i) {
        const auto [px, pz] = plots[i];
        const bool middle = i == 0;
        if (!middle && rng() % 7 == 0) continue;  // open ground
        const int w = middle ? 5 : 4 + static_cast<int>(rng() % 7);
        const int h = middle ? 4 : 3 + static_cast<int>(rng() % 8);
        const int ox = (px - side / 2 - 2) * 12, oz = (pz - side / 2 - 2) * 12;
        const std::string group = "g" + std::to_string(i);
        GirdList list;
        for (int k = 0; k < w * h && made < cells; ++k, ++made) {
            auto c = std::make_shared<GirdData>();
            c->posX = ox + k % w;
            c->posZ = oz + k / w;
            c->id = std::to_string(id++);
            c->mapGroup = group;
            const int type = middle && k < 3 ? 2 + k : 1;
            if (type != 1 || rng() % 2) {
                c->buildData = std::make_shared<BuildData>();
                c->buildData->id = c->id;
                c->buildData->type = type;
                c->buildData->skin = static_cast<int>(rng() % 6);
                c->buildData->dueTime = "2999/1/1 0:00:00";
            }
            list.push_back(c);
        }
        map->girdDic.insert(group, list);
    }
    return map;
}

engine::Color LitGround(const engine::DirectionalLight& light) {
    // The ground's top, as the render system shades a face looking up.
    const engine::Vec3 toLight = (-light.direction).Normalized();
    const float k = light.ambient + light.intensity * std::max(0.f, toLight.y);
    auto shade = [k](uint8_t c) {
        return static_cast<uint8_t>(std::min(255.f, static_cast<float>(c) * k + 0.5f));
    };
    const engine::Color g = StreetArt::kGround;
    return {shade(g.r), shade(g.g), shade(g.b), 255};
}

double Share(const engine::Image& img, engine::Color c, int tolerance) {
    long n = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const engine::Color p = img.At(x, y);
            if (std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance &&
                std::abs(p.b - c.b) <= tolerance)
                ++n;
        }
    return static_cast<double>(n) / (img.width * img.height);
}

// The share its most common colour takes of the pixels that are not the ground.
double TopColourShare(const engine::Image& img, engine::Color ground) {
    std::map<uint32_t, long> counts;
    long all = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const engine::Color p = img.At(x, y);
            if (std::abs(p.r - ground.r) <= 6 && std::abs(p.g - ground.g) <= 6 &&
                std::abs(p.b - ground.b) <= 6)
                continue;
            ++counts[(p.r / 8u) << 16 | (p.g / 8u) << 8 | (p.b / 8u)];
            ++all;
        }
    long top = 0;
    for (const auto& [c, n] : counts) top = std::max(top, n);
    return all ? static_cast<double>(top) / static_cast<double>(all) : 1.0;
}

enum class Backend { Software, OpenGl };

class StreetShots : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        support::AppFixture::ResetAppState();
        AppEngine::Set(&eng);
        engine::WindowOptions wo;
        wo.headless = GetParam() == Backend::Software;
        wo.width = 450;
        wo.height = 800;
        wo.loadFont = false;
        wo.vsync = false;
        wo.sizeFile = "";
        std::string error;
        if (!engine::InstallGraphics(eng, wo, gfx, &error)) {
            Skip("no window: " + error);
            return;
        }
        backend = gfx.render->renderer().BackendName();
        if (GetParam() == Backend::OpenGl && backend != "opengl") {
            Skip("the window's renderer is " + backend + ", not opengl");
            return;
        }
        RegisterAppUiTypes(eng.types());
        RegisterResTypes(eng.types());
        RegisterStreetSceneTypes(eng.types());
        Log::IsLog = false;
        SceneObjectPool::DestroyInstance();
        eng.platform().SetAssetPath(std::string(STREET_SOURCE_DIR) + "/assets");
        ResourcesManager::Instance()->LoadAll(LoaderType::Resources, "");
        AppSettings::Instance().config.openCameraScale = true;
        BuildStreetScene(eng);
        gs = GameSystem::Instance;
        cam = StreetMainCamera(eng);
        touchCamera = cam->node().AddComponent<TouchCamera>();
        map = Town(40000);
        gs->SetMap(map);
        gs->RefreshMap();
        eng.RunFrame(1.0 / 60);
        ready = true;
    }
    void TearDown() override {
        eng.Shutdown();
        AppEngine::Set(nullptr);
        SceneObjectPool::DestroyInstance();
        Log::IsLog = true;
        support::AppFixture::ResetAppState();
    }
    void Skip(const std::string& why) {
        if (std::getenv("STREET_REQUIRE_GL")) {
            FAIL() << why;
        }
        GTEST_SKIP() << why;
    }

    // Puts the view's centre on a ground point at a size, lets the frame settle, saves it.
    engine::Image Shot(const std::string& name, engine::Vec3 look, float size) {
        const engine::Vec3 fwd = cam->node().forward();
        cam->node().SetPosition(look - fwd * 300.f);
        cam->orthographicSize = size;
        for (int i = 0; i < 3; ++i) eng.RunFrame(1.0 / 60);
        const std::string dir = std::string(STREET_BIN_DIR) + "/../screenshots/street";
        std::filesystem::create_directories(dir);
        const std::string path = dir + "/" + backend + "-" + name + ".png";
        // The OpenGL case may run twice at once (on the display and in xvfb): each reads its
        // own file and moves it into place whole.
        const std::string own = path + "." + std::to_string(getpid()) + ".tmp";
        bool saved = false;
        gfx.render->RequestScreenshot(own, [&saved](bool ok, const std::string&) { saved = ok; });
        eng.RunFrame(1.0 / 60);
        EXPECT_TRUE(saved) << own;
        engine::Image img;
        EXPECT_TRUE(engine::Image::LoadPng(own, img)) << own;
        std::error_code ec;
        std::filesystem::rename(own, path, ec);
        return img;
    }

    engine::Engine eng;
    engine::Graphics gfx;
    std::string backend;
    bool ready = false;
    GameSystem* gs = nullptr;
    engine::Camera* cam = nullptr;
    TouchCamera* touchCamera = nullptr;
    std::shared_ptr<MapData> map;
};

}  // namespace

TEST_P(StreetShots, EveryZoomShowsTheGroundAndTheFarViewsATown) {
    ASSERT_TRUE(ready);
    ASSERT_GE(map->CellCount(), 40000u);
    StreetLod* lod = StreetLod::Instance;
    ASSERT_NE(lod, nullptr);
    const engine::Color ground = LitGround(gfx.render->light);

    // Where the street opens: the framing of a street too large to show whole.
    touchCamera->FrameStreet(false);
    const engine::Vec3 fwd = cam->node().forward();
    const engine::Vec3 pos = cam->node().position();
    const engine::Vec3 opening = pos + fwd * (-pos.y / fwd.y);
    const float openingSize = cam->orthographicSize;
    const auto border = StreetRules::GetMapBorder(map->girdDic);
    ASSERT_TRUE(border);
    const engine::Vec3 centre{((*border)[2] + (*border)[3]) / 2, 0,
                              ((*border)[0] + (*border)[1]) / 2};
    const float whole = ((*border)[3] - (*border)[2]) * 0.75f;

    struct Zoom {
        const char* name;
        engine::Vec3 look;
        float size;
        bool far;
    };
    const std::vector<Zoom> zooms = {
        // The middle group's corner: cells, its road and the ground past it.
        {"near", opening + engine::Vec3{-3, 0, -2.5f}, TouchCamera::kMinSize, false},
        {"default", opening, openingSize, false},
        {"far", opening, 24, true},
        {"home", centre, TouchCamera::kHomeSize, true},
        {"whole", centre, whole, true},
    };
    for (const Zoom& z : zooms) {
        SCOPED_TRACE(z.name);
        const engine::Image img = Shot(z.name, z.look, z.size);
        ASSERT_FALSE(img.Empty());
        EXPECT_EQ(lod->shown(), z.far);
        EXPECT_GT(Share(img, ground, 6), 0.005) << "ground colour too rare";
        // The street's part of a far picture has several colours, not one.
        if (z.far) {
            EXPECT_LT(TopColourShare(img, ground), 0.5);
        }
    }

    // The far view draws far fewer triangles than the detailed street would there.
    const uint64_t farTriangles = gfx.render->frameStats().triangles;
    lod->Show(false);
    // The same view drawn in detail, to compare with.
    gfx.render->RequestScreenshot(std::string(STREET_BIN_DIR) + "/../screenshots/street/" +
                                  backend + "-whole-detailed.png");
    gfx.render->RenderFrame();
    const uint64_t detailTriangles = gfx.render->frameStats().triangles;
    RecordProperty("farTriangles", std::to_string(farTriangles));
    RecordProperty("detailTriangles", std::to_string(detailTriangles));
    EXPECT_LT(farTriangles * 3, detailTriangles);
}

// A block held over the town at the zoom the street opens at, as a drag holds it: over the
// ground point under the finger, over everything, with the mark of each drop outcome on the
// cell it would land on (and one mark in the far view). Each picture must show its mark's
// solid ring.
TEST_P(StreetShots, TheDropMarksUnderAHeldBlock) {
    ASSERT_TRUE(ready);
    touchCamera->FrameStreet(false);
    const engine::Vec3 fwd = cam->node().forward();
    const engine::Vec3 pos = cam->node().position();
    const engine::Vec3 look = pos + fwd * (-pos.y / fwd.y);
    const float size = cam->orthographicSize;

    // The held block: a sugar block's model near the middle of the view.
    Gird* source = nullptr;
    float best = INFINITY;
    for (const auto& h : gs->girds) {
        Gird* g = h.Get();
        if (!g || !g->model() || !g->girdData || !g->girdData->buildData ||
            g->girdData->buildData->type != 1)
            continue;
        const float d = std::hypot(static_cast<float>(g->girdData->posX) - look.x,
                                   static_cast<float>(g->girdData->posZ) - look.z);
        if (d < best) {
            best = d;
            source = g;
        }
    }
    ASSERT_NE(source, nullptr);
    engine::Node* held = &source->model()->node();
    const engine::Vec3 rest = held->position();
    // For each outcome the ground point nearest the block where a drop has it.
    auto pointFor = [&](DropKind kind) -> std::optional<::Vec3> {
        std::optional<::Vec3> found;
        float nearest = INFINITY;
        for (float dz = -4; dz <= 4; dz += 0.5f)
            for (float dx = -4; dx <= 4; dx += 0.5f) {
                const ::Vec3 p{static_cast<float>(source->girdData->posX) + dx, 0,
                               static_cast<float>(source->girdData->posZ) + dz};
                const float d = std::hypot(dx, dz);
                if (d < nearest &&
                    PlanDrop(map->girdDic, source->girdData.get(), p, 0).kind == kind) {
                    nearest = d;
                    found = p;
                }
            }
        return found;
    };
    DragHighlight highlight(eng);
    auto shoot = [&](const std::string& name, ::Vec3 p, float zoom) {
        SCOPED_TRACE(name);
        const DropPlan plan = PlanDrop(map->girdDic, source->girdData.get(), p, 0);
        // At the zoom first: the mark reads the view it is drawn over.
        cam->orthographicSize = zoom;
        eng.RunFrame(1.0 / 60);
        highlight.Lift(held);
        held->SetPosition({p.x, 0.3f, p.z});
        highlight.Show(plan);
        const engine::Image img = Shot(name, look, zoom);
        highlight.Hide();
        highlight.Lower();
        held->SetPosition(rest);
        ASSERT_FALSE(img.Empty());
        const double pixels = static_cast<double>(img.width) * img.height;
        EXPECT_GT(Share(img, DragHighlight::ColorOf(plan.kind), 4) * pixels, 40)
            << "the mark's ring is not seen";
    };
    struct Row {
        const char* name;
        DropKind kind;
    } rows[] = {{"drag-move", DropKind::Move},
                {"drag-swap", DropKind::Swap},
                {"drag-same", DropKind::Same},
                {"drag-new-cell", DropKind::NewCell}};
    for (const Row& r : rows) {
        const std::optional<::Vec3> p = pointFor(r.kind);
        ASSERT_TRUE(p) << r.name << ": no such drop near the block";
        shoot(r.name, *p, size);
    }
    // Beside a cell of the other kind no cell is added.
    const std::optional<::Vec3> open = pointFor(DropKind::NewCell);
    const auto beside = StreetRules::InsertionAt(map->girdDic, *open);
    ASSERT_TRUE(beside);
    beside->beside->girdType = 1;
    shoot("drag-refused", *open, size);
    beside->beside->girdType = 0;
    // The mark draws over the far view too.
    shoot("drag-far", *pointFor(DropKind::Move), 24);
    EXPECT_TRUE(StreetLod::Instance->shown());
}

INSTANTIATE_TEST_SUITE_P(Renderers, StreetShots,
                         ::testing::Values(Backend::Software, Backend::OpenGl),
                         [](const ::testing::TestParamInfo<Backend>& p) {
                             return p.param == Backend::Software ? "Software" : "OpenGl";
                         });

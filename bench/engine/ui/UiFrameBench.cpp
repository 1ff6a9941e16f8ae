// Cost of a UI frame with 200 widgets at the reference size in the software renderer:
// pointer pass, layout of a scrolled list and drawing (text from the cache once warmed).
#include <benchmark/benchmark.h>

#include "engine/core/Engine.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/SdlRenderer.h"
#include "engine/ui/UISystem.h"
#include "engine/window/Graphics.h"
#include "support/AllocCounter.h"

using namespace engine;

namespace {
// A masked, vertically scrolling list that fills the canvas. Canvas holds List (the view), List
// holds Content, and Content stacks the rows; with 0 rows all but the rows is still there.
struct Scene {
    Engine eng;
    Graphics gfx;
    UISystem* ui = nullptr;
    explicit Scene(int rows) {
        WindowOptions wo;
        wo.width = 640;
        wo.height = 1136;
        InstallGraphics(eng, wo, gfx);
        ui = &InstallUi(eng, gfx);
        Node* canvas = eng.CreateNode("Canvas");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>();
        Node* view = canvas->CreateChild("List");
        auto* vrt = view->AddComponent<RectTransform>();
        vrt->SetAnchors({0, 0}, {1, 1});
        vrt->SetSizeDelta({0, 0});
        view->AddComponent<UIImage>()->color = Color::Hex(0xF4F6FA);
        view->AddComponent<RectMask>();
        auto* scroll = view->AddComponent<ScrollRect>();
        Node* content = view->CreateChild("Content");
        auto* crt = content->AddComponent<RectTransform>();
        // Both anchors lie on the view's top edge and the pivot is at the top centre, so the
        // content spans the view's width and grows downwards. Its height comes from the fitter: 50
        // rows of 96 with 49 gaps of 8 make 5192, far more than the 1136 of the window, so most
        // rows lie outside the mask.
        crt->SetAnchors({0, 1}, {1, 1});
        crt->SetPivot({0.5f, 1});
        auto* vl = content->AddComponent<VerticalLayoutGroup>();
        vl->spacing = 8;
        vl->childForceExpandHeight = false;
        content->AddComponent<ContentSizeFitter>()->verticalFit = FitMode::PreferredSize;
        scroll->content = crt;
        scroll->horizontal = false;
        // Four widgets a row: plate, label, button, button label.
        for (int i = 0; i < rows; ++i) {
            Node* row = content->CreateChild("Row");
            row->AddComponent<RectTransform>()->SetSizeDelta({0, 96});
            auto* img = row->AddComponent<UIImage>();
            img->cornerRadius = 20;
            Node* label = row->CreateChild("Label");
            auto* lrt = label->AddComponent<RectTransform>();
            lrt->SetAnchors({0, 0}, {0.6f, 1});
            // With stretched anchors the size is relative to the anchored span: in a row 640 wide
            // the label gets 0.6 * 640 - 30 = 354.
            lrt->SetSizeDelta({-30, 0});
            auto* t = label->AddComponent<UIText>();
            // The index makes each row's label a different string, while the button text is the
            // same in all rows.
            t->text = "好友 " + std::to_string(i) + " 的街区";
            t->alignment = TextAnchor::MiddleLeft;
            Node* btn = row->CreateChild("Button");
            auto* brt = btn->AddComponent<RectTransform>();
            // The two anchors coincide at the middle of the row's right edge, so the size delta
            // below is the button's full size and the position an offset to the left from that
            // edge.
            brt->SetAnchors({1, 0.5f}, {1, 0.5f});
            brt->SetSizeDelta({160, 64});
            brt->SetAnchoredPosition({-100, 0});
            // Half of the button's height of 64, which makes its ends semicircles.
            btn->AddComponent<UIImage>()->cornerRadius = 32;
            btn->AddComponent<Button>();
            Node* bl = btn->CreateChild("Text");
            auto* blrt = bl->AddComponent<RectTransform>();
            blrt->SetAnchors({0, 0}, {1, 1});
            blrt->SetSizeDelta({0, 0});
            auto* bt = bl->AddComponent<UIText>();
            bt->text = "查看";
            bt->alignment = TextAnchor::MiddleCenter;
        }
        for (int i = 0; i < 3; ++i) eng.RunFrame(1.0 / 60);  // warm the text cache
    }
};
}  // namespace

static void BM_UiFrame200Widgets(benchmark::State& state) {
    Scene s(static_cast<int>(state.range(0)));
    float y = 0;
    // Read after the scene is built and warmed, so neither counts towards allocs/frame.
    const long before = support::AllocationCount();
    for (auto _ : state) {
        s.gfx.input().Inject(InputEvent::Move({320, 400 + y}));
        // The pointer runs down from 400 to 705 in steps of 5 and jumps back, crossing about three
        // rows (96 + 8 each), so the frames don't all find it over the same spot.
        y = y > 300 ? 0 : y + 5;
        s.eng.RunFrame(1.0 / 60);
    }
    state.counters["allocs/frame"] = static_cast<double>(support::AllocationCount() - before) /
                                     static_cast<double>(state.iterations());
    // Counts the four widgets of each row, not the canvas, view and content around them.
    state.counters["widgets"] = static_cast<double>(state.range(0) * 4);
}
// 0 rows: the bare frame (clear and present of the software target) for comparison.
BENCHMARK(BM_UiFrame200Widgets)->Arg(0)->Arg(50)->Unit(benchmark::kMillisecond);

static void BM_UiPointerAndLayout200Widgets(benchmark::State& state) {
    Scene s(50);
    s.gfx.render->enabled = false;
    const long before = support::AllocationCount();
    for (auto _ : state) {
        // Calls the UI system directly instead of through RunFrame, so no whole frame is run
        // inside the timed loop.
        s.ui->OnUiPointer();
        benchmark::DoNotOptimize(s.ui->Raycast({320, 568}));
    }
    state.counters["allocs/op"] = static_cast<double>(support::AllocationCount() - before) /
                                  static_cast<double>(state.iterations());
}
BENCHMARK(BM_UiPointerAndLayout200Widgets)->Unit(benchmark::kMicrosecond);

// The pieces of such a frame drawn straight through the software renderer, 200 each:
// 0 text-sized pictures at whole pixels, 1 rounded plates, 2 round head pictures,
// 3 pictures at a fraction of a pixel.
static void BM_UiPieces(benchmark::State& state) {
    auto r = CreateOffscreenRenderer(640, 1136);
    Image img;
    img.width = 180;
    img.height = 40;
    img.rgba.assign(static_cast<size_t>(img.width) * img.height * 4, 0);
    // Steps through whole RGBA pixels. Alpha is the pixel's index times 37 modulo 256: 0, 37, 74,
    // and at index 7 it wraps to 3. As 37 is odd, the 7200 pixels take on all 256 values, so the
    // picture mixes transparent, partial and opaque pixels.
    for (size_t i = 0; i < img.rgba.size(); i += 4) {
        img.rgba[i] = 40;
        img.rgba[i + 3] = static_cast<uint8_t>((i / 4 * 37) % 256);
    }
    const TextureId tex = r->CreateTexture(img);
    const int kind = static_cast<int>(state.range(0));
    for (auto _ : state) {
        r->BeginFrame(Color::Hex(0xF4F6FA));
        for (int i = 0; i < 200; ++i) {
            // Three columns at 20, 220 and 420, and 67 rows 16 apart, the last at y = 1076. The
            // rows are closer than the pieces are high, so pieces overlap and are blended over one
            // another; the 96 high ones of the last three rows run past the bottom edge at 1136.
            const float x = static_cast<float>(20 + (i % 3) * 200);
            const float y = static_cast<float>(20 + (i / 3) * 16);
            switch (kind) {
                case 0:
                    r->DrawQuad(tex, {x, y, 180, 40}, {0, 0, 1, 1}, Color::Hex(0x4A2E22));
                    break;
                case 1:
                    r->FillRoundedRect({x, y, 180, 96}, 20, Color::White());
                    break;
                case 2:
                    // A radius of 48 is half the side, which turns the square into a circle. The
                    // 180 x 40 picture is scaled to fit it.
                    r->DrawRoundedQuad(tex, {x, y, 96, 96}, {0, 0, 1, 1}, 48);
                    break;
                default:
                    // Neither the position nor the width is a whole number, so the picture's
                    // pixels don't fall one to one on the target's as they do in case 0.
                    r->DrawQuad(tex, {x + 0.3f, y + 0.6f, 180.5f, 40}, {0, 0, 1, 1});
                    break;
            }
        }
        r->Present();
    }
}
BENCHMARK(BM_UiPieces)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

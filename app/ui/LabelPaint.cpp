/*
 * Draws a word on a pill-shaped plate into an image, turns it into a texture and puts that on the
 * node's mesh. Awake and SetText both lead to Paint, which looks in a cache shared through the
 * engine and calls DrawPlate on a miss. Whenever no plate can be shown, the mesh renderer is
 * disabled, and the next successful Paint enables it again.
 */
#include "app/ui/LabelPaint.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/Subsystem.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderJson.h"
#include "engine/render/RenderSystem.h"
#include "engine/text/Text.h"
#include "engine/window/Graphics.h"

namespace {
constexpr int kTextPx = 44;  // sharp when the plate is drawn a quarter of this high or more

// Uses the engine's JSON conversion for colours, so a text it rejects ends in the fallback instead
// of an exception reaching Paint.
engine::Color ParseColor(const std::string& text, engine::Color fallback) {
    try {
        return nlohmann::json(text).get<engine::Color>();
    } catch (const std::exception&) {
        return fallback;
    }
}

// The key is renderer id, word, plate colour and ink colour; the value is the texture with its
// width divided by height. A new input that changes the picture must join the key, or labels would
// share a wrong texture.
struct Plates : engine::Subsystem {
    std::map<std::tuple<uint64_t, std::string, std::string, std::string>,
             std::pair<engine::TextureId, float>>
        textures;
};

Plates& PlatesOf(engine::Engine& e) {
    if (auto* p = e.GetSubsystem<Plates>()) return *p;
    return e.AddSubsystem<Plates>();
}
}  // namespace

bool LabelPaint::DrawPlate(engine::TextSystem& ts, const std::string& text, engine::Color plate,
                           engine::Color ink, int px, engine::Image& out) {
    engine::TextStyle style;
    style.size = px;
    style.color = ink;
    engine::Image word;
    // On failure the caller's image is left untouched.
    if (!ts.RenderImage(text, style, word)) return false;
    // At px 44 the padding is 22 and 8, so a word image of 100 by 50 gives a plate of 144 by 66
    // with end radius 33.
    const int padX = px / 2, padY = px / 5;
    const int w = word.width + 2 * padX, h = word.height + 2 * padY;
    engine::Image img(w, h, engine::Color::Clear());
    const float r = h * 0.5f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Distance outside the pill's straight middle part.
            const float cx = std::clamp(x + 0.5f, r, w - r);
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - r);
            // Gives a one-pixel soft edge. On the 144 by 66 plate, pixel (0, 32) lies about 32.5
            // from the centre at x 33, so its cover is about 0.5.
            const float cover = std::clamp(r - d, 0.f, 1.f);
            if (cover <= 0) continue;
            engine::Color c = plate;
            const engine::Color g = word.At(x - padX, y - padY);
            if (g.a > 0) {
                // Colour channels blend by the glyph's alpha, while alpha takes the larger of the
                // two: full ink on a plate of alpha 230 gives 255, so letters stay solid on a
                // translucent plate.
                const float a = g.a / 255.f;
                c = {static_cast<uint8_t>(std::lround(c.r + (g.r - c.r) * a)),
                     static_cast<uint8_t>(std::lround(c.g + (g.g - c.g) * a)),
                     static_cast<uint8_t>(std::lround(c.b + (g.b - c.b) * a)),
                     static_cast<uint8_t>(std::max<int>(c.a, g.a))};
            }
            c.a = static_cast<uint8_t>(std::lround(c.a * cover));
            img.Set(x, y, c);
        }
    out = std::move(img);
    return true;
}

void LabelPaint::Awake() {
    Paint();
}

// An unchanged word returns early. Writing the public fields directly shows nothing until the next
// Paint.
void LabelPaint::SetText(const std::string& word) {
    if (word == text) return;
    text = word;
    Paint();
}

void LabelPaint::Paint() {
    auto* r = GetComponent<engine::MeshRenderer>();
    engine::Graphics g = engine::FindGraphics(engine());
    if (!r) return;
    if (!g.render || !g.window || text.empty()) {
        r->SetEnabled(false);
        return;
    }
    // One texture per word and renderer, kept by the engine: it ends with its renderers.
    auto& cache = PlatesOf(engine()).textures;
    engine::Renderer& renderer = g.render->renderer();
    auto key = std::make_tuple(renderer.id(), text, color, textColor);
    auto it = cache.find(key);
    // A cached id can outlive its texture, so it is checked before use. insert_or_assign below
    // then replaces the stale entry, which a plain insert would keep.
    if (it == cache.end() || !renderer.IsValid(it->second.first)) {
        engine::Image plate;
        if (!DrawPlate(g.text(), text, ParseColor(color, engine::Color::White()),
                       ParseColor(textColor, engine::Color::Black()), kTextPx, plate)) {
            r->SetEnabled(false);  // no font: no blank plate either
            return;
        }
        const float aspect = static_cast<float>(plate.width) / static_cast<float>(plate.height);
        it = cache.insert_or_assign(key, std::make_pair(renderer.CreateTexture(plate), aspect))
                 .first;
    }
    r->SetEnabled(true);
    r->material.texture = it->second.first;
    // White leaves the colours baked into the texture unchanged.
    r->material.color = engine::Color::White();
    r->material.lit = false;
    r->material.doubleSided = true;
    // The old x scale is never read, so repeated paints do not add up: y 2 with ratio 2.18 gives x
    // 4.36.
    const engine::Vec3 s = node().localScale();
    node().SetLocalScale({s.y * it->second.second, s.y, s.z});
}

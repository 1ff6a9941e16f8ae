/*
 * Paints round button faces in memory and puts them on a mesh as an unlit texture. Awake looks for
 * a texture by renderer, icon and colour, and calls DrawFace only when no valid one is found. The
 * textures sit in a subsystem of the engine, so components with the same look share one.
 */
#include "app/ui/IconPaint.h"

#include <cmath>
#include <map>
#include <tuple>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/Subsystem.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderJson.h"
#include "engine/render/RenderSystem.h"
#include "engine/text/IconFont.h"
#include "engine/window/Graphics.h"

namespace {
constexpr int kFace = 128;  // pixels; the option buttons are drawn at about a third of this

struct Faces : engine::Subsystem {
    std::map<std::tuple<uint64_t, std::string, std::string>, engine::TextureId> textures;
};

Faces& FacesOf(engine::Engine& e) {
    if (auto* f = e.GetSubsystem<Faces>()) return *f;
    return e.AddSubsystem<Faces>();
}
}  // namespace

// The result is moved into out only at the end, so out keeps its old content when false is
// returned.
bool IconPaint::DrawFace(engine::IconFont& font, const std::string& icon, engine::Color disc,
                         int size, engine::Image& out) {
    const uint32_t cp = font.Codepoint(icon);
    engine::Image glyph;
    // For size 128 the glyph gets 79 pixels (79.36 rounded), and off below becomes (128 - 79) / 2
    // = 24.
    const int glyphSize = static_cast<int>(std::lround(size * 0.62));
    if (cp == 0 || !font.Render(cp, glyphSize, engine::Color::White(), glyph)) return false;
    engine::Image img(size, size, engine::Color::Clear());
    const float c = size * 0.5f, outer = size * 0.5f - 1, rim = size * 0.045f;
    const int off = (size - glyphSize) / 2;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float r = std::hypot(x + 0.5f - c, y + 0.5f - c);
            // For size 128 outer is 63, so pixels past 63.5 keep the clear fill and those between
            // 62.5 and 63.5 fade.
            if (r > outer + 0.5f) continue;
            engine::Color px = r > outer - rim ? engine::Color::White() : disc;
            // The glyph is smaller than the face, so some lookups fall outside it (x = 10 asks for
            // column -14); this relies on At giving a transparent pixel there.
            const engine::Color g = glyph.At(x - off, y - off);
            if (g.a > 0) {  // white glyph over the disc
                // The glyph's alpha moves each channel toward 255: red 143 under alpha 128 becomes
                // 199.
                const float a = g.a / 255.f;
                px = {static_cast<uint8_t>(std::lround(px.r + (255 - px.r) * a)),
                      static_cast<uint8_t>(std::lround(px.g + (255 - px.g) * a)),
                      static_cast<uint8_t>(std::lround(px.b + (255 - px.b) * a)), 255};
            }
            // Soft edge, so the disc does not look cut out at small sizes.
            px.a = static_cast<uint8_t>(std::lround(255 * std::clamp(outer + 0.5f - r, 0.f, 1.f)));
            img.Set(x, y, px);
        }
    out = std::move(img);
    return true;
}

void IconPaint::Awake() {
    auto* r = GetComponent<engine::MeshRenderer>();
    engine::Graphics g = engine::FindGraphics(engine());
    if (!r || !g.render || !g.window) return;
    engine::Color disc{143, 184, 232, 255};
    try {
        disc = nlohmann::json(color).get<engine::Color>();
    } catch (const std::exception&) {
    }
    // One texture per look and renderer, shared by every option canvas and kept by the
    // engine: it ends with its renderers.
    auto& cache = FacesOf(engine()).textures;
    engine::Renderer& renderer = g.render->renderer();
    auto key = std::make_tuple(renderer.id(), icon, color);
    auto it = cache.find(key);
    // An entry whose texture is no longer valid is painted again and overwritten.
    if (it == cache.end() || !renderer.IsValid(it->second)) {
        engine::Image face;
        // A missing icon leaves the material as it was and puts nothing in the cache.
        if (!DrawFace(g.text().icons(), icon, disc, kFace, face)) return;
        it = cache.insert_or_assign(key, renderer.CreateTexture(face)).first;
    }
    r->material.texture = it->second;
    r->material.color = engine::Color::White();
    r->material.lit = false;
    r->material.doubleSided = true;
}

/*
 * Stores the hole's parameters and paints the dark area around it each time Draw runs. The setters
 * raise hasHole, and until then Draw fills the whole rectangle. A rectangular hole is painted
 * directly as filled bands, while a circular one is collected as triangles in vertices_ and sent
 * in one call at the end. The hole is kept in canvas units and converted to pixels on every draw,
 * so a change of scale or screen height needs no new parameters.
 */
#include "app/guide/GuidanceMask.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

void GuidanceMask::SetVector(std::string_view name, engine::Vec4 value) {
    if (name == "_Center") {
        center = value;
        hasHole = true;
    }
}

void GuidanceMask::SetFloat(std::string_view name, float value) {
    if (name == "_Slider")
        slider = value;
    else if (name == "_SliderX")
        sliderX = value;
    else if (name == "_SliderY")
        sliderY = value;
    else
        return;
    // Reached by the three known names only; an unknown name returns above and leaves the mask as
    // it was.
    hasHole = true;
}

namespace {

void Push(std::vector<engine::Vertex2D>& v, float x, float y, engine::Color c) {
    v.push_back({x, y, c, 0, 0});
}

}  // namespace

void GuidanceMask::Draw(engine::UiDrawContext& ctx) {
    engine::RectTransform* rt = rectTransform();
    if (!rt || !ctx.renderer) return;
    const engine::Color dark = DrawColor(ctx);
    if (dark.a == 0) return;
    const engine::RectF area = ctx.ToPixels(rt->worldRect());
    if (!hasHole) {
        ctx.renderer->FillRect(area, dark);
        return;
    }
    // The hole in pixels, top-left origin.
    const float cx = center.x * ctx.scale;
    // Flips y from a bottom-left to a top-left origin: centre y 100 at scale 2 on a 1080 pixel
    // high screen becomes 880.
    const float cy = static_cast<float>(ctx.screenHeight) - center.y * ctx.scale;
    std::vector<engine::Vertex2D>& v = vertices_;
    v.clear();
    // The ring reaches beyond the area, so it is clipped; every way out from here needs its own
    // PopClip.
    ctx.renderer->PushClip(area);
    if (shape == GuidanceShape::Rect) {
        // Whole pixels, so the four bands meet without a seam.
        const float hx = std::max(0.f, sliderX) * ctx.scale;
        const float hy = std::max(0.f, sliderY) * ctx.scale;
        const float ax = std::round(area.x), ay = std::round(area.y);
        const float bx = std::round(area.x + area.w), by = std::round(area.y + area.h);
        // Clamping to the area leaves a hole that sticks out with bands of zero width or height,
        // which the loop skips.
        const float l = std::clamp(std::round(cx - hx), ax, bx);
        const float r = std::clamp(std::round(cx + hx), ax, bx);
        const float t = std::clamp(std::round(cy - hy), ay, by);
        const float b = std::clamp(std::round(cy + hy), ay, by);
        // Top and bottom bands take the full width, left and right only the height between them.
        // No pixel is covered twice, which would show as a darker patch with a translucent colour.
        for (const engine::RectF& band :
             {engine::RectF{ax, ay, bx - ax, t - ay}, engine::RectF{ax, b, bx - ax, by - b},
              engine::RectF{ax, t, l - ax, b - t}, engine::RectF{r, t, bx - r, b - t}})
            if (band.w > 0 && band.h > 0) ctx.renderer->FillRect(band, dark);
    } else {
        const float r = std::max(0.f, slider) * ctx.scale;
        // Far enough out that the ring's outer polygon covers every corner of the area.
        float reach = 0;
        for (float x : {area.x, area.x + area.w})
            for (float y : {area.y, area.y + area.h})
                reach = std::max(reach, std::hypot(x - cx, y - cy));
        if (r >= reach) {  // the hole holds the whole area: nothing is dark
            ctx.renderer->PopClip();
            return;
        }
        // About one segment per two pixels of radius, within limits: radius 100 gives 64, 300
        // gives 150, 600 gives 256.
        const int n = std::clamp(static_cast<int>(r / 2), 64, 256);
        const float step = 2 * std::numbers::pi_v<float> / static_cast<float>(n);
        // A polygon's edges run closer to the centre than its corners. Dividing by the cosine puts
        // the edge midpoints at reach + 2, so no corner of the area is left uncovered.
        const float outer = (reach + 2) / std::cos(step / 2);
        // A one-pixel alpha ramp makes the hole's edge smooth.
        const float inner = std::max(0.f, r - 0.5f), edge = r + 0.75f;
        const engine::Color clear = dark.WithAlpha(0);
        // One table of directions, so neighbouring segments share their vertices exactly
        // (no pinholes between them).
        std::vector<engine::Vec2>& dir = directions_;
        dir.resize(static_cast<size_t>(n) + 1);
        for (int i = 0; i < n; ++i)
            dir[static_cast<size_t>(i)] = {std::cos(step * static_cast<float>(i)),
                                           std::sin(step * static_cast<float>(i))};
        // Copied, not computed, so the last segment closes on exactly the first vertex despite
        // rounding.
        dir[static_cast<size_t>(n)] = dir[0];
        auto ring = [&](float r0, engine::Color c0, float r1, engine::Color c1) {
            for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
                const engine::Vec2 d0 = dir[i], d1 = dir[i + 1];
                Push(v, cx + d0.x * r0, cy + d0.y * r0, c0);
                Push(v, cx + d1.x * r0, cy + d1.y * r0, c0);
                Push(v, cx + d1.x * r1, cy + d1.y * r1, c1);
                Push(v, cx + d0.x * r0, cy + d0.y * r0, c0);
                Push(v, cx + d1.x * r1, cy + d1.y * r1, c1);
                Push(v, cx + d0.x * r1, cy + d0.y * r1, c1);
            }
        };
        ring(inner, clear, edge, dark);
        ring(edge, dark, outer, dark);
    }
    // Only the circle branch fills v; the bands have already been drawn.
    if (!v.empty()) ctx.renderer->DrawTriangles({}, v);
    ctx.renderer->PopClip();
}

void GuidanceEventPenetrate::SetTarget(engine::RectTransform* target) {
    mTagrget = target;
    SetNodeRect(target);
}

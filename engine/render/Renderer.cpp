#include "engine/render/Renderer.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace engine {

Renderer::Renderer() {
    static std::atomic<uint64_t> next{1};
    id_ = next.fetch_add(1, std::memory_order_relaxed);
}

namespace {
constexpr float kHalfPi = 1.57079632679f;

int CornerSegments(float radius) {
    return std::clamp(static_cast<int>(radius * 0.5f) + 3, 3, 24);
}

// One closed contour of a rounded rectangle, inset by `inset` pixels from `r`'s edge; every
// inset yields the same number of points so contours can be stitched into rings.
void AppendContour(std::vector<Vertex2D>& out, const RectF& r, float radius, float inset,
                   int segments, Color color) {
    const float rr = std::max(radius - inset, 0.f);
    const float cx[4] = {r.x + radius, r.x + r.w - radius, r.x + r.w - radius, r.x + radius};
    const float cy[4] = {r.y + radius, r.y + radius, r.y + r.h - radius, r.y + r.h - radius};
    // When the inset passes the radius the corner becomes sharp and moves inward.
    const float extra = std::max(inset - radius, 0.f);
    const float ex[4] = {extra, -extra, -extra, extra};
    const float ey[4] = {extra, extra, -extra, -extra};
    for (int c = 0; c < 4; ++c) {
        const float start = kHalfPi * static_cast<float>(c + 2);
        for (int i = 0; i <= segments; ++i) {
            const float a = start + kHalfPi * static_cast<float>(i) / static_cast<float>(segments);
            Vertex2D v;
            v.x = cx[c] + ex[c] + std::cos(a) * rr;
            v.y = cy[c] + ey[c] + std::sin(a) * rr;
            v.color = color;
            out.push_back(v);
        }
    }
}

void StitchRing(std::vector<int>& idx, int a, int b, int n) {
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        idx.insert(idx.end(), {a + i, b + i, b + j, a + i, b + j, a + j});
    }
}

// The inside of a contour made by AppendContour (starting at `base`) as horizontal strips:
// every triangle's box stays close to the shape, which is what a rasterizer that walks
// boxes pays for. The middle band is an upright rectangle, which a software rasterizer may
// fill as one; it rounds such a rectangle otherwise than its triangles (a blended one shows
// bands, an opaque one loses its last column next to the edge ring), so the band's two
// halves are kept apart in the list and stay triangles.
void FillContour(std::vector<int>& idx, int base, int segments) {
    const int stride = segments + 1;
    auto at = [&](int corner, int k) { return base + corner * stride + k; };
    auto quad = [&](int a, int b, int c, int d) { idx.insert(idx.end(), {a, b, c, a, c, d}); };
    const int tl = at(0, 0), tr = at(1, segments), br = at(2, 0), bl = at(3, segments);
    idx.insert(idx.end(), {tl, tr, br});
    for (int k = segments; k > 0; --k)  // top cap, from the top down
        quad(at(0, k), at(1, segments - k), at(1, segments - k + 1), at(0, k - 1));
    idx.insert(idx.end(), {tl, br, bl});
    for (int k = 0; k < segments; ++k)  // bottom cap
        quad(at(3, segments - k), at(2, k), at(2, k + 1), at(3, segments - k - 1));
}
}  // namespace

TextureId Renderer::CreateTexture(const Image& image, TextureFilter filter) {
    if (image.Empty()) return {};
    return CreateTexture(image.width, image.height, image.rgba.data(), image.width * 4, filter);
}

TextureId Renderer::LoadTexture(const std::string& pngPath, std::string* error) {
    Image img;
    if (!Image::LoadPng(pngPath, img, error)) return {};
    return CreateTexture(img);
}

bool Renderer::BeginSupersample(int, bool) {
    return false;
}

void Renderer::FillRect(const RectF& rect, Color color) {
    DrawQuad({}, rect, {0, 0, 1, 1}, color);
}

void Renderer::DrawQuad(TextureId texture, const RectF& dst, const RectF& uv, Color tint) {
    if (dst.Empty() || tint.a == 0) return;
    const Vertex2D v[4] = {
        {dst.x, dst.y, tint, uv.x, uv.y},
        {dst.x + dst.w, dst.y, tint, uv.x + uv.w, uv.y},
        {dst.x + dst.w, dst.y + dst.h, tint, uv.x + uv.w, uv.y + uv.h},
        {dst.x, dst.y + dst.h, tint, uv.x, uv.y + uv.h},
    };
    static constexpr int kQuad[6] = {0, 1, 2, 0, 2, 3};
    DrawTriangles(texture, v, kQuad);
}

void Renderer::DrawQuadFilled(TextureId texture, const RectF& dst, float fill, Color tint) {
    fill = std::clamp(fill, 0.f, 1.f);
    DrawQuad(texture, {dst.x, dst.y, dst.w * fill, dst.h}, {0, 0, fill, 1}, tint);
}

void Renderer::FillRoundedRect(const RectF& rect, float radius, Color color) {
    if (rect.Empty() || color.a == 0) return;
    if (std::min({radius, rect.w * 0.5f, rect.h * 0.5f}) < 0.5f)
        FillRect(rect, color);
    else
        DrawRoundedQuad({}, rect, {0, 0, 1, 1}, radius, color);
}

void Renderer::DrawRoundedQuad(TextureId texture, const RectF& dst, const RectF& uv, float radius,
                               Color tint) {
    if (dst.Empty() || tint.a == 0) return;
    radius = std::min({radius, dst.w * 0.5f, dst.h * 0.5f});
    if (radius < 0.5f) {
        DrawQuad(texture, dst, uv, tint);
        return;
    }
    const int seg = CornerSegments(radius);
    const int n = 4 * (seg + 1);
    scratchVertices_.clear();
    scratchIndices_.clear();
    AppendContour(scratchVertices_, dst, radius, 0.5f, seg, tint);
    Color edge = tint;
    edge.a = 0;
    AppendContour(scratchVertices_, dst, radius, -0.5f, seg, edge);
    if (texture) {
        // The picture stays put under the cut: each point samples where it stands.
        for (Vertex2D& v : scratchVertices_) {
            v.u = uv.x + std::clamp((v.x - dst.x) / dst.w, 0.f, 1.f) * uv.w;
            v.v = uv.y + std::clamp((v.y - dst.y) / dst.h, 0.f, 1.f) * uv.h;
        }
    }
    const bool opaque = !texture && tint.a == 255;
    FillContour(scratchIndices_, 0, seg);
    if (opaque) {
        // Apart from the fading edge, so the inside is drawn without blending.
        DrawTriangles({}, std::span(scratchVertices_.data(), static_cast<size_t>(n)),
                      scratchIndices_);
        scratchIndices_.clear();
    }
    StitchRing(scratchIndices_, 0, n, n);
    DrawTriangles(texture, scratchVertices_, scratchIndices_);
}

void Renderer::StrokeRoundedRect(const RectF& rect, float radius, float thickness, Color color) {
    if (rect.Empty() || color.a == 0 || thickness <= 0) return;
    radius = std::min({radius, rect.w * 0.5f, rect.h * 0.5f});
    thickness = std::min({thickness, rect.w * 0.5f, rect.h * 0.5f});
    const int seg = CornerSegments(radius);
    const int n = 4 * (seg + 1);
    Color edge = color;
    edge.a = 0;
    scratchVertices_.clear();
    scratchIndices_.clear();
    AppendContour(scratchVertices_, rect, radius, -0.5f, seg, edge);
    AppendContour(scratchVertices_, rect, radius, 0.5f, seg, color);
    AppendContour(scratchVertices_, rect, radius, std::max(thickness - 0.5f, 0.5f), seg, color);
    AppendContour(scratchVertices_, rect, radius, thickness + 0.5f, seg, edge);
    StitchRing(scratchIndices_, 0, n, n);
    StitchRing(scratchIndices_, n, 2 * n, n);
    StitchRing(scratchIndices_, 2 * n, 3 * n, n);
    DrawTriangles({}, scratchVertices_, scratchIndices_);
}

bool Renderer::SaveScreenshot(const std::string& pngPath, std::string* error) {
    Image img;
    if (!ReadPixels(img)) {
        if (error) *error = "cannot read the frame's pixels";
        return false;
    }
    return img.SavePng(pngPath, error);
}

}  // namespace engine

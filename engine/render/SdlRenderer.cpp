#include "engine/render/SdlRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/render/SdlRendererBackend.h"

namespace engine {

namespace {

static_assert(sizeof(Color) == sizeof(SDL_Color));

bool UvOutside(std::span<const Vertex2D> v) {
    for (const Vertex2D& p : v)
        if (p.u < 0.f || p.u > 1.f || p.v < 0.f || p.v > 1.f) return true;
    return false;
}

// A polygon vertex with its colour in floats, so clipping interpolates it without rounding.
struct ClipVertex {
    float x, y, r, g, b, a, u, v;
};

ClipVertex ToClip(const Vertex2D& p) {
    return {p.x,
            p.y,
            static_cast<float>(p.color.r),
            static_cast<float>(p.color.g),
            static_cast<float>(p.color.b),
            static_cast<float>(p.color.a),
            p.u,
            p.v};
}

ClipVertex Mix(const ClipVertex& p, const ClipVertex& q, float t) {
    auto m = [t](float a, float b) { return a + (b - a) * t; };
    return {m(p.x, q.x), m(p.y, q.y), m(p.r, q.r), m(p.g, q.g),
            m(p.b, q.b), m(p.a, q.a), m(p.u, q.u), m(p.v, q.v)};
}

// Keeps the part of `poly` where sign * (coordinate - bound) >= 0 (coordinate u or v).
void ClipAgainst(std::vector<ClipVertex>& poly, std::vector<ClipVertex>& scratch, bool useU,
                 float bound, float sign) {
    scratch.clear();
    const size_t n = poly.size();
    for (size_t i = 0; i < n; ++i) {
        const ClipVertex& p = poly[i];
        const ClipVertex& q = poly[(i + 1) % n];
        const float dp = sign * ((useU ? p.u : p.v) - bound);
        const float dq = sign * ((useU ? q.u : q.v) - bound);
        if (dp >= 0) scratch.push_back(p);
        if ((dp >= 0) != (dq >= 0)) scratch.push_back(Mix(p, q, dp / (dp - dq)));
    }
    poly.swap(scratch);
}

uint8_t ToByte(float c) {
    return static_cast<uint8_t>(std::clamp(std::lround(c), 0l, 255l));
}

// SDL takes texture coordinates in 0..1 only. Repeating textures are drawn by cutting each
// triangle along the texture's whole-number lines and shifting every piece into 0..1.
// False when a triangle spans too many repeats to cut (the caller then clamps).
bool WrapUvs(std::span<const Vertex2D> v, std::span<const int> indices, int count,
             std::vector<Vertex2D>& out) {
    constexpr long kMaxCells = 4096;
    out.clear();
    std::vector<ClipVertex> poly, scratch;
    for (int t = 0; t + 2 < count; t += 3) {
        ClipVertex tri[3];
        for (int k = 0; k < 3; ++k) {
            const int id = indices.empty() ? t + k : indices[static_cast<size_t>(t) + k];
            if (id < 0 || static_cast<size_t>(id) >= v.size()) return false;
            tri[k] = ToClip(v[static_cast<size_t>(id)]);
        }
        float u0 = tri[0].u, u1 = tri[0].u, v0 = tri[0].v, v1 = tri[0].v;
        for (const ClipVertex& p : tri) {
            u0 = std::min(u0, p.u);
            u1 = std::max(u1, p.u);
            v0 = std::min(v0, p.v);
            v1 = std::max(v1, p.v);
        }
        if (!std::isfinite(u0 + u1 + v0 + v1)) return false;
        const long i0 = static_cast<long>(std::floor(u0));
        const long i1 = std::max(i0, static_cast<long>(std::ceil(u1)) - 1);
        const long j0 = static_cast<long>(std::floor(v0));
        const long j1 = std::max(j0, static_cast<long>(std::ceil(v1)) - 1);
        if ((i1 - i0 + 1) * (j1 - j0 + 1) > kMaxCells) return false;
        for (long i = i0; i <= i1; ++i) {
            for (long j = j0; j <= j1; ++j) {
                poly.assign(tri, tri + 3);
                const float fi = static_cast<float>(i), fj = static_cast<float>(j);
                ClipAgainst(poly, scratch, true, fi, 1);
                if (poly.size() >= 3) ClipAgainst(poly, scratch, true, fi + 1, -1);
                if (poly.size() >= 3) ClipAgainst(poly, scratch, false, fj, 1);
                if (poly.size() >= 3) ClipAgainst(poly, scratch, false, fj + 1, -1);
                if (poly.size() < 3) continue;
                auto emit = [&](const ClipVertex& p) {
                    Vertex2D q;
                    q.x = p.x;
                    q.y = p.y;
                    q.color = Color{ToByte(p.r), ToByte(p.g), ToByte(p.b), ToByte(p.a)};
                    q.u = std::clamp(p.u - fi, 0.f, 1.f);
                    q.v = std::clamp(p.v - fj, 0.f, 1.f);
                    out.push_back(q);
                };
                // A fan around the middle: two pieces never make a rectangle, which SDL's
                // software renderer would copy as one with the uvs taken to follow x and y.
                ClipVertex mid = poly[0];
                for (size_t k = 1; k < poly.size(); ++k) mid = Mix(mid, poly[k], 1.f / (k + 1));
                for (size_t k = 0; k < poly.size(); ++k) {
                    emit(mid);
                    emit(poly[k]);
                    emit(poly[(k + 1) % poly.size()]);
                }
            }
        }
    }
    return true;
}

// SDL's software rasterizer does its edge math in 32-bit integers: a triangle reaching tens
// of thousands of pixels past the target (a zoomed-in ground plane) overflows it and is not
// drawn at all. Such triangles are cut to the area around the target first.
constexpr float kGuardBand = 4096.f;

bool FarOutside(std::span<const Vertex2D> v, float w, float h) {
    for (const Vertex2D& p : v)
        if (!(p.x > -kGuardBand && p.x < w + kGuardBand && p.y > -kGuardBand &&
              p.y < h + kGuardBand))
            return true;
    return false;
}

struct CutVertex {
    float c[8];  // x, y, r, g, b, a, u, v
};

// Triangles of (v, indices) cut to [x0, x1] x [y0, y1], as a plain triangle list.
void CutToArea(std::span<const Vertex2D> v, std::span<const int> indices, int count, float x0,
               float y0, float x1, float y1, std::vector<Vertex2D>& out) {
    out.clear();
    std::vector<CutVertex> poly, next;
    auto keep = [&](int axis, float bound, float sign) {
        next.clear();
        for (size_t i = 0; i < poly.size(); ++i) {
            const CutVertex& p = poly[i];
            const CutVertex& q = poly[(i + 1) % poly.size()];
            const float dp = sign * (p.c[axis] - bound), dq = sign * (q.c[axis] - bound);
            if (dp >= 0) next.push_back(p);
            if ((dp >= 0) != (dq >= 0)) {
                const float t = dp / (dp - dq);
                CutVertex m;
                for (int k = 0; k < 8; ++k) m.c[k] = p.c[k] + (q.c[k] - p.c[k]) * t;
                m.c[axis] = bound;  // exact, whatever the rounding of t
                next.push_back(m);
            }
        }
        poly.swap(next);
    };
    auto toVertex = [](const CutVertex& p) {
        auto byte = [](float f) {
            return static_cast<uint8_t>(std::clamp(std::lround(f), 0l, 255l));
        };
        Vertex2D q;
        q.x = p.c[0];
        q.y = p.c[1];
        q.color = Color{byte(p.c[2]), byte(p.c[3]), byte(p.c[4]), byte(p.c[5])};
        q.u = p.c[6];
        q.v = p.c[7];
        return q;
    };
    for (int t = 0; t + 2 < count; t += 3) {
        poly.clear();
        for (int k = 0; k < 3; ++k) {
            const int id =
                indices.empty() ? t + k : indices[static_cast<size_t>(t) + static_cast<size_t>(k)];
            if (id < 0 || static_cast<size_t>(id) >= v.size()) return;
            const Vertex2D& p = v[static_cast<size_t>(id)];
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) break;
            poly.push_back({{p.x, p.y, float(p.color.r), float(p.color.g), float(p.color.b),
                             float(p.color.a), p.u, p.v}});
        }
        if (poly.size() < 3) continue;
        keep(0, x0, 1);
        if (poly.size() >= 3) keep(0, x1, -1);
        if (poly.size() >= 3) keep(1, y0, 1);
        if (poly.size() >= 3) keep(1, y1, -1);
        for (size_t k = 1; k + 1 < poly.size(); ++k) {
            out.push_back(toVertex(poly[0]));
            out.push_back(toVertex(poly[k]));
            out.push_back(toVertex(poly[k + 1]));
        }
    }
}

// Replaces the current target with all of `src`, sampled with `scale`; the texture keeps
// its own blend and scale modes for later draws.
void CopyWhole(SDL_Renderer* r, SDL_Texture* src, SDL_ScaleMode scale) {
    SDL_ScaleMode mode = SDL_ScaleModeLinear;
    SDL_GetTextureScaleMode(src, &mode);
    SDL_SetTextureScaleMode(src, scale);
    SDL_SetTextureBlendMode(src, SDL_BLENDMODE_NONE);
    SDL_RenderCopy(r, src, nullptr, nullptr);
    SDL_SetTextureBlendMode(src, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(src, mode);
}

class SdlRenderer final : public Renderer {
public:
    // window == nullptr: offscreen; drawing goes to `mainTarget_`, a target texture of a
    // software renderer, so a resize does not lose the textures made so far.
    SdlRenderer(SDL_Renderer* renderer, SDL_Surface* dummySurface, SDL_Window* window)
        : renderer_(renderer), dummy_(dummySurface), window_(window) {
        slots_.emplace_back();  // slot 0 is "no texture"
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        SDL_RendererInfo info;
        if (SDL_GetRendererInfo(renderer_, &info) == 0 && info.name) backend_ = info.name;
        software_ = backend_ == "software";
    }

    ~SdlRenderer() override {
        for (Slot& s : slots_) {
            for (SDL_Texture* t : s.levels) SDL_DestroyTexture(t);
            if (s.twin) SDL_DestroyTexture(s.twin);
            if (s.texture) SDL_DestroyTexture(s.texture);
        }
        if (layer_) SDL_DestroyTexture(layer_);
        if (mainTarget_) SDL_DestroyTexture(mainTarget_);
        SDL_DestroyRenderer(renderer_);
        if (dummy_) SDL_FreeSurface(dummy_);
    }

    bool InitOffscreen(int w, int h, std::string* error) {
        if (!Resize(w, h)) {
            if (error) *error = std::string("cannot create offscreen target: ") + SDL_GetError();
            return false;
        }
        return true;
    }

    int Width() const override { return CurrentSize().first; }
    int Height() const override { return CurrentSize().second; }

    bool Resize(int w, int h) override {
        EndSupersample();
        if (window_) return true;  // follows the window
        if (w <= 0 || h <= 0) return false;
        SDL_Texture* t =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
        if (!t) return false;
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        if (mainTarget_) SDL_DestroyTexture(mainTarget_);
        mainTarget_ = t;
        mainW_ = w;
        mainH_ = h;
        currentTarget_ = {};
        SDL_SetRenderTarget(renderer_, mainTarget_);
        ApplyClip();
        return true;
    }

    void BeginFrame(Color clear) override {
        EndSupersample();
        frameClear_ = clear;
        stats_.drawCalls = 0;
        stats_.triangles = 0;
        SetRenderTarget({});
        Clear(clear);
    }

    void Present() override {
        if (window_)
            SDL_RenderPresent(renderer_);
        else
            SDL_RenderFlush(renderer_);
    }

    TextureId CreateTexture(int w, int h, const uint8_t* rgba, int pitch,
                            TextureFilter filter) override {
        if (w <= 0 || h <= 0) return {};
        SDL_Texture* t =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
        if (!t) return {};
        if (rgba) SDL_UpdateTexture(t, nullptr, rgba, pitch > 0 ? pitch : w * 4);
        const TextureId id = AddSlot(t, w, h, filter);
        const bool opaque = Opaque(w, h, rgba, pitch);
        slots_[id.index].mipmaps = filter == TextureFilter::Linear && opaque;
        if (opaque) KeepTexels(slots_[id.index], rgba, pitch);
        return id;
    }

    bool UpdateTexture(TextureId id, const uint8_t* rgba, int pitch) override {
        Slot* s = Find(id);
        if (!s || s->target || !rgba) return false;
        DropLevels(*s);
        DropTexels(*s);
        const bool opaque = Opaque(s->w, s->h, rgba, pitch);
        s->mipmaps = s->mipmaps && opaque;
        if (opaque) KeepTexels(*s, rgba, pitch);
        return SDL_UpdateTexture(s->texture, nullptr, rgba, pitch > 0 ? pitch : s->w * 4) == 0;
    }

    void DestroyTexture(TextureId id) override {
        Slot* s = Find(id);
        if (!s) return;
        if (currentTarget_ == id) SetRenderTarget({});
        DropLevels(*s);
        DropTexels(*s);
        SDL_DestroyTexture(s->texture);
        stats_.textures--;
        stats_.textureBytes -= static_cast<uint64_t>(s->w) * s->h * 4;
        s->texture = nullptr;
        s->generation++;
        free_.push_back(id.index);
    }

    bool IsValid(TextureId id) const override { return Find(id) != nullptr; }

    bool TextureSize(TextureId id, int& w, int& h) const override {
        const Slot* s = Find(id);
        if (!s) return false;
        w = s->w;
        h = s->h;
        return true;
    }

    TextureId CreateRenderTarget(int w, int h) override {
        if (w <= 0 || h <= 0) return {};
        SDL_Texture* t =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
        if (!t) return {};
        TextureId id = AddSlot(t, w, h, TextureFilter::Linear);
        slots_[id.index].target = true;
        return id;
    }

    bool SetRenderTarget(TextureId target) override {
        EndSupersample();
        SDL_Texture* t = window_ ? nullptr : mainTarget_;
        if (target) {
            Slot* s = Find(target);
            if (!s || !s->target) return false;
            t = s->texture;
        }
        if (SDL_SetRenderTarget(renderer_, t) != 0) return false;
        currentTarget_ = target;
        clips_.clear();
        ApplyClip();
        return true;
    }

    bool BeginSupersample(int factor, bool keepTarget) override {
        if (factor < 2 || factor_ > 1) return false;
        auto [w, h] = CurrentSize();
        const int lw = w * factor, lh = h * factor;
        if (w <= 0 || h <= 0 || lw > kMaxLayerSide || lh > kMaxLayerSide) return false;
        if (!layer_ || layerW_ != lw || layerH_ != lh) {
            if (layer_) SDL_DestroyTexture(layer_);
            layer_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_TARGET, lw, lh);
            layerW_ = lw;
            layerH_ = lh;
            if (!layer_) return false;
            // Linear at exactly 2:1 (or n:1) is the mean of each block of samples.
            SDL_SetTextureScaleMode(layer_, SDL_ScaleModeLinear);
            SDL_SetTextureBlendMode(layer_, SDL_BLENDMODE_NONE);
        }
        SDL_Texture* under = CurrentTexture();
        if (SDL_SetRenderTarget(renderer_, layer_) != 0) return false;
        SDL_RenderSetClipRect(renderer_, nullptr);
        if (!keepTarget) {
            // Covered by the caller first.
        } else if (under) {
            // The layer replaces the target when it ends, so it starts as what is there.
            CopyWhole(renderer_, under, SDL_ScaleModeNearest);
        } else {
            // A window's back buffer cannot be read as a texture; a frame's cameras draw right
            // after its clear, so that is what is there.
            Clear(frameClear_);
        }
        SDL_RenderSetScale(renderer_, static_cast<float>(factor), static_cast<float>(factor));
        factor_ = factor;
        outerW_ = w;
        outerH_ = h;
        outerClips_.swap(clips_);
        clips_.clear();
        ApplyClip();
        return true;
    }

    void EndSupersample() override {
        if (factor_ <= 1) return;
        SDL_RenderSetScale(renderer_, 1, 1);
        factor_ = 1;
        SDL_SetRenderTarget(renderer_, CurrentTexture());
        SDL_RenderSetClipRect(renderer_, nullptr);
        SDL_RenderCopy(renderer_, layer_, nullptr, nullptr);
        stats_.drawCalls++;
        clips_.swap(outerClips_);
        outerClips_.clear();
        ApplyClip();
    }

    void Clear(Color c) override {
        SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
        SDL_RenderClear(renderer_);
    }

    void FillRect(const RectF& rect, Color c) override {
        if (rect.Empty() || c.a == 0 || clipEmpty_) return;
        // SDL's rectangle fill is far cheaper than two triangles in the software renderer.
        SDL_SetRenderDrawBlendMode(renderer_,
                                   c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
        const SDL_FRect r{rect.x, rect.y, rect.w, rect.h};
        SDL_RenderFillRectF(renderer_, &r);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        stats_.drawCalls++;
    }

    void DrawQuad(TextureId texture, const RectF& dst, const RectF& uv, Color tint) override {
        if (dst.Empty() || tint.a == 0 || clipEmpty_) return;
        Slot* s = texture ? Find(texture) : nullptr;
        SDL_Rect src;
        if (!s || !WholeTexels(uv, s->w, s->h, src)) {
            Renderer::DrawQuad(texture, dst, uv, tint);
            return;
        }
        // Whole output pixels: neighbours meet without a gap, and a copy's own rounding of a
        // fractional rectangle (its corner and size apart) never moves an edge.
        // Within a pixel of the picture's own size it is drawn at that size: one texel per
        // pixel stays sharp and is the copy's fastest case.
        const float x0 = std::round(dst.x), y0 = std::round(dst.y);
        const float x1 = std::fabs(dst.w - static_cast<float>(src.w)) < 1.f
                             ? x0 + static_cast<float>(src.w)
                             : std::round(dst.x + dst.w);
        const float y1 = std::fabs(dst.h - static_cast<float>(src.h)) < 1.f
                             ? y0 + static_cast<float>(src.h)
                             : std::round(dst.y + dst.h);
        if (x1 <= x0 || y1 <= y0) return;
        const SDL_FRect to{x0, y0, x1 - x0, y1 - y0};
        SetMods(*s, tint);
        SDL_RenderCopyF(renderer_, s->texture, &src, &to);
        stats_.drawCalls++;
        stats_.triangles += 2;
    }

    void PushClip(const RectF& rect) override {
        clips_.push_back(clips_.empty() ? Intersect(rect, FullRect())
                                        : Intersect(rect, clips_.back()));
        ApplyClip();
    }

    void PopClip() override {
        if (!clips_.empty()) clips_.pop_back();
        ApplyClip();
    }

    RectF CurrentClip() const override { return clips_.empty() ? FullRect() : clips_.back(); }

    void DrawTriangles(TextureId texture, std::span<const Vertex2D> v,
                       std::span<const int> indices) override {
        if (v.empty() || clipEmpty_) return;
        const int count = indices.empty() ? static_cast<int>(v.size() / 3 * 3)
                                          : static_cast<int>(indices.size() / 3 * 3);
        if (count == 0) return;
        if (auto [w, h] = CurrentSize(); FarOutside(v, float(w), float(h))) {
            constexpr float kMargin = 16.f;
            std::vector<Vertex2D> pieces;
            CutToArea(v, indices, count, -kMargin, -kMargin, float(w) + kMargin, float(h) + kMargin,
                      pieces);
            if (!pieces.empty()) DrawTriangles(texture, pieces, {});
            return;
        }
        Slot* slot = texture ? Find(texture) : nullptr;
        SDL_Texture* tex = slot ? slot->texture : nullptr;
        if (tex && UvOutside(v)) {
            if (WrapUvs(v, indices, count, wrapped_)) {
                if (wrapped_.empty()) return;
            } else {
                wrapped_.clear();
                for (int i = 0; i < count; ++i) {
                    const int id = indices.empty() ? i : indices[static_cast<size_t>(i)];
                    if (id < 0 || static_cast<size_t>(id) >= v.size()) return;
                    Vertex2D q = v[static_cast<size_t>(id)];
                    q.u = std::isfinite(q.u) ? std::clamp(q.u, 0.f, 1.f) : 0.f;
                    q.v = std::isfinite(q.v) ? std::clamp(q.v, 0.f, 1.f) : 0.f;
                    wrapped_.push_back(q);
                }
            }
            std::vector<Vertex2D> pieces = std::move(wrapped_);
            DrawTriangles(texture, pieces, {});
            wrapped_ = std::move(pieces);
            return;
        }
        int level = 0;
        if (slot && slot->mipmaps) level = LevelFor(*slot, v, indices, count);
        if (level > 0) tex = slot->levels[static_cast<size_t>(level) - 1];
        // Opaque untextured triangles skip blending: SDL's software blend path allocates
        // a scratch surface per triangle.
        bool opaque = true;
        for (size_t i = 0; opaque && i < v.size(); ++i) opaque = v[i].color.a == 255;
        if (opaque && slot && !slot->texels.empty() && slot->mods == Color::White()) {
            DrawOpaqueTextured(*slot, level, v, indices, count);
            return;
        }
        opaque = opaque && !tex;
        if (opaque) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        const Vertex2D* base = v.data();
        SDL_RenderGeometryRaw(renderer_, tex, &base->x, sizeof(Vertex2D),
                              reinterpret_cast<const SDL_Color*>(&base->color), sizeof(Vertex2D),
                              &base->u, sizeof(Vertex2D), static_cast<int>(v.size()),
                              indices.empty() ? nullptr : indices.data(),
                              indices.empty() ? 0 : count, indices.empty() ? 0 : 4);
        if (opaque) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        stats_.drawCalls++;
        stats_.triangles += static_cast<uint64_t>(count / 3);
    }

    bool ReadPixels(Image& out) override {
        EndSupersample();
        auto [w, h] = CurrentSize();
        if (w <= 0 || h <= 0) return false;
        out.width = w;
        out.height = h;
        out.rgba.resize(static_cast<size_t>(w) * h * 4);
        SDL_Rect all{0, 0, w, h};
        return SDL_RenderReadPixels(renderer_, &all, SDL_PIXELFORMAT_RGBA32, out.rgba.data(),
                                    w * 4) == 0;
    }

    const RendererStats& Stats() const override { return stats_; }
    const char* BackendName() const override { return backend_.c_str(); }

private:
    struct Slot {
        SDL_Texture* texture = nullptr;
        uint32_t generation = 1;
        int w = 0, h = 0;
        bool target = false;
        Color mods = Color::White();  // the texture's colour and alpha modulation as last set
        // Opaque linear pictures get halved copies, made when first drawn that small: a
        // picture shrunk on screen then shows the mean of its texels, not a few of them.
        bool mipmaps = false;
        bool levelsMade = false;
        std::vector<SDL_Texture*> levels;  // half, quarter ... of the picture
        // Software only, for opaque pictures: the texels (ARGB), each level's too, and the
        // picture in the target's format, made when first drawn.
        std::vector<uint32_t> texels;
        std::vector<std::vector<uint32_t>> levelTexels;
        SDL_Texture* twin = nullptr;
    };

    static bool Opaque(int w, int h, const uint8_t* rgba, int pitch) {
        if (!rgba) return false;
        const size_t step = pitch > 0 ? static_cast<size_t>(pitch) : static_cast<size_t>(w) * 4;
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = rgba + static_cast<size_t>(y) * step;
            for (int x = 0; x < w; ++x)
                if (row[x * 4 + 3] != 255) return false;
        }
        return true;
    }

    void DropLevels(Slot& s) {
        for (SDL_Texture* t : s.levels) {
            int w = 0, h = 0;
            SDL_QueryTexture(t, nullptr, nullptr, &w, &h);
            stats_.textureBytes -= static_cast<uint64_t>(w) * h * 4;
            SDL_DestroyTexture(t);
        }
        s.levels.clear();
        s.levelTexels.clear();
        s.levelsMade = false;
    }

    // Opaque pictures small enough keep their texels in the target's format (software only):
    // what DrawOpaqueTextured reads.
    void KeepTexels(Slot& s, const uint8_t* rgba, int pitch) {
        constexpr int kMaxTexels = 512 * 512;
        if (!software_ || !rgba || s.w * s.h > kMaxTexels) return;
        s.texels.resize(static_cast<size_t>(s.w) * s.h);
        if (SDL_ConvertPixels(s.w, s.h, SDL_PIXELFORMAT_RGBA32, rgba, pitch > 0 ? pitch : s.w * 4,
                              SDL_PIXELFORMAT_ARGB8888, s.texels.data(), s.w * 4) != 0)
            s.texels.clear();
    }

    void DropTexels(Slot& s) {
        s.texels.clear();
        s.texels.shrink_to_fit();
        if (s.twin) {
            stats_.textureBytes -= static_cast<uint64_t>(s.w) * s.h * 4;
            SDL_DestroyTexture(s.twin);
        }
        s.twin = nullptr;
    }

    // The picture in the target's format, drawn without blending: SDL's software rasterizer
    // then copies texels straight, where any other format or blending takes its slow
    // per-pixel path (the same pixels, as every texel is opaque).
    SDL_Texture* Twin(Slot& s) {
        if (s.twin || s.texels.empty()) return s.twin;
        s.twin = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                   s.w, s.h);
        if (!s.twin) return nullptr;
        SDL_UpdateTexture(s.twin, nullptr, s.texels.data(), s.w * 4);
        SDL_SetTextureBlendMode(s.twin, SDL_BLENDMODE_NONE);
        SDL_ScaleMode mode = SDL_ScaleModeLinear;
        SDL_GetTextureScaleMode(s.texture, &mode);
        SDL_SetTextureScaleMode(s.twin, mode);
        stats_.textureBytes += static_cast<uint64_t>(s.w) * s.h * 4;
        return s.twin;
    }

    // Opaque triangles of an opaque picture (level `level` of it), in order. A triangle whose
    // corners all name one texel is filled in that texel's colour, which is what SDL's
    // rasterizer would draw, at the cost of a plain fill instead of a per-pixel texture
    // lookup; the rest are drawn from the picture in runs between them. Triangles with an
    // upright right angle stay as they were: SDL takes pairs of them as rectangles, which
    // it copies or fills by other rules.
    void DrawOpaqueTextured(Slot& s, int level, std::span<const Vertex2D> v,
                            std::span<const int> indices, int count) {
        SDL_Texture* picture = level > 0 ? s.levels[static_cast<size_t>(level) - 1] : s.texture;
        const std::vector<uint32_t>* texels =
            level > 0 ? &s.levelTexels[static_cast<size_t>(level) - 1] : &s.texels;
        int tw = s.w, th = s.h;
        SDL_QueryTexture(picture, nullptr, nullptr, &tw, &th);
        if (texels->size() != static_cast<size_t>(tw) * th) texels = nullptr;
        // Room for every triangle in either run, written through counts: no growth checks.
        const auto room = static_cast<size_t>(count);
        if (flat_.size() < room) flat_.resize(room);
        if (textured_.size() < room) textured_.resize(room);
        size_t flatUsed = 0, texturedUsed = 0;
        bool texturedPlain = true;  // no upright right angle in the run: the twin may draw it
        const float fw = static_cast<float>(tw), fh = static_cast<float>(th);
        auto flushFlat = [&] {
            if (flatUsed == 0) return;
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
            Submit(nullptr, flat_.data(), flatUsed);
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
            flatUsed = 0;
        };
        auto flushTextured = [&] {
            if (texturedUsed == 0) return;
            SDL_Texture* fast = nullptr;
            if (texturedPlain) fast = level > 0 ? picture : Twin(s);
            if (fast && level > 0) SDL_SetTextureBlendMode(fast, SDL_BLENDMODE_NONE);
            Submit(fast ? fast : picture, textured_.data(), texturedUsed);
            if (fast && level > 0) SDL_SetTextureBlendMode(fast, SDL_BLENDMODE_BLEND);
            texturedUsed = 0;
            texturedPlain = true;
        };
        for (int t = 0; t + 2 < count; t += 3) {
            const Vertex2D* p[3];
            for (int k = 0; k < 3; ++k) {
                const int id = indices.empty()
                                   ? t + k
                                   : indices[static_cast<size_t>(t) + static_cast<size_t>(k)];
                if (id < 0 || static_cast<size_t>(id) >= v.size()) return;
                p[k] = &v[static_cast<size_t>(id)];
            }
            bool rightAngle = false;
            for (int k = 0; k < 3; ++k) {
                const Vertex2D &a = *p[k], &b = *p[(k + 1) % 3], &c = *p[(k + 2) % 3];
                if ((a.x == b.x && a.y == c.y) || (a.y == b.y && a.x == c.x)) rightAngle = true;
            }
            // The texel SDL's rasterizer reads at each corner.
            int tx[3], ty[3];
            for (int k = 0; k < 3; ++k) {
                tx[k] = static_cast<int>(p[k]->u * fw);
                ty[k] = static_cast<int>(p[k]->v * fh);
            }
            const Color c = p[0]->color;
            const bool flat = texels && !rightAngle && tx[0] == tx[1] && tx[0] == tx[2] &&
                              ty[0] == ty[1] && ty[0] == ty[2] && tx[0] >= 0 && tx[0] < tw &&
                              ty[0] >= 0 && ty[0] < th && p[1]->color == c && p[2]->color == c;
            if (flat) {
                flushTextured();
                const uint32_t texel =
                    (*texels)[static_cast<size_t>(ty[0]) * static_cast<size_t>(tw) +
                              static_cast<size_t>(tx[0])];
                // The texel modulated by the corners' colour, as SDL's slow path rounds it.
                auto channel = [](uint32_t px, int shift, uint8_t m) {
                    return static_cast<uint8_t>(((px >> shift) & 0xff) * m / 255);
                };
                const Color fill{channel(texel, 16, c.r), channel(texel, 8, c.g),
                                 channel(texel, 0, c.b), 255};
                for (const Vertex2D* q : p) {
                    Vertex2D out;
                    out.x = q->x;
                    out.y = q->y;
                    out.color = fill;
                    flat_[flatUsed++] = out;
                }
            } else {
                flushFlat();
                if (rightAngle) texturedPlain = false;
                for (const Vertex2D* q : p) textured_[texturedUsed++] = *q;
            }
        }
        flushFlat();
        flushTextured();
        stats_.drawCalls++;
        stats_.triangles += static_cast<uint64_t>(count / 3);
    }

    void Submit(SDL_Texture* tex, const Vertex2D* base, size_t n) {
        SDL_RenderGeometryRaw(renderer_, tex, &base->x, sizeof(Vertex2D),
                              reinterpret_cast<const SDL_Color*>(&base->color), sizeof(Vertex2D),
                              &base->u, sizeof(Vertex2D), static_cast<int>(n), nullptr, 0, 0);
    }

    // Each level is the one above scaled down 2:1 linearly, the mean of 2 x 2 texels.
    void MakeLevels(Slot& s) {
        s.levelsMade = true;
        SDL_Texture* restore = SDL_GetRenderTarget(renderer_);
        SDL_Texture* above = s.texture;
        int w = s.w, h = s.h;
        while (w >= 4 && h >= 4 && s.levels.size() < 8) {
            w /= 2;
            h /= 2;
            SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                               SDL_TEXTUREACCESS_TARGET, w, h);
            if (!t || SDL_SetRenderTarget(renderer_, t) != 0) {
                if (t) SDL_DestroyTexture(t);
                break;
            }
            SDL_RenderSetClipRect(renderer_, nullptr);
            CopyWhole(renderer_, above, SDL_ScaleModeLinear);
            if (!s.texels.empty()) {
                std::vector<uint32_t> texels(static_cast<size_t>(w) * h);
                if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888,
                                         texels.data(), w * 4) != 0)
                    texels.clear();
                s.levelTexels.push_back(std::move(texels));
            }
            SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
            stats_.textureBytes += static_cast<uint64_t>(w) * h * 4;
            s.levels.push_back(t);
            above = t;
        }
        SDL_SetRenderTarget(renderer_, restore);
        if (factor_ > 1)
            SDL_RenderSetScale(renderer_, static_cast<float>(factor_), static_cast<float>(factor_));
        ApplyClip();
    }

    // The level whose texels come closest to one per drawn sample, over the triangles' area:
    // 0 is the picture itself, k its k-th halved copy.
    int LevelFor(Slot& s, std::span<const Vertex2D> v, std::span<const int> indices, int count) {
        double screen = 0, texels = 0;
        for (int t = 0; t + 2 < count; t += 3) {
            auto at = [&](int k) -> const Vertex2D& {
                const int id = indices.empty()
                                   ? t + k
                                   : indices[static_cast<size_t>(t) + static_cast<size_t>(k)];
                return v[static_cast<size_t>(std::clamp(id, 0, static_cast<int>(v.size()) - 1))];
            };
            const Vertex2D &a = at(0), &b = at(1), &c = at(2);
            screen += std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
            texels += std::fabs((b.u - a.u) * (c.v - a.v) - (b.v - a.v) * (c.u - a.u));
        }
        const double samples = screen * factor_ * factor_;
        if (!(samples > 0)) return 0;
        const double perSample = texels * s.w * s.h / samples;
        // Halving both sides quarters the texels a sample covers.
        const int level = static_cast<int>(std::floor(std::log2(std::max(perSample, 1.0)) * 0.5));
        if (level <= 0) return 0;
        if (!s.levelsMade) MakeLevels(s);
        return std::min(level, static_cast<int>(s.levels.size()));
    }

    // The texels `uv` names, when it names whole ones inside the texture (a copy takes whole
    // texels only).
    static bool WholeTexels(const RectF& uv, int w, int h, SDL_Rect& out) {
        const float fx = uv.x * static_cast<float>(w), fy = uv.y * static_cast<float>(h);
        const float fw = uv.w * static_cast<float>(w), fh = uv.h * static_cast<float>(h);
        auto whole = [](float f, int& i) {
            if (!std::isfinite(f)) return false;
            const float r = std::round(f);
            i = static_cast<int>(r);
            return std::fabs(f - r) < 1e-3f;
        };
        if (!whole(fx, out.x) || !whole(fy, out.y) || !whole(fw, out.w) || !whole(fh, out.h))
            return false;
        return out.x >= 0 && out.y >= 0 && out.w > 0 && out.h > 0 && out.x + out.w <= w &&
               out.y + out.h <= h;
    }

    void SetMods(Slot& s, Color tint) {
        if (s.mods == tint) return;
        SDL_SetTextureColorMod(s.texture, tint.r, tint.g, tint.b);
        SDL_SetTextureAlphaMod(s.texture, tint.a);
        s.mods = tint;
    }

    TextureId AddSlot(SDL_Texture* t, int w, int h, TextureFilter filter) {
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(
            t, filter == TextureFilter::Linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
        uint32_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            index = static_cast<uint32_t>(slots_.size());
            slots_.emplace_back();
        }
        Slot& s = slots_[index];
        s.texture = t;
        s.w = w;
        s.h = h;
        s.target = false;
        s.mods = Color::White();
        s.mipmaps = false;
        s.levelsMade = false;
        stats_.textures++;
        stats_.textureBytes += static_cast<uint64_t>(w) * h * 4;
        return {index, s.generation};
    }

    Slot* Find(TextureId id) {
        if (id.index == 0 || id.index >= slots_.size()) return nullptr;
        Slot& s = slots_[id.index];
        return s.texture && s.generation == id.generation ? &s : nullptr;
    }
    const Slot* Find(TextureId id) const { return const_cast<SdlRenderer*>(this)->Find(id); }

    // What drawing outside a supersampled layer goes to; null: the window.
    SDL_Texture* CurrentTexture() {
        if (currentTarget_) {
            if (Slot* s = Find(currentTarget_)) return s->texture;
        }
        return window_ ? nullptr : mainTarget_;
    }

    std::pair<int, int> CurrentSize() const {
        if (factor_ > 1) return {outerW_, outerH_};
        if (currentTarget_) {
            if (const Slot* s = Find(currentTarget_)) return {s->w, s->h};
        }
        if (!window_) return {mainW_, mainH_};
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer_, &w, &h);
        return {w, h};
    }

    RectF FullRect() const {
        auto [w, h] = CurrentSize();
        return {0, 0, static_cast<float>(w), static_cast<float>(h)};
    }

    void ApplyClip() {
        clipEmpty_ = false;
        if (clips_.empty()) {
            SDL_RenderSetClipRect(renderer_, nullptr);
            return;
        }
        const RectF& c = clips_.back();
        const int x0 = static_cast<int>(std::lround(c.x)), y0 = static_cast<int>(std::lround(c.y));
        const int x1 = static_cast<int>(std::lround(c.x + c.w));
        const int y1 = static_cast<int>(std::lround(c.y + c.h));
        // SDL treats an empty clip rectangle as "no clip", so an empty clip draws nothing here.
        if (x1 <= x0 || y1 <= y0) {
            clipEmpty_ = true;
            return;
        }
        SDL_Rect r{x0, y0, x1 - x0, y1 - y0};
        SDL_RenderSetClipRect(renderer_, &r);
    }

    SDL_Renderer* renderer_;
    SDL_Surface* dummy_;
    SDL_Window* window_;
    SDL_Texture* mainTarget_ = nullptr;
    int mainW_ = 0, mainH_ = 0;
    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
    TextureId currentTarget_;
    std::vector<RectF> clips_;
    std::vector<Vertex2D> wrapped_;  // triangles cut for repeating textures, kept for capacity
    std::vector<Vertex2D> flat_, textured_;  // DrawOpaqueTextured's runs, kept for capacity
    bool software_ = false;
    bool clipEmpty_ = false;
    // The supersampled layer, kept between frames; factor_ > 1 while drawing goes to it.
    static constexpr int kMaxLayerSide = 8192;
    SDL_Texture* layer_ = nullptr;
    int layerW_ = 0, layerH_ = 0;
    int factor_ = 1;
    int outerW_ = 0, outerH_ = 0;
    std::vector<RectF> outerClips_;
    Color frameClear_ = Color::Black();
    RendererStats stats_;
    std::string backend_ = "sdl";
};

}  // namespace

std::unique_ptr<Renderer> CreateOffscreenRenderer(int width, int height, std::string* error) {
    // The software renderer draws into surfaces only; its own surface is a stand-in that
    // is never drawn to.
    SDL_Surface* dummy = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!dummy) {
        if (error) *error = std::string("cannot create surface: ") + SDL_GetError();
        return nullptr;
    }
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(dummy);
    if (!r) {
        if (error) *error = std::string("cannot create software renderer: ") + SDL_GetError();
        SDL_FreeSurface(dummy);
        return nullptr;
    }
    auto out = std::make_unique<SdlRenderer>(r, dummy, nullptr);
    if (!out->InitOffscreen(width, height, error)) return nullptr;
    return out;
}

std::unique_ptr<Renderer> CreateWindowRenderer(SDL_Window* window,
                                               const WindowRendererOptions& options,
                                               std::string* error, std::string* fallback) {
    SDL_Renderer* r = nullptr;
    if (!options.forceSoftware) {
        Uint32 flags = SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE;
        if (options.vsync) flags |= SDL_RENDERER_PRESENTVSYNC;
        SDL_ClearError();
        r = SDL_CreateRenderer(window, -1, flags);
        if (!r && fallback) {
            const char* why = SDL_GetError();
            *fallback = why && *why ? why : "no accelerated renderer";
        }
    }
    if (!r) r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    if (!r) {
        if (error) *error = std::string("cannot create renderer: ") + SDL_GetError();
        return nullptr;
    }
    return std::make_unique<SdlRenderer>(r, nullptr, window);
}

}  // namespace engine

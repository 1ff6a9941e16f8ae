#include "engine/render/SdlRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/render/SdlRendererBackend.h"

namespace engine {

namespace {

static_assert(sizeof(Color) == sizeof(SDL_Color));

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
    }

    ~SdlRenderer() override {
        for (Slot& s : slots_)
            if (s.texture) SDL_DestroyTexture(s.texture);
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
        return AddSlot(t, w, h, filter);
    }

    bool UpdateTexture(TextureId id, const uint8_t* rgba, int pitch) override {
        Slot* s = Find(id);
        if (!s || s->target || !rgba) return false;
        return SDL_UpdateTexture(s->texture, nullptr, rgba, pitch > 0 ? pitch : s->w * 4) == 0;
    }

    void DestroyTexture(TextureId id) override {
        Slot* s = Find(id);
        if (!s) return;
        if (currentTarget_ == id) SetRenderTarget({});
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
        SDL_Texture* tex = nullptr;
        if (texture) {
            if (Slot* s = Find(texture)) tex = s->texture;
        }
        // Opaque untextured triangles skip blending: SDL's software blend path allocates
        // a scratch surface per triangle.
        bool opaque = !tex;
        for (size_t i = 0; opaque && i < v.size(); ++i) opaque = v[i].color.a == 255;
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
    };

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

    std::pair<int, int> CurrentSize() const {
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
    bool clipEmpty_ = false;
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
                                               std::string* error) {
    SDL_Renderer* r = nullptr;
    if (!options.forceSoftware) {
        Uint32 flags = SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE;
        if (options.vsync) flags |= SDL_RENDERER_PRESENTVSYNC;
        r = SDL_CreateRenderer(window, -1, flags);
    }
    if (!r) r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    if (!r) {
        if (error) *error = std::string("cannot create renderer: ") + SDL_GetError();
        return nullptr;
    }
    return std::make_unique<SdlRenderer>(r, nullptr, window);
}

}  // namespace engine

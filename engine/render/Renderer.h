// The one drawing interface of the engine. Everything on screen - the projected 3D street,
// UI quads, text - ends up as textured, coloured triangle lists here. Coordinates are pixels
// of the current target with the origin at the top-left and y down (SDL's convention; the
// camera and UI convert from their bottom-left screen space when they emit vertices).
//
// Backends: SdlRenderer (engine/render/SdlRenderer.h) over SDL_Renderer, either on a window
// (accelerated when available) or on an offscreen software surface for headless runs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/render/Color.h"
#include "engine/render/Image.h"

namespace engine {

// Weak texture reference: slot index plus generation, so a destroyed texture (or one from a
// cache that evicted it) reads as invalid and draws nothing instead of dangling.
struct TextureId {
    uint32_t index = 0;  // 0 is "no texture"
    uint32_t generation = 0;
    explicit operator bool() const { return index != 0; }
    bool operator==(const TextureId&) const = default;
};

// Same memory layout as SDL_Vertex. u, v are 0..1 over the texture.
struct Vertex2D {
    float x = 0, y = 0;
    Color color;
    float u = 0, v = 0;
};

enum class TextureFilter { Linear, Nearest };

struct RendererStats {
    uint64_t drawCalls = 0;  // this frame
    uint64_t triangles = 0;  // this frame
    uint64_t textures = 0;   // alive
    uint64_t textureBytes = 0;
};

class Renderer {
public:
    virtual ~Renderer() = default;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Never reused in the process, unlike the address, which a later renderer may get: what
    // caches of textures made by a renderer key on.
    uint64_t id() const { return id_; }

    // Output size in pixels (window drawable or offscreen surface).
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Offscreen targets are resized explicitly; window targets follow the window.
    virtual bool Resize(int width, int height) = 0;

    // A frame: clear, draw, present. Present shows the window; offscreen it is a no-op.
    virtual void BeginFrame(Color clear) = 0;
    virtual void Present() = 0;

    // --- textures --------------------------------------------------------------------------
    // rgba: straight alpha, top row first; pitch 0 means width * 4.
    virtual TextureId CreateTexture(int width, int height, const uint8_t* rgba, int pitch = 0,
                                    TextureFilter filter = TextureFilter::Linear) = 0;
    TextureId CreateTexture(const Image& image, TextureFilter filter = TextureFilter::Linear);
    TextureId LoadTexture(const std::string& pngPath, std::string* error = nullptr);
    virtual bool UpdateTexture(TextureId id, const uint8_t* rgba, int pitch = 0) = 0;
    virtual void DestroyTexture(TextureId id) = 0;
    virtual bool IsValid(TextureId id) const = 0;
    virtual bool TextureSize(TextureId id, int& width, int& height) const = 0;

    // A texture that can be drawn into (a panel's own camera view, cached compositions).
    virtual TextureId CreateRenderTarget(int width, int height) = 0;
    // Redirects drawing; an empty id returns to the main output. The clip stack is kept per
    // target switch: switching resets the clip to none.
    virtual bool SetRenderTarget(TextureId target) = 0;
    virtual void Clear(Color color) = 0;  // the whole current target, ignoring the clip

    // Until EndSupersample, drawing goes to a layer `factor` times the current target's
    // resolution, in the same coordinates; EndSupersample scales the layer down into the
    // target with a box filter. Edges then fade over the pixels they cross and geometry keeps
    // its place between pixels, on any backend. The layer starts as a copy of the target
    // unless `keepTarget` is false (the caller covers all of it first). False (and drawing
    // stays direct) when the backend cannot or a layer is open already.
    virtual bool BeginSupersample(int factor, bool keepTarget = true);
    virtual void EndSupersample() {}

    // --- clipping --------------------------------------------------------------------------
    // Nested clips intersect; Pop restores the previous one.
    virtual void PushClip(const RectF& rect) = 0;
    virtual void PopClip() = 0;
    virtual RectF CurrentClip() const = 0;  // the whole target when no clip is set

    // --- drawing ---------------------------------------------------------------------------
    // Triangle list; indices may be empty (then every 3 vertices make a triangle). An empty or
    // stale texture draws untextured (vertex colours only). Alpha blending is always on.
    virtual void DrawTriangles(TextureId texture, std::span<const Vertex2D> vertices,
                               std::span<const int> indices = {}) = 0;

    virtual void FillRect(const RectF& rect, Color color);  // backends may take a faster path
    // An upright textured rectangle. Backends copy it when its uvs name whole texels: the same
    // picture as two triangles, drawn much faster by a software rasterizer.
    virtual void DrawQuad(TextureId texture, const RectF& dst, const RectF& uv = {0, 0, 1, 1},
                          Color tint = Color::White());
    // Rounded rectangle with an anti-aliased edge (a one-pixel alpha ramp), radius clamped to
    // half the shorter side. Optional outline drawn inside the edge.
    void FillRoundedRect(const RectF& rect, float radius, Color color);
    // A textured quad cut to a rounded rectangle with the same edge (a circle when the radius
    // is half a square's side): avatars and other masked pictures.
    void DrawRoundedQuad(TextureId texture, const RectF& dst, const RectF& uv, float radius,
                         Color tint = Color::White());
    void StrokeRoundedRect(const RectF& rect, float radius, float thickness, Color color);
    // Horizontal fraction of a quad (image fill amount): only the left `fill` (0..1) is drawn.
    void DrawQuadFilled(TextureId texture, const RectF& dst, float fill,
                        Color tint = Color::White());

    // --- read-back -------------------------------------------------------------------------
    // Pixels of the current target as drawn so far (call before Present on a window).
    virtual bool ReadPixels(Image& out) = 0;
    bool SaveScreenshot(const std::string& pngPath, std::string* error = nullptr);

    virtual const RendererStats& Stats() const = 0;
    virtual const char* BackendName() const = 0;  // "software", "opengl", ...

protected:
    // Shared scratch buffers for the helpers above, reused so frame paths do not allocate.
    std::vector<Vertex2D> scratchVertices_;
    std::vector<int> scratchIndices_;

protected:
    Renderer();

private:
    uint64_t id_;
};

}  // namespace engine

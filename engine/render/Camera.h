// Orthographic camera component. Its node's position and rotation place it (scale is
// ignored); it looks along the node's forward (+z). orthographicSize is half the view height
// in world units. Screen points are pixels of the output with the origin at the bottom-left;
// viewport rectangles are fractions of the output, also from the bottom-left.
#pragma once

#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/physics/Ray.h"
#include "engine/render/Color.h"
#include "engine/render/Renderer.h"

namespace engine {

class RenderSystem;

enum class CameraClear { SolidColor, Nothing };

class Camera : public Component {
public:
    float orthographicSize = 5.f;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.f;
    RectF rect{0, 0, 1, 1};              // viewport, fractions of the output, bottom-left origin
    float depth = 0;                     // cameras draw in increasing depth
    uint32_t cullingMask = 0xFFFFFFFFu;  // bit n: draw nodes on layer n
    CameraClear clearFlags = CameraClear::SolidColor;
    Color backgroundColor = Color::Hex(0x9fc6e8);
    // Draw into this render target instead of the output. A view inside a UI panel renders
    // here and the panel shows the texture, since the UI draws after every camera.
    TextureId targetTexture;

    // Output size used when no renderer is installed (math-only use, tests).
    void SetFallbackOutputSize(int width, int height);

    // Output (or target texture) size, and this camera's part of it.
    int outputWidth() const;
    int outputHeight() const;
    RectF pixelRect() const;  // bottom-left origin
    float pixelWidth() const { return pixelRect().w; }
    float pixelHeight() const { return pixelRect().h; }
    float aspect() const;

    Mat4 worldToCameraMatrix() const;  // view space: x right, y up, z forward
    Mat4 cameraToWorldMatrix() const;

    // x, y: screen pixels; z: distance in front of the camera along its forward.
    Vec3 WorldToScreenPoint(const Vec3& world) const;
    Vec3 ScreenToWorldPoint(const Vec3& screen) const;
    // x, y: 0..1 over the viewport; z as above.
    Vec3 WorldToViewportPoint(const Vec3& world) const;
    Vec3 ViewportToWorldPoint(const Vec3& viewport) const;
    // From the near plane through the screen point, along the camera's forward.
    Ray ScreenPointToRay(Vec2 screen) const;
    // Inside this camera's viewport (a second camera's panel area, for instance).
    bool ContainsScreenPoint(Vec2 screen) const;

    // Cameras by draw order, among those enabled in active nodes.
    static void SortByDepth(Camera** cameras, size_t count);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class RenderSystem;
    RenderSystem* system_ = nullptr;
    uint64_t order_ = 0;  // registration order: tie-break for equal depths
    int fallbackW_ = 450, fallbackH_ = 800;
};

}  // namespace engine

/*
 * Maps points between world, viewport and screen space for an orthographic camera, and registers
 * the camera with the render system while it is enabled. World points pass through the inverse
 * node transform into view space, then become viewport fractions, then pixels; the opposite calls
 * undo those steps in reverse. Both directions depend on pixelRect, whose size comes from the
 * target texture, the renderer or, before a render system is found, the fallback size.
 */
#include "engine/render/Camera.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/render/RenderSystem.h"

namespace engine {

// At least 1, so a zero or negative size cannot give an empty output.
void Camera::SetFallbackOutputSize(int width, int height) {
    fallbackW_ = std::max(width, 1);
    fallbackH_ = std::max(height, 1);
}

int Camera::outputWidth() const {
    if (system_) {
        int w = 0, h = 0;
        // A target texture whose size cannot be read falls through to the renderer's own size.
        if (targetTexture && system_->renderer().TextureSize(targetTexture, w, h)) return w;
        return system_->renderer().Width();
    }
    return fallbackW_;
}

int Camera::outputHeight() const {
    if (system_) {
        int w = 0, h = 0;
        if (targetTexture && system_->renderer().TextureSize(targetTexture, w, h)) return h;
        return system_->renderer().Height();
    }
    return fallbackH_;
}

RectF Camera::pixelRect() const {
    const float w = static_cast<float>(outputWidth()), h = static_cast<float>(outputHeight());
    // Edges are clamped rather than the width, so a viewport hanging off the output loses only its
    // outside part: x = -0.25, w = 0.5 on 400 pixels gives 0 to 100.
    const float x0 = std::clamp(rect.x, 0.f, 1.f), y0 = std::clamp(rect.y, 0.f, 1.f);
    const float x1 = std::clamp(rect.x + rect.w, 0.f, 1.f),
                y1 = std::clamp(rect.y + rect.h, 0.f, 1.f);
    return {x0 * w, y0 * h, std::max(x1 - x0, 0.f) * w, std::max(y1 - y0, 0.f) * h};
}

float Camera::aspect() const {
    const RectF r = pixelRect();
    return r.h > 0 ? r.w / r.h : 1.f;
}

Mat4 Camera::cameraToWorldMatrix() const {
    return Mat4::TRS(node().position(), node().rotation(), Vec3::One());
}

Mat4 Camera::worldToCameraMatrix() const {
    return cameraToWorldMatrix().AffineInverse();
}

Vec3 Camera::WorldToViewportPoint(const Vec3& world) const {
    const Vec3 v = worldToCameraMatrix().TransformPoint(world);
    const float halfH = orthographicSize, halfW = orthographicSize * aspect();
    // A zero half-size would divide by zero; the point is reported at the viewport centre with its
    // depth kept.
    if (halfH == 0 || halfW == 0) return {0.5f, 0.5f, v.z};
    return {v.x / (2 * halfW) + 0.5f, v.y / (2 * halfH) + 0.5f, v.z};
}

Vec3 Camera::ViewportToWorldPoint(const Vec3& vp) const {
    const float halfH = orthographicSize, halfW = orthographicSize * aspect();
    const Vec3 v{(vp.x - 0.5f) * 2 * halfW, (vp.y - 0.5f) * 2 * halfH, vp.z};
    return cameraToWorldMatrix().TransformPoint(v);
}

Vec3 Camera::WorldToScreenPoint(const Vec3& world) const {
    const Vec3 vp = WorldToViewportPoint(world);
    const RectF r = pixelRect();
    return {r.x + vp.x * r.w, r.y + vp.y * r.h, vp.z};
}

Vec3 Camera::ScreenToWorldPoint(const Vec3& screen) const {
    const RectF r = pixelRect();
    const Vec3 vp{r.w > 0 ? (screen.x - r.x) / r.w : 0.5f, r.h > 0 ? (screen.y - r.y) / r.h : 0.5f,
                  screen.z};
    return ViewportToWorldPoint(vp);
}

Ray Camera::ScreenPointToRay(Vec2 screen) const {
    Ray ray;
    ray.origin = ScreenToWorldPoint({screen.x, screen.y, nearClipPlane});
    ray.direction = node().rotation() * Vec3::Forward();
    return ray;
}

bool Camera::ContainsScreenPoint(Vec2 screen) const {
    const RectF r = pixelRect();
    // Right and top edges are exclusive, so viewports sharing an edge do not both claim a point on
    // it.
    return screen.x >= r.x && screen.y >= r.y && screen.x < r.x + r.w && screen.y < r.y + r.h;
}

void Camera::SortByDepth(Camera** cameras, size_t count) {
    std::sort(cameras, cameras + count, [](const Camera* a, const Camera* b) {
        // std::sort is not stable, so equal depths need order_ for a repeatable result.
        return a->depth != b->depth ? a->depth < b->depth : a->order_ < b->order_;
    });
}

void Camera::OnEnable() {
    if (!system_) system_ = engine().GetSubsystem<RenderSystem>();
    if (system_) system_->Add(this);
}

void Camera::OnDisable() {
    if (system_) system_->Remove(this);
}

}  // namespace engine

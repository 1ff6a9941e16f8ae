#include "engine/ui/CameraImage.h"

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UISystem.h"

namespace engine {

namespace {
// Every camera of the rig: the camera itself and the cameras under its node.
template <class F>
void ForRig(Camera* cam, F&& f) {
    if (!cam) return;
    f(*cam);
    for (Camera* c : cam->node().GetComponentsInChildren<Camera>(true))
        if (c != cam) f(*c);
}

constexpr RectF kNoView{0, 0, 0, 0};
constexpr RectF kWholeView{0, 0, 1, 1};
}  // namespace

void CameraImage::SetCamera(Camera* camera) {
    if (camera_.Get() == camera) return;
    Release();
    camera_ = camera;
    if (isActiveAndEnabled()) Bind(true);
}

Renderer* CameraImage::FindRenderer() const {
    if (auto* rs = engine().GetSubsystem<RenderSystem>()) return &rs->renderer();
    if (auto* ui = engine().GetSubsystem<UISystem>()) return ui->renderer();
    return nullptr;
}

RectF CameraImage::ScreenRect() const {
    RectTransform* rt = rectTransform();
    if (!rt) return {};
    Canvas* canvas = rt->canvas();
    const float s = canvas ? canvas->scaleFactor() : 1.f;
    const UiRect r = rt->worldRect();
    return {r.x * s, r.y * s, r.w * s, r.h * s};
}

Vec2 CameraImage::ScreenToCamera(Vec2 screen) const {
    const RectF r = ScreenRect();
    if (r.w <= 0 || r.h <= 0 || targetW_ <= 0 || targetH_ <= 0) return screen - Vec2{r.x, r.y};
    return {(screen.x - r.x) * static_cast<float>(targetW_) / r.w,
            (screen.y - r.y) * static_cast<float>(targetH_) / r.h};
}

void CameraImage::Bind(bool take) {
    Camera* cam = camera_.Get();
    Renderer* r = FindRenderer();
    if (!cam || !r) return;
    // Another image took the camera since: it keeps it until it lets it go.
    if (!take && cam->targetTexture && cam->targetTexture != target_) return;
    const RectF px = ScreenRect();
    const int w = std::max(1, static_cast<int>(std::lround(px.w)));
    const int h = std::max(1, static_cast<int>(std::lround(px.h)));
    if (targetOwner_ != r->id() || !r->IsValid(target_) || w != targetW_ || h != targetH_) {
        FreeTarget();
        target_ = r->CreateRenderTarget(w, h);
        if (!target_) return;
        targetOwner_ = r->id();
        targetW_ = w;
        targetH_ = h;
    }
    const TextureId t = target_;
    if (cam->targetTexture == t && cam->rect == kWholeView) return;
    ForRig(cam, [t](Camera& c) {
        c.targetTexture = t;
        c.rect = kWholeView;
    });
}

void CameraImage::Release() {
    const TextureId t = target_;
    // Only while it still draws here: another image may have taken it since.
    ForRig(camera_.Get(), [t](Camera& c) {
        if (c.targetTexture != t) return;
        c.targetTexture = {};
        c.rect = kNoView;
    });
}

void CameraImage::FreeTarget() {
    // Only in the renderer that made it: an address can be reused, an id never is.
    Renderer* r = FindRenderer();
    if (target_ && r && targetOwner_ == r->id()) r->DestroyTexture(target_);
    target_ = {};
    targetOwner_ = 0;
    targetW_ = targetH_ = 0;
}

void CameraImage::OnEnable() {
    Bind(true);
}

// After the frame's moves and tweens: the target fits the rectangle the UI draws this frame.
// A camera let go by another image is taken back.
void CameraImage::LateUpdate() {
    Bind(false);
}

void CameraImage::OnDisable() {
    Release();
}

void CameraImage::OnDestroy() {
    Release();
    FreeTarget();
}

void CameraImage::Draw(UiDrawContext& ctx) {
    Camera* cam = camera_.Get();
    RectTransform* rt = rectTransform();
    if (!cam || !rt || !ctx.renderer || !cam->isActiveAndEnabled()) return;
    if (ctx.renderer->id() != targetOwner_ || !ctx.renderer->IsValid(target_) ||
        cam->targetTexture != target_)
        return;  // not drawn this frame: nothing to show
    const RectF px = ctx.ToPixels(rt->worldRect());
    if (px.Empty()) return;
    ctx.renderer->DrawQuad(target_, px, {0, 0, 1, 1}, DrawColor(ctx));
}

}  // namespace engine

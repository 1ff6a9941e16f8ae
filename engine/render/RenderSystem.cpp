#include "engine/render/RenderSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"

namespace engine {

namespace {
uint8_t Shade(uint8_t c, float k) {
    const float v = static_cast<float>(c) * k;
    return static_cast<uint8_t>(v >= 255.f ? 255.f : v + 0.5f);
}
}  // namespace

RenderSystem::RenderSystem(Engine& engine, Renderer& renderer)
    : engine_(engine), renderer_(renderer) {
    meshes_["Box"] = Mesh::Box();
    meshes_["Cube"] = Mesh::Box();
    meshes_["Quad"] = Mesh::Quad();
    meshes_["Plane"] = Mesh::Plane();
}

RenderSystem::~RenderSystem() {
    // Components may outlive us only in odd shutdown orders; make them forget us.
    for (Camera* c : cameras_) c->system_ = nullptr;
    for (MeshRenderer* r : renderers_) {
        Node::Unwatch(r->watch_);
        r->system_ = nullptr;
    }
}

int RenderSystem::AddOverlay(int order, Overlay draw) {
    const int id = nextOverlayId_++;
    auto at = std::upper_bound(overlays_.begin(), overlays_.end(), order,
                               [](int o, const OverlayEntry& e) { return o < e.order; });
    overlays_.insert(at, OverlayEntry{id, order, std::move(draw)});
    return id;
}

void RenderSystem::RemoveOverlay(int id) {
    std::erase_if(overlays_, [id](const OverlayEntry& e) { return e.id == id; });
}

void RenderSystem::RequestScreenshot(std::string path, ScreenshotDone done) {
    screenshotPath_ = std::move(path);
    screenshotDone_ = std::move(done);
}

void RenderSystem::RegisterMesh(const std::string& name, std::shared_ptr<const Mesh> mesh) {
    meshes_[name] = std::move(mesh);
}

std::shared_ptr<const Mesh> RenderSystem::FindMesh(const std::string& name) const {
    auto it = meshes_.find(name);
    return it == meshes_.end() ? nullptr : it->second;
}

void RenderSystem::Add(Camera* c) {
    if (std::find(cameras_.begin(), cameras_.end(), c) != cameras_.end()) return;
    c->order_ = nextOrder_++;
    cameras_.push_back(c);
}

void RenderSystem::Remove(Camera* c) {
    std::erase(cameras_, c);
}

void RenderSystem::Add(MeshRenderer* r) {
    if (r->slot_ < renderers_.size() && renderers_[r->slot_] == r) return;
    r->order_ = nextOrder_++;
    r->slot_ = renderers_.size();
    renderers_.push_back(r);
    cull_.push_back(CullEntry{&r->node(), nullptr, {}, {}, true});
    r->watch_.moved = &RenderSystem::RendererMoved;
    r->watch_.owner = r;
    r->node().WatchMoves(r->watch_);
}

void RenderSystem::Remove(MeshRenderer* r) {
    if (r->slot_ >= renderers_.size() || renderers_[r->slot_] != r) return;
    Node::Unwatch(r->watch_);
    MeshRenderer* last = renderers_.back();
    renderers_[r->slot_] = last;
    cull_[r->slot_] = cull_.back();
    last->slot_ = r->slot_;
    renderers_.pop_back();
    cull_.pop_back();
    r->slot_ = static_cast<size_t>(-1);
}

void RenderSystem::RendererMoved(MoveWatch& watch) {
    auto* r = static_cast<MeshRenderer*>(watch.owner);
    RenderSystem* self = r->system_;
    if (self && r->slot_ < self->renderers_.size() && self->renderers_[r->slot_] == r)
        self->cull_[r->slot_].moved = true;
}

void RenderSystem::OnRender() {
    if (enabled) RenderFrame();
}

void RenderSystem::RenderFrame() {
    stats_ = {};
    renderer_.BeginFrame(clearColor);
    sortedCameras_.assign(cameras_.begin(), cameras_.end());
    Camera::SortByDepth(sortedCameras_.data(), sortedCameras_.size());
    for (Camera* cam : sortedCameras_) {
        if (!cam->isActiveAndEnabled()) continue;
        if (cam->targetTexture) {
            if (!renderer_.SetRenderTarget(cam->targetTexture)) continue;
            RenderCamera(*cam);
            renderer_.SetRenderTarget({});
        } else {
            RenderCamera(*cam);
        }
    }
    // By index: an overlay may add or remove overlays while drawing.
    for (size_t i = 0; i < overlays_.size(); ++i) {
        const Overlay& draw = overlays_[i].draw;
        if (draw) draw(renderer_);
    }
    if (!screenshotPath_.empty()) {
        std::string path = std::move(screenshotPath_);
        ScreenshotDone done = std::move(screenshotDone_);
        screenshotPath_.clear();
        screenshotDone_ = nullptr;
        std::string error;
        const bool ok = renderer_.SaveScreenshot(path, &error);
        if (!ok) engine_.log().Error("screenshot failed: " + error);
        if (done) done(ok, error);
    }
    renderer_.Present();
}

void RenderSystem::Flush() {
    if (!batch_.empty()) renderer_.DrawTriangles(batchTexture_, batch_);
    batch_.clear();
}

void RenderSystem::RenderCamera(Camera& cam) {
    const RectF pr = cam.pixelRect();
    if (pr.Empty()) return;
    const float outH = static_cast<float>(renderer_.Height());
    const RectF clip{pr.x, outH - pr.y - pr.h, pr.w, pr.h};
    renderer_.PushClip(clip);
    if (cam.clearFlags == CameraClear::SolidColor) renderer_.FillRect(clip, cam.backgroundColor);

    const Mat4 view = cam.worldToCameraMatrix();
    const float halfH = cam.orthographicSize;
    const float halfW = cam.orthographicSize * (pr.w / pr.h);
    if (halfH <= 0) {
        renderer_.PopClip();
        return;
    }
    // View space to renderer pixels (top-left origin).
    const float sx = pr.w / (2 * halfW), bx = clip.x + pr.w * 0.5f;
    const float sy = -pr.h / (2 * halfH), by = clip.y + pr.h * 0.5f;

    visible_.clear();
    const size_t count = renderers_.size();
    for (size_t i = 0; i < count; ++i) {
        // The node's layer and the renderer's mesh are the cache misses of this walk; start
        // those of entries further on so they overlap. Two lines of the node: the layer is
        // not at its start.
        constexpr size_t kAhead = 16;
        if (i + kAhead < count) {
            __builtin_prefetch(&renderers_[i + kAhead]->mesh);
            const char* node = reinterpret_cast<const char*>(cull_[i + kAhead].node);
            __builtin_prefetch(node);
            __builtin_prefetch(node + 64);
        }
        CullEntry& e = cull_[i];
        if (!(cam.cullingMask & (1u << (e.node->layer() & 31)))) continue;
        MeshRenderer* r = renderers_[i];
        const Mesh* m = r->mesh ? r->mesh.get() : r->ResolvedMesh();
        if (!m) continue;
        if (e.moved || m != e.mesh) {
            Vec3 mn, mx;
            e.node->localToWorld();  // clean again, so the next move is reported
            if (!r->WorldBounds(mn, mx)) continue;
            e.center = (mn + mx) * 0.5f;
            e.extent = (mx - mn) * 0.5f;
            e.mesh = m;
            e.moved = false;
        }
        const Vec3 c = view.TransformPoint(e.center);
        const Vec3& ex = e.extent;
        const Vec3 ve{std::fabs(view(0, 0)) * ex.x + std::fabs(view(0, 1)) * ex.y +
                          std::fabs(view(0, 2)) * ex.z,
                      std::fabs(view(1, 0)) * ex.x + std::fabs(view(1, 1)) * ex.y +
                          std::fabs(view(1, 2)) * ex.z,
                      std::fabs(view(2, 0)) * ex.x + std::fabs(view(2, 1)) * ex.y +
                          std::fabs(view(2, 2)) * ex.z};
        if (c.x + ve.x < -halfW || c.x - ve.x > halfW || c.y + ve.y < -halfH ||
            c.y - ve.y > halfH || c.z + ve.z < cam.nearClipPlane || c.z - ve.z > cam.farClipPlane) {
            stats_.culledRenderers++;
            continue;
        }
        visible_.push_back({r->sortingOrder, c.z, r->order_, r});
    }
    // Painter's order: by sorting order, then farthest first, then creation order.
    std::sort(visible_.begin(), visible_.end(), [](const Visible& a, const Visible& b) {
        if (a.sortingOrder != b.sortingOrder) return a.sortingOrder < b.sortingOrder;
        return a.depth != b.depth ? a.depth > b.depth : a.order < b.order;
    });
    stats_.visibleRenderers += visible_.size();

    Vec3 toLight = view.TransformDirection(-light.direction);
    toLight = toLight.SqrLength() > 0 ? toLight.Normalized() : Vec3{0, 0, -1};
    batch_.clear();
    batchTexture_ = {};
    for (const Visible& v : visible_) {
        MeshRenderer& r = *v.renderer;
        const Mesh& mesh = *r.ResolvedMesh();
        const Material& mat = r.material;
        const TextureId tex = renderer_.IsValid(mat.texture) ? mat.texture : TextureId{};
        if (tex != batchTexture_) {
            Flush();
            batchTexture_ = tex;
        }
        const Mat4 mv = view * r.node().localToWorld();
        projected_.resize(mesh.positions.size());
        for (size_t i = 0; i < mesh.positions.size(); ++i)
            projected_[i] = mv.TransformPoint(mesh.positions[i]);
        const Color base = mat.color * r.tint;
        const bool hasUv = mesh.uvs.size() == mesh.positions.size();
        for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
            const int i0 = mesh.indices[t], i1 = mesh.indices[t + 1], i2 = mesh.indices[t + 2];
            const Vec3& a = projected_[i0];
            const Vec3& b = projected_[i1];
            const Vec3& c = projected_[i2];
            Vec3 n = Cross(b - a, c - a);
            if (n.z >= 0 && !mat.doubleSided) continue;  // facing away from the camera
            if (n.z >= 0) n = -n;
            float k = 1.f;
            if (mat.lit) {
                const float len = n.Length();
                const float diffuse = len > 0 ? std::max(0.f, Dot(n, toLight) / len) : 0.f;
                k = light.ambient + light.intensity * diffuse;
            }
            const Color col{Shade(base.r, k), Shade(base.g, k), Shade(base.b, k), base.a};
            const int ids[3] = {i0, i1, i2};
            for (int id : ids) {
                const Vec3& p = projected_[id];
                Vertex2D vert;
                vert.x = p.x * sx + bx;
                vert.y = p.y * sy + by;
                vert.color = col;
                if (hasUv) {
                    const Vec2 uv = mat.TransformUv(mesh.uvs[id]);
                    vert.u = uv.x;
                    vert.v = uv.y;
                }
                batch_.push_back(vert);
            }
            stats_.triangles++;
        }
    }
    Flush();
    renderer_.PopClip();
}

}  // namespace engine

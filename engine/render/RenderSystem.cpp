/*
 * Draws the active cameras' meshes, then the overlays, then saves a requested screenshot and
 * presents. Cameras and mesh renderers register through Add and Remove; a renderer's slot_ indexes
 * both renderers_ and cull_, which must change together. Moves and other changes only queue a
 * slot, and UpdateCulling has Bin file it under a ground bucket or loose_ before a camera tests
 * anything. RenderCamera then sorts what is in view, projects and shades it on the CPU, and
 * collects triangles in batch_ until Flush hands them to the renderer.
 */
#include "engine/render/RenderSystem.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/core/Engine.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"

namespace engine {

namespace {
uint8_t Shade(uint8_t c, float k) {
    const float v = static_cast<float>(c) * k;
    // Clamps first, then rounds to nearest by adding a half before the cast truncates: 101 at 0.5
    // is 50.5 and becomes 51. Without the clamp a bright light would push the value out of byte
    // range.
    return static_cast<uint8_t>(v >= 255.f ? 255.f : v + 0.5f);
}

// Whether the convex quad a, b, c, d (in order, either winding) holds the rectangle `r` grown
// by `margin` on every side.
bool QuadCovers(const Vec2 (&q)[4], const RectF& r, float margin) {
    auto cross = [](Vec2 o, Vec2 p, Vec2 t) {
        return (p.x - o.x) * (t.y - o.y) - (p.y - o.y) * (t.x - o.x);
    };
    // The four corners must all turn the same way. A straight corner or a self-crossing quad is
    // refused, because the side test below only means "inside" for a convex shape.
    float turn = 0;
    for (int k = 0; k < 4; ++k) {
        const float c = cross(q[k], q[(k + 1) % 4], q[(k + 2) % 4]);
        if (c == 0 || (turn != 0 && (c > 0) != (turn > 0))) return false;
        turn = c;
    }
    // A convex quad that holds the four grown corners holds everything between them, so testing
    // the corners is enough.
    const Vec2 corners[4] = {{r.x - margin, r.y - margin},
                             {r.x + r.w + margin, r.y - margin},
                             {r.x + r.w + margin, r.y + r.h + margin},
                             {r.x - margin, r.y + r.h + margin}};
    for (const Vec2& p : corners)
        for (int k = 0; k < 4; ++k)
            if ((cross(q[k], q[(k + 1) % 4], p) > 0) != (turn > 0)) return false;
    return true;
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
        // Unwatched here so that a node moving later does not report to a renderer whose system is
        // gone.
        Node::Unwatch(r->watch_);
        r->system_ = nullptr;
    }
}

int RenderSystem::AddOverlay(int order, Overlay draw) {
    const int id = nextOverlayId_++;
    // upper_bound lands after entries of equal order, which keeps insertion order: adding order 10
    // to 0, 10, 20 puts it just before 20.
    auto at = std::upper_bound(overlays_.begin(), overlays_.end(), order,
                               [](int o, const OverlayEntry& e) { return o < e.order; });
    overlays_.insert(at, OverlayEntry{id, order, std::move(draw)});
    return id;
}

void RenderSystem::RemoveOverlay(int id) {
    std::erase_if(overlays_, [id](const OverlayEntry& e) { return e.id == id; });
}

void RenderSystem::RequestScreenshot(std::string path, ScreenshotDone done) {
    // Holds a single request: another call before the next frame replaces both the path and the
    // callback. An empty path means no request.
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
    // Cameras and renderers draw from one counter, so a later registration gets a higher number;
    // for renderers it settles ties in the draw order.
    c->order_ = nextOrder_++;
    cameras_.push_back(c);
}

void RenderSystem::Remove(Camera* c) {
    std::erase(cameras_, c);
}

void RenderSystem::Add(MeshRenderer* r) {
    // slot_ may be out of range or name a slot that now belongs to another renderer, so r counts
    // as registered only if its slot points back to it.
    if (r->slot_ < renderers_.size() && renderers_[r->slot_] == r) return;
    r->order_ = nextOrder_++;
    r->slot_ = renderers_.size();
    renderers_.push_back(r);
    // Starts in no list and counted under no layer; Bin fills in the rest once the queue is
    // handled.
    cull_.push_back(CullEntry{&r->node(), nullptr, {}, {}, kUnlisted, 0, -1, false});
    Queue(r->slot_);
    r->watch_.moved = &RenderSystem::RendererMoved;
    r->watch_.owner = r;
    r->node().WatchMoves(r->watch_);
}

void RenderSystem::Remove(MeshRenderer* r) {
    if (r->slot_ >= renderers_.size() || renderers_[r->slot_] != r) return;
    Node::Unwatch(r->watch_);
    const auto slot = static_cast<uint32_t>(r->slot_);
    // Must run while cull_[slot] still describes r, since its bucket and listIndex say which list
    // entry to take out.
    Unlist(slot);
    if (cull_[slot].layer >= 0) layerCounts_[cull_[slot].layer]--;
    const auto last = static_cast<uint32_t>(renderers_.size() - 1);
    // The last renderer fills the gap, so removal costs the same however many there are. Removing
    // slot 1 of 4 moves slot 3 to 1, and its slot_, its list entry and any pending queue entry
    // have to follow.
    if (slot != last) {
        MeshRenderer* moved = renderers_[last];
        renderers_[slot] = moved;
        cull_[slot] = cull_[last];
        moved->slot_ = slot;
        CullEntry& e = cull_[slot];
        if (e.bucket != kUnlisted) ListOf(e)[e.listIndex] = slot;
        // Its queue entry names the old slot.
        if (e.queued) queue_.push_back(slot);
    }
    renderers_.pop_back();
    cull_.pop_back();
    r->slot_ = static_cast<size_t>(-1);
}

void RenderSystem::Queue(size_t slot) {
    CullEntry& e = cull_[slot];
    // The flag keeps a renderer that moves many times between frames down to one pending entry.
    if (e.queued) return;
    e.queued = true;
    queue_.push_back(static_cast<uint32_t>(slot));
}

void RenderSystem::Changed(MeshRenderer* r) {
    if (r->slot_ < renderers_.size() && renderers_[r->slot_] == r) Queue(r->slot_);
}

void RenderSystem::RendererMoved(MoveWatch& watch) {
    auto* r = static_cast<MeshRenderer*>(watch.owner);
    // Only queues: bounds are worked out once before the next camera draws, not on each move.
    if (RenderSystem* self = r->system_) self->Changed(r);
}

namespace {
constexpr float kBucketSize = 4.f;

uint64_t BucketKey(const Vec3& p) {
    const auto x = static_cast<int32_t>(std::floor(p.x / kBucketSize));
    const auto z = static_cast<int32_t>(std::floor(p.z / kBucketSize));
    // Packs x into the high half and z into the low half. floor keeps negative positions in their
    // own cells, and the cast of z to unsigned stops its sign from spilling into x: x 5 and z -3
    // give cells 1 and -1, the key 0x00000001ffffffff.
    return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(z);
}
}  // namespace

void RenderSystem::Unlist(uint32_t slot) {
    CullEntry& e = cull_[slot];
    if (e.bucket == kUnlisted) return;
    std::vector<uint32_t>& list = ListOf(e);
    // Swaps the list's tail into the freed place and tells the tail its new index. This also works
    // when slot is itself the tail. List order changes, which does no harm because visible_ is
    // sorted later.
    const uint32_t tail = list.back();
    list[e.listIndex] = tail;
    cull_[tail].listIndex = e.listIndex;
    list.pop_back();
    // With no layers left, cameras skip the empty bucket, and Bin starts its bounds afresh for the
    // next member.
    if (e.bucket >= 0 && list.empty()) buckets_[static_cast<size_t>(e.bucket)].layers = 0;
    e.bucket = kUnlisted;
}

void RenderSystem::Bin(uint32_t slot) {
    CullEntry& e = cull_[slot];
    // Cleared before the mesh is resolved, so that a change reported during the resolve can queue
    // the slot again.
    e.queued = false;
    Unlist(slot);
    // Kept within 0-31, the range of layerCounts_ and of the mask bits; layer 33 would count as 1.
    const int layer = e.node->layer() & 31;
    if (e.layer != layer) {
        if (e.layer >= 0) layerCounts_[e.layer]--;
        layerCounts_[layer]++;
        e.layer = static_cast<int8_t>(layer);
    }
    MeshRenderer* r = renderers_[slot];
    const Mesh* m = r->ResolvedMesh();
    Vec3 mn, mx;
    e.node->localToWorld();  // clean again, so the next move is reported
    // Loose unless proven otherwise: a renderer without a mesh or bounds stays here, where every
    // camera looks at it.
    std::vector<uint32_t>* list = &loose_;
    e.bucket = kLoose;
    e.mesh = nullptr;
    if (m && r->WorldBounds(mn, mx)) {
        e.center = (mn + mx) * 0.5f;
        e.extent = (mx - mn) * 0.5f;
        e.mesh = m;
        // extent is half the size, so a mesh 6 units wide (extent 3) is bucketed and a ground 100
        // wide stays loose. A member may reach past its cell, which is why a bucket carries real
        // bounds instead of using the grid square.
        if (e.extent.x <= kBucketSize && e.extent.z <= kBucketSize) {
            auto [it, added] =
                bucketOf_.try_emplace(BucketKey(e.center), static_cast<uint32_t>(buckets_.size()));
            // The index stored in the map is the size before this append, so the two must stay
            // together. Emptied buckets are kept, which keeps stored indices valid.
            if (added) buckets_.emplace_back();
            Bucket& b = buckets_[it->second];
            if (b.slots.empty()) {
                b.min = mn;
                b.max = mx;
            } else {
                // Bounds and layer bits only widen while there are members. They may be larger
                // than needed, which costs a few extra tests but never hides a member.
                b.min = Min(b.min, mn);
                b.max = Max(b.max, mx);
            }
            b.layers |= 1u << layer;
            e.bucket = static_cast<int32_t>(it->second);
            list = &b.slots;
        }
    }
    e.listIndex = static_cast<uint32_t>(list->size());
    list->push_back(slot);
}

void RenderSystem::UpdateCulling() {
    // By index: resolving a named mesh queues its renderer once more.
    for (size_t i = 0; i < queue_.size(); ++i) {
        const uint32_t slot = queue_[i];
        // The queue can hold stale slots after a Remove: some lie past the end, others now name a
        // renderer that is not queued. Both are skipped, as is a second entry for a slot already
        // binned.
        if (slot < cull_.size() && cull_[slot].queued) Bin(slot);
    }
    queue_.clear();
}

void RenderSystem::OnRender() {
    if (enabled) RenderFrame();
}

void RenderSystem::RenderFrame() {
    // RenderCamera adds to these counts, so they are reset once per frame and sum over its
    // cameras.
    stats_ = {};
    renderer_.BeginFrame(clearColor);
    // Sorted in a copy, so cameras_ keeps its registration order.
    sortedCameras_.assign(cameras_.begin(), cameras_.end());
    Camera::SortByDepth(sortedCameras_.data(), sortedCameras_.size());
    // Cameras in a row that draw to one target share one supersampled layer, so a later
    // camera draws over what an earlier one left.
    const int factor = supersample > 0                                           ? supersample
                       : std::string_view(renderer_.BackendName()) == "software" ? 1
                                                                                 : 2;
    TextureId runTarget;
    bool inRun = false;
    auto endRun = [&] {
        if (!inRun) return;
        renderer_.EndSupersample();
        // Goes back to the main output after the layer has been ended, so the layer belongs to the
        // target it was begun on.
        if (runTarget) renderer_.SetRenderTarget({});
        inRun = false;
    };
    for (Camera* cam : sortedCameras_) {
        if (!cam->isActiveAndEnabled()) continue;
        // Targets A, A, main, A make three runs: only neighbours in depth order share one.
        if (!inRun || cam->targetTexture != runTarget) {
            endRun();
            runTarget = cam->targetTexture;
            // On failure inRun stays false, so the next camera tries its own target afresh.
            if (runTarget && !renderer_.SetRenderTarget(runTarget)) continue;
            if (factor > 1) {
                // A first camera that clears the whole target leaves nothing to keep.
                const RectF pr = cam->pixelRect();
                // A translucent background or a partial rectangle still shows what was there
                // before, so the layer must then begin with the old contents.
                const bool covers = cam->clearFlags == CameraClear::SolidColor &&
                                    cam->backgroundColor.a == 255 && pr.x <= 0 && pr.y <= 0 &&
                                    pr.x + pr.w >= static_cast<float>(renderer_.Width()) &&
                                    pr.y + pr.h >= static_cast<float>(renderer_.Height());
                renderer_.BeginSupersample(factor, !covers);
            }
            inRun = true;
        }
        RenderCamera(*cam);
    }
    endRun();
    // By index: an overlay may add or remove overlays while drawing.
    for (size_t i = 0; i < overlays_.size(); ++i) {
        const Overlay& draw = overlays_[i].draw;
        if (draw) draw(renderer_);
    }
    if (!screenshotPath_.empty()) {
        // Taken out of the members before saving, so the callback can request another screenshot
        // without it being wiped afterwards.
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
    // pixelRect counts from the bottom, the renderer from the top: a rectangle at y 0, 360 high,
    // on a 720 high output starts at 360.
    const RectF clip{pr.x, outH - pr.y - pr.h, pr.w, pr.h};
    renderer_.PushClip(clip);
    if (cam.clearFlags == CameraClear::SolidColor) renderer_.FillRect(clip, cam.backgroundColor);

    const Mat4 view = cam.worldToCameraMatrix();
    const float halfH = cam.orthographicSize;
    const float halfW = cam.orthographicSize * (pr.w / pr.h);
    // A zero size would divide by zero below. The background is already filled, and the clip has
    // to be popped on this way out too.
    if (halfH <= 0) {
        renderer_.PopClip();
        return;
    }
    // View space to renderer pixels (top-left origin).
    const float sx = pr.w / (2 * halfW), bx = clip.x + pr.w * 0.5f;
    // Negative because view y points up and pixel y points down. With orthographicSize 5 on 720
    // pixels the scale is -72, so view y 5 lands on pixel row 0.
    const float sy = -pr.h / (2 * halfH), by = clip.y + pr.h * 0.5f;

    UpdateCulling();
    visible_.clear();
    const uint32_t mask = cam.cullingMask;
    // Starts from everything on the camera's layers, so members of skipped buckets count as culled
    // without being visited: 100 in the mask with 30 visible gives 70.
    uint64_t inMask = 0, visible = 0;
    for (int l = 0; l < 32; ++l)
        if (mask & (1u << l)) inMask += layerCounts_[l];
    // Whether a box (world centre and half extent) is in the view; c: its centre in view space.
    auto inView = [&](const Vec3& center, const Vec3& ex, Vec3& c) {
        c = view.TransformPoint(center);
        // Half extent of the view-aligned box around the rotated one. The absolute values stop
        // axes from cancelling: unit extents on two axes turned by 45 degrees reach about 1.41,
        // not 0. The test can let in a box that is just outside but does not drop one that is in
        // view.
        const Vec3 ve{std::fabs(view(0, 0)) * ex.x + std::fabs(view(0, 1)) * ex.y +
                          std::fabs(view(0, 2)) * ex.z,
                      std::fabs(view(1, 0)) * ex.x + std::fabs(view(1, 1)) * ex.y +
                          std::fabs(view(1, 2)) * ex.z,
                      std::fabs(view(2, 0)) * ex.x + std::fabs(view(2, 1)) * ex.y +
                          std::fabs(view(2, 2)) * ex.z};
        return !(c.x + ve.x < -halfW || c.x - ve.x > halfW || c.y + ve.y < -halfH ||
                 c.y - ve.y > halfH || c.z + ve.z < cam.nearClipPlane ||
                 c.z - ve.z > cam.farClipPlane);
    };
    auto consider = [&](uint32_t slot) {
        CullEntry& e = cull_[slot];
        // UpdateCulling has already run, so e.layer is a valid bit number here.
        if (!(mask & (1u << e.layer))) return;
        MeshRenderer* r = renderers_[slot];
        const Mesh* m = r->mesh ? r->mesh.get() : r->ResolvedMesh();
        if (!m) {
            --inMask;  // nothing to draw is neither drawn nor culled
            return;
        }
        if (m != e.mesh) {
            // Seen before its queue entry was handled: take its bounds now.
            Vec3 mn, mx;
            if (!r->WorldBounds(mn, mx)) return;
            e.center = (mn + mx) * 0.5f;
            e.extent = (mx - mn) * 0.5f;
            // This camera uses the fresh bounds, but the entry still sits in its old list until
            // the next UpdateCulling.
            Queue(slot);
        }
        Vec3 c;
        if (!inView(e.center, e.extent, c)) return;
        ++visible;
        visible_.push_back({r->sortingOrder, c.z, r->order_, r});
    };
    for (size_t i = 0; i < loose_.size(); ++i) consider(loose_[i]);
    for (const Bucket& b : buckets_) {
        if (!(b.layers & mask)) continue;
        Vec3 c;
        // One box test rejects the whole bucket; members are tested singly only when it passes.
        if (!inView((b.min + b.max) * 0.5f, (b.max - b.min) * 0.5f, c)) continue;
        for (uint32_t slot : b.slots) consider(slot);
    }
    stats_.culledRenderers += inMask - visible;
    // Painter's order: by sorting order, then farthest first, then creation order.
    std::sort(visible_.begin(), visible_.end(), [](const Visible& a, const Visible& b) {
        // Depth grows away from the camera, so larger values draw first. The order number makes
        // ties come out the same way every frame.
        if (a.sortingOrder != b.sortingOrder) return a.sortingOrder < b.sortingOrder;
        return a.depth != b.depth ? a.depth > b.depth : a.order < b.order;
    });
    stats_.visibleRenderers += visible_.size();

    // Brought into view space, where the face normals are computed. A zero direction falls back to
    // light coming from the camera.
    Vec3 toLight = view.TransformDirection(-light.direction);
    toLight = toLight.SqrLength() > 0 ? toLight.Normalized() : Vec3{0, 0, -1};
    batch_.clear();
    batchTexture_ = {};
    for (const Visible& v : visible_) {
        MeshRenderer& r = *v.renderer;
        const Mesh& mesh = *r.ResolvedMesh();
        const Material& mat = r.material;
        // An invalid texture is treated as none, so such meshes batch with the plain ones.
        const TextureId tex = renderer_.IsValid(mat.texture) ? mat.texture : TextureId{};
        // Only neighbours in draw order can share a batch, since regrouping would break the
        // painter's order: textures A, A, B, A take three draws.
        if (tex != batchTexture_) {
            Flush();
            batchTexture_ = tex;
        }
        const Mat4 mv = view * r.node().localToWorld();
        // Each position is transformed once, however many triangles use it.
        projected_.resize(mesh.positions.size());
        for (size_t i = 0; i < mesh.positions.size(); ++i)
            projected_[i] = mv.TransformPoint(mesh.positions[i]);
        const Color base = mat.color * r.tint;
        const bool hasUv = mesh.uvs.size() == mesh.positions.size();
        // A plain opaque mesh reaching past the whole view (a ground under everything) may
        // have a face that covers it, which is one rectangle fill instead of two triangles
        // as large as the view that the rasterizer walks pixel by pixel.
        bool mayCover = !tex && base.a == 255 && !projected_.empty();
        // A cheap bounding box test that rules out most meshes before faces are looked at;
        // coveringFace makes the real decision.
        if (mayCover) {
            Vec3 lo = projected_[0], hi = projected_[0];
            for (const Vec3& p : projected_) {
                lo = Min(lo, p);
                hi = Max(hi, p);
            }
            mayCover = lo.x * sx + bx < clip.x && hi.x * sx + bx > clip.x + clip.w &&
                       hi.y * sy + by < clip.y && lo.y * sy + by > clip.y + clip.h;
        }
        // A face's colour from its normal (either way round: double-sided faces too).
        auto shade = [&](Vec3 n) {
            // The normal is turned towards the camera, so the back of a double-sided face is lit
            // as the side that is seen.
            if (n.z >= 0) n = -n;
            float k = 1.f;
            if (mat.lit) {
                const float len = n.Length();
                const float diffuse = len > 0 ? std::max(0.f, Dot(n, toLight) / len) : 0.f;
                // With the default light, a face turned straight at it gets 0.5 + 0.5 = 1, and one
                // turned away keeps 0.5, so 200 becomes 100.
                k = light.ambient + light.intensity * diffuse;
            }
            return Color{Shade(base.r, k), Shade(base.g, k), Shade(base.b, k), base.a};
        };
        // Triangles t and t + 3 as the face (a, b, c), (a, c, d), when it covers the view.
        auto coveringFace = [&](size_t t, Color& col) {
            if (t + 5 >= mesh.indices.size()) return false;
            const int a = mesh.indices[t], b = mesh.indices[t + 1], c = mesh.indices[t + 2];
            // The two triangles must share the diagonal a to c, as indices 0, 1, 2, 0, 2, 3 do.
            // Other layouts are drawn as ordinary triangles.
            if (mesh.indices[t + 3] != a || mesh.indices[t + 4] != c) return false;
            const int d = mesh.indices[t + 5];
            const Vec3& pa = projected_[a];
            const Vec3 n = Cross(projected_[b] - pa, projected_[c] - pa);
            const Vec3 m = Cross(projected_[c] - pa, projected_[d] - pa);
            if (n.z >= 0 || m.z >= 0) return false;
            col = shade(n);
            // One fill has one colour, so a bent quad whose halves shade differently is refused.
            if (!(col == shade(m))) return false;
            auto px = [&](int i) {
                return Vec2{projected_[i].x * sx + bx, projected_[i].y * sy + by};
            };
            const Vec2 quad[4] = {px(a), px(b), px(c), px(d)};
            // Two pixels of margin: the rasterizer snaps corners to whole pixels.
            return QuadCovers(quad, clip, 2.f);
        };
        // Room for every triangle of the mesh, written through a count and cut back after.
        size_t used = batch_.size();
        // Sized before writing because out points into the batch; growing it inside the loop could
        // move the storage.
        batch_.resize(used + mesh.indices.size());
        for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
            const int i0 = mesh.indices[t], i1 = mesh.indices[t + 1], i2 = mesh.indices[t + 2];
            if (Color fill; mayCover && coveringFace(t, fill)) {
                batch_.resize(used);
                // What was gathered so far lies behind this face and must reach the renderer
                // first, or it would be drawn over the fill.
                Flush();
                used = 0;
                batch_.resize(mesh.indices.size());
                // Grown past the clip, which cuts it exactly where it cuts the triangles.
                renderer_.FillRect({clip.x - 2, clip.y - 2, clip.w + 4, clip.h + 4}, fill);
                stats_.triangles += 2;
                // Together with the loop's own step this skips both triangles of the face.
                t += 3;
                continue;
            }
            const Vec3& a = projected_[i0];
            const Vec3 n = Cross(projected_[i1] - a, projected_[i2] - a);
            // Depth grows away from the camera, so a normal with negative z faces it.
            if (n.z >= 0 && !mat.doubleSided) continue;  // facing away from the camera
            const Color col = shade(n);
            const int ids[3] = {i0, i1, i2};
            Vertex2D* out = batch_.data() + used;
            used += 3;
            for (int id : ids) {
                const Vec3& p = projected_[id];
                Vertex2D& vert = *out++;
                vert.x = p.x * sx + bx;
                vert.y = p.y * sy + by;
                vert.color = col;
                // Uvs are used only when there is one per position; otherwise indexing them by
                // vertex could run past the end.
                if (hasUv) {
                    const Vec2 uv = mat.TransformUv(mesh.uvs[id]);
                    vert.u = uv.x;
                    vert.v = uv.y;
                }
            }
            stats_.triangles++;
        }
        // Drops the room reserved for faces that were skipped, so Flush does not draw unwritten
        // vertices.
        batch_.resize(used);
    }
    // The last batch must go out while the clip is still in force.
    Flush();
    renderer_.PopClip();
}

}  // namespace engine

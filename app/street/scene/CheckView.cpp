#include "app/street/scene/CheckView.h"

#include <algorithm>
#include <cmath>

#include "app/core/GameManager.h"
#include "app/street/scene/GameSystem.h"
#include "engine/core/Engine.h"
#include "engine/render/Camera.h"
#include "engine/ui/CameraImage.h"

namespace {
// From the outer cells' centres: half a cell, the road ring and a little air.
constexpr float kMargin = 2.f;
// Blocks stand up to about this high; their tops stay in the frame too.
constexpr float kBlockHeight = 1.5f;
constexpr float kMinSize = 3;
}  // namespace

engine::Camera* CheckViewCamera(engine::Engine& e) {
    if (GameManager* gm = GameManager::instance)
        if (engine::Component* c = gm->checkCamera.Get())
            if (auto* cam = c->node().GetComponent<engine::Camera>()) return cam;
    // The view's root is off until a panel shows it: look among inactive nodes too.
    for (engine::Node* n : e.scenes().FindNodesNamed("CheckCamera"))
        if (auto* cam = n->GetComponent<engine::Camera>()) return cam;
    return nullptr;
}

void CheckView::Awake() {
    if (!GetComponent<engine::CameraImage>()) node().AddComponent<engine::CameraImage>();
}

void CheckView::OnEnable() {
    engine::CameraImage* img = image();
    engine::Camera* cam = CheckViewCamera(engine());
    if (!img || !cam) return;
    // The drag target; the main scene's input adds it too, whichever comes first.
    if (!cam->GetComponent<CheckCamera>()) cam->node().AddComponent<CheckCamera>();
    img->SetCamera(cam);
}

engine::CameraImage* CheckView::image() const {
    return GetComponent<engine::CameraImage>();
}

engine::Camera* CheckView::camera() const {
    engine::CameraImage* img = image();
    return img ? img->camera() : nullptr;
}

void CheckView::ShowStreet(const GirdDic* street) {
    if (GameSystem* gs = GameSystem::Instance) gs->RefreshOtherMap(street);
    Frame(street);
}

void CheckView::Frame(const GirdDic* street) {
    engine::Camera* cam = camera();
    if (!cam) cam = CheckViewCamera(engine());
    if (!cam) return;
    engine::Node& n = cam->node();
    const engine::Vec3 fwd = n.forward();
    if (fwd.y > -engine::kEpsilon) return;  // not looking down at the ground
    float minX = 0, maxX = 0, minZ = 0, maxZ = 0;
    bool any = false;
    if (street)
        for (const auto& [groupId, cells] : *street)
            for (const GirdPtr& c : cells) {
                if (!c) continue;
                const float x = static_cast<float>(c->posX), z = static_cast<float>(c->posZ);
                minX = any ? std::min(minX, x) : x;
                maxX = any ? std::max(maxX, x) : x;
                minZ = any ? std::min(minZ, z) : z;
                maxZ = any ? std::max(maxZ, z) : z;
                any = true;
            }
    minX -= kMargin;
    maxX += kMargin;
    minZ -= kMargin;
    maxZ += kMargin;
    const engine::Vec3 look{(minX + maxX) * 0.5f, 0, (minZ + maxZ) * 0.5f};
    // Keep the distance along the line of sight: move so the view's centre meets `look`.
    const engine::Vec3 pos = n.position();
    const engine::Vec3 ground = pos + fwd * (-pos.y / fwd.y);
    n.SetPosition(look + (pos - ground));

    float across = 0, upward = 0;
    const engine::Vec3 right = n.right(), up = n.up();
    for (float x : {minX, maxX})
        for (float z : {minZ, maxZ})
            for (float y : {0.f, kBlockHeight}) {
                const engine::Vec3 d = engine::Vec3{x, y, z} - look;
                across = std::max(across, std::abs(engine::Dot(d, right)));
                upward = std::max(upward, std::abs(engine::Dot(d, up)));
            }
    // The rectangle's shape, not the camera's: the target may not be sized yet.
    float aspect = cam->aspect();
    if (engine::CameraImage* img = image()) {
        const engine::RectF r = img->ScreenRect();
        if (r.w > 0 && r.h > 0) aspect = r.w / r.h;
    }
    const float fit = std::max(upward, across / std::max(aspect, engine::kEpsilon));
    const float size = std::clamp(fit, kMinSize, std::max(maxFrameSize, kMinSize));
    for (engine::Camera* c : n.GetComponentsInChildren<engine::Camera>(true))
        c->orthographicSize = size;
}

CheckCamera* CheckView::Dragged() const {
    if (GameManager* gm = GameManager::instance)
        if (auto* cc = dynamic_cast<CheckCamera*>(gm->checkCamera.Get())) return cc;
    engine::Camera* cam = camera();
    return cam ? cam->GetComponent<CheckCamera>() : nullptr;
}

// The view's camera sees the rectangle's points, not the window's.
void CheckView::OnBeginDrag(engine::PointerEventData& e) {
    CheckCamera* cc = Dragged();
    engine::CameraImage* img = image();
    if (!cc || !img) return;
    engine::PointerEventData local = e;
    local.position = img->ScreenToCamera(e.position);
    cc->OnBegin(local);
}

void CheckView::OnDrag(engine::PointerEventData& e) {
    CheckCamera* cc = Dragged();
    engine::CameraImage* img = image();
    if (!cc || !img) return;
    engine::PointerEventData local = e;
    local.position = img->ScreenToCamera(e.position);
    cc->OnMove(local);
}

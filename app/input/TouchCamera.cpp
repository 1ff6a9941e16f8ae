#include "app/input/TouchCamera.h"

#include <algorithm>
#include <cmath>

#include "app/core/ConfigMgr.h"
#include "app/core/GameManager.h"
#include "app/core/GameRoot.h"
#include "app/input/InputBase.h"
#include "app/input/InputDriver.h"
#include "app/input/StreetPort.h"
#include "app/input/TouchModel.h"
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UISystem.h"
#include "engine/window/Graphics.h"

namespace {
constexpr float kLookDistance = 600;
constexpr float kZoomSeconds = 0.3f;
constexpr float kMoveSeconds = 0.4f;
// Well under a pixel at the closest zoom, well over float rounding at the street's distances.
constexpr float kReachedDistance = 1e-3f;

// Nothing but the input mask (or no widget at all) is under the pointer.
bool PointerOnStreet(engine::Engine& e, engine::Vec2 p) {
    auto* ui = e.GetSubsystem<engine::UISystem>();
    engine::Node* top = ui ? ui->Raycast(p) : nullptr;
    return !top || engine::FindHandler<InputMask>(top);
}

bool GroundHit(engine::Engine& e, const engine::Ray& ray, engine::RaycastHit& hit) {
    auto* physics = e.GetSubsystem<engine::PhysicsWorld>();
    return physics && physics->Raycast(ray, hit, kPickDistance, kGroundMask) &&
           hit.node->CompareTag("Ground");
}
}  // namespace

bool OpenCameraScale() {
    if (GameRoot* root = GameRoot::Existing()) return root->configMgr.openCameraScale;
    return AppSettings::Instance().config.openCameraScale;
}

void TouchCamera::Awake() {
    mainCamera = GetComponent<engine::Camera>();
}

void TouchCamera::Start() {
    const engine::Vec3 pos = node().position();
    const engine::Vec3 fwd = node().forward();
    engine::RaycastHit hit;
    const engine::Vec3 look =
        GroundHit(engine(), {pos, fwd}, hit) ? hit.point : pos + fwd * kLookDistance;
    recordOffset = look - pos;
}

engine::Vec3 TouchCamera::ScreenToWorld(engine::Vec3 screen) const {
    return mainCamera ? mainCamera->ScreenToWorldPoint(screen) : engine::Vec3{};
}

void TouchCamera::OnBegin(InputBase& input) {
    touchStartWorldPos = ScreenToWorld(input.touchStartPos);
}

void TouchCamera::OnMove(InputBase& input) {
    if (isSystem) return;
    const engine::Vec3 w = ScreenToWorld(input.touchPos) - node().position();
    targetPos = touchStartWorldPos - w;
}

bool TouchCamera::ClampMove(engine::Vec3 pos) const {
    engine::RaycastHit hit;
    return GroundHit(engine(), {pos, node().forward()}, hit);
}

void TouchCamera::LateUpdate() {
    if (isSystem || targetPos == engine::Vec3{}) return;
    // Reached: drop the target, or every still frame after a touch would probe the ground.
    // The ease only creeps closer by then (and may stall a few float steps short).
    if ((targetPos - node().position()).SqrLength() <= kReachedDistance * kReachedDistance) {
        targetPos = {};
        return;
    }
    const engine::Vec3 p =
        engine::Lerp(node().position(), targetPos, moveSpeed * engine().time().deltaTime());
    // Out of bounds: stay put this frame; the target stays set.
    if (ClampMove(p)) node().SetPosition(p);
}

int TouchCamera::PlaneSteps() const {
    StreetPort& port = StreetPort::Current();
    engine::Node* plane = port.plane ? port.plane() : nullptr;
    const int n = plane ? static_cast<int>(plane->localScale().x / 10) : 1;
    return std::max(n, 1);
}

void TouchCamera::Zoom(float enlarge) {
    if (!mainCamera) return;
    const float n = static_cast<float>(PlaneSteps());
    const float s = mainCamera->orthographicSize;
    scaleSpeed = defultScaleSpeed * n +
                 (8 * n - defultScaleSpeed * n) * (s - kMinSize) / (kHomeSize * n - kMinSize);
    const float next = s - scaleSpeed * enlarge * engine().time().deltaTime();
    mainCamera->orthographicSize = std::clamp(next, kMinSize, kHomeSize * n);
}

void TouchCamera::Update() {
    if (isSystem || !OpenCameraScale()) return;
    engine::Graphics g = engine::FindGraphics(engine());
    if (!g.window) return;
    const engine::Input& in = g.input();
    const engine::Touch* fingers[2] = {};
    int down = 0;
    for (const engine::Touch& t : in.Touches()) {
        if (t.phase == engine::TouchPhase::Ended || t.phase == engine::TouchPhase::Cancelled)
            continue;
        if (down < 2) fingers[down] = &t;
        ++down;
    }
    if (down == 2) {
        const engine::Vec2 p1 = fingers[0]->position, p2 = fingers[1]->position;
        if (!(touchPos1 == engine::Vec2{}) && !(touchPos2 == engine::Vec2{}))
            Zoom(engine::Distance(p1, p2) - engine::Distance(touchPos1, touchPos2));
        touchPos1 = p1;
        touchPos2 = p2;
    } else {
        touchPos1 = touchPos2 = {};
    }
    // Desktop: the wheel zooms through the same step; one notch away from the user zooms in.
    if (in.Wheel().y != 0 && PointerOnStreet(engine(), in.PointerPosition()))
        Zoom(in.Wheel().y * wheelStep);
}

void TouchCamera::DoOrthographicSize(float size) {
    if (!OpenCameraScale() || !mainCamera) return;
    if (auto* tweens = engine().GetSubsystem<engine::TweenSystem>())
        tweens->OrthoSize(mainCamera, size, kZoomSeconds);
    else
        mainCamera->orthographicSize = size;
}

void TouchCamera::DoMoveTarget(engine::Vec3 pos) {
    isSystem = true;
    targetPos = {};
    const engine::Vec3 end = pos - recordOffset;
    auto* tweens = engine().GetSubsystem<engine::TweenSystem>();
    if (!tweens) {
        node().SetPosition(end);
        isSystem = false;
        return;
    }
    engine::Handle<engine::Component> self(this);
    tweens->Move(&node(), end, kMoveSeconds).OnComplete([self] {
        if (auto* c = static_cast<TouchCamera*>(self.Get())) c->isSystem = false;
    });
}

void CheckCamera::Awake() {
    mainCamera = GetComponent<engine::Camera>();
    startPos = node().position();
}

void CheckCamera::OnDisable() {
    node().SetPosition(startPos);
}

void CheckCamera::OnBegin(const engine::PointerEventData& e) {
    if (mainCamera)
        touchStartWorldPos = mainCamera->ScreenToWorldPoint({e.position.x, e.position.y, 0});
}

void CheckCamera::OnMove(const engine::PointerEventData& e) {
    if (!mainCamera) return;
    const engine::Vec3 w =
        mainCamera->ScreenToWorldPoint({e.position.x, e.position.y, 0}) - node().position();
    node().SetPosition(touchStartWorldPos - w);
}

namespace {
CheckCamera* ViewCamera() {
    GameManager* gm = GameManager::instance;
    return gm ? dynamic_cast<CheckCamera*>(gm->checkCamera.Get()) : nullptr;
}
}  // namespace

void IDragCheckCamera::OnBeginDrag(engine::PointerEventData& e) {
    if (CheckCamera* c = ViewCamera()) c->OnBegin(e);
}

void IDragCheckCamera::OnDrag(engine::PointerEventData& e) {
    if (CheckCamera* c = ViewCamera()) c->OnMove(e);
}

void UILook::Awake() {
    engine::Camera* cam = InputDriver::instance ? InputDriver::instance->mainCamera() : nullptr;
    if (!cam) cam = engine().FindObjectOfType<engine::Camera>();
    if (cam) cameraTra = &cam->node();
}

void UILook::Update() {
    engine::Node* cam = cameraTra.Get();
    if (!cam) return;
    const engine::Vec3 to = cam->position() - node().position();
    if (to.SqrLength() > engine::kEpsilon)
        node().SetRotation(engine::Quat::LookRotation(to.Normalized()));
}

/*
 * Moves and zooms the street camera, and holds the small components for the second camera and for
 * labels. A drag only sets a target; LateUpdate eases towards it and asks ClampMove before each
 * step. The bounds tests work on the ground: LookPoint and ReachPerSize turn position and size
 * into the area seen, which is compared with the street's bounds and the ground's colliders.
 * FrameStreet and DoMoveTarget animate the camera themselves and set isSystem meanwhile, which
 * holds off drags, pinches and the easing. The tweens' callbacks clear it again.
 */
#include "app/input/TouchCamera.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/core/ConfigMgr.h"
#include "app/core/GameManager.h"
#include "app/core/GameRoot.h"
#include "app/input/InputBase.h"
#include "app/input/InputDriver.h"
#include "app/input/StreetPort.h"
#include "app/input/TouchModel.h"
#include "app/street/model/StreetRules.h"
#include "app/street/scene/GameSystem.h"
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UISystem.h"
#include "engine/window/Graphics.h"

namespace {
// Stands in for the distance to the ground when the first cast along the view meets none.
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

// Succeeds only if the hit reported under the ground mask also carries the tag; without physics
// there is no hit.
bool GroundHit(engine::Engine& e, const engine::Ray& ray, engine::RaycastHit& hit) {
    auto* physics = e.GetSubsystem<engine::PhysicsWorld>();
    return physics && physics->Raycast(ray, hit, kPickDistance, kGroundMask) &&
           hit.node->CompareTag("Ground");
}

using Area = TouchCamera::Area;

// A border is ordered max z, min z, min x, max x. For example {4, -2, 0, 6} widened by 2.5 gives x
// from -2.5 to 8.5 and z from -4.5 to 6.5.
Area Widened(const Border& b, float by) {
    return {b[2] - by, b[3] + by, b[1] - by, b[0] + by};
}

engine::Vec3 Centre(const Area& a) {
    return {(a.minX + a.maxX) * 0.5f, 0, (a.minZ + a.maxZ) * 0.5f};
}

// How far p lies outside a along x and along z, the larger of the two.
float Outside(const Area& a, float x, float z) {
    // Inside the range both differences are negative or zero, so 0 wins. For x and z both from 0
    // to 10, the point (13, -1) gives 3 and 1, hence 3.
    const float dx = std::max({a.minX - x, x - a.maxX, 0.f});
    const float dz = std::max({a.minZ - z, z - a.maxZ, 0.f});
    return std::max(dx, dz);
}

// The group whose centre lies nearest the street's centre (the first on ties).
const GirdList* CentralGroup(const GirdDic& street, engine::Vec3 centre) {
    const GirdList* best = nullptr;
    float bestDistance = 0;
    for (const auto& [id, cells] : street) {
        // An empty group has no cells to take a border from.
        if (cells.empty()) continue;
        const Area g = Widened(StreetRules::GetGroupBorder(cells), 0);
        const float d = (Centre(g) - centre).SqrLength();
        if (!best || d < bestDistance) {
            best = &cells;
            bestDistance = d;
        }
    }
    return best;
}

// Slack for float rounding in the bounds tests.
constexpr float kSlack = 1e-3f;
}  // namespace

bool OpenCameraScale() {
    if (GameRoot* root = GameRoot::Existing()) return root->configMgr.openCameraScale;
    return AppSettings::Instance().config.openCameraScale;
}

void TouchCamera::Awake() {
    mainCamera = GetComponent<engine::Camera>();
    // The hook holds a handle instead of this, so a call after the camera is destroyed does
    // nothing. The frameStreet setting is read on each call.
    GameSystem::HooksOf(engine()).showStreet =
        [self = engine::Handle<TouchCamera>(this)](bool animate) {
            TouchCamera* cam = self.Get();
            if (cam && AppSettings::Instance().frameStreet) cam->FrameStreet(animate);
        };
}

// Records the way from the camera to the point it looks at, which DoMoveTarget later subtracts. It
// is taken once, so it fits only while the camera keeps its height and rotation.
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

// The world point under the finger becomes the grabbed point that OnMove keeps there.
void TouchCamera::OnBegin(InputBase& input) {
    touchStartWorldPos = ScreenToWorld(input.touchStartPos);
    // The street may have grown since the last pan.
    RefreshPanArea();
}

void TouchCamera::OnMove(InputBase& input) {
    if (isSystem) return;
    const engine::Vec3 w = ScreenToWorld(input.touchPos) - node().position();
    // w is the pointer's world point relative to the camera, so it does not change as the camera
    // eases along. With the grabbed point at x 10 and w at x 4, the camera has to stand at x 6 to
    // bring that point back under the finger.
    targetPos = touchStartWorldPos - w;
}

const GirdDic* TouchCamera::Street() const {
    if (streetSource) return streetSource();
    return GameSystem::Instance ? &GameSystem::Instance->Map().girdDic : nullptr;
}

// With no border the area is cleared, and ClampMove falls back to casting for the ground.
void TouchCamera::RefreshPanArea() {
    const GirdDic* street = Street();
    const auto border = street ? StreetRules::GetMapBorder(*street) : std::nullopt;
    if (border)
        panArea_ = Widened(*border, kStreetMargin);
    else
        panArea_.reset();
}

// Follows the line of sight until its height is 0. From height 12 with forward (0, -0.6, 0.8) that
// is 20 units along, so the look point lies 16 further in z. The early return also avoids dividing
// by a height change near zero.
engine::Vec3 TouchCamera::LookPoint(engine::Vec3 pos) const {
    const engine::Vec3 fwd = node().forward();
    if (fwd.y > -engine::kEpsilon) return {pos.x, 0, pos.z};  // not looking down
    return pos + fwd * (-pos.y / fwd.y);
}

engine::Vec2 TouchCamera::ReachPerSize() const {
    const engine::Vec3 fwd = node().forward();
    if (!mainCamera || fwd.y > -engine::kEpsilon) return {};
    // A view-plane axis, slid along the line of sight down to the ground.
    auto onGround = [&](engine::Vec3 axis) { return axis - fwd * (axis.y / fwd.y); };
    const engine::Vec3 r = onGround(node().right()) * mainCamera->aspect();
    const engine::Vec3 u = onGround(node().up());
    return {std::abs(r.x) + std::abs(u.x), std::abs(r.z) + std::abs(u.z)};
}

// Joins the active box colliders of the plane and its direct children into one rectangle. Corners
// go through the node's transform, so scale and rotation count. No result means there is no plane
// or no such collider.
std::optional<Area> TouchCamera::GroundArea() const {
    StreetPort& port = StreetPort::Current(engine());
    engine::Node* plane = port.plane ? port.plane() : nullptr;
    if (!plane) return std::nullopt;
    std::optional<Area> area;
    auto add = [&](engine::Node* n) {
        const auto* box = n->GetComponent<engine::BoxCollider>();
        if (!box || !n->activeInHierarchy()) return;
        for (float sx : {-0.5f, 0.5f})
            for (float sz : {-0.5f, 0.5f}) {
                const engine::Vec3 p = n->TransformPoint(
                    box->center + engine::Vec3{box->size.x * sx, 0, box->size.z * sz});
                // Starts from the first corner, because a zeroed area would wrongly take in the
                // world origin.
                if (!area) area = Area{p.x, p.x, p.z, p.z};
                area->minX = std::min(area->minX, p.x);
                area->maxX = std::max(area->maxX, p.x);
                area->minZ = std::min(area->minZ, p.z);
                area->maxZ = std::max(area->maxZ, p.z);
            }
    };
    add(plane);
    for (std::size_t i = 0; i < plane->childCount(); ++i) add(plane->GetChild(i));
    return area;
}

float TouchCamera::PastGround(engine::Vec3 pos, float size) const {
    const auto ground = GroundArea();
    // Infinity marks an unknown ground; ClampMove relies on how it compares.
    if (!ground) return std::numeric_limits<float>::infinity();
    const engine::Vec3 look = LookPoint(pos);
    const engine::Vec2 reach = ReachPerSize() * size;
    return std::max({ground->minX - (look.x - reach.x), (look.x + reach.x) - ground->maxX,
                     ground->minZ - (look.z - reach.y), (look.z + reach.y) - ground->maxZ, 0.f});
}

bool TouchCamera::ClampMove(engine::Vec3 pos) const {
    const float size = mainCamera ? mainCamera->orthographicSize : 0;
    const engine::Vec3 here = node().position();
    const float past = PastGround(pos, size);
    // When the ground is unknown both sides are infinite, the comparison is false and the decision
    // passes to the street's bounds or the cast below. Otherwise a view already past the edge may
    // still move as long as it does not get worse.
    if (past > kSlack && past > PastGround(here, size) + kSlack) return false;
    if (!panArea_) {
        engine::RaycastHit hit;
        return GroundHit(engine(), {pos, node().forward()}, hit);
    }
    const engine::Vec3 to = LookPoint(pos), from = LookPoint(here);
    const float out = Outside(*panArea_, to.x, to.z);
    return out <= kSlack || out <= Outside(*panArea_, from.x, from.z) + kSlack;
}

// On each side, the distance to the ground's edge divided by the reach per size is the largest
// size that fits. With 20 units left in x and a reach of 2 per size, the limit is 10. The smallest
// of these and the zoom bound wins, but the result does not drop below kMinSize, even where that
// view passes the edge.
float TouchCamera::MaxSizeAt(engine::Vec3 look) const {
    float size = kHomeSize * static_cast<float>(PlaneSteps());
    const auto ground = GroundArea();
    const engine::Vec2 per = ReachPerSize();
    if (ground) {
        if (per.x > engine::kEpsilon)
            size =
                std::min({size, (ground->maxX - look.x) / per.x, (look.x - ground->minX) / per.x});
        if (per.y > engine::kEpsilon)
            size =
                std::min({size, (ground->maxZ - look.z) / per.y, (look.z - ground->minZ) / per.y});
    }
    return std::max(size, kMinSize);
}

float TouchCamera::MaxSize() const {
    return MaxSizeAt(LookPoint(node().position()));
}

void TouchCamera::FrameStreet(bool animate) {
    RefreshPanArea();
    const GirdDic* street = Street();
    if (!mainCamera || !panArea_ || !street) return;
    const Area& area = *panArea_;
    engine::Vec3 look = Centre(area);
    // The size at which the bounds fit: their corners' offsets across and up the view.
    const engine::Vec3 right = node().right(), up = node().up();
    float across = 0, upward = 0;
    for (float x : {area.minX, area.maxX})
        for (float z : {area.minZ, area.maxZ}) {
            const engine::Vec3 d = engine::Vec3{x, 0, z} - look;
            across = std::max(across, std::abs(engine::Dot(d, right)));
            upward = std::max(upward, std::abs(engine::Dot(d, up)));
        }
    // The view's half width is size times aspect, so the sideways extent is divided by the aspect.
    // With 6 upward, 16 across and an aspect of 2, the fit is 8.
    const float fit = std::max(upward, across / std::max(mainCamera->aspect(), engine::kEpsilon));
    const bool zoom = OpenCameraScale();
    // With zoom off the present size is the only one available, so it decides whether the street
    // fits.
    const float largest = zoom ? frameSize : mainCamera->orthographicSize;
    float size = zoom ? std::clamp(fit, kMinSize, std::max(frameSize, kMinSize))
                      : mainCamera->orthographicSize;
    if (fit > largest + kSlack) {
        if (const GirdList* group = CentralGroup(*street, look))
            look = Centre(Widened(StreetRules::GetGroupBorder(*group), 0));
        size = largest;
    }
    // Comes after the choice of centre, because the room left to the ground's edge depends on it.
    if (zoom) size = std::min(size, MaxSizeAt(look));

    const engine::Vec3 pos = node().position();
    // The offset from camera to look point stays the same at a fixed height and rotation, so
    // subtracting it from the new look point keeps the camera's height.
    const engine::Vec3 end = look - (LookPoint(pos) - pos);
    // A target left over from a drag would pull the camera back once isSystem is cleared.
    targetPos = {};
    auto* tweens = engine().GetSubsystem<engine::TweenSystem>();
    if (!animate || !tweens) {
        node().SetPosition(end);
        mainCamera->orthographicSize = size;
        return;
    }
    isSystem = true;
    if (zoom) tweens->OrthoSize(mainCamera, size, kMoveSeconds);
    // The camera may be destroyed before the tween ends, so the callback goes through a handle.
    engine::Handle<engine::Component> self(this);
    tweens->Move(&node(), end, kMoveSeconds).OnComplete([self] {
        if (auto* c = static_cast<TouchCamera*>(self.Get())) c->isSystem = false;
    });
}

// Runs after the frame's updates. The size limit applies during system moves as well; the easing
// does not.
void TouchCamera::LateUpdate() {
    // Whatever moved the camera, resized the view or shrank the ground: no view past it.
    if (mainCamera) {
        const float largest = MaxSize();
        if (mainCamera->orthographicSize > largest + kSlack) mainCamera->orthographicSize = largest;
    }
    if (isSystem || targetPos == engine::Vec3{}) return;
    // Reached: drop the target, or every still frame after a touch would probe the ground.
    // The ease only creeps closer by then (and may stall a few float steps short).
    if ((targetPos - node().position()).SqrLength() <= kReachedDistance * kReachedDistance) {
        targetPos = {};
        return;
    }
    // At 60 frames a second and the default speed, each frame covers about 0.13 of the remaining
    // way.
    const engine::Vec3 p =
        engine::Lerp(node().position(), targetPos, moveSpeed * engine().time().deltaTime());
    // Out of bounds: stay put this frame; the target stays set.
    if (ClampMove(p)) node().SetPosition(p);
}

// A scale of 35 gives 3; a missing plane or a scale below 10 gives 1.
int TouchCamera::PlaneSteps() const {
    StreetPort& port = StreetPort::Current(engine());
    engine::Node* plane = port.plane ? port.plane() : nullptr;
    const int n = plane ? static_cast<int>(plane->localScale().x / 10) : 1;
    return std::max(n, 1);
}

// The speed rises linearly from defultScaleSpeed * n at kMinSize to 8 * n at kHomeSize * n. With n
// = 1 and the default factor, that is 0.005 at size 3 and about 4 at 76.5. A positive enlarge
// shrinks the size, which zooms in.
void TouchCamera::Zoom(float enlarge) {
    if (!mainCamera) return;
    const float n = static_cast<float>(PlaneSteps());
    const float s = mainCamera->orthographicSize;
    scaleSpeed = defultScaleSpeed * n +
                 (8 * n - defultScaleSpeed * n) * (s - kMinSize) / (kHomeSize * n - kMinSize);
    const float next = s - scaleSpeed * enlarge * engine().time().deltaTime();
    // Zooming out ends before the view reaches past the ground (or the zoom bound).
    mainCamera->orthographicSize = std::clamp(next, kMinSize, std::max({s, MaxSize(), kMinSize}));
}

void TouchCamera::Update() {
    if (isSystem || !OpenCameraScale()) return;
    engine::Graphics g = engine::FindGraphics(engine());
    if (!g.window) return;
    const engine::Input& in = g.input();
    // Only the first two live touches are kept, but all are counted, so a third finger ends the
    // pinch.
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
        // Zero positions mean no earlier pair, so the first frame of a pinch only records where
        // the fingers are. Without this the whole finger distance would count as one jump.
        if (!(touchPos1 == engine::Vec2{}) && !(touchPos2 == engine::Vec2{}))
            Zoom(engine::Distance(p1, p2) - engine::Distance(touchPos1, touchPos2));
        touchPos1 = p1;
        touchPos2 = p2;
    } else {
        // Forgets the pair, so the next pinch does not measure from the old one.
        touchPos1 = touchPos2 = {};
    }
    // Desktop: the wheel zooms through the same step; one notch away from the user zooms in.
    if (in.Wheel().y != 0 && PointerOnStreet(engine(), in.PointerPosition()))
        Zoom(in.Wheel().y * wheelStep);
}

// Only the upper bound is applied here, so DoMaxOrthographicSize may ask for kHomeSize and get the
// largest size that fits the ground.
void TouchCamera::DoOrthographicSize(float size) {
    if (!OpenCameraScale() || !mainCamera) return;
    size = std::min(size, MaxSize());
    if (auto* tweens = engine().GetSubsystem<engine::TweenSystem>())
        tweens->OrthoSize(mainCamera, size, kZoomSeconds);
    else
        mainCamera->orthographicSize = size;
}

// Takes the ground point to look at, not the camera's position. The drag target is dropped so that
// the easing does not undo the move. Without a tween system the camera jumps and isSystem is
// cleared at once.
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

// Undoes the drags, so the view starts from its original place when it is next enabled.
void CheckCamera::OnDisable() {
    node().SetPosition(startPos);
}

void CheckCamera::OnBegin(const engine::PointerEventData& e) {
    if (mainCamera)
        touchStartWorldPos = mainCamera->ScreenToWorldPoint({e.position.x, e.position.y, 0});
}

// The same grab as in TouchCamera, but the camera moves at once, with no easing and no bounds.
void CheckCamera::OnMove(const engine::PointerEventData& e) {
    if (!mainCamera) return;
    const engine::Vec3 w =
        mainCamera->ScreenToWorldPoint({e.position.x, e.position.y, 0}) - node().position();
    node().SetPosition(touchStartWorldPos - w);
}

namespace {
// The manager stores a plain component handle, so the cast checks the type; the result is null
// when nothing is set, and drags then do nothing.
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

// Prefers the camera that input drives and otherwise takes one found in the scene. It is looked up
// once and held by handle, so Update stops turning the label if the camera goes away.
void UILook::Awake() {
    engine::Camera* cam = InputDriver::instance ? InputDriver::instance->mainCamera() : nullptr;
    if (!cam) cam = engine().FindObjectOfType<engine::Camera>();
    if (cam) cameraTra = &cam->node();
}

void UILook::Update() {
    engine::Node* cam = cameraTra.Get();
    if (!cam) return;
    const engine::Vec3 to = cam->position() - node().position();
    // Skipped when label and camera coincide, as there is no direction to face then.
    if (to.SqrLength() > engine::kEpsilon)
        node().SetRotation(engine::Quat::LookRotation(to.Normalized()));
}

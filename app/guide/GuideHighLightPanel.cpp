/*
 * Ties the highlight's three parts together: the mask, the finger and the touch test. The target
 * setters pass the rectangle to a mask controller and keep it in rectTarget, which
 * IsRaycastLocationValid and LateUpdate read. When a tag is set, LateUpdate projects the tagged
 * object's collider onto the screen and moves rectTarget over it; the mask controllers measure
 * their target again in their own Update, so the hole comes along.
 */
#include "app/guide/GuideHighLightPanel.h"

#include <algorithm>
#include <cmath>

#include "app/input/InputDriver.h"
#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"

void GuideHighLightPanel::SetCircleTarget(engine::RectTransform* target) {
    // The false selects the spring in the controller's Update instead of the timed routine, with
    // 0.5 as its smoothing time.
    if (CircleGuidanceController* c = circleGuidanceController.Get())
        c->SetTarget(target, false, 0.5f);
    rectTarget = target;
}

void GuideHighLightPanel::SetRectTarget(engine::RectTransform* target) {
    // The circle's node is switched off so that two masks do not darken the screen together.
    if (CircleGuidanceController* c = circleGuidanceController.Get()) c->node().SetActive(false);
    if (RectGuidanceController* r = rectGuidanceController.Get()) {
        r->node().SetActive(true);
        r->SetTarget(target, false, 0.5f);
    }
    rectTarget = target;
}

void GuideHighLightPanel::ShowFinger(engine::Vec3 pos) {
    engine::Node* finger = fingerObj.Get();
    if (!finger) return;
    if (auto* rt = finger->GetComponent<engine::RectTransform>()) {
        // Both anchors at the parent's bottom-left corner make pos count from there; pos.z is not
        // used.
        rt->SetAnchors({0, 0}, {0, 0});
        rt->SetAnchoredPosition({pos.x, pos.y});
    }
    finger->SetActive(true);
}

void GuideHighLightPanel::HideFinger() {
    if (engine::Node* finger = fingerObj.Get()) finger->SetActive(false);
}

void GuideHighLightPanel::FollowStreetTag(std::string tag, float padding) {
    followTag_ = std::move(tag);
    followPadding_ = padding;
}

bool GuideHighLightPanel::IsRaycastLocationValid(engine::Vec2 p) const {
    const engine::RectTransform* target = rectTarget.Get();
    // The test uses the target's rectangle, not the drawn hole, so a touch inside the circle but
    // beside the rectangle is still taken by the panel.
    return !target || !target->worldRect().Contains(p);
}

void GuideHighLightPanel::OnExit() {
    followTag_.clear();
    UIBase::OnExit();
}

namespace {

// The screen rectangle (pixels, bottom-left origin) of a collider's box; false when it is
// behind the camera.
bool ScreenBox(const engine::Camera& cam, const engine::BoxCollider& c, engine::UiRect& out) {
    const engine::Vec3 lo = c.worldMin(), hi = c.worldMax();
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    bool front = false;
    for (int i = 0; i < 8; ++i) {
        // The three bits of i pick low or high per axis, which visits all eight corners: i = 5
        // takes hi.x, lo.y, hi.z.
        const engine::Vec3 s =
            cam.WorldToScreenPoint({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
        // One corner in front of the camera is enough for the box to count.
        front = front || s.z > 0;
        x0 = std::min(x0, s.x);
        y0 = std::min(y0, s.y);
        x1 = std::max(x1, s.x);
        y1 = std::max(y1, s.y);
    }
    out = {x0, y0, x1 - x0, y1 - y0};
    return front;
}

}  // namespace

void GuideHighLightPanel::LateUpdate() {
    engine::RectTransform* target = rectTarget.Get();
    InputDriver* driver = InputDriver::instance;
    engine::Camera* cam = driver ? driver->mainCamera() : nullptr;
    if (followTag_.empty() || !target || !cam) return;
    // Collider bounds are brought up to date by queries only; this reads them directly.
    if (auto* physics = engine().GetSubsystem<engine::PhysicsWorld>()) physics->SyncTransforms();
    // The first usable object wins and ends the method; if there is none, the target stays where
    // it was last put.
    for (engine::Node* n : engine().scenes().FindNodesWithTag(followTag_)) {
        auto* col = n->GetComponent<engine::BoxCollider>();
        if (!n->activeInHierarchy() || !col || !col->isActiveAndEnabled()) continue;
        engine::UiRect box;
        if (!ScreenBox(*cam, *col, box)) continue;
        engine::RectTransform* parent = target->parentRect();
        engine::Canvas* canvas = target->canvas();
        const float s = canvas ? canvas->scaleFactor() : 1.f;
        const engine::UiRect area = parent ? parent->worldRect() : engine::UiRect{};
        // Anchored at the parent's bottom-left corner, centred on the object.
        target->SetAnchors({0, 0}, {0, 0});
        target->SetPivot({0.5f, 0.5f});
        // Pixels become canvas units, less the parent's origin: box.x 200 and box.w 100 at scale 2
        // with area.x 0 give 100 + 25 = 125.
        target->SetAnchoredPosition(
            {box.x / s + box.w / s / 2 - area.x, box.y / s + box.h / s / 2 - area.y});
        // With both anchors on one point the size delta is the full size: 100 pixels at scale 2
        // with padding 12 give 50 + 24 = 74.
        target->SetSizeDelta({box.w / s + 2 * followPadding_, box.h / s + 2 * followPadding_});
        return;
    }
}

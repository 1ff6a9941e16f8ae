/*
 * Casts a ray from the first finger into the scene and serves the click and drag receivers it
 * meets. A press collects the receivers into two lists and starts the drags, movement feeds the
 * drags and may drop the clicks, and a release fires the clicks that are left. Between frames the
 * lists hold raw interface pointers, so the handle stored beside each one must be checked before
 * the call.
 */
#include "app/input/RayCastMgr.h"

#include <cmath>

#include "app/core/GameRoot.h"
#include "app/input/InputDriver.h"
#include "app/ui/UIManager.h"
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/window/Graphics.h"

namespace {
// The game's own configuration wins once a GameRoot exists; before that the application settings
// decide.
bool RayCastOn() {
    if (GameRoot* root = GameRoot::Existing()) return root->configMgr.rayCast;
    return AppSettings::Instance().config.rayCast;
}

// Prefers the driver's street camera and falls back to a camera found in the scene, so the result
// may still be null.
engine::Camera* MainCamera(engine::Engine& e) {
    if (InputDriver* d = InputDriver::instance)
        if (engine::Camera* c = d->mainCamera()) return c;
    return e.FindObjectOfType<engine::Camera>();
}

template <class I>
I* Find(engine::Node& n) {
    return n.GetComponent<I>();
}
}  // namespace

void RayCastMgr::Update() {
    if (!RayCastOn()) return;
    if (UIManager* ui = UIManager::Existing(); ui && ui->BolckMouse) return;
    engine::Graphics g = engine::FindGraphics(engine());
    if (!g.window || !g.physics) return;
    const engine::Input& in = g.input();
    if (in.PointerOverUI() || in.TouchCount() == 0) return;
    const engine::Touch& t = in.Touches()[0];
    const engine::Vec3 pos{t.position.x, t.position.y, 0};
    std::vector<engine::RaycastHit> hits;
    switch (t.phase) {
        case engine::TouchPhase::Began: {
            touchDatas.clear();
            engine::Camera* cam = MainCamera(engine());
            if (!cam) return;
            if (g.physics->RaycastAll(cam->ScreenPointToRay(t.position), hits, kReach,
                                      engine::kAllLayers) == 0)
                break;
            touchDrags.clear();
            // All hits along the ray are taken, not just the nearest, so an object behind another
            // one also gets its click or drag.
            for (const engine::RaycastHit& h : hits) {
                TouchData data{pos, h.point, nullptr, {}};
                if (auto* click = Find<ITouchClick>(*h.node)) {
                    TouchData c = data;
                    c.touchClick = click;
                    // The interface has no lifetime tracking of its own; the cast finds the
                    // component behind it, which a handle can watch.
                    c.receiver = dynamic_cast<engine::Component*>(click);
                    touchDatas.push_back(c);
                }
                if (auto* drag = Find<ITouchDrag>(*h.node)) {
                    engine::Handle<engine::Component> owner(dynamic_cast<engine::Component*>(drag));
                    drag->OnBeginDrag(data);
                    touchDrags.push_back({data, drag, owner});
                }
            }
            startTouchPos = pos;
            break;
        }
        case engine::TouchPhase::Moved:
            for (DragData& d : touchDrags) {
                if (!d.receiver.Alive()) continue;
                // Only touchPos follows the finger; point stays where the ray met the object at
                // the press.
                TouchData data = d.touchData;
                data.touchPos = pos;
                d.touchDrag->OnDrag(data);
            }
            // With touchSomness 1, a shift of 0.5 pixels keeps the clicks and a shift of 1 drops
            // them. Moving back does not restore them, since the list is now empty.
            if (std::fabs(pos.x - startTouchPos.x) >= touchSomness ||
                std::fabs(pos.y - startTouchPos.y) >= touchSomness)
                touchDatas.clear();
            break;
        case engine::TouchPhase::Ended:
        case engine::TouchPhase::Cancelled: {
            startTouchPos = {};
            engine::Camera* cam = MainCamera(engine());
            if (!cam) return;
            g.physics->RaycastAll(cam->ScreenPointToRay(t.position), hits, kReach,
                                  engine::kAllLayers);
            for (const engine::RaycastHit& h : hits)
                if (auto* drag = Find<ITouchDrag>(*h.node))
                    drag->OnEndDrag({pos, h.point, nullptr, {}});
            // Receivers may change the lists; walk a copy.
            const std::vector<TouchData> clicks = std::move(touchDatas);
            touchDrags.clear();
            touchDatas.clear();
            for (const TouchData& d : clicks)
                if (d.receiver.Alive()) d.touchClick->OnClick(d);
            break;
        }
        case engine::TouchPhase::Stationary:
            break;
    }
}

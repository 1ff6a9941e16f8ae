/*
 * Makes nodes hop on MotionMgr's steps. Hop notes the node's parent and local position, runs a
 * parabola whose target is its own start, and restores the noted position at the end. Each step
 * first checks that the node is still the one meant, and otherwise ends the hop without touching
 * it.
 */
#include "app/anim/Arrival.h"

#include "app/anim/AnimationMgr.h"

namespace {

class HopMotion : public ParabolaMotion {
public:
    Arrival::StillOurs stillOurs;
    engine::Handle<engine::Node> parent;
    engine::Vec3 rest;

    // Without a stillOurs check, being active under the same parent is enough.
    bool Ours() const {
        engine::Node* n = currValue.Get();
        return n && !n->destroying() && n->activeInHierarchy() && n->parent() == parent.Get() &&
               (!stillOurs || stillOurs());
    }
    void ExecuteMotion(float dt) override {
        if (isDone) return;
        if (!Ours()) {
            complete = nullptr;  // given away: whoever has it now places it
            isDone = true;
            return;
        }
        ParabolaMotion::ExecuteMotion(dt);
    }
    void Clear() override {
        ParabolaMotion::Clear();
        stillOurs = nullptr;
        parent = nullptr;
    }
};

// Waits one step, then looks for what to hop.
class FindThenHop : public Motion {
public:
    std::function<Arrival::Found()> find;
    void ExecuteMotion(float) override {
        if (isDone) return;
        isDone = true;
        if (!find) return;
        // Hops added during this step first move on the next one, since OnUpdate is walking a
        // snapshot.
        for (auto& [node, check] : find()) Arrival::Hop(node, std::move(check));
    }
    void Clear() override {
        Motion::Clear();
        find = nullptr;
    }
};

}  // namespace

namespace Arrival {

std::shared_ptr<ParabolaMotion> Hop(engine::Node* node, StillOurs stillOurs, float hight,
                                    float duration) {
    if (!node) return nullptr;
    auto m = std::make_shared<HopMotion>();
    m->stillOurs = std::move(stillOurs);
    m->parent = node->parent();
    m->rest = node->localPosition();
    MotionMgr::Instance().DoParabolaMotion(m, node, duration, node->position(), hight);
    // A shared pointer captured in the motion's own callback would keep the motion alive through
    // itself.
    HopMotion* raw = m.get();
    // It ends near its start, not on it: put it back exactly.
    m->complete = [raw] {
        if (!raw->Ours()) return;
        raw->currValue.Get()->SetLocalPosition(raw->rest);
    };
    return m;
}

void HopWhenShown(std::function<Found()> find) {
    auto m = std::make_shared<FindThenHop>();
    m->find = std::move(find);
    MotionMgr::Instance().AddMotion(m);
}

}  // namespace Arrival

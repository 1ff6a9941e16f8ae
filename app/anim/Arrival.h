// Street objects hopping into place as they appear: a short parabola up from where they stand
// and back down onto it. The street rebuilds and pools its objects freely, so a hop stops the
// moment its node is no longer the object it was started for.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/anim/Motion.h"
#include "engine/core/Node.h"

namespace Arrival {

constexpr float kHight = 0.6f;     // street units
constexpr float kDuration = 0.4f;  // seconds

// Says whether the node still shows what the hop was started for.
using StillOurs = std::function<bool()>;

// The node hops and ends exactly where it stood (its local position at the start).
std::shared_ptr<ParabolaMotion> Hop(engine::Node* node, StillOurs stillOurs = {},
                                    float hight = kHight, float duration = kDuration);

// On the next frame (once the street has been built), hops every node `find` returns;
// `find` gives each node with its own check.
using Found = std::vector<std::pair<engine::Node*, StillOurs>>;
void HopWhenShown(std::function<Found()> find);

}  // namespace Arrival

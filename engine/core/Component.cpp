/*
 * Forwards a component's calls to its node and the engine behind it, so all but SetEnabled and
 * isActiveAndEnabled need the component attached to a node first.
 */
#include "engine/core/Component.h"

#include "engine/core/Access.h"
#include "engine/core/Engine.h"

namespace engine {

using detail::Access;

Engine& Component::engine() const {
    return node_->engine();
}

const std::string& Component::name() const {
    return node_->name();
}

// Before Awake has run, just the flag changes; a later activation of the node reads it in
// Access::Enable.
void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (enabled)
        Access::Enable(*this);
    else
        Access::Disable(*this);
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroying() && node_ && node_->activeInHierarchy();
}

void Component::Destroy(Object* object, double delaySeconds) const {
    engine().Destroy(object, delaySeconds);
}

RoutineHandle Component::StartRoutine(Routine routine) {
    return engine().routines().Start(std::move(routine), this);
}

void Component::StopRoutine(RoutineHandle handle) {
    engine().routines().Stop(handle);
}

void Component::StopAllRoutines() {
    engine().routines().StopAll(this);
}

}  // namespace engine

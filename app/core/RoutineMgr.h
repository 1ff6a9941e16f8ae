// RoutineMgr: a host on which any code can start and stop routines that wait across
// frames without owning a component. Routines end when the host's object goes away; the
// host lives and dies with its scene.
#pragma once

#include "app/core/ComponentSingleton.h"
#include "engine/core/Routine.h"

class RoutineMgr : public ComponentSingleton<RoutineMgr> {
public:
    engine::RoutineHandle LaunthRoutine(engine::Routine routine) {
        return StartRoutine(std::move(routine));
    }
    void QuitRoutine(engine::RoutineHandle handle) { StopRoutine(handle); }
    void QuitAllRoutine() { StopAllRoutines(); }

protected:
    void Awake() override { StoreInstance(); }
};

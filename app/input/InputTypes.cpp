/*
 * Binds the input components, with their tunable fields and callable methods, to the names that
 * scene templates use. The strings are the contract with those templates, so they must keep their
 * spelling, odd ones such as "defultScaleSpeed" and "touchSomness" included, even if a member is
 * renamed in C++.
 */
#include "app/input/InputTypes.h"

#include "app/input/CameraSpeedPanel.h"
#include "app/input/InputDriver.h"
#include "app/input/InputSystem.h"
#include "app/input/RayCastMgr.h"
#include "app/input/TouchCamera.h"
#include "engine/core/TypeRegistry.h"

void RegisterInputTypes(engine::TypeRegistry& t) {
    t.Register<InputSystem>("InputSystem")
        .Field("inputType", &InputSystem::inputType)
        .Field("multi", &InputSystem::multi);
    t.Register<InputDriver>("InputDriver");
    t.Register<InputMask>("InputMask");
    t.Register<TouchCamera>("TouchCamera")
        .Field("moveSpeed", &TouchCamera::moveSpeed)
        .Field("defultScaleSpeed", &TouchCamera::defultScaleSpeed)
        .Field("wheelStep", &TouchCamera::wheelStep);
    t.Register<CheckCamera>("CheckCamera");
    t.Register<IDragCheckCamera>("IDragCheckCamera");
    t.Register<UILook>("UILook");
    t.Register<RayCastMgr>("RayCastMgr").Field("touchSomness", &RayCastMgr::touchSomness);
    // Add and Less are registered next to the fields so that they can be reached by name as well.
    t.Register<CameraSpeedPanel>("CameraSpeedPanel")
        .Base<UIBase>()
        .Field("procressText", &CameraSpeedPanel::procressText)
        .Field("slider", &CameraSpeedPanel::slider)
        .Field("minSpeed", &CameraSpeedPanel::minSpeed)
        .Field("maxSpeed", &CameraSpeedPanel::maxSpeed)
        .Method("Add", &CameraSpeedPanel::Add)
        .Method("Less", &CameraSpeedPanel::Less);
}

/*
 * Registers the guide's component classes under string names, along with the fields that can be
 * set through the registry, including the panel's links to its controllers and nodes.
 */
#include "app/guide/GuideTypes.h"

#include "app/guide/GuideHighLightPanel.h"
#include "engine/core/TypeRegistry.h"

void RegisterGuideTypes(engine::TypeRegistry& t) {
    t.Register<GuidanceMask>("GuidanceMask")
        .Base<engine::Graphic>()
        .Field("shape", &GuidanceMask::shape);
    t.Register<GuidanceEventPenetrate>("GuidanceEventPenetrate");
    // _shrinkTime is declared in the base class, so its member pointer has the base's type; the
    // cast turns it into a pointer to a member of the registered class.
    t.Register<CircleGuidanceController>("CircleGuidanceController")
        .Field("shrinkTime", static_cast<float CircleGuidanceController::*>(
                                 &GuidanceControllerBase::_shrinkTime));
    t.Register<RectGuidanceController>("RectGuidanceController")
        .Field("shrinkTime",
               static_cast<float RectGuidanceController::*>(&GuidanceControllerBase::_shrinkTime));
    t.Register<GuideHighLightPanel>("GuideHighLightPanel")
        .Base<UIBase>()
        .Field("circleGuidanceController", &GuideHighLightPanel::circleGuidanceController)
        .Field("rectGuidanceController", &GuideHighLightPanel::rectGuidanceController)
        .Field("fingerObj", &GuideHighLightPanel::fingerObj)
        .Field("tipObjs", &GuideHighLightPanel::tipObjs);
}

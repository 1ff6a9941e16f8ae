// GuideHighLightPanel: the guide's full-screen overlay. Its mask darkens the screen around a
// hole over the highlighted target; touches reach what lies below only inside the target.
// While the target stands for a street object (FollowStreetTag) the panel keeps it over
// that object's place on the screen, so the hole stays on the object as the camera moves.
#pragma once

#include <string>
#include <vector>

#include "app/guide/CircleGuidanceController.h"
#include "app/guide/RectGuidanceController.h"
#include "app/ui/UIBase.h"
#include "engine/core/Math.h"
#include "engine/core/Node.h"
#include "engine/core/Object.h"
#include "engine/ui/RaycastFilter.h"
#include "engine/ui/RectTransform.h"

class GuideHighLightPanel : public UIBase, public engine::IRaycastFilter {
public:
    engine::Handle<CircleGuidanceController> circleGuidanceController;
    engine::Handle<RectGuidanceController> rectGuidanceController;  // its node starts hidden
    engine::Handle<engine::Node> fingerObj;
    std::vector<engine::Handle<engine::Node>> tipObjs;
    engine::Handle<engine::RectTransform> rectTarget;

    void SetCircleTarget(engine::RectTransform* target);
    // The rectangular mask in place of the circle.
    void SetRectTarget(engine::RectTransform* target);
    // Canvas units of the root canvas.
    void ShowFinger(engine::Vec3 pos);
    void HideFinger();
    void ShowTip(int index) { (void)index; }

    // Keeps rectTarget over the first active street object with this collider tag (an
    // empty tag stops it); `padding` canvas units on every side.
    void FollowStreetTag(std::string tag, float padding = 12);

    // Outside the target the panel takes the touch; inside it lets it through.
    bool IsRaycastLocationValid(engine::Vec2 canvasPoint) const override;

    void OnExit() override;

protected:
    void LateUpdate() override;

private:
    std::string followTag_;
    float followPadding_ = 12;
};

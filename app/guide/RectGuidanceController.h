// The mask with a rectangular hole: the same as the circle's, per axis (half width and
// half height, the parameters "_SliderX" and "_SliderY").
#pragma once

#include "app/guide/CircleGuidanceController.h"

class RectGuidanceController : public GuidanceControllerBase {
public:
    float _targetOffsetX = 0, _targetOffsetY = 0;
    float _currentOffsetX = 0, _currentOffsetY = 0;
    float _shrinkVelocityX = 0, _shrinkVelocityY = 0;

    void SetTarget(engine::RectTransform* target, bool isPauseGame, float timer);

protected:
    void Update() override;

private:
    engine::Routine Shrink();
};

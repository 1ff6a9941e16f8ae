// Developer panel that tunes the street camera's zoom speed with a slider between minSpeed
// and maxSpeed; Add and Less shift that range by a factor of ten.
#pragma once

#include "app/ui/UIBase.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Widgets.h"

class CameraSpeedPanel : public UIBase {
public:
    engine::Handle<engine::UIText> procressText;
    engine::Handle<engine::Slider> slider;
    float minSpeed = 0.001f;
    float maxSpeed = 0.01f;

    void Add();
    void Less();

protected:
    void Update() override;
};

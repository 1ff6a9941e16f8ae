// LongPressButton: a button that clicks at the press and, once held longer than
// mCheckTime, once every frame until released. The tap's own release adds no click.
#pragma once

#include "engine/ui/Controls.h"

class LongPressButton : public engine::Button {
public:
    bool mIsDown = false;
    float mCheckTime = 0.5f;  // seconds held before the repeat starts
    float mDownTime = 0;      // frame clock at the press

    void OnPointerDown(engine::PointerEventData& e) override;
    void OnPointerUp(engine::PointerEventData& e) override;
    void OnPointerClick(engine::PointerEventData&) override {}

protected:
    void Update() override;
    void OnDisable() override;
};

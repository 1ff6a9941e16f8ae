/*
 * Turns a slider into the touch camera's scale speed and shows the range and the result as text;
 * Add and Less shift the range by a factor of ten.
 */
#include "app/input/CameraSpeedPanel.h"

#include <cstdio>
#include <string>

#include "app/input/InputDriver.h"
#include "app/input/TouchCamera.h"

namespace {
// Six significant digits hide float noise: 0.01f * 10 reads "0.1".
std::string Show(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}
}  // namespace

void CameraSpeedPanel::Add() {
    // Scaling both ends keeps their ratio: 0.01 and 0.1 become 0.1 and 1.
    minSpeed *= 10;
    maxSpeed *= 10;
}

void CameraSpeedPanel::Less() {
    minSpeed /= 10;
    maxSpeed /= 10;
}

void CameraSpeedPanel::Update() {
    engine::Slider* s = slider.Get();
    const float value = (maxSpeed - minSpeed) * (s ? s->value() : 0.f);
    if (InputDriver* d = InputDriver::instance; d && d->touchCamera)
        d->touchCamera->defultScaleSpeed = value;
    if (engine::UIText* t = procressText.Get())
        t->SetText("min:" + Show(minSpeed) + " max:" + Show(maxSpeed) + " current:" + Show(value));
}

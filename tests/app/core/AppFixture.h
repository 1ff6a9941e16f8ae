// The app core headless: the app's engine without a window, an empty asset folder of the
// test's own, frames of one fixed step (0.02 s).
#pragma once

#include "support/AppFixture.h"

using support::CapturedLog;

class AppFixture : public support::AppFixture {
protected:
    AppFixture()
        : support::AppFixture({.graphics = false, .appTypes = false, .emptyAssets = true}) {}
    void Step(int frames = 1, double dt = 0.02) { Frames(frames, dt); }
};

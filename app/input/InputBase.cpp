/*
 * Turns the frame's mouse or first-finger state into gesture callbacks. Each OnUpdate stores the
 * start position and time when a press begins, then raises callbacks with the reader itself as
 * argument, so receivers read the positions from it. EndGesture has to follow the last callback,
 * because it zeroes those positions and lowers the driver's blockRayCast, which the driver's
 * handlers test.
 */
#include "app/input/InputBase.h"

#include "app/input/InputDriver.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"

namespace {
engine::Vec3 At(engine::Vec2 p) {
    return {p.x, p.y, 0};
}
}  // namespace

void InputBase::EndGesture() {
    touchPos = {};
    touchStartPos = {};
    if (InputDriver* d = InputDriver::instance) d->blockRayCast = false;
}

double InputBase::Now() const {
    return time_->time();
}

void WindowsInputSystem::OnUpdate() {
    const engine::Input& in = *input_;
    const engine::Vec3 pointer = At(in.PointerPosition());
    if (in.GetMouseButtonDown()) {
        touchStartPos = pointer;
        touchPos = pointer;
        touchStartTime = Now();
        OnClickDown(*this);
        OnTouchBegin(*this);
    }
    if (in.GetMouseButton()) {
        // The callback sees last frame's position in touchPos.
        if (touchPos == pointer)
            OnTouchStationary(*this);
        else
            OnTouchMove(*this);
        // Stored after the callbacks, so a drag from x 10 to x 14 is raised as a move with
        // touchPos.x still 10.
        touchPos = pointer;
    }
    if (in.GetMouseButtonUp()) {
        touchPos = pointer;
        OnClickUp(*this);
        OnTouchCnacel(*this);
        OnTouchEnd(*this);
        EndGesture();
    }
}

void TouchInputSystem::OnUpdate() {
    if (multi || input_->TouchCount() == 0) return;
    const engine::Touch& t = input_->Touches()[0];
    // Stored before the switch, so unlike in the mouse reader a move callback already sees the new
    // position.
    touchPos = At(t.position);
    switch (t.phase) {
        case engine::TouchPhase::Began:
            touchStartPos = touchPos;
            touchStartTime = Now();
            OnClickDown(*this);
            OnTouchBegin(*this);
            break;
        case engine::TouchPhase::Moved:
            OnTouchMove(*this);
            break;
        case engine::TouchPhase::Stationary:
            OnTouchStationary(*this);
            break;
        case engine::TouchPhase::Ended:
            OnClickUp(*this);
            OnTouchEnd(*this);
            EndGesture();
            break;
        case engine::TouchPhase::Cancelled:
            OnTouchCnacel(*this);
            EndGesture();
            break;
    }
}

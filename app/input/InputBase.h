// Gesture readers: turn the primary pointer (mouse) or the first finger (touch) into one
// stream of gesture callbacks. Positions are screen pixels, bottom-left origin, z = 0, and
// read zero while no gesture runs.
#pragma once

#include <functional>

#include "engine/core/Math.h"

namespace engine {
class Input;
class Time;
}  // namespace engine

enum class InputType : int { Mouse = 0, Touch = 1 };

class InputBase {
public:
    using Callback = std::function<void(InputBase&)>;

    InputBase(const engine::Input& input, const engine::Time& time)
        : input_(&input), time_(&time) {}
    virtual ~InputBase() = default;

    engine::Vec3 touchStartPos;
    engine::Vec3 touchPos;
    double touchStartTime = 0;  // frame clock seconds
    Callback onBegin, onMove, onEnd, onCancel, onTouchStationary, onClickDown, onClickUp;
    bool multi = false;  // touch reader: ignore all input

    virtual void OnTouchBegin(InputBase& in) { Raise(onBegin, in); }
    virtual void OnTouchStationary(InputBase& in) { Raise(onTouchStationary, in); }
    virtual void OnTouchMove(InputBase& in) { Raise(onMove, in); }
    virtual void OnTouchEnd(InputBase& in) { Raise(onEnd, in); }
    virtual void OnTouchCnacel(InputBase& in) { Raise(onCancel, in); }
    virtual void OnClickDown(InputBase& in) { Raise(onClickDown, in); }
    virtual void OnClickUp(InputBase& in) { Raise(onClickUp, in); }
    virtual void OnUpdate() {}

protected:
    static void Raise(const Callback& cb, InputBase& in) {
        if (cb) cb(in);
    }
    // Zeroes both positions and ends street input for the gesture.
    void EndGesture();
    double Now() const;

    const engine::Input* input_;
    const engine::Time* time_;
};

// Mouse, primary button only.
class WindowsInputSystem : public InputBase {
public:
    using InputBase::InputBase;
    void OnUpdate() override;
};

// First finger only; a second finger is left to the camera's pinch.
class TouchInputSystem : public InputBase {
public:
    using InputBase::InputBase;
    void OnUpdate() override;
};

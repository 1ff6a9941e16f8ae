#pragma once
// Extension point of the frame loop. Presentation subsystems (window and input, UI,
// tweens, renderer ...) derive from Subsystem and are added with Engine::AddSubsystem;
// the engine calls their hooks in each phase, in the order they were added.
//
// One frame:
//   OnEvents        platform events into input state
//   OnUiPointer     UI pointer pass
//   (Start of components added since the last frame)
//   per fixed step: components' FixedUpdate, then OnFixedStep
//   components' Update, then OnUpdate
//   HTTP poll (completions call back)
//   routines resumed
//   OnTweens
//   components' LateUpdate, then OnLateUpdate
//   deferred destroys and scene loads, then OnEndOfFrame
//   OnRender

namespace engine {

enum class FramePhase {
    Idle,  // outside a frame
    Events,
    UiPointer,
    Start,
    FixedStep,
    Update,
    Http,
    Routines,
    Tweens,
    LateUpdate,
    EndOfFrame,
    Render,
};

class Subsystem {
public:
    virtual ~Subsystem() = default;

    virtual void OnEvents() {}
    virtual void OnUiPointer() {}
    virtual void OnFixedStep() {}
    virtual void OnUpdate() {}
    virtual void OnTweens() {}
    virtual void OnLateUpdate() {}
    virtual void OnEndOfFrame() {}
    virtual void OnRender() {}

    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationQuit() {}
    // Before the engine destroys the remaining scene objects at shutdown.
    virtual void OnShutdown() {}
};

}  // namespace engine

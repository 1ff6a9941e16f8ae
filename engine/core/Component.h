#pragma once
// Behaviour attached to a node. The engine calls the hooks in this order:
//   Awake      once, when the component is added to an active node (or when its node
//              first becomes active)
//   OnEnable   after Awake, and whenever it becomes enabled in an active node again
//   Start      once, at the beginning of the first frame after it was enabled
//   FixedUpdate / Update / LateUpdate   each fixed step / each frame, while enabled
//   OnDisable  when disabled, its node deactivated, or before OnDestroy
//   OnDestroy  once, when destroyed (only if Awake ran)
// plus OnApplicationPause(bool) and OnApplicationQuit for every live component.
// Components added during a frame get Start and Update from the next frame on.

#include <cstddef>
#include <string>
#include <type_traits>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace engine {

class Engine;
class Node;

class Component : public Object {
public:
    Component() = default;
    ~Component() override = default;

    Node& node() const { return *node_; }
    Engine& engine() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled, on a node active in the hierarchy, and not being destroyed.
    bool isActiveAndEnabled() const;

    // Shortcuts to the node and the engine.
    template <class T>
    T* GetComponent() const;
    const std::string& name() const;
    void Destroy(Object* object, double delaySeconds = 0) const;

    // Routines hosted by this component: they end when it is destroyed.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle handle);
    void StopAllRoutines();

    // Whether T (or a base between it and Component) has a Start or per-frame hook of its
    // own. An override that is not public is out of reach here, which also counts as own.
    template <class T>
    static constexpr bool kOwnHooks = !(requires {
        requires std::is_same_v<decltype(&T::Start), void (Component::*)()>;
        requires std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>;
        requires std::is_same_v<decltype(&T::Update), void (Component::*)()>;
        requires std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>;
    });
    // Called where a new component's type is known (AddComponent<T>, the type registry):
    // one with none of those hooks never waits in the engine's list of pending Starts,
    // whose ordering is most of a large scene's first frame (tiles, colliders, renderers
    // come by the hundred thousand). Its Start was the base one, so nothing is skipped.
    template <class T>
    static void NoteHooks(T& component) {
        static_assert(std::is_base_of_v<Component, T>);
        if constexpr (!kOwnHooks<T>) static_cast<Component&>(component).started_ = true;
    }

protected:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // The base per-frame hooks only note that the type has none, so the loop stops
    // calling them.
    virtual void FixedUpdate() { noHooks_ |= 1u; }
    virtual void Update() { noHooks_ |= 2u; }
    virtual void LateUpdate() { noHooks_ |= 4u; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationQuit() {}

private:
    friend struct detail::Access;
    friend class Engine;
    // The flags first: they fill the base's tail padding.
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool onEnableCalled_ = false;  // OnEnable ran with no OnDisable since
    bool startQueued_ = false;     // waits in the engine's pending-start list
    unsigned char noHooks_ = 0;    // bit k: per-frame hook k is the base one
    Node* node_ = nullptr;
    std::size_t slot_ = static_cast<std::size_t>(-1);  // index in the engine's live list
    static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);
    std::size_t hookSlot_[3] = {kNoSlot, kNoSlot, kNoSlot};  // in the engine's hook lists
    std::size_t startSlot_ = kNoSlot;                        // in the pending-start list
};

}  // namespace engine

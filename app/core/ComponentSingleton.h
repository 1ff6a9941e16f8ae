// ComponentSingleton<T>: the base of every manager that lives as a scene component.
// Instance() returns the live T: the one stored, else one found in the loaded scenes, else a
// new object named after T with a T added (its creation hook stores it). The base creation
// hook (Awake) marks the object to survive scene loads; managers that must die with their
// scene override Awake with an empty one. Null only before the app has set its engine.
#pragma once

#include <mutex>

#include "app/core/AppEngine.h"
#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/Node.h"

template <typename T>
class ComponentSingleton : public engine::Component {
public:
    static T* Instance() {
        std::lock_guard<std::recursive_mutex> lock(mLockobj);
        if (T* live = Stored()) return live;
        engine::Engine* e = AppEngine::Get();
        if (!e) return nullptr;
        T* found = e->FindObjectOfType<T>();
        if (!found) {
            engine::Node* node = e->CreateNode(AppTypeName(typeid(T)));
            found = node->AddComponent<T>();
        }
        mInstance = engine::Handle<engine::Component>(found);
        return found;
    }

    // The stored instance without creating one (null when there is none).
    static T* Existing() {
        std::lock_guard<std::recursive_mutex> lock(mLockobj);
        return Stored();
    }

protected:
    void Awake() override {
        engine().DontDestroyOnLoad(&node());
        std::lock_guard<std::recursive_mutex> lock(mLockobj);
        mInstance = engine::Handle<engine::Component>(this);
    }
    // For hooks that replace Awake but still want to be found at once.
    void StoreInstance() {
        std::lock_guard<std::recursive_mutex> lock(mLockobj);
        mInstance = engine::Handle<engine::Component>(this);
    }

    static inline engine::Handle<engine::Component> mInstance;
    // Recursive: a creation hook may read other singletons, or its own, while T is made.
    static inline std::recursive_mutex mLockobj;

private:
    static T* Stored() {
        engine::Component* c = mInstance.Get();
        return c && !c->destroying() ? static_cast<T*>(c) : nullptr;
    }
};

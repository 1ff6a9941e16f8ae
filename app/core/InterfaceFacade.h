// InterfaceFacade: the live components of the loaded scenes that also are of kind T
// (typically an interface). Active objects only, in scene order.
#pragma once

#include <vector>

#include "app/core/AppEngine.h"
#include "engine/core/Engine.h"

struct InterfaceFacade {
    template <typename T>
    static std::vector<T*> FindAllTypes() {
        std::vector<T*> out;
        engine::Engine* e = AppEngine::Get();
        if (!e) return out;
        for (engine::Component* c : e->FindObjectsOfType<engine::Component>())
            if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
        return out;
    }
    template <typename T>
    static std::vector<T*> FindAllTypesOfList() {
        return FindAllTypes<T>();
    }
};

// The app's one pointer to the engine context, set by main before the first scene loads and
// cleared at shutdown. Only the singleton bases and boot code read it; everything else
// reaches the engine through its component.
#pragma once

#include <string>
#include <typeinfo>

namespace engine {
class Engine;
}

struct AppEngine {
    static engine::Engine* Get();
    static void Set(engine::Engine* engine);
};

// Readable C++ name of a type ("GameRoot", "TaskMgr"), for objects named after their type.
std::string AppTypeName(const std::type_info& type);

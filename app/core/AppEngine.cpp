/*
 * Holds the engine pointer in one atomic and turns type names into short object names.
 */
#include "app/core/AppEngine.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <memory>

namespace {
std::atomic<engine::Engine*> gEngine{nullptr};
}

engine::Engine* AppEngine::Get() {
    return gEngine.load(std::memory_order_acquire);
}
void AppEngine::Set(engine::Engine* e) {
    // Pairs with the acquire in Get: a thread that reads this pointer also sees what was written
    // before Set.
    gEngine.store(e, std::memory_order_release);
}

std::string AppTypeName(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle allocates with malloc, so the result is released with std::free.
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    std::string s = status == 0 && name ? name.get() : type.name();
    // Template arguments and namespaces do not belong in an object name.
    if (const auto lt = s.find('<'); lt != std::string::npos) s.erase(lt);
    // Must follow the template cut, or colons inside the arguments would match:
    // "app::Pool<ui::Item>" gives "Pool".
    if (const auto colons = s.rfind("::"); colons != std::string::npos) s.erase(0, colons + 2);
    return s;
}

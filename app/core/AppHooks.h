// Behaviour a test may replace in one app (the street port, the street's server calls, a
// panel's callback), kept in that app's engine context: a fixture's fakes reach only the
// app it builds and end with its engine, so nothing has to be reset between tests.
#pragma once

#include "engine/core/Engine.h"
#include "engine/core/Subsystem.h"

template <class T>
struct AppHook : engine::Subsystem {
    T value;
};

// The context's T; `make` gives its first value.
template <class T, class Make>
T& AppHooks(engine::Engine& e, Make make) {
    if (auto* h = e.GetSubsystem<AppHook<T>>()) return h->value;
    auto& h = e.AddSubsystem<AppHook<T>>();
    h.value = make();
    return h.value;
}

template <class T>
T& AppHooks(engine::Engine& e) {
    return AppHooks<T>(e, [] { return T{}; });
}

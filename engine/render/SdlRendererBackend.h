// Internal to the engine's .cpp files: the SDL_Renderer backend, so the window can build a
// Renderer over its SDL_Window. Public code uses Renderer and the factories in SdlRenderer.h.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "engine/render/Renderer.h"

namespace engine {

struct WindowRendererOptions {
    bool vsync = true;
    bool forceSoftware = false;
};

// The accelerated renderer when the machine has one; otherwise SDL's software renderer on
// the window, with the reason the accelerated one could not be made in `fallback`.
std::unique_ptr<Renderer> CreateWindowRenderer(SDL_Window* window,
                                               const WindowRendererOptions& options,
                                               std::string* error, std::string* fallback = nullptr);

}  // namespace engine

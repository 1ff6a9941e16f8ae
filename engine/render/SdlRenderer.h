// Factories for the SDL backend of Renderer. SDL types stay inside the .cpp files.
#pragma once

#include <memory>
#include <string>

#include "engine/render/Renderer.h"

namespace engine {

// Draws into an offscreen software surface; needs no video driver and no display.
std::unique_ptr<Renderer> CreateOffscreenRenderer(int width, int height,
                                                  std::string* error = nullptr);

}  // namespace engine

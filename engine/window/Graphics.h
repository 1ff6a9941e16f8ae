// Installs the presentation subsystems on an engine, in frame order: the window (events
// and input), physics (picking), tweens, and the render system. The UI adds its own
// subsystem after this and draws through RenderSystem::AddOverlay.
#pragma once

#include <string>

#include "engine/window/Window.h"

namespace engine {

class Engine;
class PhysicsWorld;
class RenderSystem;
class TweenSystem;

struct Graphics {
    Window* window = nullptr;
    PhysicsWorld* physics = nullptr;
    TweenSystem* tweens = nullptr;
    RenderSystem* render = nullptr;

    Input& input() const { return window->input(); }
    Renderer& renderer() const { return window->renderer(); }
    TextSystem& text() const { return window->text(); }
};

// False with a reason when the window or offscreen target cannot be made. Also registers
// the presentation component types (Camera, MeshRenderer, BoxCollider, Animator) by name.
bool InstallGraphics(Engine& engine, const WindowOptions& options, Graphics& out,
                     std::string* error = nullptr);
// Finds what InstallGraphics added (members null when not installed).
Graphics FindGraphics(Engine& engine);

void RegisterGraphicsTypes(Engine& engine);

}  // namespace engine

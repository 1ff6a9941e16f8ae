/*
 * Adds the window, physics, tween and render subsystems to an engine and registers the component
 * types scenes refer to by name. InstallGraphics opens the window before the rest, because the
 * render system is built on the renderer that opening creates. FindGraphics later collects the
 * same four pointers from the engine, which keeps owning the subsystems.
 */
#include "engine/window/Graphics.h"

#include <nlohmann/json.hpp>

#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderJson.h"
#include "engine/render/RenderSystem.h"
#include "engine/tween/Tween.h"

namespace engine {

void RegisterGraphicsTypes(Engine& engine) {
    TypeRegistry& types = engine.types();
    types.Register<Camera>("Camera")
        .Field("orthographicSize", &Camera::orthographicSize)
        .Field("nearClipPlane", &Camera::nearClipPlane)
        .Field("farClipPlane", &Camera::farClipPlane)
        .Field("rect", &Camera::rect)
        .Field("depth", &Camera::depth)
        .Field("cullingMask", &Camera::cullingMask)
        .Field("backgroundColor", &Camera::backgroundColor);
    // The registered key and the member may differ: "mesh" is bound to meshName here, and
    // "motions" to motionsJson on Animator. Data uses the key, so a member can be renamed but a
    // key cannot.
    types.Register<MeshRenderer>("MeshRenderer")
        .Field("mesh", &MeshRenderer::meshName)
        .Field("material", &MeshRenderer::material)
        .Field("tint", &MeshRenderer::tint)
        .Field("sortingOrder", &MeshRenderer::sortingOrder);
    types.Register<BoxCollider>("BoxCollider")
        .Field("center", &BoxCollider::center)
        .Field("size", &BoxCollider::size);
    // The two methods fix the bool in their name, so a caller that can pass only one string can
    // still set a parameter either way.
    types.Register<Animator>("Animator")
        .Field("motions", &Animator::motionsJson)
        .Field("transitions", &Animator::transitionsJson)
        .Field("defaultMotion", &Animator::defaultMotion)
        .Field("preset", &Animator::preset)
        .Field("unscaledTime", &Animator::unscaledTime)
        .MethodFn("SetBoolTrue", [](Animator& a, const std::string& p) { a.SetBool(p, true); })
        .MethodFn("SetBoolFalse", [](Animator& a, const std::string& p) { a.SetBool(p, false); });
}

bool InstallGraphics(Engine& engine, const WindowOptions& options, Graphics& out,
                     std::string* error) {
    out = {};
    Window& window = engine.AddSubsystem<Window>(engine, options);
    // On failure out has only null members, but the Window stays added to the engine.
    if (!window.Open(error)) return false;
    out.window = &window;
    out.physics = &engine.AddSubsystem<PhysicsWorld>(engine);
    out.tweens = &engine.AddSubsystem<TweenSystem>(engine);
    out.render = &engine.AddSubsystem<RenderSystem>(engine, window.renderer());
    RegisterGraphicsTypes(engine);
    return true;
}

Graphics FindGraphics(Engine& engine) {
    Graphics g;
    g.window = engine.GetSubsystem<Window>();
    // A window that was added but failed to open has no renderer to hand out, so it is reported as
    // null.
    if (g.window && !g.window->isOpen()) g.window = nullptr;
    g.physics = engine.GetSubsystem<PhysicsWorld>();
    g.tweens = engine.GetSubsystem<TweenSystem>();
    g.render = engine.GetSubsystem<RenderSystem>();
    return g;
}

}  // namespace engine

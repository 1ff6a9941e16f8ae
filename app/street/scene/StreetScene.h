// The street's part of the main scene: the controller, the parents and ground planes of the
// own street and of the read-only view, and the cameras that show them.
#pragma once

#include "engine/core/Component.h"

namespace engine {
class Camera;
class Engine;
class TypeRegistry;
}  // namespace engine

// Keeps a camera's size and viewport equal to its parent camera's (the ground pass).
class FollowCamera : public engine::Component {
protected:
    void LateUpdate() override;
};

// Builds the street's nodes in the loaded scene and returns the controller's node name
// ("GameSystem"). The main camera is "Main Camera" (isometric, orthographic); the view's
// camera is "CheckCamera" under the view root "CheckRoot", off until the view is shown.
void BuildStreetScene(engine::Engine& engine);

// The camera that shows the own street (null when the scene has none).
engine::Camera* StreetMainCamera(engine::Engine& engine);

// The main scene's first build: the streets friends shared are fetched into the share cache
// and, when the fetch ends either way, expired blocks are removed and the street is built.
void FillSharesThenBuild();

// The street's component types by name, for templates.
void RegisterStreetSceneTypes(engine::TypeRegistry& types);

// Puts street input into the loaded main scene: the reader component, the driver and the
// street camera on the main camera's node, the input mask behind every panel, and the
// friend view's camera. Call after the street's nodes exist.
#pragma once

namespace engine {
class Engine;
}

struct StreetInputOptions {
    const char* mainCamera = "Main Camera";
    const char* checkCamera = "CheckCamera";
    int inputType = 0;  // InputType: 0 mouse, 1 touch
};

// False (and an error line) when there is no main camera to drive.
bool InstallStreetInput(engine::Engine& engine, const StreetInputOptions& options = {});

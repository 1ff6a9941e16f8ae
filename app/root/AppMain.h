// The app's entry: command-line options, settings, the engine context, the three scenes
// ("Boot" builds the root, "Login", "Main") and the frame loop.
//
//   street [--settings PATH] [--dev-settings PATH] [--data-dir DIR] [--assets DIR]
//          [--server URL] [--set KEY=VALUE] [--headless] [--frames N] [--frame-time SECONDS]
//          [--screenshot PATH] [--script FILE] [--verbose]
#pragma once

#include <optional>
#include <string>
#include <vector>

struct AppOptions {
    std::string settingsPath;  // empty: <assets>/settings/settings.json when present
    std::string devSettingsPath;
    std::string dataDir;
    std::string assetsDir;
    std::string serverUrl;
    std::vector<std::string> overrides;  // KEY=VALUE
    bool headless = false;
    std::optional<long> frames;  // headless default 60; windowed: until closed
    double frameTime = 1.0 / 60.0;
    std::string screenshotPath;
    std::string scriptPath;  // a replayable session; the run ends with it
    bool verbose = false;    // verbose log lines too, whatever the settings say
    bool help = false;
};

// False with a reason for an unknown option or a bad value.
bool ParseAppOptions(const std::vector<std::string>& args, AppOptions& out, std::string* error);
std::string AppUsage();

// Registers the scenes "Boot", "Login" and "Main" on the engine.
namespace engine {
class Engine;
}
void RegisterAppScenes(engine::Engine& engine);

// The whole run; the process exit code.
int RunStreetApp(int argc, char** argv);

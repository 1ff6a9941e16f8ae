// Replayable sessions: a JSON list of steps run on the app at a fixed frame length, for
// headless runs and demos (street --headless --script FILE). Positions are window pixels
// as in a screenshot: origin at the top-left, y down. Each step is an object with one action:
//
//   {"wait": 1.5}                      frames for that many seconds
//   {"press": [x, y]}                  primary button down (one frame)
//   {"move": [x, y], "frames": 10}     pointer to (x, y), spread over frames (default 1)
//   {"release": [x, y]}                primary button up (one frame)
//   {"tap": [x, y]}                    press, then release on the next frame
//   {"wheel": 1}                       wheel notches, away from the user > 0 (one frame)
//   {"text": "糖果"}                   committed text input (one frame)
//   {"screenshot": "out/shot.png"}     saves the next frame as PNG
//
// The whole list is checked before anything runs; the run ends with the list.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Math.h"

namespace engine {
class Engine;
class Input;
class RenderSystem;
}  // namespace engine

struct ScriptStep {
    enum class Kind { Wait, Press, Move, Release, Tap, Wheel, Text, Screenshot };
    Kind kind = Kind::Wait;
    double seconds = 0;
    engine::Vec2 at;  // top-left pixels as written
    int frames = 1;
    float wheel = 0;
    std::string text;  // text input or screenshot path
};

class ScriptPlayer {
public:
    // False with the failing step's index and the reason; nothing is kept then.
    bool Load(const nlohmann::json& doc, std::string* error);
    bool LoadText(const std::string& text, std::string* error);
    bool LoadFile(const std::string& path, std::string* error);
    const std::vector<ScriptStep>& steps() const { return steps_; }

    // Plays every step, one engine.RunFrame(frameTime) per frame; stops early when the app
    // quits. False with a reason when a screenshot could not be saved (the run goes on).
    bool Run(engine::Engine& engine, engine::Input& input, engine::RenderSystem* render,
             double frameTime, std::string* error);

private:
    std::vector<ScriptStep> steps_;
};

// Loads and plays a script file; the process exit code (0, or 1 with the reason logged).
int RunScriptFile(engine::Engine& engine, const std::string& path, double frameTime);

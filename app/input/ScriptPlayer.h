// Replayable sessions: a JSON list of steps run on the app at a fixed frame length, for
// headless runs, demos and journey tests (street --headless --script FILE). Positions are
// window pixels as in a screenshot: origin at the top-left, y down. Each step is an object
// with one action:
//
//   {"wait": 1.5}                      frames for that many seconds
//   {"press": [x, y]}                  primary button down (one frame)
//   {"move": [x, y], "frames": 10}     pointer to (x, y), spread over frames (default 1)
//   {"release": [x, y]}                primary button up (one frame)
//   {"tap": [x, y]}                    press, then release on the next frame
//                                      (press, move and release also take {"cell": [x, z]},
//                                      {"ground": [x, z]} in street units or {"node": NAME})
//   {"wheel": 1}                       wheel notches, away from the user > 0 (one frame)
//   {"text": "糖果"}                   committed text input (one frame)
//   {"clipboard": "…"}                 puts that text on the platform clipboard (a copy
//                                      made in another app)
//   {"screenshot": "out/shot.png"}     saves the next frame as PNG
//
// Steps that find what a user sees; each waits up to "within" seconds of real time
// (default 5) for its target and fails the run when it does not come:
//
//   {"tapText": "登录"}                 the top-most shown, interactable control with that text
//   {"tapNode": "MainPanel.createBtn"}  a node by name or path, by a component's field
//                                       ("Panel.field.field"), or by the control bound to an
//                                       operation ("Panel.Method()")
//   {"tapTag": "OptionShare"}           the street object with that collider tag (with
//                                       "near": [x, z], the one nearest that street point)
//   {"tapCell": [x, z]}                 the street cell at that position
//   {"expectText": "修改成功!"}          some shown element shows it
//   {"expectNoText": "…"}              none shows it (at once, or within the given time)
//   {"expectNode": "MainPanel"}         the node is shown and active
//   {"waitIdle": 10}                    frames until no request is in flight and no wait
//                                       overlay is shown (at most that many seconds)
//   {"typeFile": "PATH", "within": 10}  waits for the file and types its text (trimmed)
//   {"dumpUi": "PATH"}                  writes what is shown and the street's pickable
//                                       objects, with screen rectangles, as JSON
//
// Any step may carry a "comment". The whole list is checked before anything runs. A step that
// cannot be done stops the run with the step's number, its action and why.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Math.h"

namespace engine {
class Engine;
class Input;
class Node;
class RenderSystem;
}  // namespace engine

struct ScriptStep {
    enum class Kind {
        Wait,
        Press,
        Move,
        Release,
        Tap,
        Wheel,
        Text,
        Clipboard,
        Screenshot,
        TapText,
        TapNode,
        TapTag,
        TapCell,
        ExpectText,
        ExpectNoText,
        ExpectNode,
        WaitIdle,
        TypeFile,
        DumpUi,
    };
    Kind kind = Kind::Wait;
    double seconds = 0;  // wait, or how long a finding step may wait (real time)
    engine::Vec2 at;     // top-left pixels as written
    // press, move and release may instead name where: a cell, a ground point (street
    // coordinates) or a node; found when the step runs.
    enum class Where { Pixels, Cell, Ground, Node } where = Where::Pixels;
    engine::Vec2 ground;  // a ground point, or the street point a tapTag is "near"
    bool near = false;
    int cell[2] = {0, 0};
    int frames = 1;
    float wheel = 0;
    std::string text;  // text input, screenshot or file path, or what to find
    std::string name;  // the action as written, for messages
};

// What the scripted steps need to know of the app beyond the engine: its named nodes, its
// street objects and whether it is waiting for the network. Points are screen pixels with
// the origin at the bottom-left, as the input takes them.
class ScriptWorld {
public:
    virtual ~ScriptWorld() = default;
    // A node named as in tapNode / expectNode; null with why.
    virtual engine::Node* FindNode(const std::string& name, std::string* why) = 0;
    // Where a tap reaches a street object: by tag, by cell, or a given node's collider.
    virtual bool TagPoint(const std::string& tag, const engine::Vec2* near, engine::Vec2& at,
                          std::string* why) = 0;
    // lift: where a long press picks up what stands on the cell.
    virtual bool CellPoint(int x, int z, bool lift, engine::Vec2& at, std::string* why) = 0;
    virtual bool NodePoint(engine::Node& node, engine::Vec2& at, std::string* why) = 0;
    // The screen point of the ground at street position (x, 0, z).
    virtual bool GroundPoint(float x, float z, engine::Vec2& at, std::string* why) = 0;
    // A request in flight or a wait overlay shown.
    virtual bool Busy() = 0;
    // The street's pickable objects for dumpUi.
    virtual nlohmann::json DumpStreet() = 0;
    // The street camera's zoom and which view of the street it draws, for dumpUi.
    virtual nlohmann::json DumpView() { return nullptr; }
};

class ScriptPlayer {
public:
    // False with the failing step's index and the reason; nothing is kept then.
    bool Load(const nlohmann::json& doc, std::string* error);
    bool LoadText(const std::string& text, std::string* error);
    bool LoadFile(const std::string& path, std::string* error);
    const std::vector<ScriptStep>& steps() const { return steps_; }

    // Plays every step, one engine.RunFrame(frameTime) per frame; stops early when the app
    // quits. False with a reason when a step could not be done (the run stops there). Steps
    // that find things need `world`; without one they fail.
    bool Run(engine::Engine& engine, engine::Input& input, engine::RenderSystem* render,
             double frameTime, std::string* error, ScriptWorld* world = nullptr);

private:
    std::vector<ScriptStep> steps_;
};

// Loads and plays a script file; the process exit code (0, or 1 with the reason logged).
int RunScriptFile(engine::Engine& engine, const std::string& path, double frameTime,
                  ScriptWorld* world = nullptr);

#include "app/input/ScriptPlayer.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "app/core/Log.h"
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/render/RenderSystem.h"
#include "engine/window/Graphics.h"

namespace {

bool ReadPoint(const nlohmann::json& v, engine::Vec2& out) {
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) return false;
    out = {v[0].get<float>(), v[1].get<float>()};
    return std::isfinite(out.x) && std::isfinite(out.y);
}

bool ParseStep(const nlohmann::json& s, ScriptStep& step, std::string& why) {
    using K = ScriptStep::Kind;
    if (!s.is_object()) {
        why = "a step must be an object";
        return false;
    }
    static const std::pair<const char*, K> kActions[] = {
        {"wait", K::Wait}, {"press", K::Press}, {"move", K::Move}, {"release", K::Release},
        {"tap", K::Tap},   {"wheel", K::Wheel}, {"text", K::Text}, {"screenshot", K::Screenshot}};
    const char* found = nullptr;
    for (const auto& [name, kind] : kActions) {
        if (!s.contains(name)) continue;
        if (found) {
            why = std::string("one action per step: ") + found + " and " + name;
            return false;
        }
        found = name;
        step.kind = kind;
    }
    if (!found) {
        why = "no action (wait, press, move, release, tap, wheel, text or screenshot)";
        return false;
    }
    for (const auto& [key, value] : s.items())
        if (key != found && !(key == "frames" && step.kind == K::Move)) {
            why = "unknown member \"" + key + "\"";
            return false;
        }
    const nlohmann::json& v = s[found];
    switch (step.kind) {
        case K::Wait:
            if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0) {
                why = "wait needs seconds >= 0";
                return false;
            }
            step.seconds = v.get<double>();
            return true;
        case K::Press:
        case K::Release:
        case K::Tap:
        case K::Move:
            if (!ReadPoint(v, step.at)) {
                why = std::string(found) + " needs [x, y] in pixels";
                return false;
            }
            if (step.kind == K::Move && s.contains("frames")) {
                const auto& f = s["frames"];
                if (!f.is_number_integer() || f.get<long long>() < 1 ||
                    f.get<long long>() > 100000) {
                    why = "frames needs a whole number from 1 to 100000";
                    return false;
                }
                step.frames = f.get<int>();
            }
            return true;
        case K::Wheel:
            if (!v.is_number() || !std::isfinite(v.get<double>())) {
                why = "wheel needs a number of notches";
                return false;
            }
            step.wheel = v.get<float>();
            return true;
        case K::Text:
        case K::Screenshot:
            if (!v.is_string() || (step.kind == K::Screenshot && v.get<std::string>().empty())) {
                why = std::string(found) +
                      (step.kind == K::Text ? " needs a text" : " needs a file path");
                return false;
            }
            step.text = v.get<std::string>();
            return true;
    }
    return false;
}

}  // namespace

bool ScriptPlayer::Load(const nlohmann::json& doc, std::string* error) {
    if (!doc.is_array()) {
        if (error) *error = "a script is a JSON list of steps";
        return false;
    }
    std::vector<ScriptStep> steps;
    for (std::size_t i = 0; i < doc.size(); ++i) {
        ScriptStep step;
        std::string why;
        if (!ParseStep(doc[i], step, why)) {
            if (error) *error = "step " + std::to_string(i + 1) + ": " + why;
            return false;
        }
        steps.push_back(std::move(step));
    }
    steps_ = std::move(steps);
    return true;
}

bool ScriptPlayer::LoadText(const std::string& text, std::string* error) {
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        if (error) *error = "not JSON";
        return false;
    }
    return Load(doc, error);
}

bool ScriptPlayer::LoadFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!LoadText(text.str(), error)) {
        if (error) *error = path + ": " + *error;
        return false;
    }
    return true;
}

bool ScriptPlayer::Run(engine::Engine& e, engine::Input& input, engine::RenderSystem* render,
                       double frameTime, std::string* error) {
    using K = ScriptStep::Kind;
    bool ok = true;
    // Scripts are written in screenshot pixels; input runs bottom-left up.
    auto flip = [&](engine::Vec2 p) {
        return engine::Vec2{p.x, static_cast<float>(input.ScreenHeight()) - p.y};
    };
    auto frame = [&] {
        if (e.quitRequested()) return false;
        e.RunFrame(frameTime);
        return true;
    };
    engine::Vec2 pointer = input.PointerPosition();
    for (const ScriptStep& s : steps_) {
        if (e.quitRequested()) break;
        switch (s.kind) {
            case K::Wait: {
                const long n = std::lround(std::ceil(s.seconds / frameTime - 1e-9));
                for (long i = 0; i < n && frame(); ++i) {
                }
                break;
            }
            case K::Press:
                pointer = flip(s.at);
                input.Inject(engine::InputEvent::Move(pointer));
                input.Inject(engine::InputEvent::Down(pointer));
                frame();
                break;
            case K::Move: {
                const engine::Vec2 from = pointer, to = flip(s.at);
                for (int i = 1; i <= s.frames; ++i) {
                    pointer = i == s.frames
                                  ? to
                                  : from + (to - from) * (static_cast<float>(i) / s.frames);
                    input.Inject(engine::InputEvent::Move(pointer));
                    if (!frame()) break;
                }
                break;
            }
            case K::Release:
                pointer = flip(s.at);
                input.Inject(engine::InputEvent::Move(pointer));
                input.Inject(engine::InputEvent::Up(pointer));
                frame();
                break;
            case K::Tap:
                pointer = flip(s.at);
                input.Inject(engine::InputEvent::Move(pointer));
                input.Inject(engine::InputEvent::Down(pointer));
                if (frame()) {
                    input.Inject(engine::InputEvent::Up(pointer));
                    frame();
                }
                break;
            case K::Wheel:
                input.Inject(engine::InputEvent::Scroll({0, s.wheel}));
                frame();
                break;
            case K::Text:
                input.Inject(engine::InputEvent::Text(s.text));
                frame();
                break;
            case K::Screenshot: {
                if (!render) {
                    ok = false;
                    if (error) *error = "screenshot " + s.text + ": no renderer";
                    break;
                }
                bool done = false, saved = false;
                std::string why;
                render->RequestScreenshot(s.text, [&](bool good, const std::string& reason) {
                    done = true;
                    saved = good;
                    why = reason;
                });
                frame();
                if (!done || !saved) {
                    ok = false;
                    if (error) *error = "screenshot " + s.text + ": " + (done ? why : "not taken");
                } else {
                    Log::Print("screenshot: " + s.text);
                }
                break;
            }
        }
    }
    return ok;
}

int RunScriptFile(engine::Engine& e, const std::string& path, double frameTime) {
    ScriptPlayer player;
    std::string error;
    if (!player.LoadFile(path, &error)) {
        Log::PrintErr("street: script: " + error);
        return 1;
    }
    engine::Graphics g = engine::FindGraphics(e);
    if (!g.window) {
        Log::PrintErr("street: script: no window or offscreen target");
        return 1;
    }
    if (!player.Run(e, g.input(), g.render, frameTime, &error)) {
        Log::PrintErr("street: script: " + error);
        return 1;
    }
    return 0;
}

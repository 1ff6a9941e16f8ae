/*
 * Plays a list of input steps against a running engine. The loaders end in ParseStep, which checks
 * each JSON step and turns it into a ScriptStep, and a list is stored only when all of it is
 * valid. Run then takes the steps in order, injects their input events and runs the engine's
 * frames itself. Steps that look for something repeat the search frame by frame up to a limit in
 * real time. The first step that fails ends the run with a message naming it, and RunScriptFile
 * turns the outcome into 0 or 1.
 */
#include "app/input/ScriptPlayer.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "app/core/Log.h"
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/platform/Platform.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/UISystem.h"
#include "engine/ui/UiQuery.h"
#include "engine/window/Graphics.h"

namespace {

// Accepts exactly two finite numbers. The check for finite values comes after the conversion to
// float, because a number that fits a double can be too large for a float. By then out has been
// written, so a caller must not use it after a false result.
bool ReadPoint(const nlohmann::json& v, engine::Vec2& out) {
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) return false;
    out = {v[0].get<float>(), v[1].get<float>()};
    return std::isfinite(out.x) && std::isfinite(out.y);
}

// One row ties the member name that selects an action in JSON to its kind and its search time.
struct Action {
    const char* name;
    ScriptStep::Kind kind;
    double within;  // default wait for finding steps; < 0: takes no "within"
};

constexpr double kFindSeconds = 5;

// A new action needs a row here, a case in ParseStep's last switch and a case in Run. expectNoText
// waits 0 seconds by default, so unless the step gives "within" it judges the screen as it is,
// without running a frame.
const Action kActions[] = {
    {"wait", ScriptStep::Kind::Wait, -1},
    {"press", ScriptStep::Kind::Press, -1},
    {"move", ScriptStep::Kind::Move, -1},
    {"release", ScriptStep::Kind::Release, -1},
    {"tap", ScriptStep::Kind::Tap, -1},
    {"wheel", ScriptStep::Kind::Wheel, -1},
    {"text", ScriptStep::Kind::Text, -1},
    {"clipboard", ScriptStep::Kind::Clipboard, -1},
    {"screenshot", ScriptStep::Kind::Screenshot, -1},
    {"tapText", ScriptStep::Kind::TapText, kFindSeconds},
    {"tapNode", ScriptStep::Kind::TapNode, kFindSeconds},
    {"tapTag", ScriptStep::Kind::TapTag, kFindSeconds},
    {"tapCell", ScriptStep::Kind::TapCell, kFindSeconds},
    {"expectText", ScriptStep::Kind::ExpectText, kFindSeconds},
    {"expectNoText", ScriptStep::Kind::ExpectNoText, 0},
    {"expectNode", ScriptStep::Kind::ExpectNode, kFindSeconds},
    {"waitIdle", ScriptStep::Kind::WaitIdle, -1},
    {"typeFile", ScriptStep::Kind::TypeFile, kFindSeconds},
    {"dumpUi", ScriptStep::Kind::DumpUi, -1},
};

// Works in three passes: find the single action, check the other members, then read the action's
// value. On false, why holds the reason and step may be half filled, so it has to be thrown away.
bool ParseStep(const nlohmann::json& s, ScriptStep& step, std::string& why) {
    using K = ScriptStep::Kind;
    if (!s.is_object()) {
        why = "a step must be an object";
        return false;
    }
    // A step may carry a note for the reader; a step that is only a note does nothing.
    if (s.size() == 1 && s.contains("comment")) {
        step.kind = K::Wait;
        step.name = "comment";
        return true;
    }
    const Action* found = nullptr;
    // The whole table is searched even after a match, so that a second action is noticed. A step
    // with both "tap" and "text" is refused with "one action per step: tap and text".
    for (const Action& a : kActions) {
        if (!s.contains(a.name)) continue;
        if (found) {
            why = std::string("one action per step: ") + found->name + " and " + a.name;
            return false;
        }
        found = &a;
    }
    if (!found) {
        std::string names;
        for (const Action& a : kActions) names += (names.empty() ? "" : ", ") + std::string(a.name);
        why = "no action (one of " + names + ")";
        return false;
    }
    step.kind = found->kind;
    step.name = found->name;
    // The table's wait goes in first and "within" may replace it below: tapText starts with 5
    // seconds and becomes 2 with "within": 2. For wait and waitIdle the action's own value takes
    // its place.
    step.seconds = found->within;
    // Members that do not belong to the action are errors, so a misspelt option stops the load
    // instead of being ignored.
    for (const auto& [key, value] : s.items()) {
        if (key == found->name) continue;
        // Only let through here; its value is checked with the move itself further down.
        if (key == "frames" && step.kind == K::Move) continue;
        if (key == "comment") continue;
        if (key == "near" && step.kind == K::TapTag) {
            if (!ReadPoint(value, step.ground)) {
                why = "near needs [x, z] in street units";
                return false;
            }
            step.near = true;
            continue;
        }
        // Actions with a negative table value do not take this member, so "within" on a tap ends
        // up as an unknown member.
        if (key == "within" && found->within >= 0) {
            if (!value.is_number() || !std::isfinite(value.get<double>()) ||
                value.get<double>() < 0 || value.get<double>() > 600) {
                why = "within needs seconds from 0 to 600";
                return false;
            }
            step.seconds = value.get<double>();
            continue;
        }
        why = "unknown member \"" + key + "\"";
        return false;
    }
    const nlohmann::json& v = s[found->name];
    // For actions whose text names something to find or a file to use, where an empty string would
    // make no sense.
    auto needText = [&](const char* what) {
        if (!v.is_string() || v.get<std::string>().empty()) {
            why = std::string(found->name) + " needs " + what;
            return false;
        }
        step.text = v.get<std::string>();
        return true;
    };
    switch (step.kind) {
        case K::Wait:
        case K::WaitIdle:
            if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0) {
                why = std::string(found->name) + " needs seconds >= 0";
                return false;
            }
            step.seconds = v.get<double>();
            return true;
        case K::Press:
        case K::Release:
        case K::Tap:
        case K::Move:
            // A tap takes pixels only. Given an object, it goes on to ReadPoint, which refuses it
            // because it is not an array.
            if (v.is_object() && step.kind != K::Tap) {
                // The limit keeps the later conversion to int from overflowing: 999999 passes,
                // 1000000 does not.
                auto whole = [](const nlohmann::json& c) {
                    return c.is_array() && c.size() == 2 && c[0].is_number_integer() &&
                           c[1].is_number_integer() && std::abs(c[0].get<long long>()) < 1000000 &&
                           std::abs(c[1].get<long long>()) < 1000000;
                };
                // The size test allows one way of naming a place, so an object with both "cell"
                // and "node" is refused.
                if (v.size() == 1 && v.contains("cell") && whole(v["cell"])) {
                    step.where = ScriptStep::Where::Cell;
                    step.cell[0] = v["cell"][0].get<int>();
                    step.cell[1] = v["cell"][1].get<int>();
                } else if (v.size() == 1 && v.contains("ground") &&
                           ReadPoint(v["ground"], step.ground)) {
                    step.where = ScriptStep::Where::Ground;
                } else if (v.size() == 1 && v.contains("node") && v["node"].is_string() &&
                           !v["node"].get<std::string>().empty()) {
                    step.where = ScriptStep::Where::Node;
                    step.text = v["node"].get<std::string>();
                } else {
                    why = std::string(found->name) +
                          " needs [x, y] in pixels, {\"cell\": [x, z]}, {\"ground\": [x, z]} or "
                          "{\"node\": name}";
                    return false;
                }
            } else if (!ReadPoint(v, step.at)) {
                why = std::string(found->name) + " needs [x, y] in pixels";
                return false;
            }
            if (step.kind == K::Move && s.contains("frames")) {
                const auto& f = s["frames"];
                // At least 1, because Run reaches the target on the last frame of the move and
                // would go nowhere with 0.
                if (!f.is_number_integer() || f.get<long long>() < 1 ||
                    f.get<long long>() > 100000) {
                    why = "frames needs a whole number from 1 to 100000";
                    return false;
                }
                step.frames = f.get<int>();
            }
            return true;
        case K::TapCell:
            if (!v.is_array() || v.size() != 2 || !v[0].is_number_integer() ||
                !v[1].is_number_integer() || std::abs(v[0].get<long long>()) > 1000000 ||
                std::abs(v[1].get<long long>()) > 1000000) {
                why = "tapCell needs [x, z] in whole cells";
                return false;
            }
            step.cell[0] = v[0].get<int>();
            step.cell[1] = v[1].get<int>();
            return true;
        case K::Wheel:
            if (!v.is_number() || !std::isfinite(v.get<double>())) {
                why = "wheel needs a number of notches";
                return false;
            }
            step.wheel = v.get<float>();
            return true;
        case K::Text:
        case K::Clipboard:
            // An empty string is allowed here, unlike in the actions that use needText; for the
            // clipboard it sets empty text.
            if (!v.is_string()) {
                why = step.name + " needs a text";
                return false;
            }
            step.text = v.get<std::string>();
            return true;
        case K::Screenshot:
        case K::TypeFile:
        case K::DumpUi:
            return needText("a file path");
        case K::TapText:
        case K::ExpectText:
        case K::ExpectNoText:
            return needText("a text");
        case K::TapNode:
        case K::ExpectNode:
            return needText("a node name");
        case K::TapTag:
            return needText("a tag");
    }
    return false;
}

}  // namespace

// Builds the new list aside and stores it only after the last step has parsed, so a failed load
// leaves the earlier steps in place. Steps are counted from 1 in messages: a fault in doc[2] is
// reported as "step 3: ...". error may be null.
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
    // The last argument turns exceptions off; bad input gives a discarded value, which is tested
    // next.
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
        // Puts the path in front of the inner message, giving "path: step 3: ...".
        if (error) *error = path + ": " + *error;
        return false;
    }
    return true;
}

namespace {

// Writes a step's argument much as the script had it, for failure messages. Places come out in the
// form they were given, pixels still counted from the top, and kinds without a case of their own
// show their text in quotes.
std::string Quoted(const ScriptStep& s) {
    using K = ScriptStep::Kind;
    switch (s.kind) {
        case K::Wait:
        case K::WaitIdle: {
            std::ostringstream o;
            o << s.seconds;
            return o.str();
        }
        case K::Press:
        case K::Move:
        case K::Release:
        case K::Tap: {
            std::ostringstream o;
            if (s.where == ScriptStep::Where::Cell)
                return "{cell [" + std::to_string(s.cell[0]) + ", " + std::to_string(s.cell[1]) +
                       "]}";
            if (s.where == ScriptStep::Where::Ground) {
                o << "{ground [" << s.ground.x << ", " << s.ground.y << "]}";
                return o.str();
            }
            if (s.where == ScriptStep::Where::Node) return "{node \"" + s.text + "\"}";
            o << "[" << s.at.x << ", " << s.at.y << "]";
            return o.str();
        }
        case K::TapCell:
            return "[" + std::to_string(s.cell[0]) + ", " + std::to_string(s.cell[1]) + "]";
        case K::Wheel:
            return std::to_string(s.wheel);
        default:
            return "\"" + s.text + "\"";
    }
}

// Strips white space from both ends, so " ab\n" becomes "ab". For a blank string both searches
// return npos; the first erase then empties it and the second starts at 0, which is valid on an
// empty string.
std::string Trimmed(std::string t) {
    const char* ws = " \t\r\n";
    t.erase(0, t.find_first_not_of(ws));
    const auto last = t.find_last_not_of(ws);
    t.erase(last == std::string::npos ? 0 : last + 1);
    return t;
}

// Returns false and sets why on failure; why must not be null. The temporary file sits next to the
// target so that the rename stays within one directory.
bool WriteWhole(const std::string& path, const std::string& text, std::string* why) {
    // A reader never sees half a file: write beside it, then rename over it.
    const std::string tmp = path + ".part";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        // Flushing here brings out write errors that buffering would hide until the stream closes.
        // The inner block then closes the file before it is renamed, which Windows needs.
        if (!out.flush()) {
            *why = "cannot write " + path;
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        *why = "cannot write " + path;
        return false;
    }
    return true;
}

// Lists the visible elements with rectangles in screenshot pixels, as [left, top, width, height].
// Element rectangles count from the bottom, so the top is the screen height less y and height:
// with a height of 720, y 100 and h 50 give 570.
nlohmann::json DumpUi(const engine::UISystem& ui, int screenH) {
    nlohmann::json list = nlohmann::json::array();
    for (const engine::UiElement& e : engine::VisibleUi(ui)) {
        nlohmann::json item = {
            {"path", e.path},
            {"name", e.node->name()},
            {"rect",
             {std::lround(e.screen.x), std::lround(screenH - e.screen.y - e.screen.h),
              std::lround(e.screen.w), std::lround(e.screen.h)}}};
        if (!e.text.empty()) item["text"] = e.text;
        // Optional members are left out rather than written empty. A missing "interactable"
        // therefore means the element is no control, while false means a control that cannot be
        // used now.
        if (!e.node->tag().empty() && e.node->tag() != "Untagged") item["tag"] = e.node->tag();
        if (e.control) item["interactable"] = e.interactable;
        list.push_back(std::move(item));
    }
    return list;
}

}  // namespace

// Returns true when no step failed. error, render and world may be null; steps that need a missing
// renderer or world fail with a message. frameTime must be above zero, since wait divides by it.
bool ScriptPlayer::Run(engine::Engine& e, engine::Input& input, engine::RenderSystem* render,
                       double frameTime, std::string* error, ScriptWorld* world) {
    using K = ScriptStep::Kind;
    using Clock = std::chrono::steady_clock;
    // Scripts are written in screenshot pixels; input runs bottom-left up.
    auto flip = [&](engine::Vec2 p) {
        // With a screen height of 720, a script's y of 100 becomes 620.
        return engine::Vec2{p.x, static_cast<float>(input.ScreenHeight()) - p.y};
    };
    // Runs one engine frame of fixed length, or returns false without running it once a quit was
    // requested. Loops have to heed that result, or they would spin without the engine moving on.
    auto frame = [&] {
        if (e.quitRequested()) return false;
        e.RunFrame(frameTime);
        return true;
    };
    // Kept across steps, so a move starts from where the last press, move or tap left the pointer,
    // and the first one from where it is now.
    engine::Vec2 pointer = input.PointerPosition();
    auto tapAt = [&](engine::Vec2 p) {  // p: bottom-left pixels
        pointer = p;
        input.Inject(engine::InputEvent::Move(pointer));
        // The press gets a frame of its own before the release is injected, so the app sees the
        // button held for one frame.
        input.Inject(engine::InputEvent::Down(pointer));
        if (frame()) {
            input.Inject(engine::InputEvent::Up(pointer));
            frame();
        }
    };
    // Frames until ready() holds or `seconds` of real time have passed; ready is asked
    // before the first frame. A short sleep per frame leaves the machine to the server the
    // app is waiting for.
    auto until = [&](double seconds, const std::function<bool()>& ready) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            if (ready()) return true;
            // When the time is up or the app quits, ready is asked once more, so a change made by
            // the last frame still counts. With 0 seconds no frame runs at all.
            if (Clock::now() >= end || !frame()) return ready();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    engine::UISystem* ui = e.GetSubsystem<engine::UISystem>();
    // A press, move or release that names its place: the screen point of it now.
    auto place = [&](const ScriptStep& s, engine::Vec2& at, std::string& why) {
        using W = ScriptStep::Where;
        // Pixel places need no world, which is why press, move and release are missing from
        // needsWorld below and the world is checked here instead.
        if (s.where == W::Pixels) {
            at = flip(s.at);
            return true;
        }
        if (!world) {
            why = "this run has no app to look into";
            return false;
        }
        // The third argument is true for a press alone; a move or release, like tapCell, passes
        // false.
        if (s.where == W::Cell)
            return world->CellPoint(s.cell[0], s.cell[1], s.kind == ScriptStep::Kind::Press, at,
                                    &why);
        if (s.where == W::Ground) return world->GroundPoint(s.ground.x, s.ground.y, at, &why);
        engine::Node* n = world->FindNode(s.text, &why);
        if (!n) return false;
        // A node with a RectTransform is aimed at by the centre of its screen rectangle, without
        // asking whether it can be tapped. Other nodes get their point from the world.
        if (n->GetComponent<engine::RectTransform>() && ui) {
            if (std::optional<engine::UiRect> r = engine::ScreenRectOf(*n)) {
                at = r->center();
                return true;
            }
            why = n->Path() + " has no rectangle";
            return false;
        }
        return world->NodePoint(*n, at, &why);
    };
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        const ScriptStep& s = steps_[i];
        // A quit seen between steps ends the run as a success, and the steps after it are not run.
        if (e.quitRequested()) break;
        std::string why;  // set: the step could not be done
        const bool needsWorld = s.kind == K::TapNode || s.kind == K::TapTag ||
                                s.kind == K::TapCell || s.kind == K::ExpectNode ||
                                s.kind == K::WaitIdle;
        const bool needsUi = s.kind == K::TapText || s.kind == K::TapNode ||
                             s.kind == K::ExpectText || s.kind == K::ExpectNoText ||
                             s.kind == K::ExpectNode || s.kind == K::DumpUi;
        // The switch is reached only when what the step needs is there, so the cases below use
        // world and *ui without testing them again.
        if (needsWorld && !world)
            why = "this run has no app to look into";
        else if (needsUi && !ui)
            why = "this run has no UI";
        else
            switch (s.kind) {
                case K::Wait: {
                    // Waits in engine time, rounded up to whole frames: 0.05 s at 0.02 s per frame
                    // is 2.5 and gives 3. The small subtraction keeps a quotient that rounding
                    // left a hair above 3 from becoming 4, and a wait of 0 runs no frame.
                    const long n = std::lround(std::ceil(s.seconds / frameTime - 1e-9));
                    for (long f = 0; f < n && frame(); ++f) {
                    }
                    break;
                }
                case K::Press:
                    // On failure why is set, and the break leaves the switch for the common error
                    // exit at the end of the loop.
                    if (!place(s, pointer, why)) break;
                    input.Inject(engine::InputEvent::Move(pointer));
                    input.Inject(engine::InputEvent::Down(pointer));
                    frame();
                    break;
                case K::Move: {
                    engine::Vec2 to;
                    if (!place(s, to, why)) break;
                    const engine::Vec2 from = pointer;
                    for (int f = 1; f <= s.frames; ++f) {
                        // Moves in equal parts, one per frame: from x 0 to 100 in 4 frames the
                        // pointer is at 25, 50, 75 and 100. The last frame takes the target
                        // itself, so rounding cannot leave the pointer beside it.
                        pointer = f == s.frames
                                      ? to
                                      : from + (to - from) * (static_cast<float>(f) / s.frames);
                        input.Inject(engine::InputEvent::Move(pointer));
                        if (!frame()) break;
                    }
                    break;
                }
                case K::Release:
                    if (!place(s, pointer, why)) break;
                    input.Inject(engine::InputEvent::Move(pointer));
                    input.Inject(engine::InputEvent::Up(pointer));
                    frame();
                    break;
                case K::Tap:
                    tapAt(flip(s.at));
                    break;
                case K::Wheel:
                    input.Inject(engine::InputEvent::Scroll({0, s.wheel}));
                    frame();
                    break;
                case K::Text:
                    input.Inject(engine::InputEvent::Text(s.text));
                    frame();
                    break;
                case K::Clipboard:
                    e.platform().clipboard().SetText(s.text);
                    break;
                case K::Screenshot: {
                    if (!render) {
                        why = "no renderer";
                        break;
                    }
                    bool done = false, saved = false;
                    std::string reason;
                    // The callback reports through the locals above, and one frame is run for it
                    // to be called. If it has not been by then, the step fails with "not taken".
                    render->RequestScreenshot(s.text, [&](bool good, const std::string& r) {
                        done = true;
                        saved = good;
                        reason = r;
                    });
                    frame();
                    if (!done || !saved)
                        why = done ? reason : "not taken";
                    else
                        Log::Print("screenshot: " + s.text);
                    break;
                }
                case K::TapText: {
                    engine::UiTap tap;
                    // The search keeps its latest result in tap, so the point tapped is the one
                    // found just now, and after a timeout tap.why tells what stood in the way at
                    // the last look.
                    if (until(s.seconds, [&] {
                            tap = engine::FindTapByText(*ui, s.text);
                            return tap.control != nullptr;
                        }))
                        tapAt(tap.point);
                    else
                        why = tap.why;
                    break;
                }
                case K::TapNode: {
                    engine::Vec2 at;
                    // The node is looked up anew on each try, since it may appear, move or be
                    // replaced while frames run. why is cleared at the start of a try, so after a
                    // timeout it holds the last reason and not an older one.
                    if (until(s.seconds, [&] {
                            why.clear();
                            engine::Node* n = world->FindNode(s.text, &why);
                            if (!n) return false;
                            // A UI node counts as found only when it has a control to tap, so one
                            // that exists but cannot be tapped yet keeps the step waiting.
                            if (n->GetComponent<engine::RectTransform>()) {
                                engine::UiTap tap = engine::TapPointOf(*ui, *n);
                                at = tap.point;
                                if (!tap.control) why = tap.why;
                                return tap.control != nullptr;
                            }
                            return world->NodePoint(*n, at, &why);
                        })) {
                        // Any text left in why would be taken as a failure after the switch, even
                        // though the point was found.
                        why.clear();
                        tapAt(at);
                    }
                    break;
                }
                case K::TapTag:
                case K::TapCell: {
                    engine::Vec2 at;
                    if (until(s.seconds, [&] {
                            why.clear();
                            // The ground point is passed only if the script gave "near"; a null
                            // pointer tells TagPoint that there is none.
                            return s.kind == K::TapTag
                                       ? world->TagPoint(s.text, s.near ? &s.ground : nullptr, at,
                                                         &why)
                                       : world->CellPoint(s.cell[0], s.cell[1], false, at, &why);
                        })) {
                        why.clear();
                        tapAt(at);
                    }
                    break;
                }
                case K::ExpectText:
                    if (!until(s.seconds, [&] { return engine::ShowsText(*ui, s.text); }))
                        why = "not shown";
                    break;
                case K::ExpectNoText:
                    // Passes as soon as the text is gone, and does not check that it stays away
                    // afterwards.
                    if (!until(s.seconds, [&] { return !engine::ShowsText(*ui, s.text); }))
                        why = "still shown";
                    break;
                case K::ExpectNode:
                    if (until(s.seconds, [&] {
                            why.clear();
                            engine::Node* n = world->FindNode(s.text, &why);
                            if (!n) return false;
                            // Existing is not enough: a UI node must be shown on screen, and other
                            // nodes must be active together with their parents.
                            const bool shown = n->GetComponent<engine::RectTransform>()
                                                   ? engine::IsShownUi(*ui, *n)
                                                   : n->activeInHierarchy();
                            if (!shown) why = n->Path() + " is not shown";
                            return shown;
                        }))
                        why.clear();
                    break;
                case K::WaitIdle: {
                    // Idle for a few frames in a row: a finished request often starts the next.
                    int quiet = 0;
                    if (!until(s.seconds, [&] {
                            // A busy check starts the count again: busy, idle, busy, idle, idle,
                            // idle counts 0, 1, 0, 1, 2, 3 and passes at the sixth check.
                            quiet = world->Busy() ? 0 : quiet + 1;
                            return quiet >= 3;
                        }))
                        why = "still waiting for the network after " + Quoted(s) + " s";
                    break;
                }
                case K::TypeFile: {
                    std::string content;
                    // A file that is missing or still blank counts as not ready, so the step can
                    // wait for another program to write it. Trimming keeps a line end at the end
                    // of the file from being typed too.
                    if (until(s.seconds, [&] {
                            std::ifstream in(s.text, std::ios::binary);
                            if (!in) return false;
                            std::ostringstream t;
                            t << in.rdbuf();
                            content = Trimmed(t.str());
                            return !content.empty();
                        })) {
                        input.Inject(engine::InputEvent::Text(content));
                        frame();
                    } else {
                        why = "no text in " + s.text;
                    }
                    break;
                }
                case K::DumpUi: {
                    // Works without a world as well: "street" is then an empty list and "view" is
                    // null, so the members are the same either way.
                    nlohmann::json doc = {
                        {"screen", {input.ScreenWidth(), input.ScreenHeight()}},
                        {"ui", DumpUi(*ui, input.ScreenHeight())},
                        {"street", world ? world->DumpStreet() : nlohmann::json::array()},
                        {"view", world ? world->DumpView() : nullptr}};
                    // A failed write needs no test here, because it leaves its reason in why.
                    WriteWhole(s.text, doc.dump(1) + "\n", &why);
                    break;
                }
            }
        // The one place where steps fail, with why as the signal. A missing text in the third step
        // reads: step 3 (expectText "Shop"): not shown.
        if (!why.empty()) {
            if (error)
                *error =
                    "step " + std::to_string(i + 1) + " (" + s.name + " " + Quoted(s) + "): " + why;
            return false;
        }
    }
    return true;
}

// Returns 0 when the script ran without a failed step and 1 otherwise, after logging the reason.
// The script is parsed before the window is looked for, so a faulty script is reported first.
int RunScriptFile(engine::Engine& e, const std::string& path, double frameTime,
                  ScriptWorld* world) {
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
    // g.render is passed on unchecked, since only screenshot steps use it and Run reports a
    // missing renderer there.
    if (!player.Run(e, g.input(), g.render, frameTime, &error, world)) {
        Log::PrintErr("street: script: " + error);
        return 1;
    }
    return 0;
}

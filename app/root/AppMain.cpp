/*
 * Turns the command line into a complete run and an exit code. Options are parsed first, then
 * settings are layered, then the engine, graphics, component types, hooks and scenes are set up in
 * that order before the Boot scene is loaded. Frames then come from a script, a counted loop or
 * the engine's own loop. The scene builders registered here run later, when their scene loads, and
 * they reach shared objects through static instances. Teardown clears the global engine pointer
 * last.
 */
#include "app/root/AppMain.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "app/account/Login.h"
#include "app/core/AppEngine.h"
#include "app/core/ConfigMgr.h"
#include "app/core/GameManager.h"
#include "app/core/GameRoot.h"
#include "app/core/Log.h"
#include "app/input/ScriptPlayer.h"
#include "app/input/ScriptTargets.h"
#include "app/input/StreetInput.h"
#include "app/net/MapSync.h"
#include "app/root/AppTypes.h"
#include "app/root/AppWiring.h"
#include "app/street/model/AssetData.h"
#include "app/street/scene/GameSystem.h"
#include "app/street/scene/StreetScene.h"
#include "engine/core/Engine.h"
#include "engine/platform/Platform.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/UISystem.h"
#include "engine/window/Graphics.h"

namespace {

// Parsing stops at the first character that does not fit, so the pointer check rejects "12x",
// while an out-of-range number sets an error code. Leading spaces and a plus sign are refused too.
bool ParseLong(const std::string& s, long& out) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// The finite check matters because from_chars accepts "inf" and "nan", and a NaN would slip
// through the caller's range test, where every comparison with it is false.
bool ParseDouble(const std::string& s, double& out) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out);
}

// Points the app log at the engine's platform log for the life of the run.
class LogBridge {
public:
    explicit LogBridge(engine::Engine& e) {
        engine::Logger* log = &e.log();
        Log::SetSink([log](Log::Level level, std::string_view text, std::string_view) {
            switch (level) {
                case Log::Level::Verbose:
                case Log::Level::Info:
                    log->Info(text);
                    break;
                case Log::Level::Warning:
                    log->Warning(text);
                    break;
                case Log::Level::Error:
                    log->Error(text);
                    break;
            }
        });
    }
    // The sink holds a raw pointer to the engine's logger, so it has to go before the engine does.
    // RunStreetApp ensures this by declaring the bridge after the engine, since locals are
    // destroyed in reverse order.
    ~LogBridge() { Log::SetSink({}); }
    LogBridge(const LogBridge&) = delete;
    LogBridge& operator=(const LogBridge&) = delete;
};

}  // namespace

std::string AppUsage() {
    return "usage: street [--settings PATH] [--dev-settings PATH] [--data-dir DIR] [--assets DIR]\n"
           "              [--server URL] [--set KEY=VALUE] [--headless] [--frames N]\n"
           "              [--frame-time SECONDS] [--screenshot PATH] [--script FILE]\n"
           "              [--verbose]\n";
}

bool ParseAppOptions(const std::vector<std::string>& args, AppOptions& out, std::string* error) {
    // Values collect in a local copy, so a failed parse leaves the caller's options untouched.
    AppOptions o;
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument and moves i onto it, so the loop does not read it again as an
        // option. Its content is not examined: "--settings --headless" makes "--headless" the
        // settings path.
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "--settings" || a == "--dev-settings" || a == "--data-dir" ||
                   a == "--assets" || a == "--server" || a == "--set" || a == "--frames" ||
                   a == "--frame-time" || a == "--screenshot" || a == "--script") {
            if (!value(v) || v.empty()) return fail(a + " needs a value");
            if (a == "--settings")
                o.settingsPath = v;
            else if (a == "--dev-settings")
                o.devSettingsPath = v;
            else if (a == "--script")
                o.scriptPath = v;
            else if (a == "--data-dir")
                o.dataDir = v;
            else if (a == "--assets")
                o.assetsDir = v;
            else if (a == "--server")
                o.serverUrl = v;
            else if (a == "--set")
                o.overrides.push_back(v);
            else if (a == "--screenshot")
                o.screenshotPath = v;
            else if (a == "--frames") {
                long n = 0;
                if (!ParseLong(v, n) || n < 1)
                    return fail("--frames needs a whole number of at least 1: " + v);
                o.frames = n;
            } else {
                // Only --frame-time reaches this branch. An option added to the list above needs
                // its own branch before this one, or its value would be parsed as seconds.
                double t = 0;
                if (!ParseDouble(v, t) || t <= 0 || t > 10)
                    return fail("--frame-time needs seconds in (0, 10]: " + v);
                o.frameTime = t;
            }
        } else {
            return fail("unknown option: " + a);
        }
    }
    out = std::move(o);
    return true;
}

void RegisterAppScenes(engine::Engine& e) {
    e.scenes().Register(
        "Boot", [](engine::Engine& en) { en.CreateNode("GameRoot")->AddComponent<GameRoot>(); });
    e.scenes().Register("Login",
                        [](engine::Engine& en) { en.CreateNode("Login")->AddComponent<Login>(); });
    e.scenes().Register("Main", [](engine::Engine& en) {
        // GameManager first: the street's builder hands it the friend-view root and camera.
        // Its shared-street fetch answers in a later frame, after the street exists.
        en.CreateNode("GameManager")->AddComponent<GameManager>();
        BuildStreetScene(en);
        if (!InstallStreetInput(en))
            Log::PrintErr("street: the street's input could not be set up");
        // A map that arrives later (a retried fetch after a failed one) is shown at once.
        if (MapSync* sync = MapSync::Instance())
            sync->onMapReplaced = [] {
                // Looked up when the map arrives instead of being captured, because the callback
                // is stored on MapSync and may fire while no street exists.
                GameSystem* gs = GameSystem::Instance;
                if (!gs) return;
                gs->RefreshMap();
                if (const auto& show = gs->hooks().showStreet) show(false);
            };
    });
}

int RunStreetApp(int argc, char** argv) {
    // Skips the program name only when there is one; with argc at 0, starting at argv + 1 would
    // give a range that begins past its end.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    AppOptions opt;
    std::string error;
    if (!ParseAppOptions(args, opt, &error)) {
        std::cerr << "street: " << error << "\n" << AppUsage();
        // Exit code 2 stands for a bad command line or bad settings, and 1 for a failure after the
        // engine was created.
        return 2;
    }
    if (opt.help) {
        std::cout << AppUsage();
        return 0;
    }

    AppSettings& settings = AppSettings::Instance();
    // Run from anywhere: without --assets, ./assets when present, else the source tree's.
    std::string assets = opt.assetsDir;
    if (assets.empty())
        assets = std::filesystem::is_directory("assets") ? "assets" : STREET_DEFAULT_ASSETS_DIR;
    std::string settingsPath = opt.settingsPath;
    // The default settings file is optional and is skipped when absent, but a path given with
    // --settings must load or the run stops.
    if (settingsPath.empty() && std::filesystem::exists(assets + "/settings/settings.json"))
        settingsPath = assets + "/settings/settings.json";
    if (!settingsPath.empty() && !settings.LoadFile(settingsPath, &error)) {
        std::cerr << "street: " << error << "\n";
        return 2;
    }
    // Pairs from --set go over the settings file, and the dedicated options follow, so --server
    // has the final word on serverBaseUrl.
    for (const std::string& kv : opt.overrides)
        if (!settings.Override(kv, &error)) {
            std::cerr << "street: --set " << kv << ": " << error << "\n";
            return 2;
        }
    Log::SetLevel(opt.verbose ? Log::Level::Verbose : settings.logLevel);
    if (!opt.serverUrl.empty()) settings.serverBaseUrl = opt.serverUrl;
    if (!opt.devSettingsPath.empty()) settings.devSettingsPath = opt.devSettingsPath;
    if (!opt.dataDir.empty()) settings.dataDir = opt.dataDir;
    // An assets folder named in the settings stays in force unless --assets was given. The
    // settings file itself may therefore come from a different folder than the assets.
    if (!opt.assetsDir.empty() || settings.assetsDir.empty()) settings.assetsDir = assets;
    if (!opt.scriptPath.empty() && !opt.headless) {
        std::cerr << "street: --script needs --headless\n";
        return 2;
    }

    engine::EngineOptions eo;
    eo.headless = opt.headless;
    eo.dataPath = settings.dataDir;
    eo.assetPath = settings.assetsDir;
    engine::Engine eng(eo);
    LogBridge bridge(eng);
    std::error_code ec;
    // The error_code form reports failure without throwing, and a folder that already exists is
    // not an error.
    std::filesystem::create_directories(eng.platform().persistentDataPath(), ec);
    if (ec) {
        Log::PrintErr("street: cannot make the data folder " + eng.platform().persistentDataPath() +
                      ": " + ec.message());
        return 1;
    }
    AppEngine::Set(&eng);
    // Must be set before Boot loads, because GameRoot's boot asks AssetData where the platform
    // table lies.
    AssetData::SetPersistentDataPath(eng.platform().persistentDataPath());
    AssetData::SetStreamingAssetsPath(eng.platform().assetPath());

    engine::WindowOptions wo;
    wo.headless = opt.headless;
    engine::Graphics g;
    if (!engine::InstallGraphics(eng, wo, g, &error)) {
        Log::PrintErr("street: no display: " + error);
        AppEngine::Set(nullptr);
        return 1;
    }
    engine::InstallUi(eng, g);
    RegisterAppTypes(eng.types());
    WireAppLayers();
    // A development build also checks every street change against the whole map, so an edit
    // that skipped the map's journal shows in the log instead of as a stale street.
    if (settings.config.IsDevelopment())
        GameSystem::HooksOf(eng).unnotedChange = [](const std::string& what) {
            Log::PrintErr("street: a change was not noted: " + what);
        };

    RegisterAppScenes(eng);
    const int listener = eng.scenes().AddLoadedListener(
        [](const std::string& name) { Log::Print("scene loaded: " + name); });
    // Types, hooks and scenes have to be in place by now, since the Boot scene creates GameRoot,
    // whose Awake goes on to load Login.
    eng.LoadScene("Boot");

    int exitCode = 0;
    // Starts true when no screenshot is wanted, so the check after the loop passes. The callback
    // also sets it on failure, which keeps that check for shots that never got an answer.
    bool shotDone = opt.screenshotPath.empty();
    auto requestShot = [&] {
        if (!g.render) {
            Log::PrintErr("street: --screenshot needs the renderer");
            // A nonzero code here also keeps the later check from reporting the same shot twice.
            exitCode = 1;
            return;
        }
        // The callback writes to this function's locals by reference, so it must not fire after
        // RunStreetApp returns.
        g.render->RequestScreenshot(opt.screenshotPath, [&](bool ok, const std::string& why) {
            shotDone = true;
            if (ok)
                Log::Print("screenshot: " + opt.screenshotPath);
            else {
                Log::PrintErr("street: screenshot failed: " + why);
                exitCode = 1;
            }
        });
    };
    if (!opt.scriptPath.empty()) {
        ScriptTargets targets(eng);
        exitCode = RunScriptFile(eng, opt.scriptPath, opt.frameTime, &targets);
    } else if (opt.headless) {
        const long frames = opt.frames.value_or(60);
        for (long i = 0; i < frames && !eng.quitRequested(); ++i) {
            // The request goes in just before the last frame so that this frame can still serve
            // it. With the default 60 frames that is i == 59; an earlier quit means no request is
            // made.
            if (i == frames - 1 && !opt.screenshotPath.empty()) requestShot();
            eng.RunFrame(opt.frameTime);
        }
    } else if (opt.frames) {
        for (long i = 0; i < *opt.frames && !eng.quitRequested(); ++i) {
            if (i == *opt.frames - 1 && !opt.screenshotPath.empty()) requestShot();
            eng.RunFrame(opt.frameTime);
        }
    } else {
        eng.Run();
    }
    // Catches a wanted shot that never came, for example after an early quit or in a windowed run
    // without --frames. An exit code already set by another failure is kept.
    if (!shotDone && exitCode == 0) {
        Log::PrintErr("street: the screenshot was not taken");
        exitCode = 1;
    }
    eng.scenes().RemoveLoadedListener(listener);
    eng.Quit();
    eng.Shutdown();
    // Cleared only after Shutdown returns, so app code that runs during teardown can still reach
    // the engine.
    AppEngine::Set(nullptr);
    return exitCode;
}

// The app headless for GoogleTest: the engine built the way the app builds it (data and asset
// folders, offscreen window, UI, every app type), the app log captured, and every app
// singleton back at its first state before and after each test. Test hooks and the asset
// pool live in the engine (see app/core/AppHooks.h), so each test's engine starts with its
// own. The engine lives from the fixture's construction to TearDown, which shuts it down
// while the members of derived fixtures (that its shutdown may still call into) are alive.
// A test may call TearDown() and SetUp() for a fresh engine and data folder; `eng` then
// names the new one.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/Log.h"
#include "engine/core/Engine.h"
#include "engine/window/Graphics.h"

namespace engine {
class UISystem;
}

namespace support {

struct AppFixtureOptions {
    bool graphics = true;  // offscreen window, renderer, physics, input (as the app)
    int width = 450, height = 800;
    bool loadFont = true;
    bool draw = false;         // the renderer draws frames; tests that look at pixels turn it on
    bool ui = true;            // the UI subsystem (needs graphics)
    bool appTypes = true;      // every app component type, as the app registers them
    bool resources = false;    // the asset store loaded through ResourcesManager
    std::string assets;        // "" = the repository's assets
    bool emptyAssets = false;  // an asset folder of the test's own, empty: <data>/assets
};

struct CapturedLog {
    std::vector<std::pair<Log::Level, std::string>> lines;
    bool Has(const std::string& text) const;           // a line that is exactly this
    bool HasSubstring(const std::string& text) const;  // a line that holds this
    std::size_t Count(Log::Level level) const;
    void Clear() { lines.clear(); }
};

class AppFixture : public ::testing::Test {
public:
    // Every app singleton back at its first state.
    static void ResetAppState();

    void SetUp() override;
    void TearDown() override;

    void Frame(double dt = 1.0 / 60) { eng.RunFrame(dt); }
    void Frames(int n, double dt = 1.0 / 60) {
        for (int i = 0; i < n; ++i) Frame(dt);
    }
    const std::string& dataDir() const { return dataDir_; }
    const std::string& assetsDir() const { return assets_; }

    const AppFixtureOptions options;

protected:
    explicit AppFixture(AppFixtureOptions options = {});
    ~AppFixture() override;

private:
    void Boot();
    std::string dataDir_, assets_;
    // Inline storage: a new engine takes the place of the old, so `eng` stays valid.
    std::optional<engine::Engine> engine_;

public:
    engine::Engine& eng;
    engine::Graphics gfx;            // empty without graphics
    engine::UISystem* ui = nullptr;  // null without ui
    CapturedLog log;                 // every app log line since SetUp
};

}  // namespace support

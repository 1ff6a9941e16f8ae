#pragma once
// The app's UI headless: engine, offscreen window at the reference size, tweens, UI, the
// asset store loaded through ResourcesManager, and the app log captured. Frames are 1/60 s.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/AppEngine.h"
#include "app/core/Log.h"
#include "app/res/Loaders.h"
#include "app/res/ResTypes.h"
#include "app/res/ResourcesManager.h"
#include "app/res/SceneObjectPool.h"
#include "app/ui/Prompts.h"
#include "app/ui/UIManager.h"
#include "engine/assets/Templates.h"
#include "engine/core/Engine.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/UISystem.h"
#include "engine/window/Graphics.h"

namespace apptest {

struct AppUiFixture : ::testing::Test {
    engine::Engine eng;
    engine::Graphics gfx;
    engine::UISystem* ui = nullptr;
    std::vector<std::string> logLines;

    void SetUp() override {
        AppEngine::Set(&eng);
        engine::WindowOptions wo;
        wo.headless = true;
        wo.width = 640;
        wo.height = 1136;
        std::string error;
        ASSERT_TRUE(engine::InstallGraphics(eng, wo, gfx, &error)) << error;
        ui = &engine::InstallUi(eng, gfx);
        gfx.render->enabled = false;  // only the screenshot test draws
        RegisterAppUiTypes(eng.types());
        RegisterResTypes(eng.types());
        Log::SetSink([this](Log::Level, std::string_view text, std::string_view) {
            logLines.emplace_back(text);
        });
        Log::SetLevel(Log::Level::Verbose);  // every line the app writes
        ResourcesManager::ResetRegistry();
        SceneObjectPool::DestroyInstance();
        SetDefaultAssetRoot(std::string(STREET_SOURCE_DIR) + "/assets");
        ResourcesManager::Instance()->LoadAll(LoaderType::Resources, "");
        Frame();
    }
    void TearDown() override {
        Log::SetSink({});
        Log::SetLevel(Log::Level::Info);
        eng.Shutdown();
        AppEngine::Set(nullptr);
        ResourcesManager::ResetRegistry();
        SceneObjectPool::DestroyInstance();
    }

    // Registers a template given as JSON text under its "name".
    void AddTemplate(const std::string& json) {
        std::string error;
        auto doc = nlohmann::json::parse(json, nullptr, false);
        ASSERT_FALSE(doc.is_discarded()) << json;
        auto asset = engine::MakeTemplateAsset(doc.value("name", std::string()), doc, &error);
        ASSERT_TRUE(asset) << error;
        ResourcesManager::Instance()->AddRes("", asset);
    }

    void Frame() { eng.RunFrame(1.0 / 60); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // Runs frames for about `seconds` of frame time.
    void Run(double seconds) { Frames(static_cast<int>(seconds * 60 + 0.5)); }
    double Now() const { return eng.time().time(); }

    bool Logged(const std::string& line) const {
        for (const auto& l : logLines)
            if (l == line) return true;
        return false;
    }
    UIManager& mgr() { return *UIManager::Instance(); }

    void Tap(engine::Vec2 screen) {
        auto& in = gfx.input();
        in.Inject(engine::InputEvent::Move(screen));
        in.Inject(engine::InputEvent::Down(screen));
        Frame();
        in.Inject(engine::InputEvent::Up(screen));
        Frame();
    }
};

}  // namespace apptest

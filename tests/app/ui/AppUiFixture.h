#pragma once
// The app's UI headless: engine, offscreen window at the reference size, tweens, UI, the
// asset store loaded through ResourcesManager, and the app log captured. Frames are 1/60 s.
#include <gtest/gtest.h>

#include <cmath>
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
#include "support/AppFixture.h"

namespace apptest {

// Only the screenshot test draws.
struct AppUiFixture : support::AppFixture {
    AppUiFixture() : support::AppFixture({.width = 640, .height = 1136, .resources = true}) {}
    std::vector<std::string> logLines;

    void SetUp() override {
        support::AppFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        Log::SetSink([this](Log::Level, std::string_view text, std::string_view) {
            logLines.emplace_back(text);
        });
        Log::SetLevel(Log::Level::Verbose);  // every line the app writes
        Frame();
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

    // Runs frames for about `seconds` of frame time.
    void Run(double seconds) { Frames(static_cast<int>(std::lround(seconds * 60))); }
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

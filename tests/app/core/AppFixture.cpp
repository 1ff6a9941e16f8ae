/*
 * Gives each test a headless engine on a temporary folder of its own and records what is logged.
 * SetUp prepares the settings and the log sink before it creates the engine, so lines logged
 * during creation are recorded too. Step then drives the frames, and TearDown takes everything
 * down and deletes the folder.
 */
#include "AppFixture.h"

#include <algorithm>
#include <random>

#include "app/core/AppEngine.h"
#include "app/core/ConfigMgr.h"
#include "app/street/model/AssetData.h"

bool CapturedLog::Has(const std::string& text) const {
    return std::any_of(lines.begin(), lines.end(), [&](const auto& l) { return l.second == text; });
}

bool CapturedLog::HasSubstring(const std::string& text) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const auto& l) { return l.second.find(text) != std::string::npos; });
}

std::size_t CapturedLog::Count(Log::Level level) const {
    return std::size_t(
        std::count_if(lines.begin(), lines.end(), [&](const auto& l) { return l.first == level; }));
}

void AppFixture::SetUp() {
    std::random_device rd;
    dataDir_ = std::filesystem::temp_directory_path() / ("street-core-" + std::to_string(rd()));
    std::filesystem::create_directories(dataDir_);
    AppSettings::DestroyInstance();  // each test starts from the built-in settings
    AppSettings::Instance().dataDir = dataDir_.string();
    Log::IsLog = true;
    Log::SetSink([this](Log::Level level, std::string_view text, std::string_view) {
        log.lines.emplace_back(level, std::string(text));
    });
    engine::EngineOptions o;
    o.headless = true;
    o.dataPath = dataDir_.string();
    o.assetPath = (dataDir_ / "assets").string();
    engine_ = std::make_unique<engine::Engine>(o);
    AppEngine::Set(engine_.get());
    AssetData::SetPersistentDataPath(dataDir_.string());
    AssetData::SetStreamingAssetsPath(o.assetPath);
}

void AppFixture::TearDown() {
    // Shutdown runs while AppEngine still points at the engine, and the pointer is cleared before
    // the engine is freed, so it never dangles. The sink captures this fixture and is detached
    // last, so lines from the shutdown still arrive.
    engine_->Shutdown();
    AppEngine::Set(nullptr);
    engine_.reset();
    Log::SetSink({});
    Log::IsLog = true;
    std::error_code ec;
    std::filesystem::remove_all(dataDir_, ec);
}

void AppFixture::Step(int frames, double dt) {
    for (int i = 0; i < frames; ++i) engine_->RunFrame(dt);
}

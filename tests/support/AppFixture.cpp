/*
 * Runs a headless app around each test and resets the app's process-wide state before and after
 * it. Boot, called from the constructor, clears the singletons, makes a temporary data folder and
 * creates the engine. SetUp then adds log capture, graphics, UI, app types and resources as the
 * options ask. TearDown goes the other way: the engine shuts down first, then the singletons are
 * dropped and the folder is deleted.
 */
#include "support/AppFixture.h"

#include <algorithm>
#include <filesystem>

#include "app/account/LoginMgr.h"
#include "app/account/LoginNetMgr.h"
#include "app/account/SDKMgr.h"
#include "app/account/UserMgr.h"
#include "app/core/AppEngine.h"
#include "app/core/BrokerMgr.h"
#include "app/core/ConfigMgr.h"
#include "app/core/GameData.h"
#include "app/core/GameManager.h"
#include "app/input/InputDriver.h"
#include "app/input/InputSystem.h"
#include "app/res/Loaders.h"
#include "app/res/ResourcesManager.h"
#include "app/res/SceneObjectPool.h"
#include "app/root/AppTypes.h"
#include "app/root/AppWiring.h"
#include "app/social/FriendMgr.h"
#include "app/street/model/AssetData.h"
#include "app/street/model/MapMgr.h"
#include "app/street/scene/BuildSystem.h"
#include "app/street/scene/GameSystem.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/UISystem.h"
#include "support/Files.h"

namespace support {
namespace {

engine::EngineOptions engineOptions(const std::string& data, const std::string& assets) {
    engine::EngineOptions o;
    o.headless = true;
    o.dataPath = data;
    o.assetPath = assets;
    return o;
}

}  // namespace

bool CapturedLog::Has(const std::string& text) const {
    return std::any_of(lines.begin(), lines.end(), [&](const auto& l) { return l.second == text; });
}

bool CapturedLog::HasSubstring(const std::string& text) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const auto& l) { return l.second.find(text) != std::string::npos; });
}

std::size_t CapturedLog::Count(Log::Level level) const {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const auto& l) { return l.first == level; }));
}

void AppFixture::ResetAppState() {
    // The sink set in SetUp captures the fixture, so it must be gone before the fixture is.
    Log::SetSink({});
    Log::IsLog = true;
    Log::SetLevel(Log::Level::Info);
    AppEngine::Set(nullptr);

    AppSettings::DestroyInstance();
    AssetData::DestroyInstance();
    GameData::DestroyInstance();
    BrokerMgr::DestroyInstance();
    UserMgr::DestroyInstance();
    LoginMgr::DestroyInstance();
    LoginNetMgr::DestroyInstance();
    NotificationMgr::DestroyInstance();
    FriendMgr::DestroyInstance();
    MapMgr::DestroyInstance();
    BuildSystem::DestroyInstance();
    SceneObjectPool::DestroyInstance();

    // These are plain pointers: they are only nulled here, and nothing is deleted through them.
    GameSystem::Instance = nullptr;
    InputSystem::instance = nullptr;
    InputDriver::instance = nullptr;
    GameManager::instance = nullptr;
}

// The comma expression runs Boot before eng binds to the engine it creates. Members are
// initialized in declaration order, so options and the members Boot fills must be declared ahead
// of eng.
AppFixture::AppFixture(AppFixtureOptions o) : options(std::move(o)), eng((Boot(), *engine_)) {}

AppFixture::~AppFixture() {
    // TearDown did this unless the test ended before it.
    if (engine_) TearDown();
}

void AppFixture::Boot() {
    // Before the engine exists, so nothing of an earlier test reaches it.
    ResetAppState();
    dataDir_ = MakeTempDir("street-app");
    // emptyAssets wins over a path given in assets; with neither, the assets of the source tree
    // are used.
    assets_ = options.emptyAssets      ? dataDir_ + "/assets"
              : options.assets.empty() ? STREET_SOURCE_DIR "/assets"
                                       : options.assets;
    engine_.emplace(engineOptions(dataDir_, assets_));
    // As the app boots: settings name the folders, the engine is the app's.
    AppSettings::Instance().dataDir = dataDir_;
    AppSettings::Instance().assetsDir = assets_;
    AppEngine::Set(&*engine_);
    AssetData::SetPersistentDataPath(dataDir_);
    AssetData::SetStreamingAssetsPath(assets_);
}

void AppFixture::SetUp() {
    // The constructor has already booted, so this does something only after a TearDown.
    if (!engine_) Boot();
    // The text arrives as a view and is copied, so the stored lines do not depend on the logger's
    // buffer.
    Log::SetSink([this](Log::Level level, std::string_view text, std::string_view) {
        log.lines.emplace_back(level, std::string(text));
    });
    if (options.graphics) {
        engine::WindowOptions wo;
        wo.headless = true;
        wo.width = options.width;
        wo.height = options.height;
        wo.loadFont = options.loadFont;
        std::string error;
        // A failure returns from SetUp at once, so no UI, types or resources are set up on missing
        // graphics.
        ASSERT_TRUE(engine::InstallGraphics(eng, wo, gfx, &error)) << error;
        if (gfx.render) gfx.render->enabled = options.draw;
        if (options.ui) ui = &engine::InstallUi(eng, gfx);
    }
    if (options.appTypes) {
        RegisterAppTypes(eng.types());
        WireAppLayers();
    }
    if (options.resources) {
        ResourcesManager::Instance()->LoadAll(LoaderType::Resources, "");
    }
}

void AppFixture::TearDown() {
    // Makes a repeated call harmless, since the destructor may also come here.
    if (!engine_) return;
    // Shutdown runs while the singletons still exist; ResetAppState destroys them only after the
    // engine is gone.
    engine_->Shutdown();
    engine_.reset();
    // The UI and graphics pointers refer to what the engine held, so they are cleared along with
    // it.
    ui = nullptr;
    gfx = {};
    log.Clear();
    ResetAppState();
    std::error_code ec;
    // The error_code form does not throw, which matters because this can run inside the
    // destructor.
    std::filesystem::remove_all(dataDir_, ec);
}

}  // namespace support

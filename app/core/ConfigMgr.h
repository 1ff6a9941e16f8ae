// The build configuration (ConfigMgr) and the app's other settings (server address, time
// probe), read from the settings file (JSON, default assets/settings/settings.json) and
// overridden from the command line. Enumerations are written by name or number.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "app/core/Log.h"
#include "app/core/Singleton.h"

enum class TimeType { Local = 0, NetWork = 1 };
enum class AppMode { Editor = 0, Debug = 1, Release = 2 };
enum class TestAccount {
    Account1 = 0,
    Account2,
    Account3,
    Account4,
    Account5,
    Account9,
    Account10,
    Account11,
    Account12,
    Account13,
    Account14,
    Account15,
    Account16,
    Account17,
    Account18,
};

struct ConfigMgr {
    TimeType timeType = TimeType::Local;
    bool clearingData = false;  // delete the save file at boot
    bool clearingOfflineTaskData = false;
    std::string version;
    bool rayCast = true;
    bool testScene = false;
    bool NoAd = false;
    bool isGuide = true;
    AppMode appMode = AppMode::Debug;
    TestAccount testAccount = TestAccount::Account1;
    bool isPush = false;
    bool openCameraScale = true;

    // Editor and Debug turn on the developer shortcuts.
    bool IsDevelopment() const { return appMode != AppMode::Release; }
};

class AppSettings : public Singleton<AppSettings> {
public:
    ConfigMgr config;
    std::string serverBaseUrl = "http://127.0.0.1:8080";
    std::string timeProbeUrl = "https://www.baidu.com";
    std::string devSettingsPath;  // developer credentials of development builds, if any
    std::string dataDir;          // persistent data folder; empty: the platform default
    std::string assetsDir;        // read-only asset folder; empty: the engine default
    // The lowest log level heard: "verbose", "info", "warning" or "error".
    Log::Level logLevel = Log::Level::Info;
    // The street camera frames the street at sign-in and after a received street is placed.
    bool frameStreet = true;
    // The whole settings document after overrides, for settings read by other parts.
    nlohmann::json raw = nlohmann::json::object();

    // Replaces the current values by those of the file; false with a reason when the file
    // cannot be read or a value has the wrong type (nothing is changed then).
    bool LoadFile(const std::string& path, std::string* error = nullptr);
    // The same from a JSON document (missing members keep their current values).
    bool Apply(const nlohmann::json& doc, std::string* error = nullptr);
    // "key=value": value is read as JSON when it parses, else taken as text.
    bool Override(const std::string& assignment, std::string* error = nullptr);
};

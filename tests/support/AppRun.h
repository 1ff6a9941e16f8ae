// A headless run of the real `street` binary replaying a script, in its own data folder
// (its "device"), against a server or none.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace support {

struct AppOptions {
    std::string dir;  // where <name>.script.json, <name>.out and <name>.err go
    std::string name = "app";
    std::string dataDir;              // "" = <dir>/<name>-data; made when missing
    std::string serverUrl;            // "" = the settings file's server
    std::string devSettingsPath;      // "" = none
    std::string assets;               // "" = the repository's assets
    std::vector<std::string> extra;   // more options, after the others
    std::chrono::seconds limit{240};  // guards against a hang only
    std::string program;              // "" = the street binary of this build
    // The first-run guide (welcome screen, highlight); off, the main screen opens at once.
    bool guide = false;
};

struct AppRun {
    int exitCode = -1;  // as support::Child::wait; -1 when the limit ran out
    std::string out, err, dataDir, outPath, errPath;
    // The street texts the app logged, in order (it logs the whole map at every rebuild).
    std::vector<std::string> loggedStreets() const;
    // Index in `out` of a text, or npos.
    size_t find(const std::string& text) const { return out.find(text); }
};

// Writes the steps as the script file and runs the app to its end.
AppRun RunApp(const AppOptions& options, const nlohmann::json& steps);

}  // namespace support

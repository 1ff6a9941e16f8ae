/*
 * Turns options and a JSON script into one finished run of the app. RunApp lays out the files of
 * the run, builds the command line, waits for the child and reads its output back into an AppRun,
 * from which loggedStreets() picks the map lines. File names derive from `dir` and `name`, so two
 * runs that share both overwrite each other's output and, by default, continue in the same data
 * folder.
 */
#include "support/AppRun.h"

#include <filesystem>
#include <sstream>

#include "support/Child.h"
#include "support/Files.h"

namespace support {
namespace {

// The prefix of the app's log line that carries the whole street after a rebuild.
const std::string kStreetLog = "*******************";

}  // namespace

// Keeps the lines that begin with the marker and cuts it off; a marker further along a line does
// not count.
std::vector<std::string> AppRun::loggedStreets() const {
    std::vector<std::string> streets;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(kStreetLog, 0) == 0) streets.push_back(line.substr(kStreetLog.size()));
    return streets;
}

AppRun RunApp(const AppOptions& o, const nlohmann::json& steps) {
    std::filesystem::create_directories(o.dir);
    AppRun run;
    run.dataDir = o.dataDir.empty() ? o.dir + "/" + o.name + "-data" : o.dataDir;
    std::filesystem::create_directories(run.dataDir);
    const std::string script = o.dir + "/" + o.name + ".script.json";
    WriteFile(script, steps.dump(1));
    std::vector<std::string> argv = {o.program.empty() ? STREET_BIN_DIR "/street" : o.program,
                                     "--headless",
                                     "--script",
                                     script,
                                     "--data-dir",
                                     run.dataDir,
                                     "--assets",
                                     o.assets.empty() ? STREET_SOURCE_DIR "/assets" : o.assets};
    if (!o.serverUrl.empty()) argv.insert(argv.end(), {"--server", o.serverUrl});
    if (!o.devSettingsPath.empty()) argv.insert(argv.end(), {"--dev-settings", o.devSettingsPath});
    if (!o.guide) argv.insert(argv.end(), {"--set", "isGuide=false"});
    // Last, as AppOptions promises for `extra`.
    argv.insert(argv.end(), o.extra.begin(), o.extra.end());
    run.outPath = o.dir + "/" + o.name + ".out";
    run.errPath = o.dir + "/" + o.name + ".err";
    {
        // The scope ends the Child before its output files are read.
        Child app(argv, {run.outPath, run.errPath, false});
        run.exitCode = app.wait(o.limit);
    }
    run.out = ReadFile(run.outPath);
    run.err = ReadFile(run.errPath);
    return run;
}

}  // namespace support

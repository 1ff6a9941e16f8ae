/*
 * Reads settings from a file or a single assignment and applies them through one gate, Apply.
 * LoadFile and Override only build a JSON document; Apply checks the known keys in it and commits
 * them together or not at all. Later calls win over earlier ones, so overrides belong after the
 * file is loaded.
 */
#include "app/core/ConfigMgr.h"

#include <fstream>
#include <sstream>

namespace {

using nlohmann::json;

// Reads an enumeration given as a number or an exact, case-sensitive name. A name's position in
// names becomes the value, so the list must follow the enum's order without gaps: "Account9" is at
// position 5, which is TestAccount::Account9. A missing key counts as success and leaves out as it
// was.
template <typename E>
bool ReadEnum(const json& doc, const char* key, E& out, const std::vector<const char*>& names,
              std::string* error) {
    const auto it = doc.find(key);
    if (it == doc.end()) return true;
    if (it->is_number_integer()) {
        const auto v = it->get<long long>();
        if (v >= 0 && v < static_cast<long long>(names.size())) {
            out = static_cast<E>(v);
            return true;
        }
    } else if (it->is_string()) {
        const auto s = it->get<std::string>();
        for (std::size_t i = 0; i < names.size(); ++i)
            if (s == names[i]) {
                out = static_cast<E>(i);
                return true;
            }
    }
    // Reached by numbers outside the list, unknown names and any other JSON type.
    if (error) *error = std::string("setting \"") + key + "\" has no such value: " + it->dump();
    return false;
}

// Meant for bool and std::string only: a type other than bool is checked as a string. There is no
// conversion, so a JSON number for version is refused, and so is 1 for a flag.
template <typename T>
bool ReadValue(const json& doc, const char* key, T& out, std::string* error) {
    const auto it = doc.find(key);
    if (it == doc.end()) return true;
    const bool fits = std::is_same_v<T, bool> ? it->is_boolean() : it->is_string();
    if (!fits) {
        if (error)
            *error = std::string("setting \"") + key + "\" has the wrong type: " + it->dump();
        return false;
    }
    out = it->get<T>();
    return true;
}

}  // namespace

bool AppSettings::Apply(const json& doc, std::string* error) {
    if (!doc.is_object()) {
        if (error) *error = "settings must be a JSON object";
        return false;
    }
    // Read into copies so a bad value changes nothing.
    ConfigMgr c = config;
    std::string server = serverBaseUrl, probe = timeProbeUrl, dev = devSettingsPath, data = dataDir,
                assets = assetsDir;
    Log::Level level = logLevel;
    bool frame = frameStreet;
    // The chain stops at the first bad value, so error names that one. A new setting needs a copy
    // above, a read here and an assignment below; members of config need only the read, as c is
    // copied whole.
    const bool ok =
        ReadEnum(doc, "timeType", c.timeType, {"Local", "NetWork"}, error) &&
        ReadEnum(doc, "appMode", c.appMode, {"Editor", "Debug", "Release"}, error) &&
        ReadEnum(doc, "testAccount", c.testAccount,
                 {"Account1", "Account2", "Account3", "Account4", "Account5", "Account9",
                  "Account10", "Account11", "Account12", "Account13", "Account14", "Account15",
                  "Account16", "Account17", "Account18"},
                 error) &&
        ReadValue(doc, "clearingData", c.clearingData, error) &&
        ReadValue(doc, "clearingOfflineTaskData", c.clearingOfflineTaskData, error) &&
        ReadValue(doc, "version", c.version, error) &&
        ReadValue(doc, "rayCast", c.rayCast, error) &&
        ReadValue(doc, "testScene", c.testScene, error) && ReadValue(doc, "NoAd", c.NoAd, error) &&
        ReadValue(doc, "isGuide", c.isGuide, error) && ReadValue(doc, "isPush", c.isPush, error) &&
        ReadValue(doc, "openCameraScale", c.openCameraScale, error) &&
        ReadValue(doc, "serverBaseUrl", server, error) &&
        ReadValue(doc, "timeProbeUrl", probe, error) &&
        ReadValue(doc, "devSettingsPath", dev, error) && ReadValue(doc, "dataDir", data, error) &&
        ReadValue(doc, "assetsDir", assets, error) &&
        ReadEnum(doc, "logLevel", level, {"verbose", "info", "warning", "error"}, error) &&
        ReadValue(doc, "frameStreet", frame, error);
    if (!ok) return false;
    config = c;
    serverBaseUrl = server;
    timeProbeUrl = probe;
    devSettingsPath = dev;
    dataDir = data;
    assetsDir = assets;
    logLevel = level;
    frameStreet = frame;
    // Keeps keys that were not read above as well, so a misspelt key is accepted and ends up here.
    // The merge is by top-level key: a nested object replaces the earlier one whole.
    raw.update(doc);
    return true;
}

bool AppSettings::LoadFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open settings file " + path;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    // The last two arguments turn off exceptions, so bad input comes back as a discarded value,
    // and allow comments in the file.
    const json doc = json::parse(ss.str(), nullptr, false, true);
    if (doc.is_discarded()) {
        if (error) *error = "settings file " + path + " is not valid JSON";
        return false;
    }
    // Collected apart from error, which may be null, so that the path can be put in front of the
    // reason.
    std::string why;
    if (!Apply(doc, &why)) {
        if (error) *error = path + ": " + why;
        return false;
    }
    return true;
}

bool AppSettings::Override(const std::string& assignment, std::string* error) {
    const auto eq = assignment.find('=');
    // Splits at the first '=', so the value may contain more of them: "key=a=b" sets key to "a=b".
    // An empty key is refused, an empty value is not.
    if (eq == std::string::npos || eq == 0) {
        if (error) *error = "expected key=value, got \"" + assignment + "\"";
        return false;
    }
    const std::string key = assignment.substr(0, eq);
    const std::string text = assignment.substr(eq + 1);
    const json value = json::parse(text, nullptr, false);
    // Bare words such as logLevel=error are not JSON and go in as text. A value that parses is
    // tried as JSON first with its reason discarded; if it is refused, the text form is tried and
    // its reason is the one reported. A failed first try is harmless because Apply then changes
    // nothing.
    if (value.is_discarded()) return Apply(json{{key, text}}, error);
    // "version=1.0" is text although it reads as a number.
    return Apply(json{{key, value}}, nullptr) || Apply(json{{key, text}}, error);
}

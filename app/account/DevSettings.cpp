/*
 * Reads the developer credentials from a JSON file and keeps the last result for the whole
 * program. Current reloads when the configured path changes, and PhoneFor looks up one account in
 * the loaded table.
 */
#include "app/account/DevSettings.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "app/core/Log.h"

bool DevSettings::Load(const std::string& path, DevSettings& out, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = path + ": " + why;
        return false;
    };
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot be read");
    // Parsing without exceptions turns bad JSON into a discarded value, which is no object and so
    // fails on the next line.
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (!j.is_object()) return fail("not a JSON object");
    // Filled aside and moved to out at the end, so a failed load leaves out unchanged.
    DevSettings d;
    if (auto it = j.find("testPhones"); it != j.end()) {
        if (!it->is_array()) return fail("\"testPhones\" must be an array of texts");
        for (const auto& p : *it) {
            if (!p.is_string()) return fail("\"testPhones\" must be an array of texts");
            d.testPhones.push_back(p.get<std::string>());
        }
    }
    for (auto [name, field] : {std::pair{"developerPassword", &d.developerPassword},
                               std::pair{"developerSmsCode", &d.developerSmsCode}}) {
        auto it = j.find(name);
        if (it == j.end()) continue;
        if (!it->is_string()) return fail(std::string("\"") + name + "\" must be a text");
        *field = it->get<std::string>();
    }
    if (!d.developerSmsCode.empty() &&
        (d.developerSmsCode.size() != 6 ||
         d.developerSmsCode.find_first_not_of("0123456789") != std::string::npos))
        return fail("\"developerSmsCode\" must be six digits");
    out = std::move(d);
    return true;
}

const DevSettings& DevSettings::Current() {
    static std::string loadedPath;
    static DevSettings current;
    const std::string& path = AppSettings::Instance().devSettingsPath;
    if (path != loadedPath) {
        // Remembered before loading, so a bad file is reported once and not read again until the
        // path changes.
        loadedPath = path;
        current = DevSettings{};
        std::string why;
        if (!path.empty() && !Load(path, current, &why)) Log::PrintErr(why);
    }
    return current;
}

std::string DevSettings::PhoneFor(TestAccount account) const {
    // A negative value would become a huge index, so the one upper bound check covers it too.
    const auto i = static_cast<std::size_t>(account);
    return i < testPhones.size() ? testPhones[i] : std::string();
}

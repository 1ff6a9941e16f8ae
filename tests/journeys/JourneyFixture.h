// What every journey starts from: a real street-server in a folder of the test's own, the
// first test account signed in over HTTP with a street of the test's choosing stored, and a
// way to play a script of tests/journeys/scripts with the real app. A failed test keeps its
// folder (screenshots, UI dumps, logs) and prints the server's log.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/ApiClient.h"
#include "support/AppRun.h"
#include "support/Files.h"
#include "support/StreetServer.h"

namespace journeys {

// Street records for seeding a map, in the app's street format; ids are fresh each call.
constexpr const char* kSeedCreateTime = "2026/12/1 10:00:00";

inline nlohmann::json SeedBlock(const std::string& group, int type, const std::string& name,
                                const std::string& link) {
    using nlohmann::json;
    return {{"id", support::RandomHex(4) + "-1111-4000-8000-" + support::RandomHex(6)},
            {"name", name.empty() ? json() : json(name)},
            {"link", link.empty() ? json() : json(link)},
            {"type", type},
            {"label", 0},
            {"createTime", kSeedCreateTime},
            {"skin", 0},
            {"dueTime", "2126/12/1 10:00:00"},
            {"mapGroup", group}};
}

inline nlohmann::json SeedCell(const std::string& group, int x, int z,
                               const nlohmann::json& block = nullptr) {
    return {{"id", support::RandomHex(4) + "-0000-4000-8000-" + support::RandomHex(6)},
            {"posX", x},
            {"posY", 0},
            {"posZ", z},
            {"girdType", 0},
            {"buildData", block},
            {"mapGroup", group},
            {"groupName", nullptr},
            {"shareMessageId", nullptr}};
}

// The shown UI elements of a dumpUi file whose path ends with `suffix`.
inline std::vector<nlohmann::json> Shown(const std::string& dumpPath, const std::string& suffix) {
    using nlohmann::json;
    std::vector<json> out;
    const json dump = json::parse(support::ReadFile(dumpPath), nullptr, false);
    if (!dump.is_object() || !dump.contains("ui") || !dump["ui"].is_array()) return out;
    for (const json& e : dump["ui"])
        if (e.value("path", std::string()).ends_with(suffix)) out.push_back(e);
    return out;
}

class JourneyFixture : public testing::Test {
protected:
    // The street stored for the account before the app runs.
    virtual std::string SeedStreet() const = 0;

    void SetUp() override {
        dir = support::MakeTempDir("street-journey");
        server =
            std::make_unique<support::StreetServer>(support::ServerOptions{.dir = dir + "/server"});
        api = std::make_unique<support::ApiClient>(server->url());
        phone = server->devPhones()[0];
        std::string why;
        account = api->login(phone, server->devPassword(), &why);
        ASSERT_FALSE(account.id.empty()) << why << "\n" << server->log();
        const support::Reply r = api->post(
            "/map/update", {{"accountId", account.id}, {"mapData", SeedStreet()}}, account.token);
        ASSERT_EQ(r.code(), 200) << r.text();
    }

    void TearDown() override {
        if (HasFailure()) {
            std::cerr << "kept for inspection: " << dir << "\n";
            if (server) std::cerr << "server log:\n" << server->log();
            return;
        }
        server.reset();
        std::filesystem::remove_all(dir);
    }

    // tests/journeys/scripts/<name>.json with ${OUT} (this test's folder), ${PHONE} and
    // ${PASSWORD} (the account's) filled in.
    nlohmann::json Script(const std::string& name) const {
        std::string text =
            support::ReadFile(STREET_SOURCE_DIR "/tests/journeys/scripts/" + name + ".json");
        const std::map<std::string, std::string> vars = {
            {"${OUT}", dir}, {"${PHONE}", phone}, {"${PASSWORD}", server->devPassword()}};
        for (const auto& [key, value] : vars)
            for (size_t at; (at = text.find(key)) != std::string::npos;)
                text.replace(at, key.size(), value);
        return nlohmann::json::parse(text);
    }

    // Plays the script on its own device (data folder); the run must end well.
    support::AppRun Play(const std::string& name, support::AppOptions options) {
        options.dir = dir;
        options.name = name;
        if (options.serverUrl.empty()) options.serverUrl = server->url();
        const support::AppRun run = support::RunApp(options, Script(name));
        EXPECT_EQ(run.exitCode, 0) << "app log:\n" << run.out << run.err;
        // The development build checks each street change against the whole map.
        EXPECT_EQ((run.out + run.err).find("a change was not noted"), std::string::npos)
            << "app log:\n"
            << run.out << run.err;
        return run;
    }

    // The account's stored street text.
    std::string StoredText() {
        std::string street, why;
        EXPECT_TRUE(api->storedMap(account, &street, &why)) << why;
        return street;
    }

    std::string dir, phone;
    std::unique_ptr<support::StreetServer> server;
    std::unique_ptr<support::ApiClient> api;
    support::Account account;
};

}  // namespace journeys

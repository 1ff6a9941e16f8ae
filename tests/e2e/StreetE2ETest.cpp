// The app and the server as real processes: dev sign-in, building from the create button,
// the upload that follows, and what a later run on a fresh device sees.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <future>
#include <iostream>
#include <memory>

#include "Images.h"
#include "support/ApiClient.h"
#include "support/AppRun.h"
#include "support/Files.h"
#include "support/StreetServer.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using support::AppRun;

const std::vector<std::string> kPhones = {"13800000001", "13800000002", "13800000003"};

// Window pixels (450 x 800): the create button's centre, and open grass beside the system
// group's road ring, one spot right of the street and one left of it.
constexpr int kCreateBtn[2] = {225, 675};
constexpr int kDropRight[2] = {380, 570};
constexpr int kDropLeft[2] = {70, 560};

// Rows between the menu button and the create button: only the street is drawn there.
constexpr int kStreetTop = 115, kStreetBottom = 625;

// Frames are not real time, so what waits on the server waits for what a user sees (the
// street, no request in flight) for up to this many seconds of real time: a loaded machine
// slows the server and the frames differently.
constexpr double kServerWait = 60;

// Signed in, the street fetched, and a little settling (the camera's framing) before a shot.
json signInSteps() {
    return json::array({
        {{"expectNode", "MainPanel"}, {"within", kServerWait}},
        {{"waitIdle", kServerWait}},
        {{"wait", 3}},
    });
}

struct Cell {
    std::string group;
    double x = 0, y = 0, z = 0;
    int blockType = -1;  // -1: no sugar block
    bool operator==(const Cell&) const = default;
};

// The cells of a street text in map order, or an empty list with why.
std::vector<Cell> cellsOf(const std::string& street, std::string* why) {
    // Ordered: a street's groups are in map order.
    nlohmann::ordered_json doc = nlohmann::ordered_json::parse(street, nullptr, false);
    std::vector<Cell> cells;
    if (!doc.is_object()) {
        *why = "not a street: " + street;
        return {};
    }
    for (auto& [group, list] : doc.items()) {
        if (!list.is_array()) {
            *why = "group " + group + " is not a list";
            return {};
        }
        for (const auto& c : list) {
            Cell cell{group, c.value("posX", 0.0), c.value("posY", 0.0), c.value("posZ", 0.0)};
            if (c.contains("buildData") && c["buildData"].is_object())
                cell.blockType = c["buildData"].value("type", 0);
            cells.push_back(cell);
        }
    }
    return cells;
}

std::string describe(const std::vector<Cell>& cells) {
    std::string s;
    for (const Cell& c : cells)
        s += c.group.substr(0, 8) + "@(" + std::to_string(c.x) + "," + std::to_string(c.y) + "," +
             std::to_string(c.z) + ") block " + std::to_string(c.blockType) + "\n";
    return s;
}

json buildSteps(const std::string& before, const std::string& after, const int drop[2]) {
    json steps = signInSteps();
    steps.insert(steps.end(),
                 {
                     {{"screenshot", before}},
                     {{"press", {kCreateBtn[0], kCreateBtn[1]}}},
                     {{"move", {drop[0], drop[1]}}, {"frames", 30}},
                     {{"release", {drop[0], drop[1]}}},
                     // The drop uploads the map at once.
                     {{"waitIdle", kServerWait}},
                     // The drop opens the new-block editor; leaving it shows the street again.
                     {{"tapNode", "LinkInfoPanel.Close()"}},
                     {{"wait", 0.5}},
                     {{"screenshot", after}},
                 });
    return steps;
}

json lookSteps(const std::string& shot) {
    json steps = signInSteps();
    steps.push_back({{"screenshot", shot}});
    return steps;
}

class StreetE2E : public testing::Test {
protected:
    void SetUp() override {
        dir = support::MakeTempDir("street-e2e");
        // A fresh developer password per test: nothing built in, nothing shared.
        server = std::make_unique<support::StreetServer>(
            support::ServerOptions{.dir = dir + "/server", .devPhones = kPhones});
        password = server->devPassword();
        devSettings = server->devSettingsPath();
    }

    void TearDown() override {
        if (HasFailure()) {
            std::cerr << "kept for inspection: " << dir << "\n";
            if (server) std::cerr << "server log:\n" << server->log();
            server.reset();
            return;
        }
        server.reset();
        fs::remove_all(dir);
    }

    // A run on its own device (data folder) unless `device` names an earlier run's.
    AppRun app(const std::string& name, const json& steps, std::vector<std::string> extra = {},
               const std::string& device = "") {
        const std::string data = dir + "/" + (device.empty() ? name : device) + "-data";
        // The street dumps and request bodies read below are verbose lines.
        extra.insert(extra.begin(), "--verbose");
        return support::RunApp({.dir = dir,
                                .name = name,
                                .dataDir = data,
                                .serverUrl = server->url(),
                                .devSettingsPath = devSettings,
                                .extra = std::move(extra)},
                               steps);
    }

    // Builds one cell on the first test account, checks what the server stored and returns
    // it; the builder's screenshots before and after the drop are in dir.
    std::string buildOnce(AppRun* run, std::vector<std::string> extra = {}) {
        *run = app("build", buildSteps(dir + "/before.png", dir + "/after.png", kDropRight),
                   std::move(extra));
        expectSignedInBefore(*run, dir + "/before.png");
        if (HasFatalFailure()) return {};
        EXPECT_NE(run->find("Post:" + server->url() + "/map/update"), std::string::npos)
            << run->out;
        const std::string stored = storedMap(kPhones[0]);
        EXPECT_FALSE(stored.empty()) << "nothing stored after the build\n" << run->out;
        if (!stored.empty()) expectOneCellAdded(*run, stored);
        return stored;
    }

    // Checks that the run signed in and reached the street before the screenshot `first`.
    void expectSignedInBefore(const AppRun& run, const std::string& first) {
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        size_t main = run.find("scene loaded: Main");
        size_t shot = run.find("screenshot: " + first);
        ASSERT_NE(main, std::string::npos) << "never reached the street:\n" << run.out << run.err;
        ASSERT_NE(shot, std::string::npos) << run.out << run.err;
        ASSERT_LT(main, shot) << "the street came after the first screenshot\n" << run.out;
        ASSERT_FALSE(run.loggedStreets().empty()) << run.out;
    }

    // The map the server holds for a test phone, signed in the way the app's password form is.
    std::string storedMap(const std::string& phone, std::string* accountId = nullptr) {
        std::string why, map;
        const support::ApiClient api(server->url());
        support::Account a = api.login(phone, password, &why);
        EXPECT_FALSE(a.id.empty()) << why;
        if (a.id.empty()) return {};
        if (accountId) *accountId = a.id;
        EXPECT_TRUE(api.storedMap(a, &map, &why)) << why;
        return map;
    }

    // The stored map is the street the run started with plus one empty cell, alone in a
    // new group on whole-number ground; returns that cell.
    Cell expectOneCellAdded(const AppRun& run, const std::string& stored) {
        std::string why;
        std::vector<Cell> start = cellsOf(run.loggedStreets().front(), &why);
        std::vector<Cell> now = cellsOf(stored, &why);
        EXPECT_TRUE(why.empty()) << why;
        EXPECT_FALSE(start.empty()) << "no system blocks at sign-in\n" << run.out;
        EXPECT_EQ(now.size(), start.size() + 1) << "started with\n"
                                                << describe(start) << "stored\n"
                                                << describe(now);
        if (now.size() != start.size() + 1) return {};
        Cell added = now.back();
        now.pop_back();
        EXPECT_EQ(now, start) << "the cells there before changed";
        for (const Cell& c : start) EXPECT_NE(c.group, added.group);
        EXPECT_EQ(added.blockType, -1);
        EXPECT_EQ(added.y, 0);
        EXPECT_EQ(added.x, std::round(added.x));
        EXPECT_EQ(added.z, std::round(added.z));
        // What the app last logged is what it uploaded.
        EXPECT_EQ(run.loggedStreets().back(), stored);
        return added;
    }

    Image load(const std::string& path) {
        Image img;
        std::string why;
        EXPECT_TRUE(img.load(path, &why)) << why;
        return img;
    }

    std::string dir, password, devSettings;
    std::unique_ptr<support::StreetServer> server;
};

TEST_F(StreetE2E, BuiltCellIsStoredAndShownOnAFreshDevice) {
    AppRun build;
    const std::string stored = buildOnce(&build);
    if (stored.empty() || HasFailure()) return;

    // A second device: its own empty data folder, so the street can only come from the server.
    const std::string fresh = dir + "/fresh.png", again = dir + "/again.png";
    AppRun look = app("fresh", lookSteps(fresh));
    expectSignedInBefore(look, fresh);
    if (HasFatalFailure()) return;
    EXPECT_EQ(look.loggedStreets().front(), stored);
    EXPECT_EQ(look.find("/map/update"), std::string::npos) << "a look alone changed the map";

    // The builder's device restarted, with its local save: the same street, drawn the same.
    AppRun restart = app("again", lookSteps(again), {}, "build");
    expectSignedInBefore(restart, again);
    if (HasFatalFailure()) return;
    EXPECT_EQ(restart.loggedStreets().front(), stored);
    EXPECT_EQ(storedMap(kPhones[0]), stored);

    Image before = load(dir + "/before.png"), f = load(fresh), a = load(again);
    EXPECT_GT(compareRows(before, f, kStreetTop, kStreetBottom).count, 0)
        << "the new cell is not drawn on the fresh device";
    Diff d = compareRows(a, f, kStreetTop, kStreetBottom);
    EXPECT_EQ(d.count, 0) << "the two devices draw different streets (" << again << " vs " << fresh
                          << "): " << d.text();
}

// The builder's own view right after the drop is the street that was stored.
TEST_F(StreetE2E, BuilderSeesTheStreetItStored) {
    // One camera for both: framed at sign-in, each would show its own street's bounds.
    const std::vector<std::string> still = {"--set", "frameStreet=false"};
    AppRun build;
    const std::string stored = buildOnce(&build, still);
    if (stored.empty() || HasFailure()) return;
    const std::string fresh = dir + "/fresh.png";
    AppRun look = app("fresh", lookSteps(fresh), still);
    expectSignedInBefore(look, fresh);
    if (HasFatalFailure()) return;
    Diff d = compareRows(load(dir + "/after.png"), load(fresh), kStreetTop, kStreetBottom);
    EXPECT_EQ(d.count, 0) << "after the drop the builder draws another street than a fresh "
                             "device does ("
                          << dir << "/after.png vs " << fresh << "): " << d.text();
}

TEST_F(StreetE2E, TwoAppsBuildTheirOwnStreets) {
    const std::string b1 = dir + "/one-before.png", a1 = dir + "/one-after.png",
                      b2 = dir + "/two-before.png", a2 = dir + "/two-after.png";
    // Both at once against the one server, each on its own account and device.
    auto one =
        std::async(std::launch::async, [&] { return app("one", buildSteps(b1, a1, kDropRight)); });
    auto two = std::async(std::launch::async, [&] {
        return app("two", buildSteps(b2, a2, kDropLeft), {"--set", "testAccount=Account2"});
    });
    AppRun runOne = one.get(), runTwo = two.get();
    expectSignedInBefore(runOne, b1);
    expectSignedInBefore(runTwo, b2);
    if (HasFatalFailure()) return;

    std::string idOne, idTwo;
    const std::string mapOne = storedMap(kPhones[0], &idOne);
    const std::string mapTwo = storedMap(kPhones[1], &idTwo);
    ASSERT_NE(idOne, idTwo);
    EXPECT_NE(runOne.find("\"accountId\":\"" + idOne + "\""), std::string::npos) << runOne.out;
    EXPECT_NE(runTwo.find("\"accountId\":\"" + idTwo + "\""), std::string::npos) << runTwo.out;
    ASSERT_FALSE(mapOne.empty()) << runOne.out;
    ASSERT_FALSE(mapTwo.empty()) << runTwo.out;

    Cell cellOne = expectOneCellAdded(runOne, mapOne);
    Cell cellTwo = expectOneCellAdded(runTwo, mapTwo);
    // Drops on opposite sides: each map holds only its own user's cell.
    EXPECT_FALSE(cellOne.x == cellTwo.x && cellOne.z == cellTwo.z)
        << describe({cellOne}) << describe({cellTwo});
    std::string why;
    for (const Cell& c : cellsOf(mapTwo, &why))
        EXPECT_EQ(mapOne.find(c.group), std::string::npos)
            << "group of the second user in the first map";
}

}  // namespace
}  // namespace e2e

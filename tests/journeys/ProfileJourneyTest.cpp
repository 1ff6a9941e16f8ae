// Profile journeys: the real app edits the signed-in user's profile through its screens
// against a real street-server (nickname, gender, birthday, head, the street's visibility,
// the password) and is judged by what the server keeps, what a friend is answered and what
// another device shows.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "JourneyFixture.h"

namespace journeys {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr const char* kSystem = "0a0a0a0a-0000-4000-8000-000000000001";
constexpr const char* kStreet = "0e0e0e0e-0000-4000-8000-000000000005";

std::string SeededStreet() {
    nlohmann::ordered_json doc;
    doc[kSystem] = json::array({SeedCell(kSystem, 0, 0, SeedBlock(kSystem, 2, "", "")),
                                SeedCell(kSystem, 0, 1, SeedBlock(kSystem, 3, "", "")),
                                SeedCell(kSystem, 1, 1, SeedBlock(kSystem, 4, "", ""))});
    doc[kStreet] = json::array(
        {SeedCell(kStreet, -2, -2, SeedBlock(kStreet, 1, "小熊饼干", "https://shop.example.com/a")),
         SeedCell(kStreet, -1, -2), SeedCell(kStreet, 0, -2)});
    return doc.dump();
}

// The UI element of a dump whose path ends so.
std::optional<json> Element(const std::string& dumpPath, const std::string& pathEnd) {
    const json doc = json::parse(support::ReadFile(dumpPath), nullptr, false);
    if (!doc.is_object() || !doc.contains("ui")) return std::nullopt;
    for (const json& e : doc["ui"])
        if (e.value("path", std::string()).ends_with(pathEnd)) return e;
    return std::nullopt;
}

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// A square PNG of one colour.
bool WritePng(const std::string& path, Rgb c) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return false;
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, Uint8(c.r), Uint8(c.g), Uint8(c.b), 255));
    const bool ok = IMG_SavePNG(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

std::optional<Rgb> PixelAt(const std::string& path, int x, int y) {
    SDL_Surface* raw = IMG_Load(path.c_str());
    if (!raw) return std::nullopt;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    if (!s) return std::nullopt;
    std::optional<Rgb> out;
    if (x >= 0 && y >= 0 && x < s->w && y < s->h) {
        const auto* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4;
        out = Rgb{p[0], p[1], p[2]};
    }
    SDL_FreeSurface(s);
    return out;
}

// How many points of a grid over the rectangle differ clearly from its top-left corner: a
// picture drawn there, not a plain background.
int DrawnPoints(const std::string& shot, const json& rect) {
    const int x = rect[0].get<int>(), y = rect[1].get<int>(), w = rect[2].get<int>(),
              h = rect[3].get<int>();
    const auto bg = PixelAt(shot, x + 4, y + 4);
    if (!bg) return -1;
    int n = 0;
    for (int i = 1; i < 10; ++i)
        for (int j = 1; j < 10; ++j)
            if (auto p = PixelAt(shot, x + w * i / 10, y + h * j / 10))
                if (std::abs(p->r - bg->r) + std::abs(p->g - bg->g) + std::abs(p->b - bg->b) > 60)
                    ++n;
    return n;
}

bool Shows(const std::string& dumpPath, const std::string& text) {
    const json doc = json::parse(support::ReadFile(dumpPath), nullptr, false);
    if (!doc.is_object() || !doc.contains("ui")) return false;
    for (const json& e : doc["ui"])
        if (e.value("text", std::string()) == text) return true;
    return false;
}

// The first-run guide would stand between sign-in and the main screen.
const std::vector<std::string> kNoGuide = {"--set", "isGuide=false"};

class Profile : public JourneyFixture {
protected:
    std::string SeedStreet() const override { return SeededStreet(); }

    // A development build that signs in as the first test account on a device of its own.
    support::AppRun PlayDev(const std::string& name) {
        return JourneyFixture::Play(
            name, {.devSettingsPath = server->devSettingsPath(), .extra = kNoGuide});
    }

    // A release build (screens only) with more script variables filled in.
    support::AppRun PlayRelease(const std::string& name,
                                const std::map<std::string, std::string>& vars) {
        std::string text = Script(name).dump();
        for (const auto& [key, value] : vars)
            for (size_t at; (at = text.find(key)) != std::string::npos;)
                text.replace(at, key.size(), value);
        const support::AppRun run =
            support::RunApp({.dir = dir,
                             .name = name,
                             .serverUrl = server->url(),
                             .extra = {"--set", "appMode=Release", kNoGuide[0], kNoGuide[1]}},
                            json::parse(text));
        EXPECT_EQ(run.exitCode, 0) << "app log:\n" << run.out << run.err;
        return run;
    }

    // Whole or not at all: the app may read the file the moment it appears.
    void Publish(const std::string& name, const std::string& text) {
        support::WriteFile(dir + "/" + name + ".part", text);
        fs::rename(dir + "/" + name + ".part", dir + "/" + name);
    }

    // Runs play while this thread waits for trigger (a file the script writes) and then
    // does act.
    support::AppRun PlayWhile(const std::function<support::AppRun()>& play,
                              const std::function<bool()>& trigger,
                              const std::function<void()>& act) {
        std::atomic<bool> stop{false};
        std::thread helper([&] {
            while (!stop) {
                if (trigger()) {
                    act();
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        support::AppRun run = play();
        stop = true;
        helper.join();
        return run;
    }

    // The account's record as a password sign-in answers it.
    json Record(const std::string& password) {
        const support::Reply r = api->post(
            "/account/login", {{"phone", phone}, {"password", support::Md5UpperHex(password)}});
        EXPECT_EQ(r.code(), 200) << r.text();
        return r.data();
    }

    // A red head in the test's folder.
    std::string RedHead() {
        const std::string path = dir + "/head.png";
        EXPECT_TRUE(WritePng(path, {230, 30, 40}));
        return path;
    }

    // The avatar's bytes as anyone fetching its URL gets them.
    std::string Fetch(const std::string& url) {
        const std::string path = url.substr(url.find("/avatar/"));
        httplib::Client client(server->url());
        auto res = client.Get(path);
        return res && res->status == 200 ? res->body : std::string();
    }

    // The colour at the middle of a dumped element in a screenshot (pixels match the dump).
    Rgb MiddleOf(const std::string& shot, const json& element) {
        const json& r = element["rect"];
        auto c = PixelAt(shot, r[0].get<int>() + r[2].get<int>() / 2,
                         r[1].get<int>() + r[3].get<int>() / 2);
        EXPECT_TRUE(c) << shot;
        return c.value_or(Rgb{});
    }
};

TEST_F(Profile, EditsReachTheServerAndAnotherDevice) {
    const std::string head = RedHead();
    support::WriteFile(dir + "/head-path.txt", head);
    PlayDev("profile-edit");
    // The refused upload and the overlong name were caught on the device: nothing went out.
    const std::string saved = dir + "/profile-saved.json";
    EXPECT_TRUE(Shows(saved, "糖果小铺"));
    EXPECT_TRUE(Shows(saved, "女"));
    EXPECT_TRUE(Shows(saved, "1996.7.16"));
    EXPECT_FALSE(Element(saved, "UserPage/NameRow/Edit")) << "the edit mark stays after the change";

    const json record = Record(server->devPassword());
    EXPECT_EQ(record.value("userName", ""), "糖果小铺");
    EXPECT_EQ(record.value("gender", ""), "1");
    EXPECT_EQ(record.value("birthday", ""), "1996.7.16");
    EXPECT_EQ(record.value("age", ""), "30") << "born 1996-07-16, asked at the end of 2026";
    EXPECT_EQ(record.value("skin", -1), 1);
    EXPECT_TRUE(record.value("updateStatus", false));
    const std::string avatar = record.value("avatar", "");
    ASSERT_FALSE(avatar.empty()) << record.dump();
    EXPECT_EQ(Fetch(avatar), support::ReadFile(head));

    // A second change of the nickname is refused by the server too.
    const support::Reply again =
        api->post("/account/update", {{"accountId", account.id}, {"userName", "别的名字"}},
                  Record(server->devPassword()).value("token", ""));
    EXPECT_EQ(again.code(), 409);
    EXPECT_EQ(again.msg(), "昵称只能修改一次");

    PlayDev("profile-fresh");
    const std::string fresh = dir + "/profile-fresh.json";
    EXPECT_TRUE(Shows(fresh, "糖果小铺"));
    EXPECT_TRUE(Shows(fresh, "女"));
    EXPECT_TRUE(Shows(fresh, "30"));
    EXPECT_FALSE(Element(fresh, "UserPage/NameRow/Edit"));
    const auto shownHead = Element(fresh, "UserPage/Head");
    ASSERT_TRUE(shownHead);
    const Rgb c = MiddleOf(dir + "/profile-fresh.png", *shownHead);
    EXPECT_GT(c.r, 180);
    EXPECT_LT(c.g, 90);
    EXPECT_LT(c.b, 90);
}

TEST_F(Profile, NicknameChangedElsewhereIsNotChangedAgain) {
    const std::string token = account.token;
    PlayWhile([&] { return PlayDev("profile-rename-late"); },
              [&] { return fs::exists(dir + "/rename-ready.json"); },
              [&] {
                  const support::Reply r =
                      api->post("/account/update",
                                {{"accountId", account.id}, {"userName", "别的名字"}}, token);
                  EXPECT_EQ(r.code(), 200) << r.text();
                  Publish("second-name.txt", "糖果小铺");
              });
    EXPECT_EQ(Record(server->devPassword()).value("userName", ""), "别的名字");
    // The refusal came from the server (the app showed its words: the script expects them).
    EXPECT_NE(server->log().find("POST /account/update 200 409"), std::string::npos);
}

TEST_F(Profile, HiddenStreetIsRefusedToAFriend) {
    std::string why;
    const support::Account friendB =
        api->login(server->devPhones()[1], server->devPassword(), &why);
    ASSERT_FALSE(friendB.id.empty()) << why;
    ASSERT_EQ(api->post("/friend/add", {{"accountId", account.id}, {"friendId", friendB.id}},
                        account.token)
                  .code(),
              200);
    ASSERT_EQ(api->get(support::PathWithQuery("/friend/agreedFriend", {{"accountId", friendB.id},
                                                                       {"friendId", account.id},
                                                                       {"agreed", "True"}}),
                       friendB.token)
                  .code(),
              200);
    const std::string mapOfA = "/map/getMap/" + account.id;
    ASSERT_EQ(api->get(mapOfA, friendB.token).code(), 200) << "visible before";

    PlayDev("profile-hide-map");
    // The street tab shows the own street in the panel.
    const auto view = Element(dir + "/profile-map-hidden.json", "MapArea/MapView");
    ASSERT_TRUE(view);
    EXPECT_GT(DrawnPoints(dir + "/profile-map-hidden.png", (*view)["rect"]), 8);
    const support::Reply hidden = api->get(mapOfA, friendB.token);
    EXPECT_EQ(hidden.code(), 403) << hidden.text();
    EXPECT_EQ(hidden.msg(), "无权查看该街区");
    EXPECT_FALSE(Record(server->devPassword()).value("mapStatus", true));

    PlayDev("profile-show-map");
    const support::Reply shown = api->get(mapOfA, friendB.token);
    EXPECT_EQ(shown.code(), 200) << shown.text();
    EXPECT_NE(shown.data().value("mapData", "").find(kStreet), std::string::npos);
}

TEST_F(Profile, FirstPasswordThenAChangeThenSignInWithIt) {
    // An account made by its first SMS sign-in has no password.
    phone = "13900000077";
    const std::string outbox = server->outboxPath();
    const std::map<std::string, std::string> vars = {
        {"${PHONE}", phone}, {"${FIRST}", "sugar-first1"}, {"${SECOND}", "sugar-second2"}};
    auto codes = [&] {
        std::ifstream in(outbox);
        int n = 0;
        for (std::string line; std::getline(in, line);)
            if (line.find(phone) != std::string::npos) ++n;
        return n;
    };
    PlayWhile([&] { return PlayRelease("profile-password", vars); }, [&] { return codes() > 0; },
              [&] { Publish("code.txt", server->lastCode(phone)); });

    std::string why;
    EXPECT_TRUE(api->login(phone, "sugar-first1", &why).id.empty()) << "the first one was replaced";
    EXPECT_FALSE(api->login(phone, "sugar-second2", &why).id.empty()) << why;
    const support::AppRun run = PlayRelease("profile-new-password", vars);
    EXPECT_NE(run.out.find("POST /account/login 200"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace journeys

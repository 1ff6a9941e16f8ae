// The friend card on a real device against a real server: a friend's street, stored on the
// server, is opened from the friend list and shown inside the card; a tap in it changes
// nothing, a drag pans it, and the own street stays as it was.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <optional>

#include "JourneyFixture.h"

namespace journeys {
namespace {

using json = nlohmann::json;

constexpr const char* kOwn = "0e0e0e0e-0000-4000-8000-000000000021";

std::optional<json> Element(const std::string& dumpPath, const std::string& pathEnd) {
    const json doc = json::parse(support::ReadFile(dumpPath), nullptr, false);
    if (!doc.is_object() || !doc.contains("ui")) return std::nullopt;
    for (const json& e : doc["ui"])
        if (e.value("path", std::string()).ends_with(pathEnd)) return e;
    return std::nullopt;
}

struct Shot {
    SDL_Surface* s = nullptr;
    explicit Shot(const std::string& path) {
        if (SDL_Surface* raw = IMG_Load(path.c_str())) {
            s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
            SDL_FreeSurface(raw);
        }
    }
    ~Shot() { SDL_FreeSurface(s); }
    Shot(const Shot&) = delete;
    Shot& operator=(const Shot&) = delete;
    const Uint8* At(int x, int y) const {
        return static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4;
    }
};

// Pixels (every other one) inside and outside a rectangle [x, y, w, h] that satisfy `keep`.
template <class Keep>
std::pair<long, long> Count(const Shot& a, const Shot& b, const json& rect, Keep keep) {
    const int x0 = rect[0], y0 = rect[1], w = rect[2], h = rect[3];
    long in = 0, out = 0;
    for (int y = 0; y < a.s->h; y += 2)
        for (int x = 0; x < a.s->w; x += 2) {
            if (!keep(a.At(x, y), b.At(x, y))) continue;
            const bool inside = x > x0 + 1 && x < x0 + w - 2 && y > y0 + 1 && y < y0 + h - 2;
            const bool outside = x < x0 - 1 || x > x0 + w + 1 || y < y0 - 1 || y > y0 + h + 1;
            if (inside) ++in;
            if (outside) ++out;
        }
    return {in, out};
}

class FriendCardJourney : public JourneyFixture {
protected:
    std::string SeedStreet() const override {
        return json{{kOwn, json::array({SeedCell(kOwn, 0, 0, SeedBlock(kOwn, 1, "我的糖块", "")),
                                        SeedCell(kOwn, 1, 0)})}}
            .dump();
    }

    void SetUp() override {
        JourneyFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        std::string why;
        b = api->login(server->devPhones()[1], server->devPassword(), &why);
        ASSERT_FALSE(b.id.empty()) << why;
        ASSERT_EQ(
            api->post("/account/update", {{"accountId", b.id}, {"userName", "糖果小铺"}}, b.token)
                .code(),
            200);
        api->post("/friend/add", {{"accountId", account.id}, {"friendId", b.id}}, account.token);
        ASSERT_EQ(api->get(support::PathWithQuery(
                               "/friend/agreedFriend",
                               {{"accountId", b.id}, {"friendId", account.id}, {"agreed", "True"}}),
                           b.token)
                      .code(),
                  200);
        // The friend's street: three groups, blocks on some cells.
        const std::string g1 = "0e0e0e0e-0000-4000-8000-000000000031",
                          g2 = "0e0e0e0e-0000-4000-8000-000000000032",
                          g3 = "0e0e0e0e-0000-4000-8000-000000000033";
        const json street = {
            {g1, json::array({SeedCell(g1, 0, 0, SeedBlock(g1, 1, "草莓", "")), SeedCell(g1, 1, 0),
                              SeedCell(g1, 0, 1, SeedBlock(g1, 1, "蓝莓", ""))})},
            {g2,
             json::array({SeedCell(g2, 5, 0, SeedBlock(g2, 1, "柠檬", "")), SeedCell(g2, 5, 1)})},
            {g3,
             json::array({SeedCell(g3, 1, 4), SeedCell(g3, 2, 4, SeedBlock(g3, 1, "蜜桃", ""))})}};
        ASSERT_EQ(
            api->post("/map/update", {{"accountId", b.id}, {"mapData", street.dump()}}, b.token)
                .code(),
            200);
    }

    json Steps() const {
        std::string text = Script("friend-card").dump();
        for (size_t at; (at = text.find("${B_ID}")) != std::string::npos;)
            text.replace(at, 7, b.id);
        return json::parse(text);
    }

    support::Account b;
};

TEST_F(FriendCardJourney, AFriendsStreetInTheCardPansAndLeavesTheOwnStreetAlone) {
    const std::string before = StoredText();
    const support::AppRun run =
        support::RunApp({.dir = dir,
                         .name = "friend-card",
                         .serverUrl = server->url(),
                         .devSettingsPath = server->devSettingsPath(),
                         .extra = {"--set", "appMode=Debug", "--set", "isGuide=false"}},
                        Steps());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.find("GET /map/getMap/" + b.id + " 200"), std::string::npos);

    const auto view = Element(dir + "/card.json", "ShowMapObj/MapView");
    ASSERT_TRUE(view) << "the street view is on screen";
    const json rect = (*view)["rect"];
    const Shot street(dir + "/card-street.png"), panned(dir + "/card-panned.png"),
        after(dir + "/after.png");
    ASSERT_TRUE(street.s && panned.s && after.s);
    // The friend's cells and blocks inside the view, in colour over its grey ground.
    auto coloured = [](const Uint8* p, const Uint8*) {
        return std::abs(p[0] - p[1]) + std::abs(p[1] - p[2]) > 40;
    };
    EXPECT_GT(Count(street, street, rect, coloured).first, 100);
    // The drag moved the view's picture and nothing outside it.
    auto differs = [](const Uint8* p, const Uint8* q) {
        return std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 24;
    };
    const auto [movedIn, movedOut] = Count(street, panned, rect, differs);
    EXPECT_GT(movedIn, 100);
    EXPECT_EQ(movedOut, 0);
    // Neither the tap nor the drag reached the own street.
    EXPECT_EQ(StoredText(), before);
}

}  // namespace
}  // namespace journeys

// The first-run guide on the real app against a real server: the welcome screen of a fresh
// install, the highlight that lets only the "我的" building be tapped, the end of the guide,
// and what later starts and a build with the guide off open.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "JourneyFixture.h"
#include "engine/render/Image.h"

namespace journeys {
namespace {

using json = nlohmann::json;

// The system buildings ("我的" at the origin) and a street with one block at (-2, -2).
constexpr const char* kSystem = "0a0a0a0a-0000-4000-8000-000000000001";
constexpr const char* kStreet = "0b0b0b0b-0000-4000-8000-000000000002";

// The panels a UI dump shows: the first part of every shown path under the canvas, less the
// "(Clone)" of an instance.
std::set<std::string> PanelsIn(const std::string& dumpPath) {
    std::set<std::string> panels;
    const json doc = json::parse(support::ReadFile(dumpPath), nullptr, false);
    if (!doc.is_object()) return panels;
    for (const json& e : doc["ui"]) {
        const std::string path = e.value("path", std::string());
        const size_t a = path.find('/');
        if (a == std::string::npos) continue;
        const size_t b = path.find('/', a + 1);
        std::string panel =
            path.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
        if (panel.ends_with("(Clone)")) panel.resize(panel.size() - 7);
        panels.insert(panel);
    }
    return panels;
}

size_t OptionCanvasesIn(const std::string& dumpPath) {
    const json doc = json::parse(support::ReadFile(dumpPath), nullptr, false);
    size_t n = 0;
    if (doc.is_object())
        for (const json& o : doc["street"]) n += o.value("option", false) ? 1 : 0;
    return n;
}

// Whether any shown part of the right-hand menu is on the screen (it hides to the right).
bool RightMenuShown(const std::string& dumpPath) {
    const json doc = json::parse(support::ReadFile(dumpPath), nullptr, false);
    if (doc.is_object())
        for (const json& e : doc["ui"])
            if (e.value("path", std::string()).find("MainPanel(Clone)/RightMenu") !=
                    std::string::npos &&
                e["rect"][0].get<int>() < doc["screen"][0].get<int>())
                return true;
    return false;
}

class GuideJourney : public JourneyFixture {
protected:
    std::string SeedStreet() const override {
        nlohmann::ordered_json doc;
        doc[kSystem] = json::array({SeedCell(kSystem, 0, 0, SeedBlock(kSystem, 2, "", "")),
                                    SeedCell(kSystem, 0, 1, SeedBlock(kSystem, 4, "", ""))});
        doc[kStreet] =
            json::array({SeedCell(kStreet, -2, -2,
                                  SeedBlock(kStreet, 1, "小熊饼干", "https://shop.example.com/a")),
                         SeedCell(kStreet, -1, -2)});
        return doc.dump();
    }

    support::AppRun Play(const std::string& script, const std::string& device, bool guide) {
        return JourneyFixture::Play(script, {.dataDir = dir + "/" + device,
                                             .devSettingsPath = server->devSettingsPath(),
                                             .guide = guide});
    }
};

TEST_F(GuideJourney, AFreshInstallIsLedFromTheWelcomeScreenToTheProfileAndNotAgain) {
    const support::AppRun first = Play("guide-first", "phone", true);
    ASSERT_EQ(first.exitCode, 0);

    const std::set<std::string> highlight = PanelsIn(dir + "/highlight.json");
    EXPECT_TRUE(highlight.count("GuideHighLightPanel")) << "no overlay over the street";
    EXPECT_TRUE(highlight.count("MainPanel"));
    EXPECT_FALSE(highlight.count("InvitationPanel")) << "the welcome screen stayed";

    // The envelope, drawn at the window's scale, shades from its colour to the background once
    // at each side of a row below its heart: its middle once lost the column next to its fading
    // right edge, a background stripe inside the edge.
    const json invitation =
        json::parse(support::ReadFile(dir + "/invitation.json"), nullptr, false);
    engine::Image shot;
    ASSERT_TRUE(engine::Image::LoadPng(dir + "/invitation.png", shot));
    json envelope;
    for (const json& e : invitation["ui"])
        if (e.value("path", std::string()).ends_with("/Envelope")) envelope = e["rect"];
    ASSERT_TRUE(envelope.is_array()) << "no envelope on the welcome screen";
    const int x0 = envelope[0], y = envelope[1].get<int>() + envelope[3].get<int>() * 85 / 100;
    const int x1 = x0 + envelope[2].get<int>();
    const auto same = [](engine::Color a, engine::Color b) {
        return a.r == b.r && a.g == b.g && a.b == b.b;
    };
    for (const int step : {1, -1}) {
        const int end = step > 0 ? x1 + 4 : x0 - 5;
        const engine::Color bg = shot.At(end, y);
        int x = (x0 + x1) / 2;
        while (x != end && !same(shot.At(x, y), bg)) x += step;
        int stripes = 0;
        for (; x != end; x += step) stripes += !same(shot.At(x, y), bg);
        EXPECT_EQ(stripes, 0) << "row " << y << " of the envelope, side " << step;
    }

    // The taps outside the hole reached neither the menu button nor the street.
    EXPECT_EQ(OptionCanvasesIn(dir + "/outside.json"), 0u) << "the block's options opened";
    EXPECT_FALSE(RightMenuShown(dir + "/outside.json")) << "the right-hand menu slid in";
    EXPECT_TRUE(PanelsIn(dir + "/outside.json").count("GuideHighLightPanel"));

    // The tap inside it reached the "我的" building: the overlay is gone and the profile
    // asked for (shown where the build has it).
    const std::set<std::string> after = PanelsIn(dir + "/after-menu.json");
    EXPECT_FALSE(after.count("GuideHighLightPanel")) << "the overlay stayed after the tap";
    EXPECT_TRUE(after.count("MainPanel"));
    const bool profileBuilt = std::filesystem::exists(std::string(STREET_SOURCE_DIR) +
                                                      "/assets/ui/UserInfoPanel.node.json");
    if (profileBuilt) {
        EXPECT_TRUE(after.count("UserInfoPanel")) << first.err;
    }

    // The guide's end was saved with the local data: the next start opens the main screen.
    Play("guide-later", "phone", true);
    const std::set<std::string> later = PanelsIn(dir + "/later.json");
    EXPECT_TRUE(later.count("MainPanel"));
    EXPECT_FALSE(later.count("InvitationPanel"));
    EXPECT_FALSE(later.count("GuideHighLightPanel"));
    EXPECT_EQ(OptionCanvasesIn(dir + "/later-options.json"), 1u);
}

TEST_F(GuideJourney, WithTheGuideOffTheMainScreenOpensAtOnce) {
    Play("guide-later", "off", false);
    const std::set<std::string> panels = PanelsIn(dir + "/later.json");
    EXPECT_TRUE(panels.count("MainPanel"));
    EXPECT_FALSE(panels.count("InvitationPanel"));
    EXPECT_FALSE(panels.count("GuideHighLightPanel"));
    EXPECT_EQ(OptionCanvasesIn(dir + "/later-options.json"), 1u);
}

}  // namespace
}  // namespace journeys

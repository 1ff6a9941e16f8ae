// Journeys: the real street app replays a script file against a real street-server, finding
// what a user sees (cells, option tags, texts, panels), and is judged by what the server
// stored and what the app showed (its UI dumps) and logged.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>

#include "JourneyFixture.h"

namespace journeys {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr const char* kLinkA = "https://shop.example.com/a";
constexpr const char* kLinkB = "https://video.example.com/b";

// The system buildings' group at the origin, then a street of three cells below it,
// (-2, -2) to (0, -2): block A, block B, an empty cell.
constexpr const char* kSystem = "0a0a0a0a-0000-4000-8000-000000000001";
constexpr const char* kStreet = "0b0b0b0b-0000-4000-8000-000000000002";

std::string SeededStreet() {
    nlohmann::ordered_json doc;
    doc[kSystem] = json::array({SeedCell(kSystem, 0, 0, SeedBlock(kSystem, 2, "", "")),
                                SeedCell(kSystem, 0, 1, SeedBlock(kSystem, 4, "", ""))});
    doc[kStreet] =
        json::array({SeedCell(kStreet, -2, -2, SeedBlock(kStreet, 1, "小熊饼干", kLinkA)),
                     SeedCell(kStreet, -1, -2, SeedBlock(kStreet, 1, "旅行视频", kLinkB)),
                     SeedCell(kStreet, 0, -2)});
    return doc.dump();
}

using Key = std::pair<int, int>;
Key At(int x, int z) {
    return {x, z};
}

struct StoredCell {
    std::string group;
    std::string link;  // empty: no block
};
using StoredStreet = std::map<std::pair<int, int>, StoredCell>;

StoredStreet CellsOf(const std::string& street) {
    StoredStreet cells;
    const json doc = json::parse(street, nullptr, false);
    if (!doc.is_object()) return cells;
    for (const auto& [group, list] : doc.items())
        for (const json& c : list) {
            StoredCell s{group, ""};
            if (c.contains("buildData") && c["buildData"].is_object())
                s.link = c["buildData"].value("link", json()).is_string()
                             ? c["buildData"]["link"].get<std::string>()
                             : "(block)";
            cells[{c.value("posX", 0), c.value("posZ", 0)}] = s;
        }
    return cells;
}

// The option canvases of a UI dump: cell -> (mode, picked).
struct Option {
    std::string mode;
    bool picked = false;
};
std::map<std::pair<int, int>, Option> OptionsOf(const std::string& dumpPath) {
    std::map<std::pair<int, int>, Option> out;
    const json doc = json::parse(support::ReadFile(dumpPath), nullptr, false);
    if (!doc.is_object()) return out;
    for (const json& o : doc["street"])
        if (o.value("option", false) && o.contains("cell"))
            out[{o["cell"][0].get<int>(), o["cell"][1].get<int>()}] = {
                o.value("mode", std::string()), o.value("selected", false)};
    return out;
}

class Journey : public JourneyFixture {
protected:
    std::string SeedStreet() const override { return SeededStreet(); }

    StoredStreet Stored() { return CellsOf(StoredText()); }

    // The first test account signs in on its own device, as a development build does.
    support::AppRun Play(const std::string& name) {
        return JourneyFixture::Play(name, {.devSettingsPath = server->devSettingsPath()});
    }
};

TEST_F(Journey, EachOptionOfABlockAndOfAnEmptyCell) {
    const support::AppRun run = Play("options");
    auto block = OptionsOf(dir + "/block-options.json");
    ASSERT_TRUE(block.count(At(-2, -2))) << "no options over the tapped block";
    EXPECT_EQ(block[At(-2, -2)].mode, "block");
    EXPECT_EQ(block.size(), 1u) << "one option canvas at a time";
    // Jump opens the block's own link in the web view.
    EXPECT_NE(run.out.find(std::string("web view: ") + kLinkA), std::string::npos) << run.out;
    // Both editors open from their options.
    EXPECT_EQ(run.err.find("res:EditorLinkInfoPanel"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("res:LinkInfoPanel"), std::string::npos) << run.err;
    auto empty = OptionsOf(dir + "/create-option.json");
    ASSERT_TRUE(empty.count(At(0, -2)));
    EXPECT_EQ(empty[At(0, -2)].mode, "create");
    EXPECT_TRUE(OptionsOf(dir + "/after.json").empty()) << "an option tap closes the options";
    // The friend and menu buildings opened their screens (the script waited for each).
    EXPECT_EQ(run.err.find("res:FriendPanel"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("res:UserInfoPanel"), std::string::npos) << run.err;
    EXPECT_TRUE(OptionsOf(dir + "/ground.json").empty()) << "a tap on the ground closes them";
    // Nothing here changes the street.
    EXPECT_EQ(Stored().size(), 5u);
}

TEST_F(Journey, ShareOptionStartsPickingAndASignboardPicksItsGroup) {
    Play("share");
    struct Row {
        const char* dump;
        bool a, b;  // picked: block A and block B
    } rows[] = {
        {"picking", false, false}, {"group-picked", true, true}, {"one-unpicked", false, true}};
    for (const Row& r : rows) {
        auto o = OptionsOf(dir + "/" + r.dump + ".json");
        ASSERT_TRUE(o.count(At(-2, -2)) && o.count(At(-1, -2))) << r.dump;
        EXPECT_EQ(o[At(-2, -2)].mode, "select") << r.dump;
        EXPECT_EQ(o[At(-2, -2)].picked, r.a) << r.dump;
        EXPECT_EQ(o[At(-1, -2)].picked, r.b) << r.dump;
        EXPECT_FALSE(o.count(At(0, -2))) << r.dump << ": an empty cell has nothing to share";
    }
    // A tap on a cell ends picking and shows that cell's own options.
    auto ended = OptionsOf(dir + "/ended.json");
    EXPECT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[At(0, -2)].mode, "create");
}

TEST_F(Journey, DeleteAsksAndOnlyConfirmRemovesTheBlock) {
    Play("delete");
    StoredStreet s = Stored();
    EXPECT_EQ(s.size(), 5u) << "the cell stays, only its block goes";
    EXPECT_EQ(s[At(-1, -2)].link, "");
    EXPECT_EQ(s[At(-2, -2)].link, kLinkA);
}

TEST_F(Journey, LongPressMovesSwapsAndDropsBesideTheGroup) {
    const support::AppRun run = Play("move");
    StoredStreet s = Stored();
    EXPECT_EQ(s[At(-2, -2)].link, "") << "A left its cell";
    EXPECT_EQ(s[At(-1, -2)].link, kLinkA) << "A swapped with B";
    EXPECT_EQ(s[At(0, -2)].link, "") << "B left the empty cell it took";
    // The drop beside the group made one cell, next to the cell nearest the drop, wherever
    // the insertion rule put it, and the block stands on it.
    ASSERT_EQ(s.size(), 6u);
    const std::vector<Key> seeded = {At(0, 0), At(0, 1), At(-2, -2), At(-1, -2), At(0, -2)};
    std::vector<Key> added;
    for (const auto& [at, cell] : s)
        if (std::find(seeded.begin(), seeded.end(), at) == seeded.end()) added.push_back(at);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(s[added[0]].link, kLinkB);
    EXPECT_EQ(s[added[0]].group, kStreet);
    EXPECT_EQ(run.err.find("移动出现bug"), std::string::npos) << run.err;
}

TEST_F(Journey, CellFromTheBuildButtonJoinsTheGroup) {
    Play("build");
    StoredStreet s = Stored();
    ASSERT_TRUE(s.count(At(1, -2))) << "no cell stored beside the group";
    EXPECT_EQ(s[At(1, -2)].group, kStreet);
    EXPECT_EQ(s[At(1, -2)].link, "");
    EXPECT_EQ(s.size(), 6u);
}

}  // namespace
}  // namespace journeys

// What the street shows while a user zooms and drags, judged from the real app's frames: the
// far view past the zoom threshold (and taps picking cells there), and the mark on the cell a
// held block would land on, coloured by what the drop would do, against a real street-server.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <optional>
#include <string>

#include "JourneyFixture.h"
#include "app/street/scene/DragHighlight.h"
#include "app/street/scene/StreetArt.h"
#include "app/street/scene/StreetLod.h"
#include "engine/render/Image.h"

namespace journeys {
namespace {

using json = nlohmann::json;

constexpr const char* kSystem = "0a0a0a0a-0000-4000-8000-000000000001";
constexpr const char* kStreet = "0d0d0d0d-0000-4000-8000-000000000004";
constexpr const char* kOdd = "0f0f0f0f-0000-4000-8000-000000000005";
constexpr const char* kLinkA = "https://shop.example.com/a";
constexpr const char* kLinkB = "https://video.example.com/b";
constexpr int kSkinB = 3;
// The orthographic half heights past which the far view shows and under which it goes.
constexpr float kFarFrom = 16, kNearUnder = 14;

using Cell = std::pair<int, int>;

// A screen rectangle, top-left origin: x, y, w, h.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    Rect Shifted(int dx, int dy) const { return {x + dx, y + dy, w, h}; }
};

struct Dump {
    json doc;
    std::map<Cell, Rect> cells;         // each cell tile's collider on the screen
    std::map<Cell, std::string> modes;  // option canvases by cell

    explicit Dump(const std::string& path)
        : doc(json::parse(support::ReadFile(path), nullptr, false)) {
        if (!doc.is_object()) return;
        for (const json& o : doc["street"]) {
            if (!o.contains("cell")) continue;
            const Cell at{o["cell"][0].get<int>(), o["cell"][1].get<int>()};
            if (o.value("option", false))
                modes[at] = o.value("mode", std::string());
            else if (o.contains("rect") && o.value("name", std::string()) == "gird(Clone)")
                cells[at] = {o["rect"][0], o["rect"][1], o["rect"][2], o["rect"][3]};
        }
    }
    // Around every cell.
    Rect Bounds() const {
        if (cells.empty()) return {};
        int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
        for (const auto& [at, r] : cells) {
            x0 = std::min(x0, r.x);
            y0 = std::min(y0, r.y);
            x1 = std::max(x1, r.x + r.w);
            y1 = std::max(y1, r.y + r.h);
        }
        return {x0, y0, x1 - x0, y1 - y0};
    }
    bool far() const { return doc.is_object() && doc["view"].value("far", false); }
    float size() const { return doc.is_object() ? doc["view"].value("size", 0.f) : 0.f; }
    std::string blockAt(Cell c) const {
        for (const json& o : doc["street"])
            if (o.contains("cell") && o.contains("block") && o["cell"][0] == c.first &&
                o["cell"][1] == c.second)
                return o["block"].value("link", std::string());
        return "";
    }
};

engine::Image Load(const std::string& path) {
    engine::Image img;
    EXPECT_TRUE(engine::Image::LoadPng(path, img)) << path;
    return img;
}

// Pixels of the rectangle within `tolerance` of a colour on each channel.
int Count(const engine::Image& img, const Rect& r, engine::Color c, int tolerance = 3) {
    int n = 0;
    for (int y = std::max(r.y, 0); y < std::min(r.y + r.h, img.height); ++y)
        for (int x = std::max(r.x, 0); x < std::min(r.x + r.w, img.width); ++x) {
            const engine::Color p = img.At(x, y);
            if (std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance &&
                std::abs(p.b - c.b) <= tolerance)
                ++n;
        }
    return n;
}

// How a frame lights faces looking up, read off its most common colour, the open ground.
class Shade {
public:
    explicit Shade(const engine::Image& img) {
        std::map<uint32_t, int> counts;
        for (int y = 0; y < img.height; y += 2)
            for (int x = 0; x < img.width; x += 2) {
                const engine::Color p = img.At(x, y);
                ++counts[static_cast<uint32_t>(p.r << 16 | p.g << 8 | p.b)];
            }
        uint32_t top = 0;
        int most = 0;
        for (const auto& [c, n] : counts)
            if (n > most) {
                most = n;
                top = c;
            }
        const engine::Color g = StreetArt::kGround;
        k_[0] = static_cast<float>(top >> 16 & 0xff) / g.r;
        k_[1] = static_cast<float>(top >> 8 & 0xff) / g.g;
        k_[2] = static_cast<float>(top & 0xff) / g.b;
    }
    engine::Color operator()(engine::Color c) const {
        auto lit = [](uint8_t v, float k) {
            return static_cast<uint8_t>(std::min(255L, std::lround(v * k)));
        };
        return {lit(c.r, k_[0]), lit(c.g, k_[1]), lit(c.b, k_[2]), 255};
    }

private:
    float k_[3] = {1, 1, 1};
};

engine::Color Palette(int index) {
    return LodPalette::Colors()[static_cast<std::size_t>(index)];
}

class StreetViewJourney : public JourneyFixture {
protected:
    // The system buildings, a row of block A, block B (another skin) and an empty cell below
    // them, and apart from both a lone cell of the other kind, beside which no cell is added.
    std::string SeedStreet() const override {
        nlohmann::ordered_json doc;
        doc[kSystem] = json::array({SeedCell(kSystem, 0, 0, SeedBlock(kSystem, 2, "", "")),
                                    SeedCell(kSystem, 0, 1, SeedBlock(kSystem, 4, "", ""))});
        json b = SeedBlock(kStreet, 1, "旅行视频", kLinkB);
        b["skin"] = kSkinB;
        doc[kStreet] =
            json::array({SeedCell(kStreet, -2, -2, SeedBlock(kStreet, 1, "小熊饼干", kLinkA)),
                         SeedCell(kStreet, -1, -2, b), SeedCell(kStreet, 0, -2)});
        json odd = SeedCell(kOdd, 3, 0);
        odd["girdType"] = 1;
        doc[kOdd] = json::array({odd});
        return doc.dump();
    }

    support::AppRun Play(const std::string& name) {
        return JourneyFixture::Play(name, {.devSettingsPath = server->devSettingsPath()});
    }

    // The stored link of each cell ("" for an empty one).
    std::map<Cell, std::string> Stored() {
        std::map<Cell, std::string> out;
        const json doc = json::parse(StoredText(), nullptr, false);
        if (!doc.is_object()) return out;
        for (const auto& [group, list] : doc.items())
            for (const json& c : list) {
                const json& b = c.value("buildData", json());
                const bool linked = b.is_object() && b["link"].is_string();
                out[{c.value("posX", 0), c.value("posZ", 0)}] =
                    linked ? b["link"].get<std::string>() : "";
            }
        return out;
    }

    std::string Path(const std::string& file) const { return dir + "/" + file; }
};

TEST_F(StreetViewJourney, ZoomedOutTheStreetIsDrawnFlatAndTapsStillPickItsCells) {
    Play("far-view");
    const Dump near(Path("near.json")), far(Path("far.json")), options(Path("far-options.json")),
        closed(Path("far-closed.json")), back(Path("back.json"));
    EXPECT_LT(near.size(), kFarFrom);
    EXPECT_FALSE(near.far());
    EXPECT_GT(far.size(), kFarFrom) << "the wheel did not zoom out far enough";
    EXPECT_TRUE(far.far());
    EXPECT_LT(back.size(), kNearUnder) << "the wheel did not zoom back in";
    EXPECT_FALSE(back.far());

    struct Row {
        const char* shot;
        const Dump& dump;
        bool flat;  // the far view is drawn
    } rows[] = {{"near", near, false},
                {"far", far, true},
                {"far-options", options, false},  // the options draw on the detailed street
                {"far-closed", closed, true},
                {"back", back, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.shot);
        ASSERT_TRUE(r.dump.cells.count({-1, -2})) << "the street's cells are gone";
        const engine::Image img = Load(Path(std::string(r.shot) + ".png"));
        ASSERT_FALSE(img.Empty());
        // The far view's flat colours, lit as the ground is: the plain road and, on block B's
        // cell, its skin's square and box. The detailed road has kerbs and lanes and the
        // detailed block is a building, so these colours are not found there.
        const Shade shade(img);
        const Rect street = r.dump.Bounds(), b = r.dump.cells.at({-1, -2});
        const int road = Count(img, street, shade(Palette(LodPalette::kRoad)));
        const int square = Count(img, b, shade(Palette(LodPalette::kSkinTile + kSkinB)));
        const int box = Count(img, b, shade(Palette(LodPalette::kSkinBox + kSkinB)));
        if (r.flat) {
            EXPECT_GT(road * 10, street.w * street.h) << "no plain road around the street";
            EXPECT_GT(square, 20) << "block B's cell is not its skin's square";
            EXPECT_GT(box, 20) << "no box for block B";
        } else {
            EXPECT_LT(road, 20) << "the road is drawn plain";
            EXPECT_LT(square + box, 10) << "block B is drawn as the far view's box";
        }
        // The street's blocks stay where they were.
        EXPECT_EQ(r.dump.blockAt({-2, -2}), kLinkA);
        EXPECT_EQ(r.dump.blockAt({-1, -2}), kLinkB);
    }
    // The tap on the cell in the far view opened that cell's own options; the ground closed them.
    EXPECT_EQ(options.modes.size(), 1u);
    EXPECT_EQ(options.modes.count({0, -2}) ? options.modes.at({0, -2}) : "", "create");
    EXPECT_TRUE(closed.modes.empty());
    EXPECT_EQ(Stored().size(), 6u) << "looking changes nothing";
}

TEST_F(StreetViewJourney, TheCellUnderADraggedBlockIsMarkedByWhatTheDropWouldDo) {
    Play("drag-highlight");
    const Dump start(Path("start.json"));
    for (const Cell& c : {Cell{-2, -2}, Cell{-1, -2}, Cell{0, -2}, Cell{3, 0}})
        ASSERT_TRUE(start.cells.count(c)) << c.first << ", " << c.second << " is not on the screen";
    // One cell step along x on the screen (the view is a parallel projection): where the
    // open-ground cells beside the row and beside the odd cell stand.
    const Rect a = start.cells.at({-1, -2}), e = start.cells.at({0, -2});
    const int dx = e.x - a.x, dy = e.y - a.y;
    struct Row {
        const char* shot;
        Rect cell;  // the cell under the pointer
        DropKind kind;
    } rows[] = {
        {"move", e, DropKind::Move},
        {"swap", a, DropKind::Swap},
        {"same", start.cells.at({-2, -2}), DropKind::Same},
        {"new-cell", e.Shifted(dx, dy), DropKind::NewCell},
        {"refused", start.cells.at({3, 0}).Shifted(dx, dy), DropKind::Refused},
        {"move-again", e, DropKind::Move},
    };
    const DropKind kinds[] = {DropKind::Move, DropKind::Swap, DropKind::Same, DropKind::NewCell,
                              DropKind::Refused};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.shot);
        const engine::Image img = Load(Path(std::string(r.shot) + ".png"));
        ASSERT_FALSE(img.Empty());
        // The mark's ring is solid: its colour, and no other mark's, shows around the held block
        // (every mark has a white edge, the colour of the mark of the block's own cell).
        for (DropKind k : kinds) {
            const int n = Count(img, r.cell, DragHighlight::ColorOf(k));
            if (k == r.kind) {
                EXPECT_GT(n, 40) << "too little of the mark's colour on the cell";
            } else if (k != DropKind::Same) {
                EXPECT_LT(n, 10) << "another mark's colour on the cell: " << static_cast<int>(k);
            }
        }
    }
    // After the drop no cell is marked.
    const engine::Image after = Load(Path("swapped.png"));
    for (const Rect& r : {a, e})
        for (DropKind k : kinds) EXPECT_LT(Count(after, r, DragHighlight::ColorOf(k)), 10);

    // Dropped on B the two swapped; then A went on to the empty cell. The app showed it and
    // the server stored it.
    const Dump swapped(Path("swapped.json")), moved(Path("moved.json"));
    EXPECT_EQ(swapped.blockAt({-2, -2}), kLinkB);
    EXPECT_EQ(swapped.blockAt({-1, -2}), kLinkA);
    EXPECT_EQ(moved.blockAt({-1, -2}), "");
    EXPECT_EQ(moved.blockAt({0, -2}), kLinkA);
    std::map<Cell, std::string> s = Stored();
    EXPECT_EQ(s.size(), 6u) << "no cell was added or lost";
    EXPECT_EQ(s[Cell(-2, -2)], kLinkB);
    EXPECT_EQ(s[Cell(-1, -2)], "");
    EXPECT_EQ(s[Cell(0, -2)], kLinkA);
}

TEST_F(StreetViewJourney, InTheFarViewAHeldBlockMarksItsCellAndTheDropShowsWhereItWent) {
    Play("far-drag");
    const Dump start(Path("far-start.json")), moving(Path("far-move.json")),
        moved(Path("far-moved.json"));
    ASSERT_TRUE(start.far()) << "the wheel did not zoom out to the far view";
    EXPECT_TRUE(moving.far()) << "a drag brings back the detailed street";
    EXPECT_TRUE(moved.far());
    ASSERT_TRUE(start.cells.count({-2, -2}) && start.cells.count({0, -2}));
    const Rect from = start.cells.at({-2, -2}), to = start.cells.at({0, -2});

    // From far out the mark fills its cell (the held block covers most of it).
    const engine::Image held = Load(Path("far-move.png"));
    ASSERT_FALSE(held.Empty());
    EXPECT_GT(Count(held, to, DragHighlight::ColorOf(DropKind::Move)), 25);
    EXPECT_LT(Count(held, to, DragHighlight::ColorOf(DropKind::Swap)), 10);

    // Block A's box (skin 0) stood on its cell and after the drop stands on the other one: the
    // far view was brought up to date with the move.
    const engine::Image before = Load(Path("far-start.png")), after = Load(Path("far-moved.png"));
    ASSERT_FALSE(before.Empty() || after.Empty());
    const engine::Color boxA = Shade(before)(Palette(LodPalette::kSkinBox));
    EXPECT_GT(Count(before, from, boxA), 20);
    EXPECT_LT(Count(before, to, boxA), 5);
    EXPECT_LT(Count(after, from, boxA), 5) << "the far view still shows A where it was";
    EXPECT_GT(Count(after, to, boxA), 20) << "the far view does not show A where it went";

    EXPECT_EQ(moved.blockAt({0, -2}), kLinkA);
    std::map<Cell, std::string> s = Stored();
    EXPECT_EQ(s[Cell(-2, -2)], "");
    EXPECT_EQ(s[Cell(0, -2)], kLinkA);
    EXPECT_EQ(s[Cell(-1, -2)], kLinkB);
}

}  // namespace
}  // namespace journeys

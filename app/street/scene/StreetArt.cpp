#include "app/street/scene/StreetArt.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace StreetArt {
namespace {

RoadArms Arms(std::initializer_list<Side> sides) {
    RoadArms a;
    for (Side s : sides) a.arm[s] = true;
    return a;
}

// Corner or straight looks come in groups of four: base, +1 and +2 each close one arm.
RoadArms Pair(int offset, Side plusOne, Side plusTwo) {
    RoadArms a = Arms({plusOne, plusTwo});
    a.closed[plusOne] = (offset & 1) != 0;
    a.closed[plusTwo] = (offset & 2) != 0;
    return a;
}

void Fill(engine::Image& img, int x0, int y0, int x1, int y1, engine::Color c) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, img.width);
    y1 = std::min(y1, img.height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) img.Set(x, y, c);
}

}  // namespace

RoadArms ArmsOfLook(int index) {
    // The look table indexes each family by the junction flags of particular sides; the
    // shape decides which sides carry road (a corner at a ring's top right runs left and
    // down).
    if (index >= 0 && index <= 3) return Pair(index, kBottom, kLeft);
    if (index >= 4 && index <= 7) return Pair(index - 4, kLeft, kTop);
    if (index >= 8 && index <= 11) return Pair(index - 8, kTop, kRight);
    if (index >= 12 && index <= 15) return Pair(index - 12, kRight, kBottom);
    switch (index) {
        case 16:
            return Arms({kTop, kBottom, kLeft});
        case 17:
            return Arms({kTop, kLeft, kRight});
        case 18:
            return Arms({kBottom, kLeft, kRight});
        case 19:
            return Arms({kTop, kBottom, kRight});
        case 20:
            return Arms({kTop, kBottom, kLeft, kRight});
        default:
            break;
    }
    if (index >= 21 && index <= 24) return Pair(index - 21, kBottom, kTop);
    if (index >= 25 && index <= 28) return Pair(index - 25, kLeft, kRight);
    // End pieces: the flag belongs to the side without road, so it never shows.
    if (index == 29 || index == 30) return Arms({kTop});
    if (index == 31 || index == 32) return Arms({kRight});
    if (index == 33 || index == 34) return Arms({kBottom});
    if (index == 35 || index == 36) return Arms({kLeft});
    return {};
}

engine::Image DrawRoadLook(int index) {
    constexpr int n = kRoadImageSize;
    constexpr int half = n / 2;
    constexpr int road = 20;  // half width of the carriageway
    constexpr int lane = 2;   // half width of the centre line
    engine::Image img(n, n, kPavement);
    const RoadArms a = ArmsOfLook(index);
    const int arms = a.ArmCount();
    if (arms == 0) return img;

    // Carriageway: the centre square plus a band to every side with road.
    Fill(img, half - road, half - road, half + road, half + road, kAsphalt);
    if (a.arm[kTop]) Fill(img, half - road, 0, half + road, half, kAsphalt);
    if (a.arm[kBottom]) Fill(img, half - road, half, half + road, n, kAsphalt);
    if (a.arm[kLeft]) Fill(img, 0, half - road, half, half + road, kAsphalt);
    if (a.arm[kRight]) Fill(img, half, half - road, n, half + road, kAsphalt);
    if (arms == 1) {
        // A dead end: round off the far side of the centre square.
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const int dx = x - half, dy = y - half;
                const bool far = (a.arm[kTop] && dy > 0) || (a.arm[kBottom] && dy < 0) ||
                                 (a.arm[kLeft] && dx > 0) || (a.arm[kRight] && dx < 0);
                if (far && dx * dx + dy * dy > road * road && std::abs(dx) <= road &&
                    std::abs(dy) <= road)
                    img.Set(x, y, kPavement);
            }
    }

    // Centre lines: dashed along each arm; through the middle only where the road bends or
    // runs on (a junction's middle stays clear).
    const int from = arms >= 3 ? road : 0;
    auto dashV = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            if ((y / 6) % 2 == 0) Fill(img, half - lane, y, half + lane, y + 1, kLane);
    };
    auto dashH = [&](int x0, int x1) {
        for (int x = x0; x < x1; ++x)
            if ((x / 6) % 2 == 0) Fill(img, x, half - lane, x + 1, half + lane, kLane);
    };
    const int stop = 8;  // a closed arm's line ends this far from the edge
    if (a.arm[kTop]) dashV(a.closed[kTop] ? stop : 0, half - from);
    if (a.arm[kBottom]) dashV(half + from, a.closed[kBottom] ? n - stop : n);
    if (a.arm[kLeft]) dashH(a.closed[kLeft] ? stop : 0, half - from);
    if (a.arm[kRight]) dashH(half + from, a.closed[kRight] ? n - stop : n);
    if (arms <= 2 && from == 0)
        Fill(img, half - lane, half - lane, half + lane, half + lane, kLane);

    // Stop lines where an arm meets a junction.
    if (a.closed[kTop]) Fill(img, half - road, 2, half + road, 5, kStopLine);
    if (a.closed[kBottom]) Fill(img, half - road, n - 5, half + road, n - 2, kStopLine);
    if (a.closed[kLeft]) Fill(img, 2, half - road, 5, half + road, kStopLine);
    if (a.closed[kRight]) Fill(img, n - 5, half - road, n - 2, half + road, kStopLine);

    // Crossings: zebra stripes on every arm of a junction.
    if (arms >= 3) {
        for (int i = -road + 2; i < road - 1; i += 6) {
            if (a.arm[kTop])
                Fill(img, half + i, half - road - 8, half + i + 3, half - road - 2, kLane);
            if (a.arm[kBottom])
                Fill(img, half + i, half + road + 2, half + i + 3, half + road + 8, kLane);
            if (a.arm[kLeft])
                Fill(img, half - road - 8, half + i, half - road - 2, half + i + 3, kLane);
            if (a.arm[kRight])
                Fill(img, half + road + 2, half + i, half + road + 8, half + i + 3, kLane);
        }
    }
    return img;
}

const std::vector<engine::Color>& SkinColors() {
    static const std::vector<engine::Color> colors = {
        engine::Color::Hex(0xf6a5b5),  // strawberry
        engine::Color::Hex(0x9ccbf0),  // sky
        engine::Color::Hex(0xf7d488),  // lemon
        engine::Color::Hex(0xb9a3e3),  // lavender
        engine::Color::Hex(0x9ddcc0),  // mint
        engine::Color::Hex(0xf5b98a),  // apricot
    };
    return colors;
}

}  // namespace StreetArt

namespace StreetArt {
namespace {

// Distance from p to the segment ab.
float SegDist(float px, float py, float ax, float ay, float bx, float by) {
    const float vx = bx - ax, vy = by - ay;
    float t = ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy);
    t = std::clamp(t, 0.f, 1.f);
    const float dx = px - (ax + t * vx), dy = py - (ay + t * vy);
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

engine::Image DrawIcon(const std::string& name, engine::Color disc) {
    constexpr int n = 64;
    engine::Image img(n, n, engine::Color::Clear());
    const engine::Color white = engine::Color::White();
    struct Seg {
        float ax, ay, bx, by;
    };
    std::vector<Seg> segs;
    if (name == "plus")
        segs = {{32, 16, 32, 48}, {16, 32, 48, 32}};
    else if (name == "share")
        segs = {{20, 44, 44, 20}, {30, 20, 44, 20}, {44, 20, 44, 34}};
    else if (name == "link")
        segs = {{18, 38, 30, 26}, {34, 38, 46, 26}, {26, 38, 38, 26}};
    else if (name == "edit")
        segs = {{20, 44, 42, 22}, {18, 46, 22, 46}};
    else if (name == "delete")
        segs = {{22, 22, 42, 42}, {42, 22, 22, 42}};
    else if (name == "tick")
        segs = {{18, 32, 28, 42}, {28, 42, 46, 22}};
    else if (name == "menu")
        segs = {{18, 22, 46, 22}, {18, 32, 46, 32}, {18, 42, 46, 42}};
    else if (name == "home")
        segs = {{16, 32, 32, 16},
                {32, 16, 48, 32},
                {22, 30, 22, 46},
                {42, 30, 42, 46},
                {22, 46, 42, 46}};
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            const float r = std::sqrt((px - 32) * (px - 32) + (py - 32) * (py - 32));
            if (r > 30) continue;
            engine::Color c = r > 27 ? white : disc;
            for (const Seg& s : segs)
                if (SegDist(px, py, s.ax, s.ay, s.bx, s.by) < 3.2f) c = white;
            if (name == "friend") {
                const float h1 = std::hypot(px - 24, py - 24), h2 = std::hypot(px - 40, py - 24);
                if (h1 < 6 || h2 < 6 ||
                    (py > 34 && py < 46 && (std::abs(px - 24) < 9 || std::abs(px - 40) < 9)))
                    c = white;
            }
            if (name == "select" && r > 17 && r < 21) c = white;
            img.Set(x, y, c);
        }
    return img;
}

}  // namespace StreetArt

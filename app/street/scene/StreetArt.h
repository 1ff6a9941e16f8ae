// The street's looks drawn by code: the road-tile pictures for every road look, the
// sugar-block skin colours and the colours of the fixed street parts. Pictures are CPU
// images; the scene turns them into textures when a renderer is present.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/render/Color.h"
#include "engine/render/Image.h"

namespace StreetArt {

constexpr int kRoadLookCount = 37;
constexpr int kRoadImageSize = 64;

// Sides of a road tile, in picture terms: Top is +z (the picture's top row).
enum Side : int { kTop = 0, kBottom = 1, kLeft = 2, kRight = 3 };

// Which sides a look's road runs to, and which of those end at a junction (drawn with a
// stop line instead of a lane running on).
struct RoadArms {
    std::array<bool, 4> arm{};
    std::array<bool, 4> closed{};
    int ArmCount() const { return arm[0] + arm[1] + arm[2] + arm[3]; }
};

// The arms of look `index` (0-36); an index outside that range gives no arms.
RoadArms ArmsOfLook(int index);

// The picture of look `index`, kRoadImageSize square.
engine::Image DrawRoadLook(int index);

inline constexpr engine::Color kPavement{236, 231, 220, 255};
inline constexpr engine::Color kAsphalt{122, 131, 146, 255};
inline constexpr engine::Color kLane{252, 248, 232, 255};
inline constexpr engine::Color kStopLine{250, 214, 120, 255};

inline constexpr engine::Color kTile{176, 214, 160, 255};
inline constexpr engine::Color kGround{206, 226, 190, 255};
inline constexpr engine::Color kCheckGround{214, 222, 236, 255};
inline constexpr engine::Color kRoof{242, 240, 236, 255};

// Sugar-block skins, soft and clearly apart.
const std::vector<engine::Color>& SkinColors();

}  // namespace StreetArt

namespace StreetArt {
// A round button picture with a white glyph: "plus", "share", "link", "edit", "delete",
// "select", "tick", "menu", "home", "friend". An unknown name gives the plain disc.
engine::Image DrawIcon(const std::string& name, engine::Color disc);
}  // namespace StreetArt

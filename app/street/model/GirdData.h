// The records every street operation shares: cells, sugar blocks, road tiles and the small
// records of a push plan, plus the grid geometry. Cells stand on whole-number positions one
// unit apart; neighbour arithmetic runs on the 32-bit float form of a position and is stored
// back into the 64-bit fields, which is exact for whole numbers.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "app/util/Vec3.h"

// A text that may be absent; absent texts travel as JSON null.
using NullableText = std::optional<std::string>;

// The eight neighbours of a cell. Any other value is "no direction": offsets of it are zero.
enum class RoadDirc : int {
    Top = 0,
    Bottom = 1,
    Left = 2,
    Right = 3,
    LeftTop = 4,
    LeftBottom = 5,
    RightTop = 6,
    RightBottom = 7,
};

namespace StreetGeom {
// The (x, z) step of a direction; (0, 0) for values outside the enum.
void Offset(RoadDirc d, float& dx, float& dz);
// p plus the step of d, in float arithmetic; y is kept.
Vec3 Step(Vec3 p, RoadDirc d);
// "Equal" in every street rule: squared distance below 1e-10.
bool Equal(Vec3 a, Vec3 b);
// Component by component.
bool ExactlyEqual(Vec3 a, Vec3 b);
// |a - b| <= tol on each of the three axes, bounds included.
bool Within(Vec3 a, Vec3 b, float tol);
float Distance(Vec3 a, Vec3 b);
}  // namespace StreetGeom

class BuildData {
public:
    NullableText id;
    NullableText name;
    NullableText link;
    int type = 0;   // 1 a user's block; 2, 3, 4 the system blocks menu, home and friends
    int label = 0;  // 0 JingDong, 1 DouYin, 2 TaoBao
    NullableText createTime;
    int skin = 0;
    NullableText dueTime;
    NullableText mapGroup;

    void Copy(const BuildData& other) { *this = other; }
    friend bool operator==(const BuildData&, const BuildData&) = default;
};

class GirdData {
public:
    NullableText id;
    double posX = 0, posY = 0, posZ = 0;
    int girdType = 0;
    std::shared_ptr<BuildData> buildData;  // null: the cell is empty
    NullableText mapGroup;
    NullableText groupName;
    NullableText shareMessageId;

    Vec3 position() const;
    Vec3 topPos() const { return GetPosByDirc(RoadDirc::Top); }
    Vec3 bottomPos() const { return GetPosByDirc(RoadDirc::Bottom); }
    Vec3 leftPos() const { return GetPosByDirc(RoadDirc::Left); }
    Vec3 rightPos() const { return GetPosByDirc(RoadDirc::Right); }
    Vec3 leftTopPos() const { return GetPosByDirc(RoadDirc::LeftTop); }
    Vec3 leftBottomPos() const { return GetPosByDirc(RoadDirc::LeftBottom); }
    Vec3 rightTopPos() const { return GetPosByDirc(RoadDirc::RightTop); }
    Vec3 rightBottomPos() const { return GetPosByDirc(RoadDirc::RightBottom); }
    Vec3 GetPosByDirc(RoadDirc d) const { return StreetGeom::Step(position(), d); }

    // Covers the cell and its eight neighbours: |p - cell| <= 1.5 on x and z, y ignored.
    bool CotainsPosition(Vec3 p) const;
    void SetPosition(Vec3 p);
    void MovePosition(float dx, float dy, float dz);
};

using GirdPtr = std::shared_ptr<GirdData>;
using GirdList = std::vector<GirdPtr>;

// The one list of each record's fields, in stored order. The street JSON reader and writer and
// the save file all walk it, so a field added here reaches every form at once; the order is
// the save file's layout and must not change.
template <class Rec, class F>
requires std::is_same_v<std::remove_const_t<Rec>, BuildData>
void ForEachField(Rec& b, F&& f) {
    f("id", b.id);
    f("name", b.name);
    f("link", b.link);
    f("type", b.type);
    f("label", b.label);
    f("createTime", b.createTime);
    f("skin", b.skin);
    f("dueTime", b.dueTime);
    f("mapGroup", b.mapGroup);
}

template <class Rec, class F>
requires std::is_same_v<std::remove_const_t<Rec>, GirdData>
void ForEachField(Rec& g, F&& f) {
    f("id", g.id);
    f("posX", g.posX);
    f("posY", g.posY);
    f("posZ", g.posZ);
    f("girdType", g.girdType);
    f("buildData", g.buildData);
    f("mapGroup", g.mapGroup);
    f("groupName", g.groupName);
    f("shareMessageId", g.shareMessageId);
}

// Same fields, blocks compared by value (a null block equals only a null block).
bool SameFields(const GirdData& a, const GirdData& b);

struct RoadInfo {
    RoadDirc roadDirc = RoadDirc::Top;  // the side of the producing cell the tile lies on
    Vec3 position{};

    Vec3 topPos() const { return StreetGeom::Step(position, RoadDirc::Top); }
    Vec3 bottomPos() const { return StreetGeom::Step(position, RoadDirc::Bottom); }
    Vec3 leftPos() const { return StreetGeom::Step(position, RoadDirc::Left); }
    Vec3 rightPos() const { return StreetGeom::Step(position, RoadDirc::Right); }
};

struct MoveGirdData {
    Vec3 position{};
    bool isInserGird = false;

    Vec3 topPos() const { return StreetGeom::Step(position, RoadDirc::Top); }
    Vec3 bottomPos() const { return StreetGeom::Step(position, RoadDirc::Bottom); }
    Vec3 leftPos() const { return StreetGeom::Step(position, RoadDirc::Left); }
    Vec3 rightPos() const { return StreetGeom::Step(position, RoadDirc::Right); }
    Vec3 leftTop() const { return StreetGeom::Step(position, RoadDirc::LeftTop); }
    Vec3 leftBottom() const { return StreetGeom::Step(position, RoadDirc::LeftBottom); }
    Vec3 rightTop() const { return StreetGeom::Step(position, RoadDirc::RightTop); }
    Vec3 rightBottom() const { return StreetGeom::Step(position, RoadDirc::RightBottom); }
};

struct MoveInfo {
    NullableText mapGroup;
    bool isNeedProcress = false;
    std::vector<MoveGirdData> moveDatas;
};

struct GroupInfo {
    std::vector<RoadInfo> roadInfos;
    GirdList girdDatas;
};

struct MapPos {
    int mapX = 0;
    int mapY = 0;
};

// The street controller's rules over the model, without any scene: the roads of a rebuild,
// borders and the ground-plane size, placing a dropped cell, removing expired blocks, and
// cutting out or placing shared streets. The controller calls these and then uploads and
// rebuilds. Every rule that would scan the whole street per cell or road uses a grid index,
// so results match the literal rules while the cost grows linearly.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "app/street/model/MapData.h"
#include "app/street/model/RoadTiling.h"

class DateTime;

// [0] largest z (top), [1] smallest z (bottom), [2] smallest x (left), [3] largest x (right).
using Border = std::array<float, 4>;

struct RoadTile {
    RoadInfo info;
    RoadRowState shape = RoadRowState::TopRight;
    int look = 0;  // index into the road materials
};

class StreetRules {
public:
    // Rebuild: the roads of every group merged in map order (an equal position keeps the
    // first group's tag), then every road on a cell of the map removed.
    static std::vector<RoadInfo> GetStreetRoads(const GirdDic& map);
    // The same roads with their shapes and looks.
    static std::vector<RoadTile> GetStreetRoadTiles(const GirdDic& map);
    // GetStreetRoads from each group's roads (GetRoadInfos of its cells, in map order) and
    // the places of all the map's cells, for a caller that kept the groups' roads.
    static std::vector<RoadInfo> MergeStreetRoads(
        const std::vector<const std::vector<RoadInfo>*>& rings, const std::vector<Vec3>& cells);
    // The shapes and looks of a street's roads.
    static std::vector<RoadTile> TilesOf(const std::vector<RoadInfo>& roads);

    // Every group's roads and cells under its id, in map order.
    static OrderedMap<std::string, GroupInfo> GetAllGroupInfo(const GirdDic& map);

    static std::optional<Border> GetMapBorder(const GirdDic& maps);
    // All zeros for a group without cells.
    static Border GetGroupBorder(const GirdList& girdDatas);
    // Side of the square ground plane: 10 for no border, else 10 * max(trunc(|v| / 10) + 1).
    static float GetMapPlaneSize(const GirdDic& maps);
    // GetMapBorder from the groups' own borders (none for a group without cells).
    static std::optional<Border> MergeBorders(std::span<const std::optional<Border>> groups);
    static float PlaneSizeOf(const std::optional<Border>& border);
    // Every cell's and block's mapGroup set to the id of the group that holds it.
    static void SyncGroupId(GirdDic& map);
    // The same for one group of the map.
    static void SyncGroupId(const std::string& id, const GirdList& cells);

    // A dropped cell of kind type at pos: joins the first group with a cell within 1.5 by the
    // insertion rule (nearest cell, nearest side), or starts a group in open ground.
    static void PushGird(MapData& map, int type, Vec3 pos);
    // Where the insertion rule would add a cell dropped at pos: beside which cell, on which
    // side. None in open ground, where the cell starts a group of its own.
    struct Insertion {
        GirdPtr beside;
        RoadDirc side;
    };
    static std::optional<Insertion> InsertionAt(const GirdDic& map, Vec3 pos);
    // The same answer, reading only the groups near pos.
    static std::optional<Insertion> InsertionAt(MapData& map, Vec3 pos);
    // The side of `nearest` (the cell found to hold pos; none: no insertion) pos is on.
    static std::optional<Insertion> InsertionBeside(GirdPtr nearest, Vec3 pos);
    // A new group of one cell at pos rounded to whole x and z (halves upward); no id.
    static GirdPtr DirectPushGird(MapData& map, int type, Vec3 pos);
    // A new group of one cell at pos as it is; no id.
    static GirdPtr BuildGird(MapData& map, Vec3 pos);
    static GirdPtr GetGirdDataByPos(const GirdDic& map, Vec3 pos);
    // pos + (0,0,w), pos - (0,0,w), pos - (w,0,0), pos + (w,0,0): indexes are Top..Right.
    static std::array<Vec3, 4> GetTargetPointArea(Vec3 pos, float weight);
    // Index of the nearest point (lower index on ties); 0 for fewer than two points.
    static int GetAreaPos(std::span<const Vec3> area, Vec3 pos);
    static float RoundHalfUp(float v);

    // Removes every block whose due time (unreadable or empty: the earliest time) is before
    // now; returns how many were removed.
    // A block whose due date comes within the next three days (and has not passed).
    static bool DueSoon(const BuildData& block, const DateTime& now);
    static int CleanSugar(GirdDic& map, const DateTime& now);
    // The same, naming each removed block (its name, or "" for an unnamed one) in `removed`.
    static int CleanSugar(GirdDic& map, const DateTime& now, std::vector<std::string>* removed);

    // The selected groups as a new street under new ids, blocks only on selected cells;
    // null when nothing is selected.
    static StreetPtr FitShareData(const GirdDic& map, const GirdList& selected);
    // Places every group of a received street: where it stands, or, when it comes too close,
    // beside the map on the side where the map's widened border is smallest.
    static void FillShareData(MapData& map, const GirdDic& street);
    // Centres every group of a received street on centerPos; false (nothing added) when one
    // would come too close. The moved cells keep their new positions either way.
    static bool FillShareData(MapData& map, Vec3 centerPos, const GirdDic& street);
    // The first group with a cell that arrived with share message id; null when none.
    static const GirdList* GetShareDataByShareId(const GirdDic& map, const std::string& id);
    // Some cell within 2.5 on x and z of a map cell or one of its eight neighbours.
    static bool IsBeoccupied(const GirdDic& map, const GirdList& girdDatas);
    static Vec3 GetBoderCenter(const Border& boder);
};

// Road tiles around the groups of a street: where they lie, which shape each takes from the
// roads next to it, and which look (material index) follows from whether its neighbours are
// junctions. Pure functions over road lists; the scene applies the results.
#pragma once

#include <vector>

#include "app/street/model/GirdData.h"

enum class RoadRowState : int {
    TopRight = 0,
    LeftBottom = 1,
    RightBottom = 2,
    TopLeft = 3,
    TopBottomRight = 4,
    LeftRightBottom = 5,
    LeftRightTop = 6,
    TopBottomLeft = 7,
    TopBottomLeftRight = 8,
    LeftRight = 9,
    TopBottom = 10,
    Top = 11,
    Bottom = 12,
    Left = 13,
    Right = 14,
};

// The road look; the value indexes the scene's road materials.
enum class RoadNearState : int {
    TopOpenRightOpen,
    TopCloseRightOpen,
    TopOpenRightClose,
    TopCloseRightClose,
    BottomOpenRightOpen,
    BottomOpenRightClose,
    BottomCloseRightOpen,
    BottomCloseRightClose,
    BottomOpenLeftOpen,
    BottomCloseLeftOpen,
    BottomOpenLeftClose,
    BottomCloseLeftClose,
    TopOpenLeftOpen,
    TopOpenLeftClose,
    TopCloseLeftOpen,
    TopCloseLeftClose,
    TopBottomRight,
    LeftRightBottom,
    LeftRightTop,
    TopBottomLeft,
    TopBottomLeftRight,
    TopOpenBottomOpen,
    TopCloseBottomOpen,
    TopOpenBottomClose,
    TopCloseBottomClose,
    LeftOpenRightOpen,
    LeftOpenRightClose,
    LeftCloseRightOpen,
    LeftCloseRightClose,
    TopOpen,
    TopClose,
    RightOpen,
    RightClose,
    BottomOpen,
    BottomClose,
    LeftOpen,
    LeftClose,
};

class RoadTiling {
public:
    // The ring of road tiles around the cells, one per free grid position, in the order found.
    static std::vector<RoadInfo> GetRoadInfos(const GirdList& datas);
    // Drops the roads that stand on one of the cells (a road never covers a cell).
    static void RemoveRoadsOnCells(std::vector<RoadInfo>& roads, const std::vector<Vec3>& cells);

    // The shape of one tile from the roads above, below, left and right of it (scans infos).
    static RoadRowState CheckRoldState(const RoadInfo& roadInfo,
                                       const std::vector<RoadInfo>& infos);
    // The shape of every tile of infos, as CheckRoldState against the whole list.
    static std::vector<RoadRowState> CheckRoldStates(const std::vector<RoadInfo>& infos);
    static RoadRowState ShapeOf(bool top, bool bottom, bool left, bool right);
    static bool IsJunction(RoadRowState s);

    // The material index of every tile; the lists run in parallel.
    static std::vector<int> GetRoadTextureIndexes(const std::vector<RoadInfo>& infos,
                                                  const std::vector<RoadRowState>& roadRowStates);
    // CheckRoldStates and GetRoadTextureIndexes of the same roads, sharing one index.
    static void ShapesAndLooks(const std::vector<RoadInfo>& infos,
                               std::vector<RoadRowState>& shapes, std::vector<int>& looks);
    // The index for a shape, given whether the neighbour on each side is a junction.
    static int MaterialIndex(RoadRowState shape, bool tj, bool bj, bool lj, bool rj);
};

// The model of one street: every cell, grouped by group id in insertion order, with the
// insertion rule that grows a group (shifting its row outward when the spot is taken) and
// pushes touching groups one step away, in a cascade that depends on map order.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/street/model/GirdData.h"
#include "app/street/model/OrderedMap.h"

// Group id -> the group's cells. A whole map and a shared street have this shape.
using GirdDic = OrderedMap<std::string, GirdList>;
using StreetPtr = std::shared_ptr<GirdDic>;

class MapData {
public:
    GirdDic girdDic;

    // Files the cell as the only cell of a new group; the cell's id is left as it is.
    void AddGirdData(const GirdPtr& girdData);
    // A new empty cell with a new id, appended to group mapGroup, or filed under another new
    // id when there is no such group (the cell keeps the mapGroup it was given).
    GirdPtr AddGird(const NullableText& mapGroup, Vec3 pos, int girdType);
    // Cells are taken by value: the start cell may live in the list that grows.
    void InserGird(GirdPtr girdData, int girdType, RoadDirc roadDirc);
    // The cells of moveGroup that must shift to make room; nullopt when the spot is free.
    std::optional<GirdList> GetInserNeedMoveGroup(const GirdPtr& startGird,
                                                  const NullableText& moveGroup,
                                                  RoadDirc roadDirc) const;
    void InserMoveOtherGroup(GirdPtr startGird, RoadDirc roadDirc);
    // One planning step of the push: adds exactly one entry to moveGroupInfo unless every id
    // of mapGroupKeys already has one.
    void MoverOtherGroup(const GirdPtr& startGird, const std::vector<std::string>& mapGroupKeys,
                         std::vector<MoveInfo>& moveGroupInfo, RoadDirc roadDirc) const;

    static void MoveGird(GirdData& girdData, RoadDirc roadDirc);
    static Vec3 Move(Vec3 startPos, RoadDirc roadDirc);

    std::size_t CellCount() const;
    const GirdList* Group(const NullableText& id) const;
};

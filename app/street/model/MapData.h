// The model of one street: every cell, grouped by group id in insertion order, with the
// insertion rule that grows a group (shifting its row outward when the spot is taken) and
// pushes touching groups one step away, in a cascade that depends on map order.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/street/model/GirdData.h"
#include "app/street/model/OrderedMap.h"

// Group id -> the group's cells. A whole map and a shared street have this shape.
using GirdDic = OrderedMap<std::string, GirdList>;
using StreetPtr = std::shared_ptr<GirdDic>;

// What was edited in place since the street last caught up with the map. The street compares
// only what is noted here with what it shows; groups that came, went or changed their number
// of cells it finds on its own. Editing a record without noting it leaves the street showing
// the old record until the next full rebuild.
class MapJournal {
public:
    // The cell's block (or its fields), name, group id, kind or place changed. The note keeps
    // the cell alive: it may leave the map before the street catches up.
    void Cell(std::shared_ptr<const GirdData> cell) {
        if (cell) cells_.push_back(std::move(cell));
    }
    // The cell moved.
    void Moved(std::shared_ptr<const GirdData> cell) {
        Cell(std::move(cell));
        ++places_;
    }
    // Cells of the group moved, or its cell list changed.
    void Group(const std::string& id) {
        groups_.push_back(id);
        ++places_;
    }
    const std::vector<std::shared_ptr<const GirdData>>& cells() const { return cells_; }
    const std::vector<std::string>& groups() const { return groups_; }
    bool empty() const { return cells_.empty() && groups_.empty(); }
    // Counts the notes of cells that moved, came or went, kept across Clear: a lookup of
    // where the cells are stays current while it stays.
    uint64_t places() const { return places_; }
    void Clear() {
        cells_.clear();
        groups_.clear();
    }

private:
    std::vector<std::shared_ptr<const GirdData>> cells_;
    std::vector<std::string> groups_;
    uint64_t places_ = 0;
};

class MapData {
public:
    GirdDic girdDic;
    MapJournal journal;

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

    // The nearest cell whose area (1.5 around it on x and z) holds pos, within the first
    // group in map order that has one; null when none does. The answer of a scan over every
    // cell, from the push's view of the map: only the groups whose box is near pos are read.
    GirdPtr NearestHolding(Vec3 pos);
    // The same by a scan over every cell of map.
    static GirdPtr NearestHolding(const GirdDic& map, Vec3 pos);

    // Empty while what the push keeps of the map between pushes matches the map as it stands
    // (or is known to be out of date, and so is made again at the next push); otherwise what
    // differs. Reads every cell.
    std::string KeptMismatch() const;

    // The push planner's view of the map: the groups' boxes, a coarse grid of them, and the
    // groups that touch one before them (MapData.cpp). It holds while girdDic is the same
    // object with the same shape and the journal counts no other moves than MapData's own;
    // MapData's edits bring it up to date, any other edit makes the next push build it again.
    struct Kept;

private:
    class KeptPtr {
    public:
        KeptPtr();
        ~KeptPtr();
        // A copy starts with nothing kept: its map is another object.
        KeptPtr(const KeptPtr&);
        KeptPtr& operator=(const KeptPtr&);
        Kept* get() const { return p_.get(); }
        void reset(Kept* k);

    private:
        std::unique_ptr<Kept> p_;
    };

    // Whether the kept view still describes the map, asked before an edit of MapData's own.
    bool KeptCurrent() const;
    // After an edit of MapData's own that changed group g (or made it): notes it when the view
    // was current before the edit.
    void KeptEdited(bool wasCurrent, std::size_t g);
    // The view, made again if out of date and with the edits noted since the last push in.
    Kept& KeptNow();

    KeptPtr kept_;
};

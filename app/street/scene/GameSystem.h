// GameSystem: the street controller of the main scene. It turns the map into scene objects
// (cell tiles, sugar-block models, system blocks, road tiles with their looks, signboards,
// the ground plane), rebuilds them in full after every change, places dropped cells and
// blocks, keeps the share selection, places received streets, and shows another street
// read-only under its own parent on the "Check" layer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/street/model/MapData.h"
#include "app/street/model/OrderedMap.h"
#include "app/street/model/RoadGrid.h"
#include "app/street/model/StreetLookup.h"
#include "app/street/model/StreetRules.h"
#include "app/street/scene/StreetGround.h"
#include "app/street/scene/StreetObjects.h"
#include "engine/core/Component.h"
#include "engine/core/Node.h"
#include "engine/render/Mesh.h"

// Street and engine vectors carry the same three floats.
inline engine::Vec3 ToEngine(const ::Vec3& v) {
    return {v.x, v.y, v.z};
}
inline ::Vec3 ToStreet(const engine::Vec3& v) {
    return {v.x, v.y, v.z};
}

// Pick layers of the street.
namespace StreetLayers {
constexpr int kGird = 8;
constexpr int kGround = 9;
constexpr int kCheck = 10;
constexpr int kCheckGround = 11;  // the view's ground, drawn in its own pass
// Names the street's layers on the engine's layer table (kept if already named).
void Name(engine::Engine& engine);
}  // namespace StreetLayers

class GameSystem : public engine::Component {
public:
    static inline GameSystem* Instance = nullptr;

    // How the controller reaches the server: the whole map's street JSON goes up for the
    // signed-in account after a change, and a placed share's record is deleted. Empty hooks
    // go to MapMgr; tests put fakes in their app's hooks.
    using MapUploader = std::function<void(const std::string& mapJson, std::function<void()> ok,
                                           std::function<void(const std::string&)> fail)>;
    struct Hooks {
        MapUploader mapUploader;
        std::function<void(long long shareId)> shareRecordDeleter;
        // Shows the whole own street in the street camera, which sets it while it exists.
        std::function<void(bool animate)> showStreet;
        // Set, every change is also compared with the whole map afterwards, and what the
        // street still shows differently (an edit nobody noted) is reported here.
        std::function<void(const std::string& what)> unnotedChange;
    };
    // The app's hooks, kept in its engine context.
    static Hooks& HooksOf(engine::Engine& engine);
    Hooks& hooks() const { return HooksOf(engine()); }

    engine::Handle<engine::Node> plane;
    engine::Handle<engine::Node> checkPlane;
    engine::Handle<engine::Node> girdPar;
    engine::Handle<engine::Node> checkPar;
    std::vector<engine::Handle<Gird>> girds;
    std::vector<engine::Material> roadMaterials;
    std::vector<engine::Material> modleMaterials;
    int type = 0;
    OrderedMap<std::string, GroupInfo> groupInfos;

    std::vector<engine::Handle<Gird>> shareGirds;
    GirdList shareSlelectGirds;
    bool IsShare = false;

    // The map being shown and changed: the root's local data when there is a root.
    MapData& Map() const;
    // Tests and tools may point the controller at a map of their own.
    void SetMap(std::shared_ptr<MapData> map) { mapOverride_ = std::move(map); }

    // --- building ---------------------------------------------------------------------
    // Rebuilds the whole street from the map: for a map that arrived whole.
    void RefreshMap();
    // Brings the street to the map after a change: only the cells whose block differs from
    // what is shown, the groups whose cells moved, came or went (with their signboards),
    // and, when cells moved, the roads are built again. The scene is the one RefreshMap
    // makes of the same map. Only the groups and cells noted in the map's journal are
    // compared, unless groups came, went or changed their number of cells.
    void RefreshChanged();
    // Notes an edit made in place to a cell of the own map (its block, name or place).
    void Touched(const GirdPtr& cell) { Map().journal.Cell(cell); }
    // A block's fields were edited in place: its model takes the new look now.
    void BlockEdited(const std::shared_ptr<BuildData>& data);
    // Where what the street shows differs from the map (empty when it shows the map); the
    // whole street is compared.
    std::string ShownDiffers() const;
    // The own street's cells by place, for the marks of a drag; made again once cells were
    // noted as moved, came or went.
    const StreetLookup& Lookup();
    void ClearingMap();
    OrderedMap<std::string, GroupInfo>& RefreshAllGroupInfo();
    Gird* CreateGird(int type, ::Vec3 pos, engine::Node* parent, int layer);
    Road* CreateRoad(const RoadInfo& roadInfo, engine::Node* parent, int layer);
    Modle* CreateModel(Gird* gird, int layer);
    engine::Node* CreateSystemBlock(engine::Node* parent, int type, int layer);
    void RefreshBroad(const GirdDic& mapDatas, engine::Node* parent, bool isSelf);
    void CreateBoard(const GirdPtr& girdData, engine::Node* parent, bool isSelf);
    void RefreshMapPlane(const GirdDic& maps, engine::Node* bottomPlane);
    void SyncGroupId();
    Gird* GetGirdByGirdData(const GirdPtr& girdData) const;
    Modle* GetModelByBuildData(const std::shared_ptr<BuildData>& data) const;

    // --- placement and sync -----------------------------------------------------------
    void PushGird(int type, ::Vec3 pos, bool isSync, bool isRefreshMap);
    GirdPtr DirectPushGird(int type, ::Vec3 pos);
    void PushLinkModel(Gird* gird, int label, const std::string& sugarName,
                       const std::string& sugarUrl, int type, const std::string& overtime, int skin,
                       const std::string& sugarId);
    void CleanSugar();
    engine::Node* CreateDragGird();
    void PushModel(engine::Node* target, Gird* gird);
    bool ShowHeight(Gird* gird) const;  // whether the cell is empty
    void BuildGird(::Vec3 pos);
    GirdPtr GetGirdDataByPos(::Vec3 pos);
    static bool IsNullGird(const Gird* gird) { return gird && !gird->model(); }
    // Uploads the whole map; exactly one of the callbacks runs when the upload ends.
    void SyncMap(std::function<void()> success = {},
                 std::function<void(const std::string&)> fail = {});

    // --- share selection and received streets -----------------------------------------
    void Select(const GirdPtr& data);
    void CancelSelect(const GirdPtr& data);
    bool IsSelect(const GirdPtr& data) const;
    void SelectGroup(const std::string& groupId);
    void RefreshShareSelectState();
    std::vector<engine::Handle<Gird>>& GetCanShareGird();
    void ShowShareSelect();
    void CancelShareSelect();
    StreetPtr FitShareData() const;
    const GirdList* GetShareDataByShareId(const std::string& id) const;
    void FillShareData(const StreetPtr& street);
    void FillShareData(::Vec3 centerPos, const StreetPtr& street,
                       const std::function<void()>& success, const std::function<void()>& fail);
    bool IsBeoccupied(const GirdList& girdDatas) const;
    static ::Vec3 GetBoderCenter(const Border& boder) { return StreetRules::GetBoderCenter(boder); }

    // --- the read-only view -----------------------------------------------------------
    void RefreshOtherMap(const GirdDic* mapDatas);
    void ClearOtherMap();

    // Builds the road and skin materials (textures only when a renderer is installed).
    void MakeMaterials();
    // The node the own street's ground chunks are drawn under.
    engine::Node* GroundRoot() const { return ground_.root(); }

    // The road tiles the street shows, as of the last build: drawn in its ground chunks, with
    // no node of their own.
    const std::vector<RoadTile>& ShownRoadTiles() const { return shownRoadTiles_; }
    // Where each of them stands, while the street is kept on the road grid; null otherwise.
    const RoadGrid* ShownRoadGrid() const { return roadGrid_.valid() ? &roadGrid_ : nullptr; }
    // The ground is made as the camera comes to it; this makes all of it now.
    void ShowWholeGround() { ground_.ShowAll(); }

protected:
    void Awake() override;
    void OnDestroy() override;
    void LateUpdate() override;

private:
    // Returns every object directly under parent to the pool (tiles with their children).
    void ReturnChildren(engine::Node* parent);
    void BuildRoads(const GirdDic& map, engine::Node* parent, int layer);
    // The share leaves the cache; its record is deleted once a map holding it is stored
    // (at once when nothing was added).
    void AfterSharePlaced(const NullableText& shareId, bool changed);
    void UploadQuietly();

    // Whether a tile is one of the own street's live tiles (not pooled, not the view's).
    bool InOwnStreet(const Gird* g) const;

    // What the street shows, per group in map order, as of the last build: what a change
    // is compared against.
    struct ShownCell {
        const GirdData* cell;
        const BuildData* build;  // null: no block shown
        int buildType;
        int skin;
        ::Vec3 pos;
        Gird* tile;
    };
    struct ShownGroup {
        std::string id;
        std::vector<ShownCell> cells;
        engine::Handle<engine::Node> board;
        const GirdData* boardCell = nullptr;
        std::string boardName, boardGroup;
        std::vector<RoadInfo> ring;    // the group's own roads, as RoadTiling gives them
        uint64_t built = 0;            // which build made it: a later one differs
        std::optional<Border> border;  // none without cells
    };
    static ShownCell Shown(const GirdData* cell, Gird* tile);
    static bool SameBlock(const ShownCell& shown, const GirdData& cell);
    static bool SameCells(const ShownGroup& g, const GirdList& cells);
    bool BoardCurrent(const ShownGroup& g) const;
    // Whether the map has the groups the street shows, in the same order, with as many
    // cells each, starting with the same record (at once when no group came or went).
    bool SameGroups(const GirdDic& map) const;
    // The group of the map holding the cell; map.size() when none does.
    std::size_t GroupOf(const GirdDic& map, const GirdData* cell) const;
    ShownCell* FindShown(const GirdDic& map, const GirdData* cell);
    // The tile's cell shows what its record holds now, set on it by hand: no rebuild.
    void ShowingNow(Gird* tile);
    // What one change of the street did, for the ground, the roads and the far view.
    struct ChangeSet {
        bool cellsMoved = false;
        std::vector<engine::Vec3> ground;     // where the ground chunks differ now
        std::vector<const GirdData*> blocks;  // cells whose block changed in place
        std::vector<::Vec3> gone, came;       // cells of the groups built again, before and after
        std::vector<const GirdData*> goneCells, cameCells;  // their records, one a place
        // A group built again: the cells it showed, and the cells it has now.
        void Left(const ShownGroup& shown);
        void Came(const GirdList& cells);
    };
    // Brings a group whose cells are where they were shown up to date; false when
    // nothing needed it.
    bool UpdateGroup(ShownGroup& group, const GirdList& cells, engine::Node* par, ChangeSet& c);
    void RefreshNoted(MapData& map, engine::Node* par, ChangeSet& c);
    void RefreshCompared(MapData& map, engine::Node* par, ChangeSet& c);
    void ShowBlock(Gird* tile, const GirdPtr& cell);
    ShownGroup BuildGroup(const std::string& id, const GirdList& cells, engine::Node* par);
    void BuildGroupCells(ShownGroup& group, const GirdList& cells, engine::Node* par);
    void BuildGroupBoard(ShownGroup& group, const GirdList& cells, engine::Node* par);
    void ReturnGroup(ShownGroup& group);
    void ReturnPooledParts(engine::Node* tile);
    void ListTile(Gird* tile);
    void UpdateRoads(const GirdDic& map);
    // The roads around the cells that came and went, from the grid; false when the street
    // is not kept on one (the roads are then made from the whole map).
    bool MoveRoads(ChangeSet& change);
    void ResetRoadGrid();
    // RefreshMapPlane of the own street, from the groups' borders kept as they were built.
    void RefreshOwnPlane();
    void ShowRoadLook(Road* road, int look) const;
    // Whether shown_ holds the map's groups as they are now (nothing noted since).
    bool ShowsMap(const MapData& map) const;

    // The ground chunks from what is shown: all, or those holding one of `places`.
    void BuildGround(const std::vector<engine::Vec3>* places);
    static void AddRoadChanges(const std::vector<RoadTile>& before,
                               const std::vector<RoadTile>& after,
                               std::vector<engine::Vec3>& places);

    StreetGround ground_;
    std::vector<ShownGroup> shown_;
    bool shownValid_ = false;
    uint64_t shownShape_ = 0;  // the map's key set as shown_ has it
    std::vector<RoadTile> shownRoadTiles_;
    RoadGrid roadGrid_;  // where each shown road is, while the street stands on the grid
    uint64_t builds_ = 0;
    uint64_t infoShape_ = 0;                  // the map's key set groupInfos was made for
    std::vector<uint64_t> infoBuilt_;         // the build of each group groupInfos holds
    std::unordered_set<const Gird*> listed_;  // tiles in girds

    std::optional<StreetLookup> lookup_;
    uint64_t lookupPlaces_ = 0;  // the journal's count of moves the lookup was made at
    mutable std::shared_ptr<MapData> mapOverride_;
    std::vector<Gird*> viewTiles_;  // the view's tiles while it is being built
};

/*
 * Keeps the drawn street in step with the map: cells become pooled tiles, blocks become objects on
 * them, groups get signboards, and the own street's roads go into ground chunks. RefreshMap builds
 * everything and records what it drew in shown_, shownRoadTiles_ and roadGrid_. RefreshChanged
 * later holds the map and its journal against these records and rebuilds only what differs, so an
 * edit changes the map first, is noted, and is then refreshed. SyncMap uploads the map as text.
 * RefreshOtherMap draws a second, read-only street under checkPar and leaves those records alone.
 */
#include "app/street/scene/GameSystem.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "app/account/SDKMgr.h"
#include "app/account/UserMgr.h"
#include "app/anim/Arrival.h"
#include "app/core/AppHooks.h"
#include "app/core/GameRoot.h"
#include "app/core/Log.h"
#include "app/core/SeverTime.h"
#include "app/net/MapSync.h"
#include "app/res/PtrSet.h"
#include "app/res/SceneObjectPool.h"
#include "app/street/model/MapMgr.h"
#include "app/street/model/RoadTiling.h"
#include "app/street/model/StreetJson.h"
#include "app/street/scene/BuildSystem.h"
#include "app/street/scene/DragHighlight.h"
#include "app/street/scene/StreetArt.h"
#include "app/street/scene/StreetLod.h"
#include "app/street/scene/StreetScene.h"
#include "app/ui/MainPanel.h"
#include "app/ui/Prompts.h"
#include "app/ui/UIManager.h"
#include "engine/core/Engine.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/window/Graphics.h"

namespace {

constexpr int kDefaultLayer = 0;
const char* const kGirdClone = "gird(Clone)";

SceneObjectPool& ObjPool() {
    return SceneObjectPool::Instance();
}

// Once the street shows a placed street, its tiles hop into place.
void HopPlaced(engine::Node* par, const GirdDic& street) {
    if (!par) return;
    // Holding the cells by shared pointer keeps the addresses used as keys valid until the street
    // is shown, even if the passed street is gone by then.
    auto cells = std::make_shared<std::unordered_map<const GirdData*, GirdPtr>>();
    for (const auto& [id, list] : street)
        for (const GirdPtr& c : list) (*cells)[c.get()] = c;
    Arrival::HopWhenShown([parent = engine::Handle<engine::Node>(par), cells] {
        Arrival::Found found;
        engine::Node* p = parent.Get();
        for (std::size_t i = 0; p && i < p->childCount(); ++i) {
            engine::Node* n = p->GetChild(i);
            Gird* g = n->GetComponent<Gird>();
            // The map's other tiles are passed over, so only the placed cells hop.
            if (!g || !g->girdData || !cells->contains(g->girdData.get())) continue;
            // A pooled tile may be lent to another cell in the meantime; comparing its record with
            // the one it had here reveals that.
            found.emplace_back(n, [tile = engine::Handle<Gird>(g), data = g->girdData] {
                const Gird* t = tile.Get();
                return t && t->girdData == data;
            });
        }
        return found;
    });
}

void SetLayerWithChildren(engine::Node* n, int layer) {
    // Reaches the node and its direct children, not deeper levels.
    n->SetLayer(layer);
    for (std::size_t i = 0; i < n->childCount(); ++i) n->GetChild(i)->SetLayer(layer);
}

bool HasBlockId(const GirdData& c) {
    // In the own street a block counts only with a non-empty id; a buildData without one is drawn
    // as an empty cell.
    return c.buildData && c.buildData->id && !c.buildData->id->empty();
}

// The cell a group's signboard stands at: the last, in group order, of those with the
// smallest x (at equal heights).
GirdPtr BoardCell(const GirdList& cells) {
    // The list must not be empty. For cells at x 3, 1, 1 and equal heights the third is chosen, as
    // the <= below lets a later tie win.
    GirdPtr chosen = cells.front();
    for (std::size_t i = 1; i < cells.size(); ++i) {
        const GirdPtr& c = cells[i];
        if (c->posX <= chosen->posX && c->posY >= chosen->posY) chosen = c;
    }
    return chosen;
}

// A flat square facing up, its picture's top row along +z.
std::shared_ptr<const engine::Mesh> RoadMesh() {
    auto m = std::make_shared<engine::Mesh>();
    m->positions = {{-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}};
    m->uvs = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    m->indices = {0, 1, 2, 0, 2, 3};
    m->RecalculateBounds();
    return m;
}

// A square facing -z (towards the camera that looks at it), its picture upright.
std::shared_ptr<const engine::Mesh> IconMesh() {
    auto m = std::make_shared<engine::Mesh>();
    m->positions = {{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}};
    m->uvs = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    m->indices = {0, 1, 2, 0, 2, 3};
    m->RecalculateBounds();
    return m;
}

}  // namespace

void StreetLayers::Name(engine::Engine& engine) {
    auto& layers = engine.layers();
    // Fills in empty names only, so repeated calls and names set elsewhere are left alone.
    if (layers.LayerToName(kGird).empty()) layers.SetName(kGird, "Gird");
    if (layers.LayerToName(kGround).empty()) layers.SetName(kGround, "Ground");
    if (layers.LayerToName(kCheck).empty()) layers.SetName(kCheck, "Check");
    if (layers.LayerToName(kCheckGround).empty()) layers.SetName(kCheckGround, "CheckGround");
}

void GameSystem::Awake() {
    Instance = this;
    StreetLayers::Name(engine());
    // Gives the ground its root node first, without a renderer; MakeMaterials sets it up again
    // with the render system and passes the same root on.
    ground_.Setup(nullptr, engine().CreateNode("StreetGround"), StreetLayers::kGird);
    MakeMaterials();
}

void GameSystem::OnDestroy() {
    // Another GameSystem may have taken Instance over already, so only the current holder clears
    // it.
    if (Instance == this) Instance = nullptr;
}

MapData& GameSystem::Map() const {
    if (mapOverride_) return *mapOverride_;
    if (GameRoot* root = GameRoot::Existing(); root && root->data && root->data->mapData)
        return *root->data->mapData;
    // The empty map made here becomes the override, so later calls return this same object and
    // edits to it are not lost.
    mapOverride_ = std::make_shared<MapData>();
    return *mapOverride_;
}

void GameSystem::MakeMaterials() {
    engine::RenderSystem* rs = engine::FindGraphics(engine()).render;
    if (rs && !rs->FindMesh("StreetRoad")) rs->RegisterMesh("StreetRoad", RoadMesh());
    if (rs && !rs->FindMesh("StreetIcon")) rs->RegisterMesh("StreetIcon", IconMesh());
    // Sized before the loop in either case, so a road look is a valid index with or without a
    // render system; without one the looks share a plain colour.
    roadMaterials.assign(StreetArt::kRoadLookCount, engine::Material{});
    for (int i = 0; i < StreetArt::kRoadLookCount; ++i) {
        engine::Material& m = roadMaterials[static_cast<std::size_t>(i)];
        m.lit = false;
        if (rs) {
            m.texture = rs->renderer().CreateTexture(StreetArt::DrawRoadLook(i));
        } else {
            m.color = StreetArt::kAsphalt;
        }
    }
    modleMaterials.clear();
    if (!rs) {
        for (engine::Color c : StreetArt::SkinColors()) {
            engine::Material m;
            m.color = c;
            modleMaterials.push_back(m);
        }
    } else {
        // One mesh for every model, lit in advance; a skin is a row of the palette.
        StreetBake::ModelLook look = StreetBake::BakeModel(StreetArt::SkinColors(), rs->light);
        rs->RegisterMesh("StreetModle", look.mesh);
        // Nearest filtering keeps neighbouring palette rows from blending into each other.
        const engine::TextureId palette =
            rs->renderer().CreateTexture(look.palette, engine::TextureFilter::Nearest);
        for (std::size_t i = 0; i < StreetArt::SkinColors().size(); ++i) {
            engine::Material m;
            m.texture = palette;
            m.lit = false;
            // rowV is the height of one palette row, so skin i reads i rows further on: with a
            // rowV of 0.125, skin 3 is shifted by 0.375.
            m.uvOffset = {0, look.rowV * static_cast<float>(i)};
            modleMaterials.push_back(m);
        }
    }
    ground_.Setup(rs, ground_.root(), StreetLayers::kGird);
    // A new look for chunks already shown.
    if (shownValid_) BuildGround(nullptr);
}

void GameSystem::AddRoadChanges(const std::vector<RoadTile>& before,
                                const std::vector<RoadTile>& after,
                                std::vector<engine::Vec3>& places) {
    // A road differs when no road of the other list has its place and look.
    auto key = [](const RoadTile& t) {
        // Rounding to quarters of a unit keeps floating point noise from telling equal places
        // apart: 2.25 and 2.2501 both give 9.
        return std::make_tuple(std::lround(t.info.position.x * 4),
                               std::lround(t.info.position.z * 4), t.look);
    };
    using Key = std::tuple<long, long, int>;
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            const auto x = static_cast<uint64_t>(std::get<0>(k));
            const auto z = static_cast<uint64_t>(std::get<1>(k));
            const auto l = static_cast<uint64_t>(std::get<2>(k));
            // Different multipliers for x and z keep mirrored places such as (1, 2) and (2, 1)
            // from sharing a hash, as a plain XOR would; the look goes into the top byte.
            return std::hash<uint64_t>{}((x * 0x9E3779B97F4A7C15ull) ^ (z * 0xC2B2AE3D27D4EB4Full) ^
                                         (l << 56));
        }
    };
    std::unordered_set<Key, KeyHash> a, b;
    a.reserve(before.size());
    b.reserve(after.size());
    for (const RoadTile& t : before) a.insert(key(t));
    for (const RoadTile& t : after) b.insert(key(t));
    // A road that kept its place but changed its look has a different key in each list, so its
    // place is added by both loops; one equal in both lists is added by neither.
    for (const RoadTile& t : before)
        if (!b.contains(key(t))) places.push_back(ToEngine(t.info.position));
    for (const RoadTile& t : after)
        if (!a.contains(key(t))) places.push_back(ToEngine(t.info.position));
}

void GameSystem::BuildGround(const std::vector<engine::Vec3>* places) {
    std::vector<engine::Vec3> cells;
    // With places given, only the chunks holding them are gathered; null means the whole street.
    // The grid's slots are indices into shownRoadTiles_, so both must be up to date here. An
    // invalid grid cannot tell what a chunk holds, and then all cells and roads are handed over.
    if (places && roadGrid_.valid()) {
        // Only what stands in the chunks holding a place, read off the grid.
        std::unordered_set<uint64_t> keys;
        // A set, because several places can fall into one chunk, which should be gathered once.
        for (const engine::Vec3& p : *places) keys.insert(StreetGround::KeyOf(p));
        std::vector<RoadTile> roads;
        constexpr int side = StreetGround::kChunk;
        for (const uint64_t key : keys) {
            // The key holds chunk x in its upper and chunk z in its lower 32 bits. The cast
            // through int32_t brings negative chunks back: with a side of, say, 8, chunk -1 covers
            // -8 to -1.
            const int x0 = static_cast<int32_t>(static_cast<uint32_t>(key >> 32)) * side;
            const int z0 = static_cast<int32_t>(static_cast<uint32_t>(key)) * side;
            for (int z = z0; z < z0 + side; ++z)
                for (int x = x0; x < x0 + side; ++x) {
                    const engine::Vec3 at{static_cast<float>(x), 0, static_cast<float>(z)};
                    // CellsAt is a count, so cells that share a place are each added, as they are
                    // when the whole list is used.
                    for (uint32_t n = roadGrid_.CellsAt(x, z); n > 0; --n) cells.push_back(at);
                    if (const int32_t slot = roadGrid_.SlotAt(x, z); slot >= 0)
                        roads.push_back(shownRoadTiles_[static_cast<std::size_t>(slot)]);
                }
        }
        ground_.Build(cells, roads, places);
    } else {
        for (const ShownGroup& g : shown_)
            for (const ShownCell& c : g.cells) cells.push_back(ToEngine(c.pos));
        ground_.Build(cells, shownRoadTiles_, places);
    }
    if (engine::Camera* cam = StreetMainCamera(engine())) ground_.ShowInView(*cam);
}

void GameSystem::LateUpdate() {
    // After the camera moved this frame, before it draws.
    if (engine::Camera* cam = StreetMainCamera(engine())) ground_.ShowInView(*cam);
}

// --- building -----------------------------------------------------------------------------

bool GameSystem::InOwnStreet(const Gird* g) const {
    // Pooled tiles keep their last record, and the shared pool may lend a tile to the view.
    return g && g->node().activeSelf() && g->node().parent() == girdPar.Get();
}

Gird* GameSystem::CreateGird(int /*type*/, ::Vec3 pos, engine::Node* parent, int layer) {
    engine::Node* n = ObjPool().GetInstance("gird", parent);
    if (!n) return nullptr;
    n->SetLocalPosition(ToEngine(pos));
    // The own street's cells are drawn by the ground chunks, so its tiles leave their parts off.
    // This is set at each loan because a pooled tile may come from the other street.
    if (Gird* g = n->GetComponent<Gird>()) g->ShowParts(parent != girdPar.Get());
    // The tile's mesh and edge too: the view's camera draws only its own layer.
    SetLayerWithChildren(n, layer);
    return n->GetComponent<Gird>();
}

Road* GameSystem::CreateRoad(const RoadInfo& roadInfo, engine::Node* parent, int layer) {
    engine::Node* n = ObjPool().GetInstance("road", parent);
    if (!n) return nullptr;
    n->SetLayer(layer);
    // The own street's roads are drawn in its ground chunks.
    if (auto* r = n->GetComponent<engine::MeshRenderer>()) r->SetEnabled(parent != girdPar.Get());
    n->SetPosition(ToEngine(roadInfo.position));
    engine::Vec3 local = n->localPosition();
    // The height is set in the parent's space after the world position, so it does not depend on
    // the y in roadInfo.
    local.y = 0.01f;
    n->SetLocalPosition(local);
    return n->GetComponent<Road>();
}

// Only hangs the model under the tile and links the two; the caller has to follow with SetData,
// since a pooled model may still carry the look of its last use.
Modle* GameSystem::CreateModel(Gird* gird, int layer) {
    if (!gird) return nullptr;
    engine::Node* n = ObjPool().GetInstance("modle", &gird->node());
    if (!n) return nullptr;
    SetLayerWithChildren(n, layer);
    n->SetLocalPosition({0, 200, 0});
    n->SetLocalScale({0.45f, 450, 0.45f});
    Modle* m = n->GetComponent<Modle>();
    gird->modle = engine::Handle<Modle>(m);
    return m;
}

engine::Node* GameSystem::CreateSystemBlock(engine::Node* parent, int blockType, int layer) {
    // Types outside 2 to 4 give null. Unlike a model, the object is not linked to the tile's
    // modle, so GetCanShareGird does not offer such a cell.
    const char* key = blockType == 2   ? "BtnMenu"
                      : blockType == 3 ? "BtnHome"
                      : blockType == 4 ? "BtnFriend"
                                       : nullptr;
    if (!key) return nullptr;
    engine::Node* n = ObjPool().GetInstance(key, parent);
    if (!n) return nullptr;
    SetLayerWithChildren(n, layer);
    n->SetLocalPosition({0, 200, 0});
    n->SetLocalEulerAngles({0, 90, 0});
    n->SetLocalScale({0.45f, 450, 0.45f});
    return n;
}

namespace {
// Pooled instances are named after their key with "(Clone)" appended.
bool IsPooledName(const std::string& name) {
    static constexpr std::string_view kClone = "(Clone)";
    // The name must be longer than the suffix: "gird(Clone)" passes, while "(Clone)" alone and a
    // plain part name do not.
    return name.size() > kClone.size() &&
           std::string_view(name).substr(name.size() - kClone.size()) == kClone;
}
}  // namespace

void GameSystem::ReturnChildren(engine::Node* parent) {
    if (!parent) return;
    for (engine::Node* child : parent->children()) {
        ObjPool().ReturnInstance(child);
        // Only what the pool lent the tile (its model, system block or option canvas); the
        // tile's own parts are not pooled objects and stay as they are.
        if (child->name() == kGirdClone)
            for (engine::Node* sub : child->children())
                if (IsPooledName(sub->name())) ObjPool().ReturnInstance(sub);
    }
}

void GameSystem::ClearingMap() {
    // The drawn objects and the records of them go together. With shownValid_ false the next
    // RefreshChanged builds the whole street instead of comparing against records that no longer
    // hold.
    ReturnChildren(girdPar.Get());
    ground_.Clear();
    shown_.clear();
    shownRoadTiles_.clear();
    roadGrid_.Clear();
    shownValid_ = false;
}

void GameSystem::ClearOtherMap() {
    ReturnChildren(checkPar.Get());
}

OrderedMap<std::string, GroupInfo>& GameSystem::RefreshAllGroupInfo() {
    const MapData& map = Map();
    // When the drawn street lags behind the map, the roads kept in shown_ may be out of date, so
    // the infos of all groups are worked out from the map.
    if (!ShowsMap(map)) {
        groupInfos = StreetRules::GetAllGroupInfo(map.girdDic);
        return groupInfos;
    }
    // The groups' roads as kept since they were last built; only groups built since the
    // last call are copied again.
    if (infoShape_ == map.girdDic.shape() && infoBuilt_.size() == shown_.size() &&
        groupInfos.size() == shown_.size()) {
        std::size_t i = 0;
        auto info = groupInfos.begin();
        for (const auto& [id, cells] : map.girdDic) {
            // `built` gets a new number with each build of a group, so a different number means
            // that its ring is new. Groups are matched by position, which holds because ShowsMap
            // has just compared the shapes.
            if (infoBuilt_[i] != shown_[i].built) {
                info->second = GroupInfo{shown_[i].ring, cells};
                infoBuilt_[i] = shown_[i].built;
            }
            ++i;
            ++info;
        }
        return groupInfos;
    }
    // Some group was added, removed or replaced, so the table is made anew, with the build numbers
    // and the shape that let the next call take the short way above.
    OrderedMap<std::string, GroupInfo> infos;
    infoBuilt_.clear();
    std::size_t i = 0;
    for (const auto& [id, cells] : map.girdDic) {
        infos.insert(id, GroupInfo{shown_[i].ring, cells});
        infoBuilt_.push_back(shown_[i++].built);
    }
    groupInfos = std::move(infos);
    infoShape_ = map.girdDic.shape();
    return groupInfos;
}

bool GameSystem::ShowsMap(const MapData& map) const {
    // A journal entry is an edit that may not be fully drawn yet, so an equal shape alone is not
    // enough.
    return shownValid_ && map.journal.empty() && map.girdDic.shape() == shownShape_ &&
           shown_.size() == map.girdDic.size();
}

void GameSystem::BuildRoads(const GirdDic& map, engine::Node* parent, int layer) {
    // Makes one pooled node for each road, as the read-only view needs; the own street keeps its
    // roads as a list that BuildGround draws.
    for (const RoadTile& t : StreetRules::GetStreetRoadTiles(map)) {
        ShowRoadLook(CreateRoad(t.info, parent, layer), t.look);
    }
}

void GameSystem::ListTile(Gird* tile) {
    // listed_ mirrors girds as a set, for a quick test for repeats. A different size shows that
    // girds was changed elsewhere, and the mirror is made anew.
    if (listed_.size() != girds.size()) {
        listed_.clear();
        for (const auto& h : girds) listed_.insert(h.Get());
    }
    // Tiles stay in girds after going back to the pool, so a tile lent again is often listed
    // already and must not be added twice.
    if (listed_.insert(tile).second) girds.emplace_back(tile);
}

GameSystem::ShownCell GameSystem::Shown(const GirdData* cell, Gird* tile) {
    const bool block = HasBlockId(*cell);
    // Type, skin and place are copied by value because records are edited in place; with pointers
    // alone SameBlock would compare a record with itself and miss the edit.
    return ShownCell{cell,
                     block ? cell->buildData.get() : nullptr,
                     block ? cell->buildData->type : 0,
                     block ? cell->buildData->skin : 0,
                     cell->position(),
                     tile};
}

bool GameSystem::SameBlock(const ShownCell& shown, const GirdData& cell) {
    if (!HasBlockId(cell)) return shown.build == nullptr;
    // Name, link, label and due time are not compared, so an edit to those alone does not redraw
    // the block here; BlockEdited hands the record to the model itself for that reason.
    return shown.build == cell.buildData.get() && shown.buildType == cell.buildData->type &&
           shown.skin == cell.buildData->skin;
}

void GameSystem::ReturnPooledParts(engine::Node* tile) {
    // Only what the pool lent the tile (its model, system block or option canvas); the
    // tile's own parts are not pooled objects and stay as they are.
    for (engine::Node* sub : tile->children())
        if (IsPooledName(sub->name())) ObjPool().ReturnInstance(sub);
}

void GameSystem::ShowBlock(Gird* tile, const GirdPtr& cell) {
    tile->SetData(cell);
    // A reused tile may still name its former model. Clearing the link first leaves empty cells
    // and system blocks without one.
    tile->modle = {};
    if (!HasBlockId(*cell)) return;
    const int t = cell->buildData->type;
    if (t == 2 || t == 3 || t == 4) {
        CreateSystemBlock(&tile->node(), t, StreetLayers::kGird);
    } else if (Modle* m = CreateModel(tile, kDefaultLayer)) {
        m->SetData(cell->buildData);
    }
}

void GameSystem::BuildGroupBoard(ShownGroup& group, const GirdList& cells, engine::Node* par) {
    // group.cells must be filled before this runs, because the sign is placed at the tile of the
    // chosen cell. The cell, name and group id are kept so that BoardCurrent can tell later
    // whether the sign is out of date.
    group.board = {};
    group.boardCell = nullptr;
    if (cells.empty()) return;
    const GirdPtr chosen = BoardCell(cells);
    group.boardCell = chosen.get();
    group.boardName = chosen->groupName.value_or("");
    group.boardGroup = chosen->mapGroup.value_or("");
    Gird* tile = nullptr;
    for (const ShownCell& c : group.cells)
        if (c.cell == chosen.get()) tile = c.tile;
    // Without a tile or a pooled sign group.board stays empty, BoardCurrent then fails, and the
    // next refresh of the group tries again.
    if (!tile) return;
    engine::Node* b = ObjPool().GetInstance("Board", par);
    if (!b) return;
    SetLayerWithChildren(b, StreetLayers::kGird);
    // The sign stands off the tile's centre: a tile at (3, 0, 2) puts it at (2.4, 0, 1.5).
    b->SetPosition(tile->node().position() + engine::Vec3{-0.6f, 0, -0.5f});
    if (Board* board = b->GetComponent<Board>()) board->groupId = group.boardGroup;
    ShowBoardName(b, group.boardName);
    group.board = engine::Handle<engine::Node>(b);
}

GameSystem::ShownGroup GameSystem::BuildGroup(const std::string& id, const GirdList& cells,
                                              engine::Node* par) {
    ShownGroup group;
    group.id = id;
    BuildGroupCells(group, cells, par);
    BuildGroupBoard(group, cells, par);
    return group;
}

void GameSystem::BuildGroupCells(ShownGroup& group, const GirdList& cells, engine::Node* par) {
    group.ring = RoadTiling::GetRoadInfos(cells);
    // The new number tells RefreshAllGroupInfo that its copy of this group's ring is old.
    group.built = ++builds_;
    if (!cells.empty()) group.border = StreetRules::GetGroupBorder(cells);
    group.cells.reserve(cells.size());
    for (const GirdPtr& cell : cells) {
        Gird* tile = CreateGird(0, cell->position(), par, StreetLayers::kGird);
        // A cell that got no tile is left out, so group.cells is shorter than the map's list and
        // SameCells reports the group as changed at the next look.
        if (!tile) continue;
        ListTile(tile);
        ShowBlock(tile, cell);
        group.cells.push_back(Shown(cell.get(), tile));
    }
}

void GameSystem::ReturnGroup(ShownGroup& group) {
    for (const ShownCell& c : group.cells) {
        // The lent parts go back before their tile, so the tile does not return to the pool with
        // an old block still on it.
        ReturnPooledParts(&c.tile->node());
        ObjPool().ReturnInstance(&c.tile->node());
    }
    if (engine::Node* b = group.board.Get()) ObjPool().ReturnInstance(b);
    group.cells.clear();
    group.board = {};
}

void GameSystem::UpdateRoads(const GirdDic& map) {
    std::vector<RoadTile> tiles;
    // Equal counts are taken to mean that shown_ has a ring for each group of the map. Otherwise
    // the roads are worked out from the cells alone.
    if (shown_.size() == map.size()) {
        // Each group's roads were kept when it was built; only the merge is done again.
        std::vector<const std::vector<RoadInfo>*> rings;
        rings.reserve(shown_.size());
        std::vector<::Vec3> cells;
        cells.reserve(map.size() * 4);
        for (const ShownGroup& g : shown_) rings.push_back(&g.ring);
        for (const auto& [id, group] : map)
            for (const GirdPtr& c : group) cells.push_back(c->position());
        tiles = StreetRules::TilesOf(StreetRules::MergeStreetRoads(rings, cells));
    } else {
        tiles = StreetRules::GetStreetRoadTiles(map);
    }
    shownRoadTiles_ = std::move(tiles);
}

void GameSystem::ShowRoadLook(Road* road, int look) const {
    // A road the pool could not give and a look outside the material table are both ignored.
    if (road && look >= 0 && static_cast<std::size_t>(look) < roadMaterials.size())
        road->SetTexture(roadMaterials[static_cast<std::size_t>(look)]);
}

void GameSystem::ResetRoadGrid() {
    std::vector<::Vec3> cells;
    for (const ShownGroup& g : shown_)
        for (const ShownCell& c : g.cells) cells.push_back(c.pos);
    // The grid stores indices into shownRoadTiles_, so this has to follow when that list is
    // replaced as a whole; MoveRoads keeps the two in step by itself.
    roadGrid_.Reset(cells, shownRoadTiles_);
}

bool GameSystem::MoveRoads(ChangeSet& change) {
    // False tells the caller to redo the roads from the whole map.
    if (!roadGrid_.Move(change.gone, change.came)) return false;
    std::vector<::Vec3> moved = change.gone;
    moved.insert(moved.end(), change.came.begin(), change.came.end());
    // Roads follow from the cells near them, so only places around a moved cell are looked at.
    // Four cases can arise: no road before or now, a road gone, a new road, and a road that stays
    // but may change its shape or look.
    roadGrid_.ForEachAround(moved, [&](int x, int z) {
        int32_t& slot = roadGrid_.Slot(x, z);
        const bool road = roadGrid_.RoadAt(x, z);
        if (!road && slot < 0) return;
        const engine::Vec3 at{static_cast<float>(x), 0, static_cast<float>(z)};
        if (!road) {
            change.ground.push_back(at);
            // The last road takes the place of the one gone: the list keeps no order.
            const auto i = static_cast<std::size_t>(slot);
            slot = -1;
            // With five roads, removing slot 1 moves the road of slot 4 there and points its place
            // in the grid at 1. When the road gone is itself the last, the pop alone is enough.
            if (i + 1 < shownRoadTiles_.size()) {
                shownRoadTiles_[i] = shownRoadTiles_.back();
                const ::Vec3 p = shownRoadTiles_[i].info.position;
                roadGrid_.Slot(static_cast<int>(p.x), static_cast<int>(p.z)) =
                    static_cast<int32_t>(i);
            }
            shownRoadTiles_.pop_back();
            return;
        }
        const RoadTile tile = roadGrid_.TileAt(x, z);
        if (slot < 0) {
            change.ground.push_back(at);
            slot = static_cast<int32_t>(shownRoadTiles_.size());
            shownRoadTiles_.push_back(tile);
            return;
        }
        RoadTile& shown = shownRoadTiles_[static_cast<std::size_t>(slot)];
        // An unchanged road is left out of change.ground, so its place does not cause a chunk to
        // be rebuilt.
        if (shown.shape == tile.shape && shown.look == tile.look) return;
        change.ground.push_back(at);
        shown.shape = tile.shape;
        shown.look = tile.look;
    });
    return true;
}

void GameSystem::RefreshMap() {
    ClearingMap();
    lookup_.reset();  // cells may have moved without a note
    MapData& map = Map();
    // Writing the whole street as text is costly: only when it is heard.
    if (Log::VerboseOn())
        Log::Verbose("*******************" +
                     (map.girdDic.empty() ? std::string() : StreetJson::ToJson(map.girdDic)));
    engine::Node* par = girdPar.Get();
    // Without a parent the street stays unbuilt, and shownValid_ stays false as ClearingMap left
    // it.
    if (!par) return;

    shown_.clear();
    shown_.reserve(map.girdDic.size());
    // The cells of all groups come first: UpdateRoads merges the rings of all groups in shown_,
    // and the signs placed afterwards need the tiles.
    for (const auto& [groupId, cells] : map.girdDic) {
        ShownGroup& group = shown_.emplace_back();
        group.id = groupId;
        BuildGroupCells(group, cells, par);
    }
    shownRoadTiles_.clear();
    UpdateRoads(map.girdDic);
    ResetRoadGrid();
    std::size_t i = 0;
    for (const auto& [groupId, cells] : map.girdDic) BuildGroupBoard(shown_[i++], cells, par);
    BuildGround(nullptr);
    RefreshMapPlane(map.girdDic, plane.Get());
    SyncGroupId();
    // Everything noted so far is drawn now. The shape is read after the group ids are set, so
    // shownShape_ describes the map as it stands at the end of the build.
    map.journal.Clear();
    shownShape_ = map.girdDic.shape();
    shownValid_ = true;
    StreetLod::Changed();
}

void GameSystem::RefreshChanged() {
    engine::Node* par = girdPar.Get();
    MapData& map = Map();
    // With nothing built yet there is nothing to compare with.
    if (!shownValid_ || !par) {
        RefreshMap();
        return;
    }
    if (Log::VerboseOn())
        Log::Verbose("*******************" +
                     (map.girdDic.empty() ? std::string() : StreetJson::ToJson(map.girdDic)));
    ChangeSet change;
    // If the groups still line up with shown_, the journal names what to look at; otherwise each
    // group has to be compared. Both ways fill the same change set, which the ground and the far
    // view are updated from.
    if (SameGroups(map.girdDic))
        RefreshNoted(map, par, change);
    else
        RefreshCompared(map, par, change);
    map.journal.Clear();
    shownShape_ = map.girdDic.shape();
    // Ground, roads and plane depend on where cells are, so an edit of blocks alone skips all of
    // this.
    if (change.cellsMoved) {
        const std::size_t roadPlaces = change.ground.size();  // the cells' places come first
        const bool onGrid = MoveRoads(change);
        if (!onGrid) {
            // Copied before UpdateRoads replaces the list, because AddRoadChanges needs the old
            // and the new roads side by side.
            const std::vector<RoadTile> roadsBefore = shownRoadTiles_;
            UpdateRoads(map.girdDic);
            AddRoadChanges(roadsBefore, shownRoadTiles_, change.ground);
            ResetRoadGrid();
        }
        BuildGround(&change.ground);
        RefreshOwnPlane();
        if (onGrid) {
            // The far view lists a chunk from the cells it holds and the grid's roads: it is
            // told every cell that left or came and every place a road came, went or changed.
            StreetLod::CellsMoved(change.goneCells, change.gone, change.cameCells);
            // MoveRoads appended its places behind those of the cells, so skipping the first
            // roadPlaces entries leaves just the roads. With 3 cell places and 5 entries in all,
            // the last 2 are passed on.
            StreetLod::AreaChanged(std::span(change.ground).subspan(roadPlaces));
            StreetLod::BlocksChanged(change.blocks);
        } else {
            // Roads made from the whole map are found only in the whole list.
            StreetLod::Changed();
        }
    } else {
        StreetLod::BlocksChanged(change.blocks);
    }
    // The comparison walks the whole map, so it runs only when someone listens; what it finds is a
    // change that was not noted in the journal.
    if (const auto& report = hooks().unnotedChange)
        if (std::string what = ShownDiffers(); !what.empty()) report(what);
}

void GameSystem::ChangeSet::Left(const ShownGroup& shown) {
    for (const ShownCell& c : shown.cells) {
        // Uses the places as they were drawn, since the records may hold new ones by now. It has
        // to run before ReturnGroup empties the cells.
        ground.push_back(ToEngine(c.pos));
        gone.push_back(c.pos);
        goneCells.push_back(c.cell);
    }
}

void GameSystem::ChangeSet::Came(const GirdList& cells) {
    for (const GirdPtr& c : cells) {
        ground.push_back(ToEngine(c->position()));
        came.push_back(c->position());
        cameCells.push_back(c.get());
    }
}

bool GameSystem::SameCells(const ShownGroup& g, const GirdList& cells) {
    if (g.cells.size() != cells.size()) return false;
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (g.cells[i].cell != cells[i].get() || !(g.cells[i].pos == cells[i]->position()))
            return false;
    return true;
}

bool GameSystem::BoardCurrent(const ShownGroup& g) const {
    // Same cells at the same places: the board stands on the same cell as before.
    const GirdData* chosen = g.boardCell;
    // Read only once SameCells has held for the group, because boardCell is a plain pointer to one
    // of its cells. A group without cells has no boardCell and gives false.
    return chosen && chosen->groupName.value_or("") == g.boardName &&
           chosen->mapGroup.value_or("") == g.boardGroup && g.board.Get();
}

bool GameSystem::SameGroups(const GirdDic& map) const {
    // Groups whose cells changed in place are in the journal.
    if (map.shape() == shownShape_) return true;
    // A quick look at count, ids, sizes and first cells. It shows that indices in the map and in
    // shown_ mean the same groups, not that the groups are equal; deeper changes have to be in the
    // journal.
    if (map.size() != shown_.size()) return false;
    std::size_t i = 0;
    for (const auto& [id, cells] : map) {
        const ShownGroup& g = shown_[i++];
        if (g.id != id || g.cells.size() != cells.size()) return false;
        if (!cells.empty() && g.cells.front().cell != cells.front().get()) return false;
    }
    return true;
}

std::size_t GameSystem::GroupOf(const GirdDic& map, const GirdData* cell) const {
    auto holds = [cell](const GirdList& cells) {
        return std::any_of(cells.begin(), cells.end(),
                           [cell](const GirdPtr& c) { return c.get() == cell; });
    };
    // The group it names is where it is, unless it moved since its id was last set.
    if (cell->mapGroup) {
        // A result equal to map.size() means that no group holds the cell, and callers test for
        // that before using it as an index.
        const std::size_t at = map.IndexOf(*cell->mapGroup);
        if (at < map.size() && holds((map.begin() + static_cast<std::ptrdiff_t>(at))->second))
            return at;
    }
    std::size_t i = 0;
    for (const auto& [id, cells] : map) {
        if (holds(cells)) return i;
        ++i;
    }
    return map.size();
}

GameSystem::ShownCell* GameSystem::FindShown(const GirdDic& map, const GirdData* cell) {
    if (!shownValid_ || !cell || !SameGroups(map)) return nullptr;
    const std::size_t gi = GroupOf(map, cell);
    // The map's index is used on shown_, which is right only because SameGroups was checked first.
    // The pointer returned lasts until the group is rebuilt or shown_ is replaced.
    if (gi >= shown_.size()) return nullptr;
    for (ShownCell& c : shown_[gi].cells)
        if (c.cell == cell) return &c;
    return nullptr;
}

bool GameSystem::UpdateGroup(ShownGroup& group, const GirdList& cells, engine::Node* par,
                             ChangeSet& change) {
    bool touched = false;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // SameCells must hold for the group, as entry i of both lists is taken to be the same
        // cell.
        ShownCell& c = group.cells[i];
        if (SameBlock(c, *cells[i])) continue;
        ReturnPooledParts(&c.tile->node());
        ShowBlock(c.tile, cells[i]);
        // The copy is taken again after the redraw; with the old one the block would look changed
        // at each refresh.
        c = Shown(cells[i].get(), c.tile);
        change.blocks.push_back(c.cell);
        touched = true;
    }
    if (!BoardCurrent(group)) {
        if (engine::Node* b = group.board.Get()) ObjPool().ReturnInstance(b);
        BuildGroupBoard(group, cells, par);
        touched = true;
    }
    return touched;
}

void GameSystem::RefreshNoted(MapData& map, engine::Node* par, ChangeSet& change) {
    const GirdDic& dic = map.girdDic;
    std::vector<std::size_t> noted;
    noted.reserve(map.journal.groups().size() + map.journal.cells().size());
    // A noted group that has since left the map is dropped by the index test.
    for (const std::string& id : map.journal.groups())
        if (const std::size_t at = dic.IndexOf(id); at < dic.size()) noted.push_back(at);
    for (const auto& cell : map.journal.cells())
        if (const std::size_t at = GroupOf(dic, cell.get()); at < dic.size()) noted.push_back(at);
    // A group can be noted by its id and by several of its cells. Sorting and dropping repeats
    // handles it once: 4, 1, 4 becomes 1, 4.
    std::sort(noted.begin(), noted.end());
    noted.erase(std::unique(noted.begin(), noted.end()), noted.end());
    for (const std::size_t gi : noted) {
        const auto& [id, cells] = *(map.girdDic.begin() + static_cast<std::ptrdiff_t>(gi));
        ShownGroup& group = shown_[gi];
        if (!SameCells(group, cells)) {
            // The order matters: Left reads the cells that ReturnGroup clears, and the tiles go
            // back before BuildGroup asks the pool for new ones.
            change.Left(group);
            change.Came(cells);
            ReturnGroup(group);
            group = BuildGroup(id, cells, par);
            change.cellsMoved = true;
        } else {
            UpdateGroup(group, cells, par, change);
        }
        // Only the touched groups' ids: the others were set when they were last built.
        StreetRules::SyncGroupId(id, cells);
    }
}

void GameSystem::RefreshCompared(MapData& map, engine::Node* par, ChangeSet& change) {
    std::unordered_map<std::string_view, std::size_t> byId;
    byId.reserve(shown_.size());
    // The keys are views of the ids in shown_, so the look-ups must be over before the groups are
    // moved out below. For a repeated id the first group is kept.
    for (std::size_t i = 0; i < shown_.size(); ++i) byId.try_emplace(shown_[i].id, i);
    std::vector<bool> used(shown_.size(), false);
    std::vector<ShownGroup> next;
    next.reserve(map.girdDic.size());
    // Groups that changed shape go back to the pool before any is built again, so a
    // rebuilt group takes the tiles just returned.
    std::vector<bool> rebuild(map.girdDic.size(), false);
    // Holds the old index of each group that stays, or -1. If A, B, C are shown and the map has A,
    // C, D with A and C unchanged, keep is 0, 2, -1: B goes back to the pool and D is built.
    std::vector<std::ptrdiff_t> keep(map.girdDic.size(), -1);
    std::size_t gi = 0;
    for (const auto& [groupId, cells] : map.girdDic) {
        auto it = byId.find(groupId);
        const std::size_t old = it == byId.end() ? shown_.size() : it->second;
        if (old < shown_.size() && !used[old] && SameCells(shown_[old], cells)) {
            used[old] = true;
            keep[gi] = static_cast<std::ptrdiff_t>(old);
        } else {
            rebuild[gi] = true;
            change.cellsMoved = true;
        }
        ++gi;
    }
    for (std::size_t i = 0; i < shown_.size(); ++i)
        if (!used[i]) {
            change.Left(shown_[i]);
            ReturnGroup(shown_[i]);
            change.cellsMoved = true;
        }
    gi = 0;
    for (const auto& [groupId, cells] : map.girdDic) {
        if (rebuild[gi++]) {
            change.Came(cells);
            next.push_back(BuildGroup(groupId, cells, par));
            StreetRules::SyncGroupId(groupId, cells);
            continue;
        }
        // gi was already advanced by the test above, so this group's entry is at gi - 1.
        ShownGroup group = std::move(shown_[static_cast<std::size_t>(keep[gi - 1])]);
        if (UpdateGroup(group, cells, par, change)) StreetRules::SyncGroupId(groupId, cells);
        next.push_back(std::move(group));
    }
    shown_ = std::move(next);
}

std::string GameSystem::ShownDiffers() const {
    // Names the first difference found, or returns an empty text when there is none.
    if (!shownValid_) return "the street is not built";
    const GirdDic& map = Map().girdDic;
    if (map.size() != shown_.size())
        return std::to_string(shown_.size()) + " groups shown, " + std::to_string(map.size()) +
               " in the map";
    std::size_t gi = 0;
    for (const auto& [id, cells] : map) {
        const ShownGroup& g = shown_[gi++];
        if (g.id != id) return "group " + id + " shown as " + g.id;
        if (!SameCells(g, cells)) return "group " + id + ": cells moved, came or went";
        for (std::size_t i = 0; i < cells.size(); ++i)
            if (!SameBlock(g.cells[i], *cells[i]))
                return "group " + id + ", cell " + std::to_string(i) + ": another block";
        if (!cells.empty() && !BoardCurrent(g)) return "group " + id + ": signboard";
        for (const GirdPtr& c : cells)
            if (c->mapGroup != id || (c->buildData && c->buildData->mapGroup != id))
                return "group " + id + ": a cell's group id";
    }
    return {};
}

const StreetLookup& GameSystem::Lookup() {
    MapData& map = Map();
    // Built again when it no longer fits the map or when the journal's places value has changed
    // since it was made. A later call may replace the object, so the reference should not be kept
    // across map changes.
    if (!lookup_ || !lookup_->Of(map.girdDic) || lookupPlaces_ != map.journal.places()) {
        lookup_.emplace(map.girdDic);
        lookupPlaces_ = map.journal.places();
    }
    return *lookup_;
}

void GameSystem::BlockEdited(const std::shared_ptr<BuildData>& data) {
    if (!data) return;
    for (const auto& h : girds) {
        Gird* g = h.Get();
        // Records are matched by pointer, so `data` must be the object the cell holds; an equal
        // copy finds no tile.
        if (!InOwnStreet(g) || !g->girdData || g->girdData->buildData != data) continue;
        if (Modle* m = g->model()) m->SetData(data);
        ShowingNow(g);
        return;
    }
}

void GameSystem::ShowingNow(Gird* tile) {
    if (!tile || !tile->girdData) return;
    // For callers that have already redrawn the tile: updating the copy makes the next
    // RefreshChanged find the block unchanged and leave it alone. The journal entry still brings
    // the group up for its signboard.
    if (ShownCell* c = FindShown(Map().girdDic, tile->girdData.get())) *c = Shown(c->cell, tile);
    const GirdData* cell = tile->girdData.get();
    Map().journal.Cell(tile->girdData);  // its group's ids are set at the next catch-up
    StreetLod::BlocksChanged({&cell, 1});
}

void GameSystem::RefreshBroad(const GirdDic& mapDatas, engine::Node* parent, bool isSelf) {
    // One pass over the tiles instead of one per group; same result as CreateBoard each.
    // Only the groups' board cells are looked up, so the table stays one entry a group.
    std::vector<GirdPtr> boardCells;  // one a group, in group order
    std::unordered_map<const GirdData*, std::vector<Gird*>> byRecord;
    for (const auto& [groupId, cells] : mapDatas) {
        boardCells.push_back(cells.empty() ? nullptr : BoardCell(cells));
        // The entry is made even if no tile will turn up for it, so the at() below cannot throw.
        if (boardCells.back()) byRecord.try_emplace(boardCells.back().get());
    }
    for (const auto& h : girds)
        if (Gird* g = h.Get(); InOwnStreet(g) && g->girdData)
            if (auto it = byRecord.find(g->girdData.get()); it != byRecord.end())
                it->second.push_back(g);
    for (const GirdPtr& chosen : boardCells) {
        if (!chosen) continue;
        // A record shown by several tiles gets a sign at each of them.
        for (Gird* tile : byRecord.at(chosen.get())) {
            engine::Node* b = ObjPool().GetInstance("Board", parent);
            if (!b) continue;
            SetLayerWithChildren(b, isSelf ? StreetLayers::kGird : StreetLayers::kCheck);
            b->SetPosition(tile->node().position() + engine::Vec3{-0.6f, 0, -0.5f});
            if (Board* board = b->GetComponent<Board>())
                board->groupId = chosen->mapGroup.value_or("");
            ShowBoardName(b, chosen->groupName.value_or(""));
        }
    }
}

void GameSystem::CreateBoard(const GirdPtr& girdData, engine::Node* parent, bool isSelf) {
    for (const auto& h : girds) {
        Gird* g = h.Get();
        if (!InOwnStreet(g) || g->girdData != girdData) continue;
        engine::Node* b = ObjPool().GetInstance("Board", parent);
        if (!b) continue;
        SetLayerWithChildren(b, isSelf ? StreetLayers::kGird : StreetLayers::kCheck);
        b->SetPosition(g->node().position() + engine::Vec3{-0.6f, 0, -0.5f});
        if (Board* board = b->GetComponent<Board>())
            board->groupId = girdData->mapGroup.value_or("");
        ShowBoardName(b, girdData->groupName.value_or(""));
    }
}

void GameSystem::RefreshMapPlane(const GirdDic& maps, engine::Node* bottomPlane) {
    if (!bottomPlane) return;
    const float size = StreetRules::GetMapPlaneSize(maps);
    bottomPlane->SetLocalScale({size, 1, size});
}

void GameSystem::RefreshOwnPlane() {
    engine::Node* n = plane.Get();
    if (!n) return;
    std::vector<std::optional<Border>> borders;
    borders.reserve(shown_.size());
    // Uses the borders kept when the groups were built, so the cost is one merge over the groups
    // instead of a walk over all cells. A group without cells adds an empty optional.
    for (const ShownGroup& g : shown_) borders.push_back(g.border);
    const float size = StreetRules::PlaneSizeOf(StreetRules::MergeBorders(borders));
    n->SetLocalScale({size, 1, size});
}

void GameSystem::SyncGroupId() {
    StreetRules::SyncGroupId(Map().girdDic);
}

Gird* GameSystem::GetGirdByGirdData(const GirdPtr& girdData) const {
    if (!girdData) return nullptr;
    for (const auto& h : girds)
        if (Gird* g = h.Get(); InOwnStreet(g) && g->girdData == girdData) return g;
    return nullptr;
}

Modle* GameSystem::GetModelByBuildData(const std::shared_ptr<BuildData>& data) const {
    if (!data) return nullptr;
    for (const auto& h : girds)
        if (Gird* g = h.Get(); InOwnStreet(g) && g->girdData && g->girdData->buildData == data)
            return g->model();
    return nullptr;
}

// --- placement and sync -------------------------------------------------------------------

GameSystem::Hooks& GameSystem::HooksOf(engine::Engine& engine) {
    return AppHooks<Hooks>(engine);
}

void GameSystem::SyncMap(std::function<void()> success,
                         std::function<void(const std::string&)> fail) {
    // The text is made at the moment of the call, so edits made after it are not part of this
    // upload.
    std::string json = StreetJson::ToJson(Map().girdDic);
    const MapUploader& mapUploader = hooks().mapUploader;
    // A hook, when set, takes the place of the server upload. Either way the callbacks are
    // wrapped, because both may be left out and calling an empty std::function throws.
    if (!mapUploader) {
        MapMgr::Instance().UpdateMap(
            json, UserMgr::Instance().userData.accountId,
            [success](const nlohmann::json&) {
                if (success) success();
            },
            [fail](const std::string& msg) {
                if (fail) fail(msg);
            });
        return;
    }
    mapUploader(
        json,
        [success] {
            if (success) success();
        },
        [fail](const std::string& msg) {
            if (fail) fail(msg);
        });
}

void GameSystem::UploadQuietly() {
    SyncMap();
}

void GameSystem::PushGird(int cellType, ::Vec3 pos, bool isSync, bool isRefreshMap) {
    MapData& map = Map();
    if (!map.girdDic.empty()) RefreshAllGroupInfo();
    StreetRules::PushGird(map, cellType, pos);
    // Upload and redraw both read the map just changed; with a flag off, that step is left to the
    // caller.
    if (isSync) SyncMap();
    if (isRefreshMap) RefreshChanged();
}

GirdPtr GameSystem::DirectPushGird(int cellType, ::Vec3 pos) {
    // Changes the map only, with neither upload nor redraw, whereas BuildGird below redraws but
    // does not upload.
    return StreetRules::DirectPushGird(Map(), cellType, pos);
}

void GameSystem::BuildGird(::Vec3 pos) {
    StreetRules::BuildGird(Map(), pos);
    RefreshChanged();
}

GirdPtr GameSystem::GetGirdDataByPos(::Vec3 pos) {
    return StreetRules::GetGirdDataByPos(Map().girdDic, pos);
}

void GameSystem::PushLinkModel(Gird* gird, int label, const std::string& sugarName,
                               const std::string& sugarUrl, int blockType,
                               const std::string& overtime, int skin, const std::string& sugarId) {
    // A cell that IsNullGird does not accept is left as it is, without a message.
    if (!gird || !gird->girdData || !IsNullGird(gird)) return;
    Modle* m = CreateModel(gird, kDefaultLayer);
    auto b = std::make_shared<BuildData>();
    b->id = sugarId;
    b->name = sugarName;
    b->link = sugarUrl;
    b->type = blockType;
    b->label = label;
    b->skin = skin;
    b->dueTime = overtime;
    b->createTime = SeverTime::Instance()->CurrTime().ToString();
    // The block names the same group as its cell, which ShownDiffers checks.
    b->mapGroup = gird->girdData->mapGroup;
    gird->girdData->buildData = b;
    if (m) m->SetData(b);
    // Comes after record and model are set, because it copies the record's state. The upload is
    // last, so its text holds the new block.
    ShowingNow(gird);
    UploadQuietly();
}

void GameSystem::CleanSugar() {
    std::vector<std::string> names;
    // One time serves both passes, so no block can slip from soon due to expired between them.
    const DateTime now = SeverTime::Instance()->CurrTime();
    const int removed = StreetRules::CleanSugar(Map().girdDic, now, &names);
    int soon = 0;
    // Counted after the removal, so blocks already taken off are not reported a second time as
    // soon due.
    for (const auto& [id, cells] : Map().girdDic)
        for (const GirdPtr& c : cells)
            if (c->buildData && c->buildData->type == 1 && StreetRules::DueSoon(*c->buildData, now))
                ++soon;
    // Expired blocks leave the street; the user is told which ones, and how many follow soon.
    std::string notice;
    if (removed > 0) {
        UploadQuietly();
        notice = std::to_string(removed) + " 个糖块已到期";
        std::string named;
        // Unnamed blocks are counted but not listed. Two removed, one of them named A, with one
        // more due soon gives "2 个糖块已到期：A；1 个糖块即将到期".
        for (const std::string& n : names)
            if (!n.empty()) named += (named.empty() ? "：" : "、") + n;
        notice += named;
    }
    if (soon > 0) notice += (notice.empty() ? "" : "；") + std::to_string(soon) + " 个糖块即将到期";
    if (!notice.empty()) {
        UIHelp::ShowCommonTip(notice);
        // The tip is gone in seconds; the host's notification stays where the user looks later.
        NotificationMgr::Instance().Notify("糖块提醒", notice);
    }
    // The clean-up gets the cells alone and not the journal, so the street is built as a whole
    // instead of from notes.
    RefreshMap();
}

engine::Node* GameSystem::CreateDragGird() {
    engine::Node* n = ObjPool().GetInstance("gird", nullptr);
    if (n) n->SetParent(nullptr, true);
    // No ground chunk draws a tile that is being dragged, so it has to show its own parts.
    if (Gird* g = n ? n->GetComponent<Gird>() : nullptr) g->ShowParts(true);
    DragHighlight::DrawOver(n);  // seen from far out too; CreateGird sets the layer back
    return n;
}

bool GameSystem::ShowHeight(Gird* gird) const {
    return IsNullGird(gird);
}

void GameSystem::PushModel(engine::Node* target, Gird* gird) {
    if (!target || !gird || !gird->girdData) return;
    Modle* moving = target->GetComponent<Modle>();
    Gird* source = nullptr;
    for (const auto& h : girds)
        if (Gird* g = h.Get(); InOwnStreet(g) && moving && g->model() == moving) source = g;
    if (!source && target->parent()) source = target->parent()->GetComponent<Gird>();
    if (!source || !source->girdData) return;

    Modle* destModel = gird->model();
    // An empty target takes the block over and the source cell is left empty. Otherwise the two
    // records trade blocks, and the displaced model moves to the source tile.
    if (!destModel) {
        gird->girdData->buildData = source->girdData->buildData;
        source->girdData->buildData = nullptr;
        source->modle = {};
    } else {
        std::swap(gird->girdData->buildData, source->girdData->buildData);
        destModel->node().SetParent(&source->node(), false);
        destModel->node().SetLocalPosition({0, 0.3f, 0});
        source->modle = engine::Handle<Modle>(destModel);
    }
    target->SetParent(&gird->node(), false);
    target->SetLocalPosition({0, 0.3f, 0});
    gird->modle = engine::Handle<Modle>(moving);
    // Both tiles were changed by hand, so each is reported once its record and model link agree.
    // Nothing is uploaded here.
    ShowingNow(gird);
    ShowingNow(source);
}

// --- share selection and received streets ------------------------------------------------

void GameSystem::Select(const GirdPtr& data) {
    // The list holds no null and no cell twice.
    if (data && !IsSelect(data)) shareSlelectGirds.push_back(data);
}

void GameSystem::CancelSelect(const GirdPtr& data) {
    std::erase(shareSlelectGirds, data);
}

bool GameSystem::IsSelect(const GirdPtr& data) const {
    return data && std::find(shareSlelectGirds.begin(), shareSlelectGirds.end(), data) !=
                       shareSlelectGirds.end();
}

void GameSystem::SelectGroup(const std::string& groupId) {
    if (groupId.empty()) return;
    for (const auto& [id, cells] : Map().girdDic) {
        if (id != groupId) continue;
        for (const GirdPtr& c : cells) Select(c);
        break;
    }
    // The canvases do not watch the list, so their images have to be set again after a change made
    // here.
    RefreshShareSelectState();
}

void GameSystem::RefreshShareSelectState() {
    for (OptionCanvas* c : engine().FindObjectsOfType<OptionCanvas>()) c->RefreshSelect();
}

std::vector<engine::Handle<Gird>>& GameSystem::GetCanShareGird() {
    // Fills a member that CancelShareSelect later walks to find the canvases it must return. Empty
    // cells and system blocks have no linked model and are left out.
    shareGirds.clear();
    for (const auto& h : girds)
        if (Gird* g = h.Get(); InOwnStreet(g) && g->model()) shareGirds.push_back(h);
    return shareGirds;
}

void GameSystem::ShowShareSelect() {
    IsShare = true;
    for (const auto& h : GetCanShareGird())
        if (Gird* g = h.Get()) BuildSystem::Instance().ShowShareSelect(&g->node(), g->girdData);
    if (auto* panel = UIManager::Instance()->GetUI<MainPanel>()) panel->ShowShareBtn(true);
}

void GameSystem::CancelShareSelect() {
    IsShare = false;
    for (const auto& h : shareGirds) {
        Gird* g = h.Get();
        if (!g) continue;
        for (engine::Node* child : g->node().children())
            if (child->name() == "OptionCanvas(Clone)" && child->activeSelf()) {
                ObjPool().ReturnInstance(child);
                break;
            }
    }
    shareSlelectGirds.clear();
    if (auto* panel = UIManager::Instance()->GetUI<MainPanel>()) panel->ShowShareBtn(false);
}

StreetPtr GameSystem::FitShareData() const {
    return StreetRules::FitShareData(Map().girdDic, shareSlelectGirds);
}

const GirdList* GameSystem::GetShareDataByShareId(const std::string& id) const {
    return StreetRules::GetShareDataByShareId(Map().girdDic, id);
}

bool GameSystem::IsBeoccupied(const GirdList& girdDatas) const {
    return StreetRules::IsBeoccupied(Map().girdDic, girdDatas);
}

void GameSystem::AfterSharePlaced(const NullableText& shareId, bool changed) {
    MapMgr& maps = MapMgr::Instance();
    long long record = 0;
    if (!shareId) {
        Log::Print("placed share not in the cache: no record to delete");
    } else {
        // Its street is on the map now; placing it again would put it there twice.
        maps.RemoveStreetId(*shareId);
        record = MapMgr::ShareRecordId(*shareId);
        if (record <= 0) Log::Print("share id " + *shareId + " names no record: none deleted");
    }
    // The hook is copied into the lambda because the upload may finish after this method has
    // returned.
    auto deleteNow = [deleter = hooks().shareRecordDeleter](long long id) {
        if (deleter) {
            deleter(id);
            return;
        }
        MapSync::Instance()->DeleteShareRecord(id);
    };
    if (!changed) {
        // Nothing was added: the map as stored already holds all of it.
        if (record > 0) deleteNow(record);
        return;
    }
    // The record goes only once a map holding the street is stored; until then a later
    // upload (the retry, the next change, the merge after a stand-in) must store it first.
    SyncMap(
        [record, deleteNow] {
            if (record > 0) deleteNow(record);
        },
        [record](const std::string&) {
            if (record > 0) MapSync::Instance()->DeleteShareAfterNextUpload(record);
        });
}

void GameSystem::FillShareData(const StreetPtr& street) {
    if (!street || street->empty()) return;
    // As below: the cache the pointer may live in empties.
    const StreetPtr held = street;  // NOLINT(performance-unnecessary-copy-initialization)
    // Looked up by the group id the street arrived with; the placement may rename it.
    const NullableText shareId = MapMgr::Instance().GetShareId(street->begin()->first);
    StreetRules::FillShareData(Map(), *held);
    if (const auto& show = hooks().showStreet) show(true);
    AfterSharePlaced(shareId, true);
    // Uses the held copy, since AfterSharePlaced may have removed the cached street that `street`
    // refers to.
    HopPlaced(girdPar.Get(), *held);
}

void GameSystem::FillShareData(::Vec3 centerPos, const StreetPtr& street,
                               const std::function<void()>& success,
                               const std::function<void()>& fail) {
    // On each path exactly one of the two callbacks is called, provided it was given: `fail` for a
    // null or refused street, `success` for an empty or placed one.
    if (!street) {
        if (fail) fail();
        return;
    }
    // The caller's pointer may live in the share cache, which the placement empties.
    const StreetPtr held = street;  // NOLINT(performance-unnecessary-copy-initialization)
    // The tray hands over the cached street itself.
    NullableText shareId;
    for (const auto& [id, cached] : MapMgr::Instance().shareStreetDatas)
        if (cached == street) {
            shareId = id;
            break;
        }
    // Only when the street is not itself a cache entry is its id sought by the first group's id.
    // The empty test protects the read through begin().
    if (!shareId && !street->empty())
        shareId = MapMgr::Instance().GetShareId(street->begin()->first);
    if (street->empty()) {
        // An empty street has nothing to place: accepting it is all there is to do.
        if (success) success();
        AfterSharePlaced(shareId, false);
        return;
    }
    if (!StreetRules::FillShareData(Map(), centerPos, *street)) {
        // A refused street ends here, before AfterSharePlaced, so no share record is deleted for
        // it.
        if (fail) fail();
        return;
    }
    // Reports that the street is on the map; the upload starts only afterwards, and its failure
    // does not reach `fail`.
    if (success) success();
    if (const auto& show = hooks().showStreet) show(true);
    AfterSharePlaced(shareId, true);
    HopPlaced(girdPar.Get(), *held);
}

// --- the read-only view ------------------------------------------------------------------

void GameSystem::RefreshOtherMap(const GirdDic* mapDatas) {
    // The former view is cleared even for a null or empty street, which is how the view is
    // emptied.
    ClearOtherMap();
    if (!mapDatas || mapDatas->empty()) return;
    engine::Node* par = checkPar.Get();
    if (!par) return;
    // The view's tiles are kept here instead of being added to girds, and the signs below find
    // their tile through this table.
    std::unordered_map<const GirdData*, Gird*> tiles;
    for (const auto& [groupId, cells] : *mapDatas) {
        for (const GirdPtr& cell : cells) {
            Gird* tile = CreateGird(0, cell->position(), par, StreetLayers::kCheck);
            if (!tile) continue;
            tile->SetData(cell);
            tile->modle = {};
            tiles[cell.get()] = tile;
            // A buildData is enough here; unlike ShowBlock, no id is asked for, so a block without
            // one is drawn too.
            if (!cell->buildData) continue;
            const int t = cell->buildData->type;
            if (t == 2 || t == 3 || t == 4) {
                CreateSystemBlock(&tile->node(), t, StreetLayers::kCheck);
            } else if (Modle* m = CreateModel(tile, StreetLayers::kCheck)) {
                m->SetData(cell->buildData);
            }
        }
    }
    BuildRoads(*mapDatas, par, StreetLayers::kCheck);
    // One signboard per group, at the view's own tile of the chosen cell.
    for (const auto& [groupId, cells] : *mapDatas) {
        if (cells.empty()) continue;
        const GirdPtr chosen = BoardCell(cells);
        auto it = tiles.find(chosen.get());
        if (it == tiles.end()) continue;
        engine::Node* b = ObjPool().GetInstance("Board", par);
        if (!b) continue;
        SetLayerWithChildren(b, StreetLayers::kCheck);
        b->SetPosition(it->second->node().position() + engine::Vec3{-0.6f, 0, -0.5f});
        if (Board* board = b->GetComponent<Board>()) board->groupId = chosen->mapGroup.value_or("");
    }
    // Sized by walking the passed cells, because the kept borders belong to the own street.
    RefreshMapPlane(*mapDatas, checkPlane.Get());
}

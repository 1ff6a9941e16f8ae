/*
 * Turns taps, drags and option buttons on the street into edits of one cell. A pooled option
 * canvas is hung under the tapped node in create, model or share mode, and the editors opened from
 * there come back through BuildSystem. The cell to edit is not passed along but read from the
 * selected object, so the selection must be set before CreateLink, UpdateSugarInfo or the delete
 * action runs; without a selected cell no record changes. GameSystem then redraws the tile and
 * uploads the map.
 */
#include "app/street/scene/BuildSystem.h"

#include <cmath>

#include "app/anim/Arrival.h"
#include "app/core/Log.h"
#include "app/core/SeverTime.h"
#include "app/res/SceneObjectPool.h"
#include "app/street/scene/GameSystem.h"
#include "app/street/scene/StreetScene.h"
#include "app/ui/LabelPaint.h"
#include "app/ui/UIManager.h"
#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"

namespace {

void PlaceCanvas(engine::Node* n) {
    n->SetLocalPosition({100, 118773, 119});
    n->SetLocalEulerAngles({40, -140, 0});
}

void Show(const engine::Handle<engine::Node>& h, bool on) {
    if (engine::Node* n = h.Get()) n->SetActive(on);
}

// Does nothing when the holder, the child or its LabelPaint is absent, so callers need no checks.
// The child may be given as a path, such as layout/nameLabel.
void SetLabel(engine::Node* holder, const char* child, const std::string& word) {
    engine::Node* n = holder ? holder->Find(child) : nullptr;
    if (LabelPaint* l = n ? n->GetComponent<LabelPaint>() : nullptr) l->SetText(word);
}

}  // namespace

void ShowBoardName(engine::Node* board, const std::string& groupName) {
    SetLabel(board, "Name", groupName);
}

std::string OptionTitle(const BuildData& block) {
    std::string title = block.name.value_or("");
    const char* platforms[] = {"京东", "抖音", "淘宝"};
    // The label is the index into the table, so the range check keeps other values from reading
    // past it. A type 1 block named "A" with label 1 gives "A · 抖音", an unnamed one just "抖音".
    if (block.type == 1 && block.label >= 0 && block.label < 3)
        title +=
            title.empty() ? platforms[block.label] : std::string(" · ") + platforms[block.label];
    return title;
}

// --- BuildSystem -------------------------------------------------------------------------

engine::Node* BuildSystem::SelectObj() const {
    return getSelectObj ? getSelectObj() : selectObj_.Get();
}

void BuildSystem::SetSelectObj(engine::Node* n) {
    // With a setter installed selectObj_ is left untouched, so getter and setter have to be
    // installed together, or a read would miss the last write.
    if (setSelectObj)
        setSelectObj(n);
    else
        selectObj_ = engine::Handle<engine::Node>(n);
}

// Looks on the selected node itself, not up its parents as ShowOption does, so the selection has
// to be the cell's own node; a node without a Gird gives null.
Gird* BuildSystem::SelectedGird() const {
    engine::Node* n = SelectObj();
    return n ? n->GetComponent<Gird>() : nullptr;
}

void BuildSystem::ShowOption(engine::Node* parent, OptionType optionType) {
    // The previous canvas goes back first, which lets the pool lend the same instance again under
    // the new parent.
    if (OptionCanvas* old = optionObj.Get())
        SceneObjectPool::Instance().ReturnInstance(&old->node());
    engine::Node* n = SceneObjectPool::Instance().GetInstance("OptionCanvas", parent);
    if (!n) return;
    OptionCanvas* canvas = n->GetComponent<OptionCanvas>();
    optionObj = engine::Handle<OptionCanvas>(canvas);
    if (!canvas) return;
    PlaceCanvas(n);
    if (optionType == OptionType::Create)
        canvas->ShowCreate();
    else
        canvas->ShowOther();
    // The tap may have picked the block's model rather than its cell.
    Gird* g = nullptr;
    for (engine::Node* at = parent; at && !g; at = at->parent()) g = at->GetComponent<Gird>();
    const bool block =
        optionType == OptionType::Model && g && g->girdData && g->girdData->buildData;
    // An empty text is written when there is no block to name, because a pooled canvas can still
    // carry the label of the block it last served.
    SetLabel(n, "layout/nameLabel", block ? OptionTitle(*g->girdData->buildData) : std::string());
}

void BuildSystem::HideOption() {
    OptionCanvas* c = optionObj.Get();
    // The handle still points at the canvas after its return, so the activeSelf test keeps an
    // inactive one from being returned again.
    if (c && c->node().activeSelf()) SceneObjectPool::Instance().ReturnInstance(&c->node());
}

// These canvases are not kept in optionObj, since several cells carry one at the same time;
// GameSystem::CancelShareSelect finds them again by node name.
void BuildSystem::ShowShareSelect(engine::Node* parent, const GirdPtr& girdData) {
    engine::Node* n = SceneObjectPool::Instance().GetInstance("OptionCanvas", parent);
    if (!n) return;
    PlaceCanvas(n);
    if (OptionCanvas* c = n->GetComponent<OptionCanvas>()) c->ShowSelect(girdData);
}

void BuildSystem::CreateLink(int label, const std::string& sugarName, const std::string& sugarUrl,
                             int type, const std::string& overtime, int skin,
                             const std::string& sugarId) {
    Gird* gird = SelectedGird();
    GameSystem* gs = GameSystem::Instance;
    if (!gird || !gs) return;
    gs->PushLinkModel(gird, label, sugarName, sugarUrl, type, overtime, skin, sugarId);
    // The new block hops onto its cell, for as long as the cell keeps showing it.
    if (Modle* m = gird->model()) {
        // The tile or model may be gone or lent to another cell while the hop runs, so the check
        // works on handles and compares what the tile shows now.
        engine::Handle<Gird> tile(gird);
        engine::Handle<Modle> model(m);
        Arrival::Hop(&m->node(), [tile, model] {
            const Gird* g = tile.Get();
            return g && g->model() && g->model() == model.Get();
        });
    }
}

void BuildSystem::UpdateSugarInfo(int label, const std::string& sugarName,
                                  const std::string& sugarUrl, int type,
                                  const std::string& overtime, int skin,
                                  std::function<void()> success,
                                  std::function<void(const std::string&)> fail) {
    Gird* gird = SelectedGird();
    GameSystem* gs = GameSystem::Instance;
    if (!gird || !gs || !gird->girdData || !gird->girdData->buildData) return;
    // The record is edited in place and keeps its id and its shared pointer, by which BlockEdited
    // finds the tile. If the upload fails the new values stay in the map, and only `fail` is told.
    BuildData& b = *gird->girdData->buildData;
    b.link = sugarUrl;
    b.type = type;
    b.dueTime = overtime;
    b.name = sugarName;
    b.label = label;
    b.skin = skin;
    b.createTime = SeverTime::Instance()->CurrTime().ToString();
    gs->BlockEdited(gird->girdData->buildData);
    gs->SyncMap(std::move(success), std::move(fail));
}

void BuildSystem::SetCreateDirc(CreateDirc dirc) {
    createDirc = dirc;
    UIManager::Instance()->OpenUI("LinkInfoPanel");
}

const std::shared_ptr<std::function<void()>>& BuildSystem::DeleteAction() {
    // Built once and shared afterwards. The cell is looked up when the action runs, not when the
    // prompt opens, so the block deleted is that of the cell selected at the moment of confirming.
    if (!deleteAction_) {
        deleteAction_ = std::make_shared<std::function<void()>>([this] {
            GameSystem* gs = GameSystem::Instance;
            if (Gird* g = SelectedGird(); g && g->girdData && g->girdData->buildData) {
                g->girdData->buildData = nullptr;
                // With unchanged groups RefreshChanged looks only at what the journal notes, so a
                // record changed directly has to be reported before the refresh below.
                if (gs) gs->Touched(g->girdData);
            }
            if (gs) {
                gs->SyncMap();
                gs->RefreshChanged();
            }
        });
    }
    return deleteAction_;
}

// --- OptionCanvas ------------------------------------------------------------------------

void OptionCanvas::ShowCreate() {
    // Parts to hide are set as well as parts to show, since a pooled canvas arrives with the
    // switches of its last mode.
    Show(createBtn, true);
    Show(shareBtn, false);
    Show(jumpBtn, false);
    Show(editorBtn, false);
    Show(deleteObj, false);
    Show(layout, true);
    Show(shareObj, false);
}

void OptionCanvas::ShowOther() {
    Show(createBtn, false);
    Show(shareBtn, true);
    Show(jumpBtn, true);
    Show(editorBtn, true);
    Show(deleteObj, true);
    Show(layout, true);
    Show(shareObj, false);
}

void OptionCanvas::ShowSelect(const GirdPtr& data) {
    Show(layout, false);
    // A canvas taken again from the pool may still show a block's delete; during share
    // selection it would delete whatever cell the tap picker last selected.
    Show(deleteObj, false);
    Show(shareObj, true);
    // Select and RefreshSelect work on this cell until OnDisable drops it.
    girdData = data;
    Show(shareSelectImg, false);
}

void OptionCanvas::Select() {
    GameSystem* gs = GameSystem::Instance;
    if (!gs) return;
    if (gs->IsSelect(girdData)) {
        Show(shareSelectImg, false);
        gs->CancelSelect(girdData);
    } else {
        Show(shareSelectImg, true);
        gs->Select(girdData);
    }
}

void OptionCanvas::RefreshSelect() {
    // Canvases in create or model mode hold no cell and are skipped; RefreshShareSelectState calls
    // this on them too.
    if (!girdData) return;
    GameSystem* gs = GameSystem::Instance;
    Show(shareSelectImg, gs && gs->IsSelect(girdData));
}

void OptionCanvas::ReturnToPool() {
    // Once returned, the canvas can be lent to another cell, so the button handlers do this as
    // their last step.
    SceneObjectPool::Instance().ReturnInstance(&node());
}

void OptionCanvas::Create() {
    UIManager::Instance()->OpenUI("LinkInfoPanel");
    ReturnToPool();
}

void OptionCanvas::Share() {
    ReturnToPool();
}
void OptionCanvas::Jump() {
    ReturnToPool();
}
void OptionCanvas::Editor() {
    ReturnToPool();
}

void OptionCanvas::Delete() {
    UIBase* panel = UIManager::Instance()->OpenUI("DeleteSugarTipPanel");
    // Nothing is deleted until the prompt runs the action. The cast gives null for a null panel as
    // well as for one that takes no action.
    if (auto* target = dynamic_cast<ConfirmActionTarget*>(panel))
        target->SetConfirmAction(BuildSystem::Instance().DeleteAction());
}

void OptionCanvas::OnDisable() {
    girdData = nullptr;
}

// --- CreateBtn ---------------------------------------------------------------------------

void CreateBtn::OnBeginDrag(engine::PointerEventData& e) {
    touchStartPos = {e.position.x, e.position.y, 0};
    if (GameSystem* gs = GameSystem::Instance)
        dragObject = engine::Handle<engine::Node>(gs->CreateDragGird());
}

void CreateBtn::OnDrag(engine::PointerEventData& e) {
    engine::Node* preview = dragObject.Get();
    GameSystem* gs = GameSystem::Instance;
    engine::Camera* cam = StreetMainCamera(engine());
    if (!preview || !gs || !cam || !gs->plane.Get()) return;
    // ScreenToWorldPoint needs a depth. Taking 100 off the plane's own puts the preview nearer to
    // the camera: a plane at depth 400 gives 300.
    const float depth = cam->WorldToScreenPoint(gs->plane.Get()->position()).z;
    preview->SetPosition(cam->ScreenToWorldPoint({e.position.x, e.position.y, depth - 100}));
}

void CreateBtn::OnEndDrag(engine::PointerEventData& e) {
    GameSystem* gs = GameSystem::Instance;
    const float dx = e.position.x - touchStartPos.x, dy = e.position.y - touchStartPos.y;
    engine::Camera* cam = StreetMainCamera(engine());
    auto* physics = engine().GetSubsystem<engine::PhysicsWorld>();
    // A short drag lays nothing and only returns the preview: a move of (60, 80) is exactly 100
    // long and is ignored, (60, 81) counts.
    if (gs && cam && physics && std::sqrt(dx * dx + dy * dy) > 100) {
        engine::RaycastHit hit;
        if (physics->Raycast(*cam, e.position, hit, 1000, 512) && hit.node &&
            hit.node->CompareTag("Ground")) {
            ::Vec3 point{hit.point.x, 0, hit.point.z};
            gs->PushGird(gs->type % 2, point, true, true);
            // PushGird returns no cell, so the new one is looked up by the dropped point. It must
            // be selected before the panel opens, because CreateLink writes to the selected cell;
            // if none is found, no editor opens.
            if (Gird* g = gs->GetGirdByGirdData(gs->GetGirdDataByPos(point))) {
                BuildSystem::Instance().SetSelectObj(&g->node());
                UIManager::Instance()->OpenUI("LinkInfoPanel");
            }
        }
    }
    // Reached on each path, so the preview also goes back after a short drag or a miss.
    if (engine::Node* preview = dragObject.Get())
        SceneObjectPool::Instance().ReturnInstance(preview);
}

// --- SelectDircPanel ---------------------------------------------------------------------

void SelectDircPanel::Pick(CreateDirc d) {
    BuildSystem::Instance().SetCreateDirc(d);
    UIManager::Instance()->CloseUI(this);
}

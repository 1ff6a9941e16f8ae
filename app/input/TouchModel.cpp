/*
 * Raycasts from the finger into the scene and turns what it hits into street calls. During a drag,
 * ModelOnMove keeps its state in isDrag, touchTra and touchTraStartPos, and ModelOnEnd must follow
 * to clear it before the next gesture. ModelOnEnd hands a release over the ground to Drop, which
 * edits the cell records and then asks the street to sync and refresh; otherwise RestTouchTra puts
 * the block back. Taps go through ModelOnClickUp, which records the picked cell in selectObj,
 * shared with BuildSystem through two accessors. StreetPort hooks are optional, so each is tested
 * before it is called.
 */
#include "app/input/TouchModel.h"

#include <cmath>

#include "app/core/Log.h"
#include "app/input/InputBase.h"
#include "app/input/InputDriver.h"
#include "app/input/StreetPort.h"
#include "app/input/TouchCamera.h"
#include "app/input/VecUtils.h"
#include "app/res/SceneObjectPool.h"
#include "app/street/scene/BuildSystem.h"
#include "app/ui/UIManager.h"
#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"

namespace {

::Vec3 ToModel(const engine::Vec3& v) {
    return {v.x, v.y, v.z};
}

// Tags a long press may pick up. Other hits still start a drag, but with nothing held.
bool IsLiftable(const engine::Node& n) {
    return n.CompareTag("Touch") || n.CompareTag("Friend") || n.CompareTag("Home") ||
           n.CompareTag("Menu");
}

// A record whose build has no id, or an empty one, counts as empty, so a drop moves into that cell
// instead of swapping with it.
bool HasBlock(const GirdData& g) {
    return g.buildData && g.buildData->id && !g.buildData->id->empty();
}

// The street's own hook wins; UIManager is asked only when that hook is unset.
void OpenPanel(engine::Engine& engine, const std::string& name) {
    StreetPort& port = StreetPort::Current(engine);
    if (port.OpenPanel)
        port.OpenPanel(name);
    else if (UIManager* ui = UIManager::Instance())
        ui->OpenUI(name);
}

template <class F, class... A>
void Call(const F& f, A&&... a) {
    if (f) f(std::forward<A>(a)...);
}

}  // namespace

namespace {
const TouchModel* lender = nullptr;  // the picker whose selectObj the build options see
}  // namespace

TouchModel::TouchModel(engine::Engine& engine, InputDriver& driver)
    : engine_(engine), driver_(driver), highlight_(engine) {
    // The accessors capture this, so they must not outlive the picker. A picker built later takes
    // them over.
    lender = this;
    BuildSystem& build = BuildSystem::Instance();
    build.getSelectObj = [this] { return selectObj.Get(); };
    build.setSelectObj = [this](engine::Node* n) { selectObj = n; };
}

TouchModel::~TouchModel() {
    // A newer picker has put its own accessors in place, and those must stay.
    if (lender != this) return;
    lender = nullptr;
    BuildSystem& build = BuildSystem::Instance();
    build.getSelectObj = nullptr;
    build.setSelectObj = nullptr;
}

engine::Vec3 TouchModel::DropCell(const engine::Vec3& p) {
    // Floor of p + 0.5 treats both signs alike: 2.5 gives 3 and -2.5 gives -2, where std::round
    // would give -3.
    return {std::floor(p.x + 0.5f), 0, std::floor(p.z + 0.5f)};
}

bool TouchModel::Cast(const InputBase& input, engine::RaycastHit& hit, unsigned mask) const {
    engine::Camera* cam = driver_.mainCamera();
    auto* physics = engine_.GetSubsystem<engine::PhysicsWorld>();
    // A missing camera or physics world reads as a miss, so callers may use hit.node only after
    // true.
    if (!cam || !physics) return false;
    return physics->Raycast(*cam, {input.touchPos.x, input.touchPos.y}, hit, kPickDistance, mask);
}

void TouchModel::ModelOnMove(InputBase& input) {
    if (engine_.time().time() - input.touchStartTime < kLongPressSeconds) return;
    if (!isDrag) {
        // Moved before the long press ran out: the gesture stays a camera pan.
        if (!(input.touchPos == input.touchStartPos)) return;
        engine::RaycastHit hit;
        if (Cast(input, hit, engine::kAllLayers) && IsLiftable(*hit.node)) {
            touchTra = hit.node;
            // Taken before the drag moves the node; RestTouchTra needs it to undo the drag.
            touchTraStartPos = hit.node->position();
            highlight_.Lift(hit.node);
        }
        // Set even when nothing was lifted, so the pick runs once per gesture and later moves stop
        // at the held check below.
        isDrag = true;
        return;
    }
    engine::Node* held = touchTra.Get();
    engine::Camera* cam = driver_.mainCamera();
    if (!held || held->destroying() || !cam) return;
    // The finger gives only two coordinates. The block's own screen depth supplies the third,
    // which keeps it about as far from the camera as before.
    const float depth = cam->WorldToScreenPoint(held->position()).z;
    const engine::Vec3 w = cam->ScreenToWorldPoint({input.touchPos.x, input.touchPos.y, depth});
    engine::Vec3 p0, n{0, 1, 0};
    if (engine::Node* plane =
            StreetPort::Current(engine_).plane ? StreetPort::Current(engine_).plane() : nullptr) {
        p0 = plane->position();
        n = plane->up().Normalized();
    }
    const engine::Vec3 proj = VecUtils::PointToPlane(w, p0, n);
    // Only x and z come from the projection; the height is fixed. With the plane through the
    // origin and its normal up, w = (3, 5, 2) projects to (3, 0, 2) and the block is held at (3,
    // 0.3, 2).
    held->SetPosition({proj.x, 0.3f, proj.z});
    engine::RaycastHit hit;
    if (Cast(input, hit, kGirdMask) && hit.node->CompareTag("Gird"))
        Call(StreetPort::Current(engine_).ShowHeightGird, hit.node);
    MarkDrop(input, *held);
}

// Runs on each drag move that has a held block and previews the result without changing a cell.
void TouchModel::MarkDrop(const InputBase& input, engine::Node& held) {
    StreetPort& port = StreetPort::Current(engine_);
    engine::RaycastHit hit;
    const GirdDic* street = port.Street ? port.Street() : nullptr;
    if (!street || !Cast(input, hit, kGroundMask) || !hit.node->CompareTag("Ground")) {
        highlight_.Hide();  // off the street: the block would go back
        return;
    }
    GirdPtr source = port.GirdDataOf && held.parent() ? port.GirdDataOf(held.parent()) : nullptr;
    const int type = port.type ? port.type() : 0;
    // The street's own lookup, or one made once a drag (again if groups came or went).
    const StreetLookup* lookup = port.Lookup ? port.Lookup() : nullptr;
    // Of tells whether a lookup still fits the current street. Building one on every move would
    // repeat work, so dragLookup_ is kept until it no longer fits or the drag ends.
    if (!lookup || !lookup->Of(*street)) {
        if (!dragLookup_ || !dragLookup_->Of(*street)) dragLookup_.emplace(*street);
        lookup = &*dragLookup_;
    }
    // The point is passed unrounded and the type as type % 2, as Drop does for PushNewGird. Change
    // both places together, or the mark and the drop may disagree.
    highlight_.Show(PlanDrop(*lookup, source.get(), ToModel(hit.point), type % 2));
}

void TouchModel::ModelOnEnd(InputBase& input) {
    isDrag = false;
    highlight_.Hide();
    dragLookup_.reset();  // the drop changes the street
    // Back on its own layer before it is put back or returned to the pool.
    highlight_.Lower();
    // The node may have been destroyed during the drag; then there is nothing to drop and only the
    // state is cleared.
    if (engine::Node* held = touchTra.Get(); held && !held->destroying()) {
        engine::RaycastHit hit;
        if (!Cast(input, hit, kGroundMask) || !hit.node->CompareTag("Ground"))
            RestTouchTra();
        else
            Drop(*held, hit.point);
    }
    touchTra.Reset();
    touchTraStartPos = {};
}

void TouchModel::Drop(engine::Node& model, const engine::Vec3& hitPoint) {
    StreetPort& port = StreetPort::Current(engine_);
    Call(port.CancelShareSelect);
    Call(port.HideOption);
    const engine::Vec3 d{hitPoint.x, 0, hitPoint.z};
    // The rounded cell is used to look up an existing record, while the unrounded d goes to
    // PushNewGird. A hit at (4.6, 0.1, 2.2) gives d = (4.6, 0, 2.2) and c = (5, 0, 2).
    const engine::Vec3 c = DropCell(d);
    // The source cell is found through the model's parent, so this must happen before the model
    // goes back to the pool.
    GirdPtr source = port.GirdDataOf && model.parent() ? port.GirdDataOf(model.parent()) : nullptr;
    if (!source || !source->buildData) {
        // A held object that stands on no cell record has nothing to move.
        Log::PrintErr("移动出现bug");
        RestTouchTra();
        return;
    }
    GirdPtr target = port.GetGirdDataByPos ? port.GetGirdDataByPos(ToModel(c)) : nullptr;
    // Both cells are reported before their data changes.
    Call(port.Touched, source);
    if (target) Call(port.Touched, target);
    if (target) {
        SceneObjectPool::Instance().ReturnInstance(&model);
        if (!HasBlock(*target)) {
            auto copy = std::make_shared<BuildData>();
            copy->Copy(*source->buildData);
            target->buildData = copy;
            source->buildData.reset();
            target->mapGroup = source->mapGroup;
        } else {
            // Dropping a block on its own occupied cell lands here too: the pointer is swapped
            // with itself and the data stays as it was.
            std::swap(target->buildData, source->buildData);
        }
    } else {
        // Open ground: the block moves onto the cell the insertion rule adds for the drop,
        // wherever the rule put it. Nothing added (the rule refused): the block goes back.
        const int type = port.type ? port.type() : 0;
        target = port.PushNewGird ? port.PushNewGird(type % 2, ToModel(d)) : nullptr;
        if (target) {
            SceneObjectPool::Instance().ReturnInstance(&model);
            Call(port.Touched, target);
            target->buildData = std::move(source->buildData);
            // The block now belongs to the group of the cell that was added for it.
            if (target->buildData) target->buildData->mapGroup = target->mapGroup;
            source->buildData.reset();
        } else {
            Log::PrintErr("移动出现bug");
            RestTouchTra();
        }
    }
    // Reached after a refused insertion as well, so the street is synced and refreshed then too.
    Call(port.SyncMap);
    Call(port.RefreshMap);
}

// Puts the held block back and forgets it. isDrag is left alone, so further moves of the same
// gesture find nothing held and do nothing.
void TouchModel::RestTouchTra() {
    highlight_.Hide();
    highlight_.Lower();
    if (engine::Node* held = touchTra.Get(); held && !(touchTraStartPos == engine::Vec3{}))
        held->SetPosition(touchTraStartPos);
    touchTra.Reset();
    touchTraStartPos = {};
}

// Climbs the given number of parents and returns that node to the pool. With levels = 2 it is the
// grandparent of the tapped collider; if the chain is shorter, nothing is returned.
void TouchModel::CloseOptionPanel(engine::Node& collider, int levels) {
    engine::Node* root = &collider;
    for (int i = 0; i < levels && root; ++i) root = root->parent();
    if (root) SceneObjectPool::Instance().ReturnInstance(root);
}

void TouchModel::ModelOnClickUp(InputBase& input) {
    // Only a finger released exactly where it went down counts as a tap.
    if (!(input.touchPos == input.touchStartPos)) return;
    engine::RaycastHit hit;
    // The ground lies on its own layer; a tap that finds nothing else may still land on it,
    // which dismisses the options.
    if (!Cast(input, hit, kGirdMask) &&
        !(Cast(input, hit, kGroundMask) && hit.node->CompareTag("Ground")))
        return;
    engine::Node& n = *hit.node;
    StreetPort& port = StreetPort::Current(engine_);
    const std::string& tag = n.tag();
    if (tag == "Board") {
        selectObj.Reset();
        // Tapping a signboard selects its whole group, but only while sharing is on.
        if (port.IsShare && port.IsShare() && port.BoardGroupId)
            Call(port.SelectGroup, port.BoardGroupId(&n));
    } else if (tag == "Option") {
        OpenPanel(engine_, "LinkInfoPanel");
        CloseOptionPanel(n, 2);
    } else if (tag == "OptionEditor") {
        // The cell is found through the earlier selection, not the tapped button. With no
        // selection the editor is given null.
        GirdPtr cell =
            port.GirdDataOf && selectObj.Get() ? port.GirdDataOf(selectObj.Get()) : nullptr;
        if (port.EditLink)
            port.EditLink(cell ? cell->buildData : nullptr);
        else
            OpenPanel(engine_, "EditorLinkInfoPanel");
        CloseOptionPanel(n, 2);
    } else if (tag == "OptionJump") {
        GirdPtr cell =
            port.GirdDataOf && selectObj.Get() ? port.GirdDataOf(selectObj.Get()) : nullptr;
        if (cell && cell->buildData) {
            const std::string link = cell->buildData->link.value_or("");
            Log::WritePlatform(Log::Level::Info, "跳转+" + link);
            Call(port.JumpLink, cell->buildData->type, link);
        }
        CloseOptionPanel(n, 2);
    } else if (tag == "OptionShare") {
        CloseOptionPanel(n, 2);
        Call(port.ShowShareSelect);
    } else if (tag == "OptionSelect") {
        engine::Node* canvas = n.parent() ? n.parent()->parent() : nullptr;
        if (canvas) Call(port.OptionSelect, canvas);
    } else if (tag == "Delete") {
        if (engine::Node* canvas = n.parent()) Call(port.OptionDelete, canvas);
    } else if (tag == "Friend") {
        Call(port.CancelShareSelect);
        OpenPanel(engine_, "FriendPanel");
    } else if (tag == "Home") {
        Call(port.CancelShareSelect);
        if (driver_.touchCamera) driver_.touchCamera->DoMaxOrthographicSize();
    } else if (tag == "Menu") {
        Call(port.CancelShareSelect);
        OpenPanel(engine_, "UserInfoPanel");
        Call(port.Guide3);
    } else if (tag == "Gird") {
        Call(port.CancelShareSelect);
        selectObj = &n;
        GirdPtr cell = port.GirdDataOf ? port.GirdDataOf(&n) : nullptr;
        // The street's own test decides if it is set; otherwise the cell record does. An empty
        // cell offers creation, a filled one the options for its block.
        const bool empty = port.IsNullGird ? port.IsNullGird(&n) : (!cell || !HasBlock(*cell));
        Call(port.ShowOption, &n, empty ? OptionType::Create : OptionType::Model);
    } else if (tag == "Ground") {
        Call(port.CancelShareSelect);
        Call(port.HideOption);
    }
}

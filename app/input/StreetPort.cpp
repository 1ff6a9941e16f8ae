/*
 * Builds the default set of hooks through which street input reaches the rest of the app. Hooks
 * that need the street controller go through WithSystem, which finds the controller at call time.
 * The others test the node or singleton they are given, or go straight to the build system and the
 * guide. Current hands out the set belonging to an engine, and Reset overwrites that set with
 * fresh defaults.
 */
#include "app/input/StreetPort.h"

#include <unordered_set>

#include "app/account/SDKMgr.h"
#include "app/core/AppHooks.h"
#include "app/core/GameManager.h"
#include "app/guide/GuideMgr.h"
#include "app/links/LinkInfoPanel.h"
#include "app/street/scene/BuildSystem.h"
#include "app/street/scene/GameSystem.h"
#include "app/ui/UIManager.h"
#include "engine/core/Node.h"

namespace {
// Wraps f so that the controller is looked up on each call; a hook made before the controller
// exists starts working once it does. Without one the answer is a value-initialised R: false, 0, a
// null pointer or nothing for void. The dereference inside decltype is not evaluated, so a null
// Instance does no harm there.
template <class F>
auto WithSystem(F f) {
    return [f](auto&&... a) {
        using R = decltype(f(*GameSystem::Instance, a...));
        if (GameSystem* gs = GameSystem::Instance) return f(*gs, a...);
        return R();
    };
}
}  // namespace

// The result is a reference, so assigning to one of its members replaces that hook for later
// callers too.
StreetPort& StreetPort::Current(engine::Engine& engine) {
    return AppHooks<StreetPort>(engine, &StreetPort::Scene);
}

// Assigns over the existing object, so references from Current stay valid while replaced hooks are
// lost.
void StreetPort::Reset(engine::Engine& engine) {
    Current(engine) = Scene();
}

// OpenPanel is not set here, so it must be tested before it is called.
StreetPort StreetPort::Scene() {
    StreetPort p;
    p.GetGirdDataByPos =
        WithSystem([](GameSystem& g, Vec3 pos) { return g.GetGirdDataByPos(pos); });
    p.PushGird = WithSystem([](GameSystem& g, int type, Vec3 pos, bool sync, bool refresh) {
        g.PushGird(type, pos, sync, refresh);
    });
    p.PushNewGird = WithSystem([](GameSystem& g, int type, Vec3 pos) -> GirdPtr {
        // The insertion rule may shift a row, so the new cell is not always under the drop
        // point: it is the one record that was not there before.
        std::unordered_set<const GirdData*> before;
        // Cells are told apart by record address, so this relies on the insertion keeping the
        // existing records and not copying them.
        for (const auto& [id, cells] : g.Map().girdDic)
            for (const GirdPtr& c : cells) before.insert(c.get());
        // Neither uploads nor rebuilds; SyncMap and RefreshMap remain for the caller.
        g.PushGird(type, pos, false, false);
        for (const auto& [id, cells] : g.Map().girdDic)
            for (const GirdPtr& c : cells)
                if (!before.count(c.get())) return c;
        return nullptr;
    });
    p.SyncMap = WithSystem([](GameSystem& g) { g.SyncMap(); });
    p.RefreshMap = WithSystem([](GameSystem& g) { g.RefreshChanged(); });
    p.Touched = WithSystem([](GameSystem& g, const GirdPtr& c) { g.Touched(c); });
    p.ShowShareSelect = WithSystem([](GameSystem& g) { g.ShowShareSelect(); });
    p.CancelShareSelect = WithSystem([](GameSystem& g) { g.CancelShareSelect(); });
    p.SelectGroup = WithSystem([](GameSystem& g, const std::string& id) { g.SelectGroup(id); });
    p.IsShare = WithSystem([](GameSystem& g) { return g.IsShare; });
    p.type = WithSystem([](GameSystem& g) { return g.type; });
    p.plane = WithSystem([](GameSystem& g) { return g.plane.Get(); });
    // Hands out a pointer into the controller's own map, not a copy; it must not outlive the
    // controller.
    p.Street = WithSystem([](GameSystem& g) -> const GirdDic* { return &g.Map().girdDic; });
    p.Lookup = WithSystem([](GameSystem& g) -> const StreetLookup* { return &g.Lookup(); });
    // The hooks that read a node work without a controller and accept a null node.
    p.GirdDataOf = [](engine::Node* n) -> GirdPtr {
        Gird* gird = n ? n->GetComponent<Gird>() : nullptr;
        return gird ? gird->girdData : nullptr;
    };
    p.IsNullGird = [](engine::Node* n) {
        return n && GameSystem::IsNullGird(n->GetComponent<Gird>());
    };
    p.BoardGroupId = [](engine::Node* n) -> std::string {
        Board* b = n ? n->GetComponent<Board>() : nullptr;
        return b ? b->groupId : std::string();
    };
    p.ShowOption = [](engine::Node* n, OptionType t) { BuildSystem::Instance().ShowOption(n, t); };
    p.HideOption = [] { BuildSystem::Instance().HideOption(); };
    p.OptionSelect = [](engine::Node* n) {
        if (auto* c = n ? n->GetComponent<OptionCanvas>() : nullptr) c->Select();
    };
    p.OptionDelete = [](engine::Node* n) {
        if (auto* c = n ? n->GetComponent<OptionCanvas>() : nullptr) c->Delete();
    };
    p.JumpLink = [](int type, const std::string& link) {
        if (SDKMgr* sdk = SDKMgr::Instance()) sdk->JumpLink(type, link);
    };
    p.EditLink = [](const std::shared_ptr<BuildData>& block) {
        if (UIManager* ui = UIManager::Instance())
            if (auto* editor = ui->OpenUI<EditorLinkInfoPanel>()) editor->SetData(block);
    };
    p.Guide3 = [] { GuideMgr::Instance().Guide3(); };
    p.ShowHeightGird = [](engine::Node* n) {
        if (GameManager* gm = GameManager::instance) gm->ShowHeightGird(n);
    };
    return p;
}

#pragma once
// Internal to engine/core: the one door into the private state of objects, used by the
// frame loop and the scene code. Not for use outside the engine core.

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Node.h"

namespace engine {
class Engine;
class SceneManager;
}  // namespace engine

namespace engine::detail {

struct Access {
    static void MarkDestroying(Object& o) { o.destroying_ = true; }
    static Node* NewNode(Engine& e, std::string name) { return new Node(e, std::move(name)); }

    static std::vector<std::unique_ptr<Node>>& Children(Node& n) { return n.children_; }
    static std::vector<std::unique_ptr<Component>>& Components(Node& n) { return n.components_; }
    static void SetParentPointer(Node& n, Node* p) { n.parent_ = p; }
    static void MarkWorldDirty(Node& n) { n.MarkWorldDirty(); }
    static bool& SurviveLoads(Node& n) { return n.surviveLoads_; }
    static std::vector<std::unique_ptr<Node>>& Roots(SceneManager& s);

    static void Register(Engine& e, Component& c);
    static void AttachComponent(Component& c, Node& n) { c.node_ = &n; }
    static std::size_t& Slot(Component& c) { return c.slot_; }
    static bool Awoken(const Component& c) { return c.awoken_; }
    static bool Started(const Component& c) { return c.started_; }
    static bool Live(const Component& c) { return c.onEnableCalled_; }

    // Lifecycle steps; each checks its own preconditions and guards user exceptions.
    static void Awake(Component& c);
    static void Enable(Component& c);
    static void Disable(Component& c);
    static void Start(Component& c);
    static void OnDestroy(Component& c);
    static void Tick(Component& c, int which);  // 0 fixed, 1 update, 2 late
    static void Pause(Component& c, bool paused);
    static void Quit(Component& c);
    static void SetEnabledFlag(Component& c, bool v) { c.enabled_ = v; }

    // Runs Awake/OnEnable or OnDisable over the subtree after its activeInHierarchy changed.
    static void CascadeActivation(Node& n, bool nowActive);
    static void CollectComponents(Node& n, std::vector<Handle<Component>>& out);
    static void CollectNodes(Node& n, std::vector<Node*>& out);
    static void MarkSubtreeDestroying(Node& n);
};

}  // namespace engine::detail

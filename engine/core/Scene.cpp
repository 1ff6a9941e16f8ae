/*
 * Keeps a table of named scene builders and the list of root nodes, and replaces one scene with
 * another in two steps. LoadScene only records a name in pending_; ApplyPendingLoad takes it
 * later, destroys the roots that may not survive, runs the builder and calls the listeners.
 * Lookups go through the roots in list order, and the single-result ones return the first match.
 */
#include "engine/core/Scene.h"

#include "engine/core/Access.h"
#include "engine/core/Engine.h"

namespace engine {

std::vector<std::unique_ptr<Node>>& detail::Access::Roots(SceneManager& s) {
    return s.roots_;
}

SceneManager::SceneManager(Engine& engine) : engine_(engine) {}

SceneManager::~SceneManager() = default;

void SceneManager::Register(std::string name, Builder builder) {
    builders_[std::move(name)] = std::move(builder);
}

bool SceneManager::Has(std::string_view name) const {
    return builders_.find(name) != builders_.end();
}

bool SceneManager::LoadScene(std::string name) {
    if (!Has(name)) {
        engine_.log().Error("LoadScene: no scene named " + name);
        return false;
    }
    pending_ = std::move(name);
    return true;
}

int SceneManager::AddLoadedListener(Listener listener) {
    // Ids count up and are not reused, so removing a stale id matches nothing.
    int id = nextListener_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void SceneManager::RemoveLoadedListener(int id) {
    std::erase_if(listeners_, [id](auto& p) { return p.first == id; });
}

void SceneManager::DontDestroyOnLoad(Node* node) {
    // The flag goes on the root because ApplyPendingLoad checks roots only.
    if (node) detail::Access::SurviveLoads(*node->root()) = true;
}

std::vector<Node*> SceneManager::roots() const {
    std::vector<Node*> out;
    out.reserve(roots_.size());
    for (auto& r : roots_) out.push_back(r.get());
    return out;
}

Node* SceneManager::FindNode(std::string_view nameOrPath) const {
    std::size_t slash = nameOrPath.find('/');
    if (slash != std::string_view::npos) {
        // "A/B/C" splits into root "A" and path "B/C". Roots may share a name, so a miss moves on
        // to the next one.
        std::string_view first = nameOrPath.substr(0, slash);
        for (auto& r : roots_) {
            if (r->name() != first || r->destroying()) continue;
            Node* n = r->Find(nameOrPath.substr(slash + 1));
            if (n && n->activeInHierarchy()) return n;
        }
        return nullptr;
    }
    auto named = FindNodesNamed(nameOrPath, false);
    return named.empty() ? nullptr : named.front();
}

namespace {
template <class Pred>
void Walk(Node* n, bool includeInactive, std::vector<Node*>& out, Pred& pred) {
    // Stopping here skips the whole subtree, so an active child of an inactive parent is not found
    // either.
    if (n->destroying() || (!includeInactive && !n->activeSelf())) return;
    if (pred(*n)) out.push_back(n);
    for (std::size_t i = 0; i < n->childCount(); ++i)
        Walk(n->GetChild(i), includeInactive, out, pred);
}
}  // namespace

std::vector<Node*> SceneManager::FindNodesNamed(std::string_view name, bool includeInactive) const {
    std::vector<Node*> out;
    auto pred = [name](const Node& n) { return n.name() == name; };
    for (auto& r : roots_) Walk(r.get(), includeInactive, out, pred);
    return out;
}

Node* SceneManager::FindWithTag(std::string_view tag) const {
    auto all = FindNodesWithTag(tag);
    return all.empty() ? nullptr : all.front();
}

std::vector<Node*> SceneManager::FindNodesWithTag(std::string_view tag) const {
    std::vector<Node*> out;
    auto pred = [tag](const Node& n) { return n.tag() == tag; };
    for (auto& r : roots_) Walk(r.get(), false, out, pred);
    return out;
}

void SceneManager::ApplyPendingLoad() {
    // The request is taken out before any callback runs, so a LoadScene made by the builder or a
    // listener stays pending.
    std::string name = std::move(pending_);
    pending_.clear();
    auto it = builders_.find(name);
    if (it == builders_.end()) return;
    for (Node* r : roots())
        if (!detail::Access::SurviveLoads(*r)) engine_.Destroy(r);
    // Flushes the destroys now, so the old roots go before the builder adds new ones.
    engine_.ProcessDestroys();
    // Set before building, so the builder and listeners already read the new name.
    active_ = name;
    Builder builder = it->second;  // a builder may register scenes
    try {
        builder(engine_);
    } catch (const std::exception& e) {
        engine_.log().Error("Building scene " + name + " failed: " + e.what());
    }
    // Listeners may add or remove listeners while being called; the copy keeps this loop valid,
    // and changes count from the next load.
    auto listeners = listeners_;
    for (auto& [id, l] : listeners) {
        try {
            l(name);
        } catch (const std::exception& e) {
            engine_.log().Error("Scene-loaded listener failed: " + std::string(e.what()));
        }
    }
}

}  // namespace engine

#pragma once
// Scenes by name and the loaded scene objects. A scene is a builder function that makes
// its nodes. LoadScene takes effect at the end of the frame: every root not marked to
// survive loads is destroyed (OnDisable/OnDestroy run), then the new scene is built and
// the scene-loaded listeners are told. Lookups here skip objects marked for destruction.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Node.h"

namespace engine {

class Engine;

class SceneManager {
public:
    using Builder = std::function<void(Engine&)>;
    using Listener = std::function<void(const std::string& sceneName)>;

    explicit SceneManager(Engine& engine);
    ~SceneManager();

    void Register(std::string name, Builder builder);
    bool Has(std::string_view name) const;
    // Unknown names are refused with an error and change nothing. The last request of a
    // frame wins.
    bool LoadScene(std::string name);
    const std::string& activeSceneName() const { return active_; }
    const std::string& pendingSceneName() const { return pending_; }
    bool loadPending() const { return !pending_.empty(); }

    int AddLoadedListener(Listener listener);  // returns an id for RemoveLoadedListener
    void RemoveLoadedListener(int id);

    // Marks the node's root to survive scene loads.
    void DontDestroyOnLoad(Node* node);

    // Root nodes of the loaded scene objects, in creation order (a snapshot).
    std::vector<Node*> roots() const;
    std::size_t rootCount() const { return roots_.size(); }

    // Like the node lookups, over every loaded root.
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        for (const auto& r : roots_)
            if (auto* t = r->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (const auto& r : roots_) {
            auto part = r->GetComponentsInChildren<T>(includeInactive);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }
    // First active node with this name (or "root/child" path from a root).
    Node* FindNode(std::string_view nameOrPath) const;
    // Every node with this name, active or not.
    std::vector<Node*> FindNodesNamed(std::string_view name, bool includeInactive = true) const;
    Node* FindWithTag(std::string_view tag) const;
    std::vector<Node*> FindNodesWithTag(std::string_view tag) const;

private:
    friend struct detail::Access;
    friend class Engine;
    void ApplyPendingLoad();

    Engine& engine_;
    std::map<std::string, Builder, std::less<>> builders_;
    std::string active_;
    std::string pending_;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListener_ = 1;
    std::vector<std::unique_ptr<Node>> roots_;
};

}  // namespace engine

#pragma once
// A scene object: name, tag, layer, active flag, transform, ordered children and
// components. A node owns its children and components. Nodes are made by
// Engine::CreateNode or Node::CreateChild and go away through Engine::Destroy.

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

class Engine;

// An engine-internal listener told when a node's world transform may have changed (or its
// layer did), so caches of world bounds update only what moved. Linked into one node at a
// time.
struct MoveWatch {
    void (*moved)(MoveWatch&) = nullptr;
    void* owner = nullptr;
    MoveWatch* next = nullptr;
    Node* node = nullptr;  // where it is linked, if anywhere
};

class Node final : public Object {
public:
    ~Node() override;

    Engine& engine() const { return *engine_; }

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return *tag_; }
    void SetTag(std::string_view tag);
    bool CompareTag(std::string_view tag) const { return *tag_ == tag; }
    // Pick layer 0-31 (names in Engine::layers()); other values are refused with an error.
    int layer() const { return layer_; }
    void SetLayer(int layer);
    void SetLayerRecursively(int layer);

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    void SetActive(bool active);

    // Transform. Local values are relative to the parent.
    const Vec3& localPosition() const { return localPosition_; }
    void SetLocalPosition(const Vec3& p);
    const Quat& localRotation() const { return localRotation_; }
    void SetLocalRotation(const Quat& q);
    Vec3 localEulerAngles() const { return localRotation_.EulerAngles(); }
    void SetLocalEulerAngles(const Vec3& degrees) { SetLocalRotation(Quat::Euler(degrees)); }
    const Vec3& localScale() const { return localScale_; }
    void SetLocalScale(const Vec3& s);

    Vec3 position() const { return localToWorld().GetTranslation(); }
    void SetPosition(const Vec3& worldPosition);
    Quat rotation() const;
    void SetRotation(const Quat& worldRotation);
    Vec3 eulerAngles() const { return rotation().EulerAngles(); }
    void SetEulerAngles(const Vec3& degrees) { SetRotation(Quat::Euler(degrees)); }
    Vec3 lossyScale() const;
    void Translate(const Vec3& worldDelta) { SetPosition(position() + worldDelta); }

    // Cached; recomputed after a change to this node or an ancestor.
    const Mat4& localToWorld() const;
    Mat4 worldToLocal() const { return localToWorld().AffineInverse(); }
    Vec3 TransformPoint(const Vec3& p) const { return localToWorld().TransformPoint(p); }
    Vec3 InverseTransformPoint(const Vec3& p) const { return worldToLocal().TransformPoint(p); }
    Vec3 TransformDirection(const Vec3& d) const { return rotation() * d; }
    Vec3 InverseTransformDirection(const Vec3& d) const { return rotation().Inverse() * d; }
    Vec3 TransformVector(const Vec3& v) const { return localToWorld().TransformDirection(v); }
    Vec3 forward() const { return rotation() * Vec3::Forward(); }
    Vec3 right() const { return rotation() * Vec3::Right(); }
    Vec3 up() const { return rotation() * Vec3::Up(); }
    // Changes whenever the world matrix may have changed (for caches of world bounds).
    std::uint32_t worldVersion() const;
    // The watch is told each time worldVersion() changes, until Unwatch (or until it is
    // watched on another node). The owner must unwatch before it goes away.
    void WatchMoves(MoveWatch& watch);
    static void Unwatch(MoveWatch& watch);

    // Hierarchy.
    Node* parent() const { return parent_; }
    Node* root();
    // worldPositionStays keeps the world pose; otherwise the local pose is kept.
    // A null parent makes the node a scene root. Refused (with an error) when it would
    // make a cycle or the node is being destroyed.
    bool SetParent(Node* parent, bool worldPositionStays = true);
    Node* CreateChild(std::string name);
    std::size_t childCount() const { return children_.size(); }
    Node* GetChild(std::size_t index) const {
        return index < children_.size() ? children_[index].get() : nullptr;
    }
    std::vector<Node*> children() const;  // a snapshot, safe to walk while changing
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);  // clamped to the valid range
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling() { SetSiblingIndex(1 << 30); }
    // Descendant by name or "a/b/c" path (inactive ones too); null if none.
    Node* Find(std::string_view path) const;
    bool IsChildOf(const Node* ancestor) const;  // true for the node itself too
    // "Root/a/b" from the scene root down to this node.
    std::string Path() const;

    // Components. The add runs Awake and OnEnable right away when the node is active;
    // it is refused (null) on a node being destroyed.
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        Component::NoteHooks(*c);
        T* raw = c.get();
        return AddComponent(std::unique_ptr<Component>(std::move(c))) ? raw : nullptr;
    }
    Component* AddComponent(std::unique_ptr<Component> component);
    std::size_t componentCount() const { return components_.size(); }
    Component* GetComponentAt(std::size_t i) const {
        return i < components_.size() ? components_[i].get() : nullptr;
    }

    // Lookups skip components marked for destruction.
    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_)
            if (!c->destroying())
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_)
            if (!c->destroying())
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    // This node first, then descendants depth-first in child order.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (destroying() || (!includeInactive && !activeInHierarchy())) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (const auto& ch : children_)
            if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren(out, includeInactive);
        return out;
    }
    // This node first, then its ancestors.
    template <class T>
    T* GetComponentInParent() const {
        for (const Node* n = this; n; n = n->parent_)
            if (auto* t = n->GetComponent<T>()) return t;
        return nullptr;
    }

private:
    friend struct detail::Access;
    Node(Engine& engine, std::string name);

    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (destroying() || (!includeInactive && !activeInHierarchy())) return;
        for (const auto& c : components_)
            if (!c->destroying())
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (const auto& ch : children_) ch->CollectInChildren(out, includeInactive);
    }
    void MarkWorldDirty();

    // The small fields first: they fill the base's tail padding.
    bool activeSelf_ = true;
    bool surviveLoads_ = false;
    mutable bool worldDirty_ = true;
    int layer_ = 0;
    Engine* engine_;
    Node* parent_ = nullptr;
    std::string name_;
    // Tags are a small vocabulary shared by many nodes: one copy of each text.
    const std::string* tag_;

    Vec3 localPosition_;
    Quat localRotation_;
    Vec3 localScale_ = Vec3::One();
    mutable std::uint32_t worldVersion_ = 0;
    mutable Mat4 world_;
    MoveWatch* watches_ = nullptr;

    std::vector<std::unique_ptr<Node>> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

template <class T>
T* Component::GetComponent() const {
    return node_->GetComponent<T>();
}

}  // namespace engine

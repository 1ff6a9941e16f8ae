/*
 * Builds a tree of nodes that store local poses and derive world values through their parents. The
 * world matrix is cached: pose setters mark the subtree dirty, and the next localToWorld()
 * rebuilds it from the nearest clean ancestor down. This rests on one rule, that a clean node has
 * only clean ancestors. Watches form a linked list on the node and are called when it is marked
 * dirty or changes layer. Sibling lists own the nodes, so reparenting and reordering move the
 * owning pointer. A change of the effective active state is passed to Access::CascadeActivation.
 */
#include "engine/core/Node.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "engine/core/Access.h"
#include "engine/core/Engine.h"

namespace engine {

using detail::Access;

namespace {

// Every tag text ever set, once; the set's nodes never move, so a node keeps a pointer.
const std::string* InternTag(std::string_view tag) {
    // With this transparent hash and equal_to<>, find() takes the string_view as it is; a
    // std::string is built only for a text not seen before.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept {
            return std::hash<std::string_view>()(s);
        }
    };
    static std::mutex lock;
    // Allocated and not freed, so the tag pointers held by nodes stay valid even while static
    // objects are being destroyed.
    static auto* tags = new std::unordered_set<std::string, Hash, std::equal_to<>>();
    std::lock_guard<std::mutex> hold(lock);
    auto it = tags->find(tag);
    if (it == tags->end()) it = tags->emplace(tag).first;
    return &*it;
}

const std::string* UntaggedTag() {
    static const std::string* untagged = InternTag("Untagged");
    return untagged;
}

}  // namespace

Node::Node(Engine& engine, std::string name)
    : engine_(&engine), name_(std::move(name)), tag_(UntaggedTag()) {}

void Node::SetTag(std::string_view tag) {
    if (*tag_ == tag) return;
    // Instances of one template come in runs: the text asked for last is likely again.
    thread_local const std::string* last = nullptr;
    if (!last || *last != tag) last = InternTag(tag);
    tag_ = last;
}

Node::~Node() {
    // Watches of components that outlive this node (never the case for its own) stop here.
    for (MoveWatch* w = watches_; w;) {
        MoveWatch* next = w->next;
        // With node null, a later Unwatch returns at once instead of walking the list of a node
        // that is gone.
        w->node = nullptr;
        w->next = nullptr;
        w = next;
    }
}

// A watch has a single next pointer, so it leaves its old node before it is pushed at the head
// here. Pushing it twice on one node would make the list loop, hence the first check.
void Node::WatchMoves(MoveWatch& watch) {
    if (watch.node == this) return;
    Unwatch(watch);
    watch.node = this;
    watch.next = watches_;
    watches_ = &watch;
}

void Node::Unwatch(MoveWatch& watch) {
    if (!watch.node) return;
    // p points at the link leading to the current watch, either watches_ or some next, so removing
    // the head needs no special case.
    for (MoveWatch** p = &watch.node->watches_; *p; p = &(*p)->next)
        if (*p == &watch) {
            *p = watch.next;
            break;
        }
    watch.node = nullptr;
    watch.next = nullptr;
}

void Node::SetLayer(int layer) {
    if (layer < 0 || layer >= LayerTable::kCount) {
        engine_->log().Error("Node " + name_ + ": layer " + std::to_string(layer) +
                             " is outside 0-31");
        return;
    }
    if (layer_ == layer) return;
    layer_ = layer;
    // The world version stays as it was, so only the watches learn of a new layer. The loop reads
    // w->next after the call: a moved callback must not unlink its own watch or put it on another
    // node.
    for (MoveWatch* w = watches_; w; w = w->next) w->moved(*w);
}

void Node::SetLayerRecursively(int layer) {
    SetLayer(layer);
    for (auto& c : children_) c->SetLayerRecursively(layer);
}

bool Node::activeInHierarchy() const {
    for (const Node* n = this; n; n = n->parent_)
        if (!n->activeSelf_) return false;
    return true;
}

void Node::SetActive(bool active) {
    if (activeSelf_ == active) return;
    // Only a flip of the effective state cascades. Under an inactive parent both values are false,
    // so the flag is stored and nothing else happens.
    bool before = activeInHierarchy();
    activeSelf_ = active;
    bool after = activeInHierarchy();
    if (before != after) Access::CascadeActivation(*this, after);
}

// Until localToWorld() cleans this node again, further moves neither raise the version nor call
// the watches.
void Node::MarkWorldDirty() {
    if (worldDirty_) return;  // descendants of a dirty node are dirty already
    worldDirty_ = true;
    ++worldVersion_;
    for (MoveWatch* w = watches_; w; w = w->next) w->moved(*w);
    for (auto& c : children_) c->MarkWorldDirty();
}

std::uint32_t Node::worldVersion() const {
    return worldVersion_;
}

void Node::SetLocalPosition(const Vec3& p) {
    localPosition_ = p;
    MarkWorldDirty();
}

void Node::SetLocalRotation(const Quat& q) {
    localRotation_ = q.Normalized();
    MarkWorldDirty();
}

void Node::SetLocalScale(const Vec3& s) {
    localScale_ = s;
    MarkWorldDirty();
}

const Mat4& Node::localToWorld() const {
    if (worldDirty_) {
        Mat4 local = Mat4::TRS(localPosition_, localRotation_, localScale_);
        // The recursive call cleans the dirty ancestors before this node is marked clean, which
        // keeps the rule that the early return in MarkWorldDirty depends on.
        world_ = parent_ ? parent_->localToWorld() * local : local;
        worldDirty_ = false;
    }
    return world_;
}

// Converts into the parent's space first: under an unrotated, unscaled parent at (10, 0, 0), world
// (12, 0, 0) is stored as (2, 0, 0).
void Node::SetPosition(const Vec3& worldPosition) {
    SetLocalPosition(parent_ ? parent_->worldToLocal().TransformPoint(worldPosition)
                             : worldPosition);
}

// Multiplies the local rotations up to the root, each ancestor on the left, and so does not have
// to separate rotation from scale in the matrix.
Quat Node::rotation() const {
    Quat q = localRotation_;
    for (const Node* n = parent_; n; n = n->parent_) q = n->localRotation_ * q;
    return q;
}

// World rotation is parent times local, so local is the parent's inverse times world.
void Node::SetRotation(const Quat& worldRotation) {
    SetLocalRotation(parent_ ? parent_->rotation().Inverse() * worldRotation : worldRotation);
}

// Multiplies scales and ignores rotations, so below a rotated node with uneven scale the result is
// only an approximation.
Vec3 Node::lossyScale() const {
    Vec3 s = localScale_;
    for (const Node* n = parent_; n; n = n->parent_) s = Scale(n->localScale_, s);
    return s;
}

Node* Node::root() {
    Node* n = this;
    while (n->parent_) n = n->parent_;
    return n;
}

bool Node::IsChildOf(const Node* ancestor) const {
    for (const Node* n = this; n; n = n->parent_)
        if (n == ancestor) return true;
    return false;
}

bool Node::SetParent(Node* newParent, bool worldPositionStays) {
    if (newParent == parent_) return true;
    if (destroying() || (newParent && newParent->destroying())) {
        engine_->log().Error("SetParent of " + name_ + " refused: object is being destroyed");
        return false;
    }
    // IsChildOf is true for the node itself, so making a node its own parent is refused here too.
    if (newParent && newParent->IsChildOf(this)) {
        engine_->log().Error("SetParent of " + name_ + " refused: " + newParent->name_ +
                             " is its descendant");
        return false;
    }
    if (newParent && newParent->engine_ != engine_) {
        engine_->log().Error("SetParent of " + name_ + " refused: parent of another engine");
        return false;
    }
    Vec3 worldPos, worldScale;
    Quat worldRot;
    // The world pose has to be read before relinking, because these getters follow parent_.
    if (worldPositionStays) {
        worldPos = position();
        worldRot = rotation();
        worldScale = lossyScale();
    }
    bool wasActive = activeInHierarchy();

    auto& from = parent_ ? parent_->children_ : Access::Roots(engine_->scenes());
    auto it = std::find_if(from.begin(), from.end(), [this](auto& p) { return p.get() == this; });
    // Ownership is moved out before the erase; erasing a filled slot would destroy this node.
    std::unique_ptr<Node> self = std::move(*it);
    from.erase(it);
    auto& to = newParent ? newParent->children_ : Access::Roots(engine_->scenes());
    to.push_back(std::move(self));
    parent_ = newParent;

    if (worldPositionStays) {
        if (newParent) {
            // The fields are written directly rather than through the setters, so the subtree is
            // marked dirty once, below.
            localPosition_ = newParent->worldToLocal().TransformPoint(worldPos);
            localRotation_ = (newParent->rotation().Inverse() * worldRot).Normalized();
            Vec3 ps = newParent->lossyScale();
            // World scale 2 under a parent scale of 4 gives local 0.5. For a parent scale near
            // zero no local value could restore the world scale, so the world value is kept
            // instead of dividing.
            auto div = [](float a, float b) { return std::fabs(b) > kEpsilon ? a / b : a; };
            localScale_ = {div(worldScale.x, ps.x), div(worldScale.y, ps.y),
                           div(worldScale.z, ps.z)};
        } else {
            localPosition_ = worldPos;
            localRotation_ = worldRot;
            localScale_ = worldScale;
        }
    }
    worldDirty_ = false;  // force the cascade below to reach every descendant
    MarkWorldDirty();

    bool nowActive = activeInHierarchy();
    // Comes last, so the cascade starts with the node already linked to its new parent and its
    // pose set.
    if (wasActive != nowActive) Access::CascadeActivation(*this, nowActive);
    return true;
}

Node* Node::CreateChild(std::string name) {
    return engine_->CreateNode(std::move(name), this);
}

std::vector<Node*> Node::children() const {
    std::vector<Node*> out;
    out.reserve(children_.size());
    for (auto& c : children_) out.push_back(c.get());
    return out;
}

int Node::GetSiblingIndex() const {
    const auto& list = parent_ ? parent_->children_ : Access::Roots(engine_->scenes());
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this) return static_cast<int>(i);
    return -1;
}

void Node::SetSiblingIndex(int index) {
    auto& list = parent_ ? parent_->children_ : Access::Roots(engine_->scenes());
    int cur = GetSiblingIndex();
    if (cur < 0) return;
    int last = static_cast<int>(list.size()) - 1;
    // cur was found, so the list has at least one entry and the clamp range is valid.
    index = std::clamp(index, 0, last);
    if (index == cur) return;
    std::unique_ptr<Node> self = std::move(list[static_cast<std::size_t>(cur)]);
    list.erase(list.begin() + cur);
    // index is the position in the finished list: moving A to 2 in A B C D first leaves B C D,
    // then gives B C A D.
    list.insert(list.begin() + index, std::move(self));
}

// Each part of the path must name a direct child of the node reached so far. The first match in
// child order is followed without going back, so a later sibling of the same name is not tried.
Node* Node::Find(std::string_view path) const {
    const Node* n = this;
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        // Empty parts are skipped: "a//b" and "/a/b" read as "a/b", and a path with no names
        // returns null.
        if (part.empty()) continue;
        const Node* next = nullptr;
        for (auto& c : n->children_)
            if (c->name_ == part && !c->destroying()) {
                next = c.get();
                break;
            }
        if (!next) return nullptr;
        n = next;
    }
    return n == this ? nullptr : const_cast<Node*>(n);
}

std::string Node::Path() const {
    std::string p = name_;
    for (const Node* n = parent_; n; n = n->parent_) p = n->name_ + "/" + p;
    return p;
}

Component* Node::AddComponent(std::unique_ptr<Component> component) {
    if (!component) return nullptr;
    if (destroying()) {
        engine_->log().Error("AddComponent on " + name_ + " refused: node is being destroyed");
        return nullptr;
    }
    Component* raw = component.get();
    // The component is attached, owned and registered before Awake, so a GetComponent call made
    // from there already finds it.
    Access::AttachComponent(*raw, *this);
    components_.push_back(std::move(component));
    Access::Register(*engine_, *raw);
    if (activeInHierarchy()) {
        // Awake may destroy the component; the handle shows that without touching raw, and Enable
        // is then skipped.
        Handle<Component> h(raw);
        Access::Awake(*raw);
        if (h.Alive()) Access::Enable(*raw);
    }
    return raw;
}

}  // namespace engine

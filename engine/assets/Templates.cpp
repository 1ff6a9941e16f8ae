/*
 * Turns a template tree into live nodes under a given parent, in two passes. The first creates the
 * nodes and their components and queues each component with its settings; the second works through
 * that queue and fills in fields, references and event bindings. The split lets a reference name a
 * node that comes later in the tree. The root stays inactive until both passes are done. A bad
 * setting is collected as a message with the node's path, and building goes on.
 */
#include "engine/assets/Templates.h"

#include "engine/assets/TemplateLibrary.h"

#include "engine/ui/RectTransform.h"
#include "engine/ui/UIEvent.h"

namespace engine {

namespace {

// entry points into the template tree, so that tree must stay alive and unchanged until the queue
// has been worked off.
struct Pending {
    Component* component;
    Node* node;
    const TemplateComponent* entry;
};

// Instantiate fills the members by position, so their order matters. root is the node where paths
// with a leading slash start.
struct Builder {
    Engine& engine;
    std::vector<std::string>* errors;
    std::vector<Pending> pending;
    Node* root = nullptr;

    void Error(const Node* n, const std::string& what) {
        if (errors) errors->push_back((n ? n->Path() : std::string("?")) + ": " + what);
    }

    // The layer is settled in this order: a number, a name, then 5 for a node with a rect. An
    // unknown name is reported and leaves the layer as it was, even when there is a rect.
    void Build(Node* n, const TemplateNode& t, bool isRoot) {
        if (!t.tag.empty()) n->SetTag(t.tag);
        if (t.layer) {
            n->SetLayer(*t.layer);
        } else if (!t.layerName.empty()) {
            int l = engine.layers().NameToLayer(t.layerName);
            if (l < 0)
                Error(n, "unknown layer \"" + t.layerName + "\"");
            else
                n->SetLayer(l);
        } else if (t.rect) {
            n->SetLayer(5);  // UI
        }
        // The root's flag is left to Instantiate, which sets it last; applying it here could
        // activate the tree before its settings are in.
        if (!isRoot) n->SetActive(t.active);
        n->SetLocalEulerAngles(
            {t.transform.rotation[0], t.transform.rotation[1], t.transform.rotation[2]});
        n->SetLocalScale({t.transform.scale[0], t.transform.scale[1], t.transform.scale[2]});
        if (t.rect) {
            auto* rt = n->GetComponent<RectTransform>();
            if (!rt) rt = n->AddComponent<RectTransform>();
            const TemplateRect& r = *t.rect;
            rt->SetAnchors({r.anchorMin[0], r.anchorMin[1]}, {r.anchorMax[0], r.anchorMax[1]});
            rt->SetPivot({r.pivot[0], r.pivot[1]});
            rt->SetSizeDelta({r.size[0], r.size[1]});
            // With a rect, x and y come from its pos and only z from the transform, so an x or y
            // given in the transform's position has no effect.
            n->SetLocalPosition({r.pos[0], r.pos[1], t.transform.position[2]});
        } else {
            n->SetLocalPosition(
                {t.transform.position[0], t.transform.position[1], t.transform.position[2]});
        }
        for (const auto& c : t.components) {
            Component* comp = nullptr;
            // A RectTransform made for the rect above is reused, so the listed settings land on it
            // instead of on a second one. If there is none, the registry adds it like any other
            // type.
            if (c.type == "RectTransform") comp = n->GetComponent<RectTransform>();
            if (!comp) comp = engine.types().AddTo(*n, c.type);
            if (!comp) {
                Error(n, "unknown component type \"" + c.type + "\"");
                continue;
            }
            pending.push_back({comp, n, &c});
        }
        for (const auto& child : t.children) {
            Node* cn = n->CreateChild(child.name.empty() ? std::string("Node") : child.name);
            Build(cn, child, false);
        }
    }

    // Reports its own failures and returns null, so callers only have to skip the entry. A bare
    // text is accepted as well as {"ref": path}, and an empty path means the from node itself.
    Node* RefTarget(Node* from, const nlohmann::json& v, const std::string& where) {
        std::string path;
        if (v.is_object() && v.contains("ref") && v["ref"].is_string())
            path = v["ref"].get<std::string>();
        else if (v.is_string())
            path = v.get<std::string>();
        else {
            Error(from, where + ": a reference must be {\"ref\": path}");
            return nullptr;
        }
        Node* target = ResolveNodePath(from, root, path);
        if (!target) Error(from, where + ": no node at \"" + path + "\"");
        return target;
    }

    void Bind(const Pending& p, UIEventBase& event, const std::string& key,
              const nlohmann::json& list) {
        if (!list.is_array()) {
            Error(p.node, key + ": bindings must be a list of {target, method}");
            return;
        }
        for (const auto& b : list) {
            if (!b.is_object() || !b.contains("method") || !b["method"].is_string()) {
                Error(p.node, key + ": a binding needs a \"method\"");
                continue;
            }
            std::string method = b["method"].get<std::string>();
            // Without a "target" the empty path makes the component's own node the target.
            Node* target = RefTarget(p.node, b.value("target", nlohmann::json("")), key);
            if (!target) continue;
            std::string only = b.value("component", std::string());
            Component* receiver = nullptr;
            const MethodInfo* info = nullptr;
            // The first component in order whose type has the method wins. "component" narrows the
            // search to one type name, for nodes where several components offer the same method.
            for (size_t i = 0; i < target->componentCount() && !receiver; ++i) {
                Component* c = target->GetComponentAt(i);
                const TypeInfo* ti = c ? engine.types().TypeOf(*c) : nullptr;
                if (!ti || (!only.empty() && ti->name() != only)) continue;
                if (const MethodInfo* m = ti->FindMethod(method)) {
                    receiver = c;
                    info = m;
                }
            }
            if (!receiver) {
                Error(p.node, key + ": no method \"" + method + "\" on " + target->Path());
                continue;
            }
            bool fixedArg = b.contains("arg");
            // A text is passed on without quotes, anything else in its JSON form: the number 5
            // becomes "5" and true becomes "true".
            std::string arg = fixedArg && b["arg"].is_string() ? b["arg"].get<std::string>()
                              : fixedArg                       ? b["arg"].dump()
                                                               : std::string();
            // The listener may run long after this call, so it keeps a handle and copies, and
            // checks each time that the component still exists and is not being destroyed. The
            // type registry is held by address and must outlive the listener.
            Handle<Component> h(receiver);
            event.bindings.push_back({h, method});
            TypeRegistry* types = &engine.types();
            // A fixed "arg" wins over the value the event sends; a method that takes no argument
            // gets an empty text in either case.
            bool takesArg = info->takesArgument;
            event.AddTextListener([h, types, method, arg, fixedArg,
                                   takesArg](const std::string& value) {
                if (Component* c = h.Get(); c && !c->destroying())
                    types->Invoke(*c, method, takesArg ? (fixedArg ? arg : value) : std::string());
            });
        }
    }

    // Event names are tried before fields, so a key that matches both is treated as a binding.
    // After the settings, the fields of the type and its bases are checked: a required one that is
    // missing or null is reported, while a reference that was given but not found has had its
    // message already.
    void Apply(const Pending& p) {
        const TypeInfo* info = engine.types().TypeOf(*p.component);
        auto* source = dynamic_cast<EventSource*>(p.component);
        const nlohmann::json& s = p.entry->settings;
        for (auto it = s.begin(); it != s.end(); ++it) {
            const std::string& key = it.key();
            if (key == "//" || key.starts_with('_')) continue;
            if (source)
                if (UIEventBase* ev = source->FindEvent(key)) {
                    Bind(p, *ev, key, it.value());
                    continue;
                }
            const FieldInfo* f = info ? info->FindField(key) : nullptr;
            if (!f) {
                Error(p.node, p.entry->type + ": unknown field \"" + key + "\"");
                continue;
            }
            std::string where = p.entry->type + "." + key;
            switch (f->kind) {
                case FieldInfo::Kind::Value: {
                    std::string why;
                    if (!f->setJson(*p.component, it.value(), &why))
                        Error(p.node, where + ": " + why);
                    break;
                }
                case FieldInfo::Kind::NodeRef:
                case FieldInfo::Kind::ComponentRef: {
                    // null leaves the field untouched, though a required field is still reported
                    // by the check at the end.
                    if (it.value().is_null()) break;
                    Node* target = RefTarget(p.node, it.value(), where);
                    if (target && !f->setRef(*p.component, target))
                        Error(p.node, where + ": " + target->Path() +
                                          " has no component of the field's type");
                    break;
                }
                case FieldInfo::Kind::NodeRefList:
                case FieldInfo::Kind::ComponentRefList: {
                    if (!it.value().is_array()) {
                        Error(p.node, where + ": expected a list of references");
                        break;
                    }
                    // Cleared first, so the list in the settings replaces earlier entries instead
                    // of extending them. An entry that cannot be resolved is reported and left
                    // out; null is an error here, unlike for a single reference.
                    f->clearRefs(*p.component);
                    for (const auto& v : it.value()) {
                        Node* target = RefTarget(p.node, v, where);
                        if (target && !f->setRef(*p.component, target))
                            Error(p.node, where + ": " + target->Path() +
                                              " has no component of the field's type");
                    }
                    break;
                }
            }
        }
        // A component that cannot work without a reference says so here, not at run time.
        for (const TypeInfo* t = info; t; t = t->base())
            for (const auto& [name, field] : t->fields())
                if (field.required && (!s.contains(name) || s[name].is_null()))
                    Error(p.node, p.entry->type + "." + name + ": required, but not bound");
    }
};

}  // namespace

// Walks the path part by part. "../Title" goes to the parent and then to its first child named
// Title. Empty parts and "." are skipped, so "" returns from and "/" returns root. A step that
// finds nothing, such as ".." on a node without a parent, ends the walk with null.
Node* ResolveNodePath(Node* from, Node* root, const std::string& path) {
    Node* n = from;
    size_t i = 0;
    if (!path.empty() && path[0] == '/') {
        n = root;
        i = 1;
    }
    while (n && i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        if (part == "..") {
            n = n->parent();
        } else if (!part.empty() && part != ".") {
            Node* next = nullptr;
            for (size_t k = 0; k < n->childCount() && !next; ++k)
                if (Node* c = n->GetChild(k); c && c->name() == part) next = c;
            n = next;
        }
        i = j + 1;
    }
    return n;
}

// Returns null when the template library is needed but absent, when expansion gives no tree, or
// when the root cannot be created. Problems in single settings still yield a node, so a result
// that is not null does not mean that errors stayed empty.
Node* Instantiate(Engine& engine, const TemplateAsset& asset, Node* parent,
                  std::vector<std::string>* errors) {
    const TemplateNode* tree = &asset.root;
    // Owns the expanded tree until the function returns, since tree and the queued entries point
    // into it.
    std::shared_ptr<const TemplateNode> expanded;
    if (asset.needsExpansion) {
        auto* library = engine.GetSubsystem<TemplateLibrary>();
        if (!library) {
            if (errors)
                errors->push_back(asset.name() +
                                  ": instances templates or names theme values, but the engine "
                                  "has no template library");
            return nullptr;
        }
        expanded = library->Expand(asset, errors);
        if (!expanded) return nullptr;
        tree = expanded.get();
    }
    Node* root = engine.CreateNode(asset.name() + "(Clone)", parent);
    if (!root) return nullptr;
    root->SetActive(false);  // nothing wakes before its settings are in
    Builder b{engine, errors, {}, root};
    b.Build(root, *tree, true);
    for (const auto& p : b.pending) b.Apply(p);
    // A template marked inactive at its root stays inactive, with its settings already applied.
    root->SetActive(tree->active);
    return root;
}

}  // namespace engine

/*
 * Turns a template document with instances and theme references into a plain node tree. ExpandNode
 * works on JSON: it pulls in instanced templates recursively, makes their root-relative paths
 * relative, then merges the instance's own keys and finally its overrides. ApplyTheme replaces the
 * theme texts in the joined result, and Expand hands that to the parser. The finished tree and its
 * problems are cached on the asset and checked against the library, a theme generation counter and
 * the templates used. theme() has to run first, because it refreshes the shared theme_ and the
 * counter that the other steps read directly.
 */
#include "engine/assets/TemplateLibrary.h"

#include <algorithm>
#include <cctype>

namespace engine {

using nlohmann::json;

namespace {

constexpr int kMaxDepth = 16;  // instances inside instances; deeper is a cycle in practice

bool IsNote(const std::string& key) {
    return key == "//" || key.rfind('_', 0) == 0;
}

// "/a/b" seen from a node `depth` levels below the instanced root.
std::string Rebase(const std::string& path, int depth) {
    std::string rest = path.substr(1);
    std::string out;
    for (int i = 0; i < depth; ++i) out += "../";
    // For "/a/b" at depth 2 the result is "../../a/b". A bare "/" leaves no rest, so the trailing
    // slash is dropped: depth 1 gives ".." and depth 0 gives "", the node itself.
    if (rest.empty()) {
        if (!out.empty()) out.pop_back();
        return out;
    }
    return out + rest;
}

// Rewrites root-relative references ({"ref": "/x"} and bindings' "target") in a setting.
void RebaseRefs(json& v, int depth) {
    // Walks the whole settings value, since references may sit deep in nested objects and lists.
    // Texts that do not start with '/' are already relative to their own node and stay as they
    // are.
    if (v.is_object()) {
        if (auto it = v.find("ref"); it != v.end() && it->is_string()) {
            const std::string& p = it->get_ref<const std::string&>();
            if (!p.empty() && p[0] == '/') *it = Rebase(p, depth);
        }
        // "target" counts as a path only beside a "method"; a setting that merely happens to be
        // called "target" keeps its text.
        if (v.contains("method"))
            if (auto it = v.find("target"); it != v.end() && it->is_string()) {
                const std::string& p = it->get_ref<const std::string&>();
                if (!p.empty() && p[0] == '/') *it = Rebase(p, depth);
            }
        for (auto& [k, child] : v.items())
            if (!child.is_string()) RebaseRefs(child, depth);
    } else if (v.is_array()) {
        for (auto& e : v) RebaseRefs(e, depth);
    }
}

// depth is the distance from the instanced root and grows by one per level of children. Components
// use the depth of their node, because their paths are resolved from there.
void RebaseTree(json& node, int depth) {
    if (!node.is_object()) return;
    if (auto it = node.find("components"); it != node.end())
        for (auto& c : *it) RebaseRefs(c, depth);
    if (auto it = node.find("children"); it != node.end() && it->is_array())
        for (auto& c : *it) RebaseTree(c, depth + 1);
}

json* FindChild(json& node, const std::string& name) {
    auto it = node.find("children");
    if (it == node.end() || !it->is_array()) return nullptr;
    for (auto& c : *it)
        if (c.is_object() && c.value("name", std::string()) == name) return &c;
    return nullptr;
}

// Empty parts are skipped, so "" yields the root itself and "a//b" equals "a/b". ".." has no
// special meaning here and is looked up as a child name.
json* FindPath(json& root, const std::string& path) {
    json* n = &root;
    size_t i = 0;
    while (n && i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        if (!part.empty()) n = FindChild(*n, part);
        i = j + 1;
    }
    return n;
}

bool IsNodeKey(const std::string& k) {
    return k == "name" || k == "tag" || k == "layer" || k == "active" || k == "rect" ||
           k == "transform" || k == "components" || k == "children";
}

// Puts one node key of an instance or override onto the instanced node.
void MergeNodeKey(json& target, const std::string& key, const json& value) {
    // Merging {"pos": [0,-20]} into {"pos": [0,0], "size": [80,40]} changes the position and keeps
    // the size. With an "anchor" the last branch replaces the whole rectangle, so no old anchorMin
    // or size survives beside the preset.
    if (key == "rect" && value.is_object() && !value.contains("anchor") &&
        target.contains("rect") && target["rect"].is_object()) {
        for (auto& [k, v] : value.items()) target["rect"][k] = v;
    } else if (key == "transform" && value.is_object() && target.contains("transform") &&
               target["transform"].is_object()) {
        for (auto& [k, v] : value.items()) target["transform"][k] = v;
    } else if ((key == "components" || key == "children") && value.is_array()) {
        json& list = target[key];
        if (!list.is_array()) list = json::array();
        for (const auto& e : value) list.push_back(e);
    } else {
        target[key] = value;
    }
}

bool HasExpansion(const json& v, bool nodeLevel) {
    if (v.is_string()) return Theme::IsReference(v.get_ref<const std::string&>());
    if (v.is_object()) {
        // "template" marks an instance only where a node can stand, such as the document root or
        // an entry of "children". A component setting of that name does not count.
        if (nodeLevel && v.contains("template")) return true;
        for (auto& [k, child] : v.items())
            if (HasExpansion(child, k == "children")) return true;
    } else if (v.is_array()) {
        for (const auto& e : v)
            if (HasExpansion(e, nodeLevel)) return true;
    }
    return false;
}

}  // namespace

bool NeedsExpansion(const json& doc) {
    return HasExpansion(doc, true);
}

// ---- theme --------------------------------------------------------------------------------

bool Theme::Load(const json& doc, std::string* error) {
    if (!doc.is_object()) {
        if (error) *error = "a theme must be an object of sections";
        return false;
    }
    for (auto& [section, values] : doc.items()) {
        if (IsNote(section)) continue;
        if (!values.is_object()) {
            if (error) *error = "theme section \"" + section + "\" must be an object";
            return false;
        }
    }
    // Stored only after every section has passed, so a rejected document leaves the previous data
    // in place.
    data_ = doc;
    return true;
}

bool Theme::IsReference(std::string_view text) {
    // The shortest form is "@a/b", four characters. A slash before index 2 would mean an empty
    // section, and one at the very end an empty name.
    if (text.size() < 4 || text[0] != '@') return false;
    size_t slash = text.find('/');
    if (slash == std::string_view::npos || slash < 2 || slash + 1 >= text.size()) return false;
    // Any other character makes it ordinary text, so "@you and/or me" stays as written. The cast
    // matters because isalnum is undefined for negative char values, which UTF-8 bytes can be.
    for (char c : text.substr(1))
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '_' || c == '-' ||
              c == '.'))
            return false;
    return true;
}

// Splits at the first slash, so "@color/ui/ink" looks up "ui/ink" in section "color". The pointer
// leads into data_ and is good only until the theme is loaded again.
const json* Theme::Find(std::string_view ref) const {
    if (!ref.empty() && ref[0] == '@') ref.remove_prefix(1);
    size_t slash = ref.find('/');
    if (slash == std::string_view::npos) return nullptr;
    auto section = data_.find(std::string(ref.substr(0, slash)));
    if (section == data_.end() || !section->is_object()) return nullptr;
    auto value = section->find(std::string(ref.substr(slash + 1)));
    return value == section->end() ? nullptr : &*value;
}

// ---- library ------------------------------------------------------------------------------

const Theme& TemplateLibrary::theme() {
    // The source is compared by object identity, so a change is noticed when the finder returns
    // another asset object, not when the same one is edited in place.
    AssetPtr source = find_ ? find_(themeAsset) : nullptr;
    if (!themeLoaded_ || source != themeSource_.lock() ||
        (source == nullptr) != themeSource_.expired()) {
        // Starting from an empty theme keeps old values from surviving when the source is not a
        // JsonAsset or Load refuses it. The raised generation makes Fresh reject expansions built
        // with the earlier theme.
        theme_ = Theme();
        if (auto j = std::dynamic_pointer_cast<JsonAsset>(source)) theme_.Load(j->data, nullptr);
        themeSource_ = source;
        themeLoaded_ = true;
        ++themeGeneration_;
    }
    return theme_;
}

// Replaces theme texts in place; an unknown one is reported and left as it is. A value taken from
// the theme is not scanned again, so one that itself reads "@color/ink" stays text. path serves
// the messages only: at node Menu/Bg, the color of an Image is reported as Menu/Bg.Image.color.
void TemplateLibrary::ApplyTheme(const std::string& tmpl, json& v, const std::string& path,
                                 std::vector<std::string>& errors) {
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        if (!Theme::IsReference(s)) return;
        if (const json* value = theme_.Find(s)) {
            v = *value;
        } else {
            errors.push_back(tmpl + ": " + path + ": the theme has no \"" + s.substr(1) + "\"");
        }
    } else if (v.is_object()) {
        std::string name = v.value("name", std::string());
        for (auto& [k, child] : v.items()) {
            if (IsNote(k)) continue;
            std::string where = path;
            if (k == "children") {
                // children carry their own names below
            } else if (v.contains("type") && v["type"].is_string()) {
                where += "." + v["type"].get<std::string>() + "." + k;
            } else if (k != "components") {
                where += "." + k;
            }
            if (k == "children" && child.is_array()) {
                for (auto& c : child)
                    ApplyTheme(tmpl, c, path + "/" + (c.is_object() ? c.value("name", "?") : "?"),
                               errors);
            } else {
                ApplyTheme(tmpl, child, where, errors);
            }
        }
    } else if (v.is_array()) {
        for (auto& e : v) ApplyTheme(tmpl, e, path, errors);
    }
}

// tmpl names the template whose text is being read, while path follows the node in the outermost
// tree. stack holds the templates currently open, and deps collects the instanced ones, nested
// ones included. A failed instance yields an empty object, so its siblings are still expanded and
// their problems show up in the same run.
json TemplateLibrary::ExpandNode(const std::string& tmpl, const json& node, const std::string& path,
                                 std::vector<std::string>& stack, std::vector<std::string>& errors,
                                 Deps& deps) {
    if (!node.is_object()) return node;  // the parser reports it
    json out;
    if (auto t = node.find("template"); t != node.end()) {
        if (!t->is_string()) {
            errors.push_back(tmpl + ": " + path + ": \"template\" must name a template");
            return json::object();
        }
        const std::string inner = t->get<std::string>();
        AssetPtr asset = find_ ? find_(inner) : nullptr;
        auto ta = std::dynamic_pointer_cast<TemplateAsset>(asset);
        if (!ta) {
            errors.push_back(tmpl + ": " + path + ": no template \"" + inner + "\"");
            return json::object();
        }
        // The stack begins with the outer template's own name, so 16 entries allow 15 instances
        // nested in each other. Without this test a template that reaches itself would recurse
        // without end.
        if (std::find(stack.begin(), stack.end(), inner) != stack.end() ||
            stack.size() >= kMaxDepth) {
            errors.push_back(tmpl + ": " + path + ": template \"" + inner + "\" instances itself");
            return json::object();
        }
        if (!ta->source.is_object()) {
            errors.push_back(tmpl + ": " + path + ": template \"" + inner +
                             "\" was built in code and cannot be instanced");
            return json::object();
        }
        deps.emplace_back(inner, asset);
        // Popped right after the recursion, so the same template may be instanced several times
        // side by side; only nesting counts as a cycle.
        stack.push_back(inner);
        out = ExpandNode(inner, ta->source, path, stack, errors, deps);
        stack.pop_back();
        // Must come before the merges below: at this point out holds only the inner template's
        // content, whose "/x" means its own root. Paths written by the instancing template are
        // added later and keep their slash, because they mean that template's root.
        RebaseTree(out, 0);
        for (auto& [k, v] : node.items()) {
            if (k == "template" || k == "overrides" || IsNote(k)) continue;
            if (!IsNodeKey(k)) {
                errors.push_back(tmpl + ": " + path + ": unknown key \"" + k + "\"");
                continue;
            }
            if (k == "children") {
                // These children belong to the instancing template and may be instances
                // themselves, so they are expanded under tmpl before they join the already
                // expanded ones.
                json kids = json::array();
                for (const auto& c : v)
                    kids.push_back(ExpandNode(
                        tmpl, c, path + "/" + (c.is_object() ? c.value("name", "?") : "?"), stack,
                        errors, deps));
                MergeNodeKey(out, k, kids);
            } else {
                MergeNodeKey(out, k, v);
            }
        }
        if (auto o = node.find("overrides"); o != node.end()) {
            if (!o->is_object()) {
                errors.push_back(tmpl + ": " + path + ": \"overrides\" must be an object");
                return out;
            }
            for (auto& [target, patch] : o->items()) {
                std::string where = path + (target.empty() ? "" : "/" + target);
                // Looked up anew for each target, since an earlier override may have appended to a
                // children list and moved its nodes in memory. The instance's own children are
                // already in place, so an override can reach them too.
                json* n = FindPath(out, target);
                if (!n) {
                    errors.push_back(tmpl + ": " + where + ": no node \"" + target +
                                     "\" in template \"" + inner + "\"");
                    continue;
                }
                if (!patch.is_object()) {
                    errors.push_back(tmpl + ": " + where + ": an override must be an object");
                    continue;
                }
                for (auto& [k, v] : patch.items()) {
                    if (IsNote(k)) continue;
                    if (IsNodeKey(k)) {
                        MergeNodeKey(*n, k, v);
                        continue;
                    }
                    // A key that is no node key is taken as a component type name. If the node has
                    // several components of that type, the first one gets the settings.
                    json* comp = nullptr;
                    if (auto cs = n->find("components"); cs != n->end() && cs->is_array())
                        for (auto& c : *cs)
                            if (c.is_object() && c.value("type", std::string()) == k) {
                                comp = &c;
                                break;
                            }
                    if (!comp || !v.is_object()) {
                        errors.push_back(tmpl + ": " + where + ": no component \"" + k +
                                         "\" to override");
                        continue;
                    }
                    // Merged one level deep: a field given here replaces the old value whole,
                    // nested objects included, and fields not given stay.
                    for (auto& [field, value] : v.items()) (*comp)[field] = value;
                }
            }
        }
        return out;
    }
    out = node;
    if (auto c = out.find("children"); c != out.end() && c->is_array())
        for (auto& child : *c)
            child = ExpandNode(tmpl, child,
                               path + "/" + (child.is_object() ? child.value("name", "?") : "?"),
                               stack, errors, deps);
    return out;
}

json TemplateLibrary::ExpandJson(const std::string& name, const json& doc,
                                 std::vector<std::string>& errors) {
    theme();
    std::vector<std::string> stack{name};
    Deps deps;
    json out = ExpandNode(name, doc, doc.is_object() ? doc.value("name", name) : name, stack,
                          errors, deps);
    // Runs once over the joined document, so theme texts that came from instanced templates or
    // overrides are covered as well.
    ApplyTheme(name, out, out.is_object() ? out.value("name", name) : name, errors);
    return out;
}

bool TemplateLibrary::Fresh(const TemplateExpansion& c) {
    // Generations are counted per library, so an equal number means nothing unless the library is
    // the same too.
    if (c.library != this || c.themeGeneration != themeGeneration_) return false;
    for (const auto& [name, weak] : c.deps) {
        AssetPtr now = find_ ? find_(name) : nullptr;
        // The expired test is needed because a dead weak pointer locks to null and would equal a
        // null result from the finder.
        if (weak.expired() || now != weak.lock()) return false;
    }
    return true;
}

std::shared_ptr<const TemplateNode> TemplateLibrary::Expand(const TemplateAsset& asset,
                                                            std::vector<std::string>* errors) {
    theme();
    if (!asset.expansion || !Fresh(*asset.expansion)) {
        auto e = std::make_shared<TemplateExpansion>();
        e->library = this;
        e->themeGeneration = themeGeneration_;
        std::vector<std::string> stack{asset.name()};
        const json& doc = asset.source;
        json out = ExpandNode(asset.name(), doc,
                              doc.is_object() ? doc.value("name", asset.name()) : asset.name(),
                              stack, e->errors, e->deps);
        ApplyTheme(asset.name(), out, out.is_object() ? out.value("name", asset.name()) : "",
                   e->errors);
        // Problems found during expansion do not stop the parse; the tree stays null only when the
        // parser itself fails.
        std::string why;
        if (auto tree = ParseNodeTemplateJson(out, &why))
            e->tree = std::make_shared<const TemplateNode>(std::move(*tree));
        else
            e->errors.push_back(asset.name() + ": " + why);
        // Kept even when no tree came out, so a broken template is not expanded again on every
        // call; its stored problems are reported each time.
        asset.expansion = std::move(e);
    }
    if (errors)
        errors->insert(errors->end(), asset.expansion->errors.begin(),
                       asset.expansion->errors.end());
    return asset.expansion->tree;
}

}  // namespace engine

#pragma once
// Template reuse and the theme. A node of a template can stand for a whole other template:
//
//   { "template": "TitleBar", "name": "Bar", "rect": {"pos": [0, -20]},
//     "overrides": { "Title": {"Text": {"text": "登录"}},
//                    "Back":  {"active": false, "rect": {"size": [80, 80]}} },
//     "components": [ ... appended to the instance's root ... ],
//     "children":   [ ... appended below the instance's root ... ] }
//
// "name", "tag", "layer" and "active" replace the instanced root's, "rect" and "transform"
// are merged key by key ("anchor" replaces the whole rectangle). An override addresses a
// node by its path of names below the instance ("" the instance itself); its keys are node
// keys as above or component type names whose settings are merged into that component.
// Paths from the template root ("/x") inside the instanced template keep meaning its own
// root.
//
// Anywhere in a template, a text "@kind/name" is a theme value ("@color/ink",
// "@font/title", "@radius/card", "@space/m"), read from the JSON asset named "Theme":
//   { "color": {"ink": "#1F2633"}, "font": {"title": 36}, "radius": {...}, "space": {...} }
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets/Asset.h"
#include "engine/core/Subsystem.h"

namespace engine {

struct TemplateExpansion {
    const void* library = nullptr;
    uint64_t themeGeneration = 0;
    std::shared_ptr<const TemplateNode> tree;
    std::vector<std::string> errors;
    std::vector<std::pair<std::string, std::weak_ptr<Asset>>> deps;  // instanced templates
};

class Theme {
public:
    // False with a reason when the document is not an object of sections of named values.
    bool Load(const nlohmann::json& doc, std::string* error);
    // The value of "@kind/name" (or "kind/name"), or null when the theme has none.
    const nlohmann::json* Find(std::string_view ref) const;
    // True when the text has the form of a theme reference (whether or not it is known).
    static bool IsReference(std::string_view text);
    const nlohmann::json& data() const { return data_; }

private:
    nlohmann::json data_ = nlohmann::json::object();
};

// Expands instances and theme references of templates; the engine's Instantiate asks it
// for any template that uses either. Added to the engine by whoever owns the assets.
class TemplateLibrary : public Subsystem {
public:
    using Finder = std::function<AssetPtr(std::string_view)>;
    explicit TemplateLibrary(Finder find) : find_(std::move(find)) {}

    // The fully expanded tree of `asset`, cached until the theme or an instanced template
    // changes. Problems are appended to `errors`, each naming the template and node; null
    // when no tree could be made.
    std::shared_ptr<const TemplateNode> Expand(const TemplateAsset& asset,
                                               std::vector<std::string>* errors);
    // The expanded JSON of a template document (what Expand parses).
    nlohmann::json ExpandJson(const std::string& name, const nlohmann::json& doc,
                              std::vector<std::string>& errors);

    // The current theme (empty when the store has none or it is broken).
    const Theme& theme();
    std::string themeAsset = "Theme";

private:
    using Deps = std::vector<std::pair<std::string, std::weak_ptr<Asset>>>;
    bool Fresh(const TemplateExpansion& c);
    nlohmann::json ExpandNode(const std::string& tmpl, const nlohmann::json& node,
                              const std::string& path, std::vector<std::string>& stack,
                              std::vector<std::string>& errors, Deps& deps);
    void ApplyTheme(const std::string& tmpl, nlohmann::json& v, const std::string& path,
                    std::vector<std::string>& errors);

    Finder find_;
    Theme theme_;
    std::weak_ptr<Asset> themeSource_;
    bool themeLoaded_ = false;
    uint64_t themeGeneration_ = 0;
};

// True when a template document uses instances or theme references, so its parsed form
// needs a TemplateLibrary.
bool NeedsExpansion(const nlohmann::json& doc);

}  // namespace engine

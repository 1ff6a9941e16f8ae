#pragma once
// Node templates (*.node.json): a tree of nodes parsed once at load and instantiated many
// times. The parsed form keeps component settings as JSON; Instantiate (Templates.h) turns
// them into components through the component registry.
//
// Format of one node:
//   { "name": "Bg", "tag": "Touch", "layer": 5 | "UI", "active": true,
//     "rect": { "anchorMin": [0,0], "anchorMax": [1,1], "pivot": [0.5,0.5],
//               "pos": [0,0], "size": [0,0] }          // or "anchor": "stretch"|"center"|...
//     "transform": { "position": [x,y,z], "rotation": [x,y,z], "scale": [x,y,z] },
//     "components": [ { "type": "Image", "color": "#FFFFFFFF", ... } ],
//     "children": [ ... ] }
// In component settings {"ref": "a/b"} names another node relative to the component's node
// ("" self, ".." parent, "/x" from the template root) and [{"target": path, "method": "Close"}]
// binds an event to a named method.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

struct TemplateRect {
    std::array<float, 2> anchorMin{0.5f, 0.5f};
    std::array<float, 2> anchorMax{0.5f, 0.5f};
    std::array<float, 2> pivot{0.5f, 0.5f};
    std::array<float, 2> pos{0, 0};
    std::array<float, 2> size{100, 100};
};

struct TemplateTransform {
    std::array<float, 3> position{0, 0, 0};
    std::array<float, 3> rotation{0, 0, 0};  // Euler degrees
    std::array<float, 3> scale{1, 1, 1};
};

struct TemplateComponent {
    std::string type;
    nlohmann::json settings;  // the object minus "type"
};

struct TemplateNode {
    std::string name;
    std::string tag;
    std::optional<int> layer;
    std::string layerName;  // when the layer was given by name
    bool active = true;
    std::optional<TemplateRect> rect;
    TemplateTransform transform;
    std::vector<TemplateComponent> components;
    std::vector<TemplateNode> children;
};

// Parses one template; on failure returns nothing and sets `error` to a message naming the
// offending node path and key.
std::optional<TemplateNode> ParseNodeTemplate(const std::string& text, std::string* error);
std::optional<TemplateNode> ParseNodeTemplateJson(const nlohmann::json& j, std::string* error);

// Applies a named anchor preset ("stretch", "center", "top", "bottom-stretch", ...).
bool ApplyAnchorPreset(const std::string& preset, TemplateRect& rect);

}  // namespace engine

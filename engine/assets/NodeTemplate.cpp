/*
 * Parses a JSON description of a node tree into TemplateNode values. ParseNodeTemplate turns text
 * into JSON and ParseNodeTemplateJson starts the recursive ParseNode at the root. Mistakes at any
 * depth are thrown as ParseError and caught at that entry point, where they become a message and
 * an empty result, so a partly read tree is not returned. Unknown keys count as mistakes, apart
 * from notes on a node and the settings of a component.
 */
#include "engine/assets/NodeTemplate.h"

namespace engine {

using nlohmann::json;

namespace {

// Carries a message that already names the spot; it unwinds the whole recursion at once.
struct ParseError {
    std::string message;
};

// The length must match exactly: for N = 2, [10, 20] is read, while [10] and [10, 20, 30] both
// throw.
template <size_t N>
std::array<float, N> ReadFloats(const json& v, const std::string& where) {
    std::array<float, N> out{};
    if (!v.is_array() || v.size() != N)
        throw ParseError{where + ": expected " + std::to_string(N) + " numbers"};
    for (size_t i = 0; i < N; ++i) {
        if (!v[i].is_number()) throw ParseError{where + ": expected a number"};
        out[i] = v[i].get<float>();
    }
    return out;
}

// path serves only error messages and grows with the recursion. A wrong "pos" in child "Title" of
// "Panel" reads "Panel/Title.rect.pos: expected 2 numbers". Keys that are absent leave
// TemplateNode's defaults in place.
TemplateNode ParseNode(const json& j, const std::string& path) {
    if (!j.is_object()) throw ParseError{path + ": a node must be an object"};
    TemplateNode n;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& key = it.key();
        const json& v = it.value();
        std::string where = path + "." + key;
        if (key == "name") {
            if (!v.is_string()) throw ParseError{where + ": expected text"};
            n.name = v.get<std::string>();
        } else if (key == "tag") {
            if (!v.is_string()) throw ParseError{where + ": expected text"};
            n.tag = v.get<std::string>();
        } else if (key == "layer") {
            // A number goes to layer and a name to layerName, which is not looked up here. 31 is
            // accepted; 32, -1 and 1.5 reach the error.
            if (v.is_number_integer() && v.get<int>() >= 0 && v.get<int>() < 32)
                n.layer = v.get<int>();
            else if (v.is_string())
                n.layerName = v.get<std::string>();
            else
                throw ParseError{where + ": expected 0-31 or a layer name"};
        } else if (key == "active") {
            if (!v.is_boolean()) throw ParseError{where + ": expected true or false"};
            n.active = v.get<bool>();
        } else if (key == "rect") {
            if (!v.is_object()) throw ParseError{where + ": expected an object"};
            TemplateRect r;
            // The preset is applied before the other keys, so an explicit value overrides it:
            // "anchor": "top" sets the pivot to (0.5, 1), and a "pivot" of [0, 1] beside it then
            // wins.
            if (v.contains("anchor")) {
                if (!v["anchor"].is_string() ||
                    !ApplyAnchorPreset(v["anchor"].get<std::string>(), r))
                    throw ParseError{where + ".anchor: unknown anchor preset"};
            }
            for (auto rit = v.begin(); rit != v.end(); ++rit) {
                std::string rw = where + "." + rit.key();
                if (rit.key() == "anchor") continue;
                if (rit.key() == "anchorMin")
                    r.anchorMin = ReadFloats<2>(rit.value(), rw);
                else if (rit.key() == "anchorMax")
                    r.anchorMax = ReadFloats<2>(rit.value(), rw);
                else if (rit.key() == "pivot")
                    r.pivot = ReadFloats<2>(rit.value(), rw);
                else if (rit.key() == "pos")
                    r.pos = ReadFloats<2>(rit.value(), rw);
                else if (rit.key() == "size")
                    r.size = ReadFloats<2>(rit.value(), rw);
                else
                    throw ParseError{rw + ": unknown key"};
            }
            // Assigned only when the "rect" key is present and all of its entries were read.
            n.rect = r;
        } else if (key == "transform") {
            if (!v.is_object()) throw ParseError{where + ": expected an object"};
            for (auto tit = v.begin(); tit != v.end(); ++tit) {
                std::string tw = where + "." + tit.key();
                if (tit.key() == "position")
                    n.transform.position = ReadFloats<3>(tit.value(), tw);
                else if (tit.key() == "rotation")
                    n.transform.rotation = ReadFloats<3>(tit.value(), tw);
                else if (tit.key() == "scale")
                    n.transform.scale = ReadFloats<3>(tit.value(), tw);
                else
                    throw ParseError{tw + ": unknown key"};
            }
        } else if (key == "components") {
            if (!v.is_array()) throw ParseError{where + ": expected an array"};
            for (size_t i = 0; i < v.size(); ++i) {
                const json& c = v[i];
                std::string cw = where + "[" + std::to_string(i) + "]";
                if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
                    throw ParseError{cw + ": a component needs a \"type\""};
                TemplateComponent tc;
                tc.type = c["type"].get<std::string>();
                // The settings are the component's object without "type". Their keys are not
                // checked here, so a misspelled setting gets through this parser.
                tc.settings = c;
                tc.settings.erase("type");
                n.components.push_back(std::move(tc));
            }
        } else if (key == "children") {
            if (!v.is_array()) throw ParseError{where + ": expected an array"};
            for (size_t i = 0; i < v.size(); ++i) {
                // A label for messages only: a child without a usable name appears by its index,
                // as in "Panel/[2]". The child's own name is read in its ParseNode call.
                std::string childName =
                    v[i].is_object() && v[i].contains("name") && v[i]["name"].is_string()
                        ? v[i]["name"].get<std::string>()
                        : "[" + std::to_string(i) + "]";
                n.children.push_back(ParseNode(v[i], path + "/" + childName));
            }
        } else if (key == "//" || key.starts_with('_')) {
            // author's notes
        } else {
            // Refusing unknown keys turns a typo into an error instead of a silently ignored
            // value. The allowance for notes above holds for the node's own keys; inside "rect"
            // and "transform" a key such as "_note" is refused.
            throw ParseError{where + ": unknown key"};
        }
    }
    return n;
}

}  // namespace

// Names must match exactly. An unknown one returns false and leaves r untouched; a known one sets
// anchors, size and pivot but not pos.
bool ApplyAnchorPreset(const std::string& preset, TemplateRect& r) {
    struct Preset {
        const char* name;
        float minX, minY, maxX, maxY;
    };
    // Each row holds the min and max anchors as fractions of the parent, with x growing to the
    // right and y upwards, so the top edge is y = 1. An axis stretches where its min and max
    // differ.
    static const Preset presets[] = {
        {"center", 0.5f, 0.5f, 0.5f, 0.5f},
        {"stretch", 0, 0, 1, 1},
        {"top", 0.5f, 1, 0.5f, 1},
        {"bottom", 0.5f, 0, 0.5f, 0},
        {"left", 0, 0.5f, 0, 0.5f},
        {"right", 1, 0.5f, 1, 0.5f},
        {"top-left", 0, 1, 0, 1},
        {"top-right", 1, 1, 1, 1},
        {"bottom-left", 0, 0, 0, 0},
        {"bottom-right", 1, 0, 1, 0},
        {"top-stretch", 0, 1, 1, 1},
        {"bottom-stretch", 0, 0, 1, 0},
        {"middle-stretch", 0, 0.5f, 1, 0.5f},
        {"left-stretch", 0, 0, 0, 1},
        {"right-stretch", 1, 0, 1, 1},
        {"center-stretch", 0.5f, 0, 0.5f, 1},
    };
    for (const auto& p : presets) {
        if (preset == p.name) {
            // For "top-stretch" the anchors are (0, 1) and (1, 1): x stretches, so its size
            // becomes 0 and its pivot 0.5, while y is fixed, keeps its size and takes pivot 1.
            r.anchorMin = {p.minX, p.minY};
            r.anchorMax = {p.maxX, p.maxY};
            // Stretched axes default to filling the parent; fixed ones keep a size.
            r.size = {p.minX != p.maxX ? 0.f : r.size[0], p.minY != p.maxY ? 0.f : r.size[1]};
            // The pivot follows the anchor on a fixed edge so "pos" is measured from it.
            r.pivot = {p.minX == p.maxX ? p.minX : 0.5f, p.minY == p.maxY ? p.minY : 0.5f};
            return true;
        }
    }
    return false;
}

// The root's label in messages is its "name" if that is text, otherwise "root"; a value that is
// not an object also gets "root" and is then refused by ParseNode.
std::optional<TemplateNode> ParseNodeTemplateJson(const json& j, std::string* error) {
    try {
        return ParseNode(j, j.is_object() && j.contains("name") && j["name"].is_string()
                                ? j["name"].get<std::string>()
                                : std::string("root"));
    } catch (const ParseError& e) {
        if (error) *error = e.message;
    } catch (const json::exception& e) {
        // Exceptions raised by the JSON library itself end here too; their text does not carry the
        // node path.
        if (error) *error = e.what();
    }
    return std::nullopt;
}

std::optional<TemplateNode> ParseNodeTemplate(const std::string& text, std::string* error) {
    // Parsing without exceptions, so malformed text is caught by the check below and gets a fixed
    // message with no position.
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) {
        if (error) *error = "not valid JSON";
        return std::nullopt;
    }
    return ParseNodeTemplateJson(j, error);
}

}  // namespace engine

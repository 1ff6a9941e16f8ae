/*
 * Lays out JSON text afresh: Format parses it into values that keep their key order, and the
 * output is built from these alone, so the spacing of the input has no influence. Write goes down
 * the tree and asks Inline for the one-line form of each value it meets. It measures that form
 * with Columns, then either takes it or opens the container and calls itself for the members, two
 * columns deeper. All of it is appended to one string passed down the calls.
 */
#include "tools/nodefmt/NodeFormat.h"

#include <nlohmann/json.hpp>

namespace nodefmt {

namespace {

using Json = nlohmann::ordered_json;

// Containers are put together here because the library's compact dump has no space after commas
// and colons; keys and scalars are left to it.
std::string Inline(const Json& v) {
    if (v.is_object()) {
        if (v.empty()) return "{}";
        std::string s = "{";
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first) s += ", ";
            first = false;
            s += Json(it.key()).dump(-1, ' ', false) + ": " + Inline(it.value());
        }
        return s + "}";
    }
    if (v.is_array()) {
        if (v.empty()) return "[]";
        std::string s = "[";
        for (size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + Inline(v[i]);
        return s + "]";
    }
    return v.dump(-1, ' ', false, Json::error_handler_t::strict);
}

// Columns on screen: CJK characters take two, other characters one.
size_t Columns(const std::string& s) {
    size_t cols = 0;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte of a UTF-8 character tells its length: 糖 starts with 0xE7, so it takes 3
        // bytes and counts two columns. The parser has refused invalid UTF-8 before this runs.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
        cols += len >= 3 ? 2 : 1;
        i += len;
    }
    return cols;
}

// Nodes with children, and lists of children, always open: the tree reads top-down.
bool IsNode(const Json& v) {
    return v.is_object() && v.contains("children");
}

// `prefix` is what stands before the value on its first line ("key": ), `indent` the
// line's indentation; `suffix` what follows it (a comma); `open` forces one item per line.
void Write(const Json& v, int indent, size_t prefix, size_t suffix, bool open, std::string& out) {
    std::string one = Inline(v);
    bool container = v.is_object() || v.is_array();
    bool fits = static_cast<int>(static_cast<size_t>(indent) + prefix + Columns(one) + suffix) <=
                kLineWidth;
    // Scalars and empty containers have nothing to open, so they go out on one line even when that
    // passes the limit.
    if (!container || v.empty() || (fits && !open && !IsNode(v))) {
        out += one;
        return;
    }
    const std::string pad(static_cast<size_t>(indent) + 2, ' ');
    if (v.is_object()) {
        out += "{\n";
        size_t i = 0;
        for (auto it = v.begin(); it != v.end(); ++it, ++i) {
            std::string key = Json(it.key()).dump(-1, ' ', false) + ": ";
            out += pad + key;
            bool last = i + 1 == v.size();
            // Key and comma share the line with the value: at indent 2, a list of 90 columns after
            // "data": and a space (8) with a comma makes 101 and opens. A "children" list opens
            // however short it is.
            Write(it.value(), indent + 2, key.size(), last ? 0 : 1, it.key() == "children", out);
            out += last ? "\n" : ",\n";
        }
        out += std::string(static_cast<size_t>(indent), ' ') + "}";
    } else {
        out += "[\n";
        for (size_t i = 0; i < v.size(); ++i) {
            out += pad;
            bool last = i + 1 == v.size();
            Write(v[i], indent + 2, 0, last ? 0 : 1, false, out);
            out += last ? "\n" : ",\n";
        }
        out += std::string(static_cast<size_t>(indent), ' ') + "]";
    }
}

}  // namespace

std::optional<std::string> Format(const std::string& text, std::string* error) {
    Json doc;
    try {
        doc = Json::parse(text);
    } catch (const Json::exception& e) {
        // error may be null when the caller does not want the reason.
        if (error) *error = e.what();
        return std::nullopt;
    }
    std::string out;
    Write(doc, 0, 0, 0, false, out);
    // Added here and not in Write, which calls itself for inner values and must not end them with
    // a line break.
    out += "\n";
    return out;
}

}  // namespace nodefmt

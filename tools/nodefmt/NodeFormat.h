#pragma once
// The one layout of every *.node.json file: two-space indents, keys in the author's order,
// a value on one line when it fits in the line width and is not a node (an object with
// "children"), one member per line otherwise. Formatting a formatted file changes nothing.
#include <optional>
#include <string>

namespace nodefmt {

constexpr int kLineWidth = 100;

// The formatted text (ending in a newline), or nothing with a reason when `text` is not JSON.
std::optional<std::string> Format(const std::string& text, std::string* error);

}  // namespace nodefmt

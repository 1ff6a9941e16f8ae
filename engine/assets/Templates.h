#pragma once
// Builds scene objects from node templates. The new root is named after the asset plus
// "(Clone)" and keeps the template's local placement under `parent`. Components are made
// through the engine's type registry; their settings, references and event bindings are
// applied before any of them wakes (the tree is activated last), so Awake sees them.
#include <string>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/core/Engine.h"

namespace engine {

// Every problem is reported (unknown type or field, a reference or binding that does not
// resolve, a value of the wrong shape); what could be built is kept.
Node* Instantiate(Engine& engine, const TemplateAsset& asset, Node* parent,
                  std::vector<std::string>* errors = nullptr);

// Resolves a template path from `from`: "" self, ".." parent, "a/b" children by name,
// "/a" from `root`.
Node* ResolveNodePath(Node* from, Node* root, const std::string& path);

}  // namespace engine

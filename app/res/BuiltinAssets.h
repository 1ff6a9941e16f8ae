#pragma once
// Assets drawn or synthesised by code at load time, so the store needs no binary art:
// the default avatar and the short effect sounds. Each is added only when the store has
// no asset of that name.
#include <vector>

#include "engine/assets/Asset.h"

// The default avatar: a soft circle with a head-and-shoulders figure, size x size pixels.
engine::ImagePtr DrawDefaultAvatar(const std::string& name, int size);
std::vector<engine::AssetPtr> MakeBuiltinAssets();

/*
 * Keeps a fixed table of 32 layer names and translates between names, indices and bit masks, with
 * GetMask resolving its names through NameToLayer.
 */
#include "engine/core/Layers.h"

namespace engine {

LayerTable::LayerTable() {
    names_[0] = "Default";
    names_[1] = "TransparentFX";
    names_[2] = "Ignore Raycast";
    names_[4] = "Water";
    names_[5] = "UI";
}

void LayerTable::SetName(int layer, std::string name) {
    if (layer >= 0 && layer < kCount) names_[static_cast<std::size_t>(layer)] = std::move(name);
}

const std::string& LayerTable::LayerToName(int layer) const {
    static const std::string kNone;
    if (layer < 0 || layer >= kCount) return kNone;
    return names_[static_cast<std::size_t>(layer)];
}

int LayerTable::NameToLayer(std::string_view name) const {
    // Unnamed slots hold empty strings, so an empty query would otherwise match the first of them,
    // slot 3 by default.
    if (name.empty()) return -1;
    for (int i = 0; i < kCount; ++i)
        if (names_[static_cast<std::size_t>(i)] == name) return i;
    return -1;
}

std::uint32_t LayerTable::GetMask(std::initializer_list<std::string_view> names) const {
    std::uint32_t mask = 0;
    for (auto n : names) {
        int l = NameToLayer(n);
        // The unsigned 1u lets layer 31 set the top bit; "Water" and "UI" together give 0x30.
        if (l >= 0) mask |= 1u << l;
    }
    return mask;
}

}  // namespace engine

#pragma once
// Names of the 32 pick layers (name <-> index). Defaults: 0 "Default",
// 1 "TransparentFX", 2 "Ignore Raycast", 4 "Water", 5 "UI".

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace engine {

class LayerTable {
public:
    static constexpr int kCount = 32;
    LayerTable();

    void SetName(int layer, std::string name);        // ignored outside 0-31
    const std::string& LayerToName(int layer) const;  // "" when unnamed or out of range
    int NameToLayer(std::string_view name) const;     // -1 when unknown
    // Bit mask of the named layers; unknown names add nothing.
    std::uint32_t GetMask(std::initializer_list<std::string_view> names) const;

private:
    std::array<std::string, kCount> names_;
};

}  // namespace engine

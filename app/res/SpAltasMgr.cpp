/*
 * Resolves the scene's atlas names once at start, then finds sprites across the loaded atlases or
 * in one named atlas.
 */
#include "app/res/SpAltasMgr.h"

#include "app/res/ResourcesManager.h"

void SpAltasMgr::Start() {
    ResourcesManager* res = ResourcesManager::Instance();
    if (!res) return;
    for (const auto& name : altaNames) {
        auto a = std::dynamic_pointer_cast<engine::AtlasAsset>(res->GetResByName(name));
        if (a) atlas.push_back({a, name});
    }
}

std::optional<engine::Sprite> SpAltasMgr::GetSpriteByName(const std::string& name) {
    // The search follows altaNames order, so a sprite name found in two atlases comes from the
    // earlier one.
    for (const auto& a : atlas)
        if (auto s = a.spAtlas->GetSprite(name)) return s;
    return std::nullopt;
}

std::optional<engine::Sprite> SpAltasMgr::GetSprite(const std::string& name,
                                                    const std::string& altasName) {
    for (const auto& a : atlas)
        if (a.atlasName == altasName) return a.spAtlas->GetSprite(name);
    return std::nullopt;
}

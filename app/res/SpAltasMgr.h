#pragma once
// Sprite atlases by name, looked up in the asset registry when the manager starts.
#include <optional>
#include <string>
#include <vector>

#include "app/core/ComponentSingleton.h"
#include "engine/assets/Asset.h"

struct SpAltas {
    std::shared_ptr<engine::AtlasAsset> spAtlas;
    std::string atlasName;
};

class SpAltasMgr : public ComponentSingleton<SpAltasMgr> {
public:
    std::vector<std::string> altaNames;  // assigned in the scene
    std::vector<SpAltas> atlas;

    std::optional<engine::Sprite> GetSpriteByName(const std::string& name);
    std::optional<engine::Sprite> GetSprite(const std::string& name, const std::string& altasName);

protected:
    void Awake() override {}  // lives and dies with the scene object that carries it
    void Start() override;
};

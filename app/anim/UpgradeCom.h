// A level-up look switch: level `index` shows its own object, either one placed in the
// template beforehand (Static: sceneObjs) or one taken from the object pool under this node
// (Dynamic: resNames). Without overlay the lower levels' objects are hidden.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Node.h"

enum class UpgradeType : int { Static = 0, Dynamic = 1 };

class UpgradeCom : public engine::Component {
public:
    using Complete = std::function<void(engine::Node*)>;

    UpgradeType upgradeType = UpgradeType::Static;
    std::vector<engine::Handle<engine::Node>> sceneObjs;  // one per level
    std::vector<std::string> resNames;                    // one per level

    // Called with the object a level shows. The id removes it again.
    int AddComplete(Complete fn);
    void RemoveComplete(int id);

    // False when there is no such level (or its object cannot be made).
    bool UpdateCom(int index, bool overlay);
    virtual bool StaticUpdate(int index, bool overlay);
    virtual bool DynamicUpdate(int index, bool overlay);

private:
    void Notify(engine::Node* shown);
    std::vector<std::pair<int, Complete>> complete_;
    int nextId_ = 1;
};

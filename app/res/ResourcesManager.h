#pragma once
// The app's asset registry: every asset loaded once and looked up by its own name, plus the
// loaders for the built-in store (the assets/ folder) and for bundle files (zip archives).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/ComponentSingleton.h"
#include "app/res/Loaders.h"
#include "engine/assets/Asset.h"

namespace engine {
class Node;
}

struct ResInfo {
    std::string fileName;  // last path segment it was loaded from, or empty
    AssetPtr res;
};

class ResourcesManager : public ComponentSingleton<ResourcesManager> {
public:
    AssetPtr headIcon;                  // default avatar (drawn at load when the store has none)
    std::vector<AssetPtr> messageType;  // one icon per system-message kind
    AssetBundelLoader bundelLoader;
    ResourcesLoader resourcesLoader;

    void LoadRes(LoaderType loaderType, const std::string& path);
    void LoadResAsync(LoaderType loaderType, const std::string& path);
    void LoadAll(LoaderType loaderType, const std::string& path);

    void AddRes(const std::string& fileName, const std::vector<AssetPtr>& res);
    void AddRes(const std::string& fileName, const AssetPtr& res);
    void RemoveRes(const std::string& fileName);
    AssetPtr GetResByName(const std::string& name);
    // A new scene object from the template `name` under `parent` (null: scene root),
    // named name + "(Clone)"; null when there is no such template.
    engine::Node* GetObjInstance(const std::string& name, engine::Node* parent);

    // Registered asset as a given kind, or null (no error line when missing of that kind).
    template <typename A>
    std::shared_ptr<A> GetRes(const std::string& name) {
        return std::dynamic_pointer_cast<A>(GetResByName(name));
    }
    size_t Count() const;
    // resPool: created on the first AddRes and shared by every instance of the manager,
    // so a manager made again after a scene change still finds what was loaded at boot.
    std::map<std::string, ResInfo>* Pool() const;
    static void ResetRegistry();  // tests

protected:
    void Awake() override;  // the singleton's own creation hook is replaced by an empty one

private:
    // Registers the app's template types, points the loaders at the engine's asset folder
    // and lets images find sprites here; done once, before the first load.
    void Prepare();
};

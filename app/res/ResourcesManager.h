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
#include "engine/core/Subsystem.h"

namespace engine {
class Engine;
class Node;
}  // namespace engine

struct ResInfo {
    std::string fileName;  // last path segment it was loaded from, or empty
    AssetPtr res;
};

// One app's loaded assets, owned by its engine context: a manager made again after a scene
// change still finds what was loaded at boot, and another app in the same process never
// sees them. Shared with the template and sprite lookups, which may outlive the subsystem.
class AssetPool : public engine::Subsystem {
public:
    using Entries = std::map<std::string, ResInfo>;
    std::shared_ptr<Entries> entries = std::make_shared<Entries>();
};

// The context's pool, added on first use.
AssetPool& AssetPoolOf(engine::Engine& engine);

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
    // The same lookup in an engine's pool, for callers without the manager at hand.
    static AssetPtr GetResByName(engine::Engine& engine, const std::string& name);
    // A new scene object from the template `name` under `parent` (null: scene root),
    // named name + "(Clone)"; null when there is no such template.
    engine::Node* GetObjInstance(const std::string& name, engine::Node* parent);

    // Registered asset as a given kind, or null (no error line when missing of that kind).
    template <typename A>
    std::shared_ptr<A> GetRes(const std::string& name) {
        return std::dynamic_pointer_cast<A>(GetResByName(name));
    }
    size_t Count() const;
    // The engine context's pool (see AssetPool).
    std::map<std::string, ResInfo>* Pool() const;

protected:
    void Awake() override;  // the singleton's own creation hook is replaced by an empty one

private:
    // Points the loaders at the engine's asset folder and lets templates and images find
    // their assets in the pool; done once, before the first load. The template types are
    // the composition root's to register, before any template is made.
    void Prepare();
};

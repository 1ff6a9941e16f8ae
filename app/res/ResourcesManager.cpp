/*
 * Fills one pool per engine with loaded assets and answers lookups by asset name. Loads run
 * through one of two loaders, whose callback lands in AddRes; the pool keeps the first asset of
 * each name. Prepare comes ahead of loading and instantiating, and connects the template library
 * and the UI's sprite lookup to the same pool.
 */
#include "app/res/ResourcesManager.h"

#include "app/core/Log.h"
#include "app/res/BuiltinAssets.h"
#include "engine/assets/TemplateLibrary.h"
#include "engine/assets/Templates.h"
#include "engine/core/Engine.h"
#include "engine/platform/Platform.h"
#include "engine/ui/UISystem.h"

namespace {
// Treats both slash kinds alike: "ui\icons/a.png" gives "a.png", and a path that ends in a slash
// gives an empty string.
std::string LastSegment(const std::string& fileName) {
    std::string s = fileName;
    for (char& c : s)
        if (c == '\\') c = '/';
    auto slash = s.find_last_of('/');
    return slash == std::string::npos ? s : s.substr(slash + 1);
}
}  // namespace

AssetPool& AssetPoolOf(engine::Engine& engine) {
    if (auto* p = engine.GetSubsystem<AssetPool>()) return *p;
    return engine.AddSubsystem<AssetPool>();
}

void ResourcesManager::Awake() {}

// Called again before each load, so every step first checks whether its work is done. A root that
// was set beforehand is kept, and a UI system that appears later gets its resolver on the next
// call.
void ResourcesManager::Prepare() {
    engine::Engine& e = engine();
    if (resourcesLoader.root.empty()) resourcesLoader.root = e.platform().assetPath();
    if (bundelLoader.root.empty()) bundelLoader.root = e.platform().assetPath();
    // The lambdas below hold this shared pointer and not the manager, so they keep working after
    // the manager is gone.
    std::shared_ptr<AssetPool::Entries> pool = AssetPoolOf(e).entries;
    if (!e.GetSubsystem<engine::TemplateLibrary>()) {
        e.AddSubsystem<engine::TemplateLibrary>([pool](std::string_view name) -> AssetPtr {
            auto it = pool->find(std::string(name));
            return it == pool->end() ? nullptr : it->second.res;
        });
    }
    if (auto* ui = e.GetSubsystem<engine::UISystem>(); ui && !ui->spriteResolver) {
        ui->spriteResolver = [pool](const std::string& name) -> std::optional<engine::Sprite> {
            // The part before the first slash is the pool key: "faces/smile" asks the atlas
            // "faces" for "smile", while plain "faces" gives the atlas's whole image. For a plain
            // image the part after the slash is ignored.
            auto slash = name.find('/');
            auto it = pool->find(slash == std::string::npos ? name : name.substr(0, slash));
            if (it == pool->end()) return std::nullopt;
            if (auto atlas = std::dynamic_pointer_cast<engine::AtlasAsset>(it->second.res))
                return slash == std::string::npos ? engine::WholeSprite(atlas->image)
                                                  : atlas->GetSprite(name.substr(slash + 1));
            if (auto img = std::dynamic_pointer_cast<engine::ImageAsset>(it->second.res))
                return engine::WholeSprite(img);
            return std::nullopt;
        };
    }
}

std::map<std::string, ResInfo>* ResourcesManager::Pool() const {
    return AssetPoolOf(engine()).entries.get();
}

void ResourcesManager::LoadRes(LoaderType loaderType, const std::string& path) {
    Prepare();
    // Capturing this is enough here, since the loader runs the callback before Load returns.
    auto done = [this](const std::string& p, const std::vector<AssetPtr>& res) { AddRes(p, res); };
    if (loaderType == LoaderType::Resources)
        resourcesLoader.Load(path, done);
    else if (loaderType == LoaderType::AssetBundel)
        bundelLoader.Load(path, done);
}

void ResourcesManager::LoadResAsync(LoaderType loaderType, const std::string& path) {
    Prepare();
    // The callback runs in a later frame, when the manager may have been destroyed; the handle
    // then yields null and the loaded assets are dropped.
    engine::Handle<ResourcesManager> self(this);
    auto done = [self](const std::string& p, const std::vector<AssetPtr>& res) {
        if (ResourcesManager* m = self.Get()) m->AddRes(p, res);
    };
    if (loaderType == LoaderType::Resources)
        StartRoutine(resourcesLoader.LoadAsync(path, done));
    else if (loaderType == LoaderType::AssetBundel)
        StartRoutine(bundelLoader.LoadAsync(path, done));
}

void ResourcesManager::LoadAll(LoaderType loaderType, const std::string& path) {
    Prepare();
    auto done = [this](const std::string& p, const std::vector<AssetPtr>& res) { AddRes(p, res); };
    if (loaderType == LoaderType::Resources) {
        // Has to come before the built-in assets: the callback fills the pool before this returns,
        // and later assets cannot replace a name already there.
        resourcesLoader.LoadAll(path, done);
        // What the store does not ship is drawn by code; the store's own assets win.
        AddRes("", MakeBuiltinAssets());
        // An icon assigned earlier is left alone.
        if (!headIcon) headIcon = GetResByName("headIcon");
    } else if (loaderType == LoaderType::AssetBundel) {
        bundelLoader.LoadAll(path, done);
    }
}

void ResourcesManager::AddRes(const std::string& fileName, const std::vector<AssetPtr>& res) {
    std::string last = LastSegment(fileName);
    for (const auto& a : res) AddRes(last, a);
}

void ResourcesManager::AddRes(const std::string& fileName, const AssetPtr& res) {
    if (!res) return;
    // The first asset of a name wins.
    Pool()->try_emplace(res->name(), ResInfo{fileName, res});
}

void ResourcesManager::RemoveRes(const std::string& fileName) {
    // The argument is compared with the pool's keys, which are asset names. Only the pool's
    // reference goes; other holders keep the asset alive.
    if (Pool()->erase(fileName) == 0) Log::Print("无法移除一个不存在的资源列表:" + fileName);
}

AssetPtr ResourcesManager::GetResByName(const std::string& name) {
    return GetResByName(engine(), name);
}

AssetPtr ResourcesManager::GetResByName(engine::Engine& engine, const std::string& name) {
    auto* pool = AssetPoolOf(engine).entries.get();
    if (auto it = pool->find(name); it != pool->end()) return it->second.res;
    Log::PrintErr("查找资源失败：res:" + name);
    return nullptr;
}

// A missing name logs twice, once in the lookup and once here, while an asset that is not a
// template returns null silently. Errors during instantiation are logged, and whatever node came
// back is still returned.
engine::Node* ResourcesManager::GetObjInstance(const std::string& name, engine::Node* parent) {
    AssetPtr a = GetResByName(name);
    if (!a) {
        Log::PrintErr("不能实例化空的资源：res:" + name);
        return nullptr;
    }
    auto tmpl = std::dynamic_pointer_cast<engine::TemplateAsset>(a);
    if (!tmpl) return nullptr;
    // Assets can also arrive through AddRes without any load, so the template lookup may not be in
    // place yet.
    Prepare();
    std::vector<std::string> errors;
    engine::Node* n = engine::Instantiate(engine(), *tmpl, parent, &errors);
    for (const auto& e : errors) Log::PrintErr(e);
    return n;
}

size_t ResourcesManager::Count() const {
    return Pool()->size();
}

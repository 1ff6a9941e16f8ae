#pragma once
// The two asset loaders behind ResourcesManager: the built-in store (the asset folder) and
// bundle files (zip archives under the shipped-files folder).
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/core/Routine.h"

namespace engine {
class Engine;
}

using AssetPtr = engine::AssetPtr;

enum class LoaderType { AssetBundel = 0, Resources = 1 };

using LoadComplete = std::function<void(const std::string& path, const std::vector<AssetPtr>& res)>;

// What a bundle loader's LoadAll raises: bundles are only read whole, by file.
class NotImplementedError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class LoaderBase {
public:
    virtual ~LoaderBase() = default;
    virtual void Load(const std::string& path, LoadComplete loadComplete) = 0;
    virtual engine::Routine LoadAsync(std::string path, LoadComplete loadComplete) = 0;
    virtual void LoadAll(const std::string& path, LoadComplete loadComplete) = 0;

    // The folder the loader reads from; ResourcesManager sets the engine's asset folder.
    std::string root;

protected:
    std::string Root() const;
};

// The built-in store. `path` is relative to the store, with or without the file's
// extension; LoadAll of "" loads the whole store except the settings folder.
class ResourcesLoader : public LoaderBase {
public:
    void Load(const std::string& path, LoadComplete loadComplete) override;
    engine::Routine LoadAsync(std::string path, LoadComplete loadComplete) override;
    void LoadAll(const std::string& path, LoadComplete loadComplete) override;
};

// A bundle is a zip archive at root + path (simple concatenation, so path starts with "/").
class AssetBundelLoader : public LoaderBase {
public:
    void Load(const std::string& path, LoadComplete loadComplete) override;
    engine::Routine LoadAsync(std::string path, LoadComplete loadComplete) override;
    void LoadAll(const std::string& path, LoadComplete loadComplete) override;  // throws
};

/*
 * Resolves paths to assets in two places, a folder store and zip archives, and hands the result to
 * a callback. Both loaders build their source afresh for each call, collect assets into a list and
 * log the errors they meet. A load that finds nothing still calls back, with an empty list, so a
 * caller learns of failure from that list and not from a return value.
 */
#include "app/res/Loaders.h"

#include "app/core/Log.h"
#include "engine/assets/AssetRegistry.h"

namespace {
bool InSettings(const std::string& path) {
    return path.rfind("settings/", 0) == 0;
}

// "ui/TipPanel" finds "ui/TipPanel.node.json"; an exact file name wins.
std::string FindInStore(const engine::AssetSource& src, const std::string& path) {
    // Leading slashes go because the paths are compared with store names, which are relative; a
    // path of slashes alone finds nothing.
    std::string p = path;
    while (!p.empty() && p.front() == '/') p.erase(p.begin());
    if (p.empty()) return {};
    std::string found;
    for (const auto& f : src.List("")) {
        if (InSettings(f)) continue;
        if (f == p) return f;
        // The search for the dot starts at the last slash, so a dot in a folder name is not taken
        // for an extension. In "ui/TipPanel.node.json" the slash is at 2 and the first dot at 11,
        // which leaves "ui/TipPanel".
        auto dot = f.find('.', f.find_last_of('/') == std::string::npos ? 0 : f.find_last_of('/'));
        // The first stem match is only remembered, because an exact name may still follow in the
        // listing.
        if (found.empty() && dot != std::string::npos && f.substr(0, dot) == p) found = f;
    }
    return found;
}

void Report(const std::vector<std::string>& errors) {
    for (const auto& e : errors) Log::PrintErr(e);
}
}  // namespace

std::string LoaderBase::Root() const {
    return root.empty() ? std::string("assets") : root;
}

void ResourcesLoader::Load(const std::string& path, LoadComplete loadComplete) {
    engine::FolderSource src(Root());
    std::vector<AssetPtr> out;
    std::string file = FindInStore(src, path);
    std::string error;
    // A path that matches no file leaves error empty, so nothing is logged for it.
    if (!file.empty())
        if (AssetPtr a = engine::LoadAsset(src, file, &error)) out.push_back(std::move(a));
    if (!error.empty()) Log::PrintErr(error);
    if (loadComplete) loadComplete(path, out);
}

// The path is taken by value because the routine's frame must own it across the suspension. The
// loader itself is used after resuming and has to exist until then.
engine::Routine ResourcesLoader::LoadAsync(std::string path, LoadComplete loadComplete) {
    co_await engine::NextFrame{};
    Load(path, std::move(loadComplete));
}

void ResourcesLoader::LoadAll(const std::string& path, LoadComplete loadComplete) {
    engine::FolderSource src(Root());
    std::vector<AssetPtr> out;
    std::vector<std::string> errors;
    for (const auto& f : src.List(path)) {
        if (InSettings(f)) continue;  // the app's settings are not assets
        // One error string per file: a file that fails is noted and the rest still load.
        std::string error;
        if (AssetPtr a = engine::LoadAsset(src, f, &error))
            out.push_back(std::move(a));
        else if (!error.empty())
            errors.push_back(error);
    }
    Report(errors);
    if (loadComplete) loadComplete(path, out);
}

void AssetBundelLoader::Load(const std::string& path, LoadComplete loadComplete) {
    Log::Verbose("加载" + path);
    std::string error;
    auto zip = engine::ZipSource::Open(Root() + path, &error);
    std::vector<AssetPtr> out;
    if (!zip) {
        Log::PrintErr("加载" + path + "失败：" + error);
    } else {
        std::vector<std::string> errors;
        out = engine::LoadAssets(*zip, "", &errors);
        Report(errors);
    }
    if (loadComplete) loadComplete(path, out);
}

engine::Routine AssetBundelLoader::LoadAsync(std::string path, LoadComplete loadComplete) {
    std::string error;
    auto zip = engine::ZipSource::Open(Root() + path, &error);
    co_await engine::NextFrame{};  // opened; the assets come in the next frame
    std::vector<AssetPtr> out;
    if (!zip) {
        Log::PrintErr("加载" + path + "失败：" + error);
    } else {
        std::vector<std::string> errors;
        out = engine::LoadAssets(*zip, "", &errors);
        Report(errors);
    }
    co_await engine::NextFrame{};
    if (loadComplete) loadComplete(path, out);
}

// Throws before touching the callback, so a caller waiting for completion never gets it.
void AssetBundelLoader::LoadAll(const std::string&, LoadComplete) {
    throw NotImplementedError("AssetBundelLoader.LoadAll is not implemented");
}

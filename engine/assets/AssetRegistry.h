#pragma once
// Assets by name. Loading turns files into assets by their extension:
//   *.node.json  node template        *.png   image (an atlas when <stem>.atlas.json is beside it)
//   *.txt        text                 *.json  data (materials and other settings)
//   *.wav *.ogg  sound                others  skipped
// The first asset registered under a name wins; names are file stems, so they must be
// unique across the store.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/assets/AssetSource.h"

namespace engine {

// Loads one file (an atlas's PNG brings its frame list along). Null with an error for a
// broken file, null without one for a file that is not an asset.
AssetPtr LoadAsset(const AssetSource& source, const std::string& path, std::string* error);
// Every asset below prefix, in path order; broken files are reported and skipped.
std::vector<AssetPtr> LoadAssets(const AssetSource& source, const std::string& prefix,
                                 std::vector<std::string>* errors);
// PNG (or any SDL_image format) bytes to pixels.
bool DecodeImage(const std::vector<uint8_t>& bytes, Image& out, std::string* error);

class AssetRegistry {
public:
    // False (and nothing changes) when the name is taken.
    bool Add(AssetPtr asset);
    bool Remove(std::string_view name);
    AssetPtr Find(std::string_view name) const;
    template <class T>
    std::shared_ptr<T> Get(std::string_view name) const {
        return std::dynamic_pointer_cast<T>(Find(name));
    }
    // An image asset as a whole sprite, or "atlas/frame".
    std::optional<Sprite> FindSprite(std::string_view name) const;
    size_t size() const { return assets_.size(); }
    std::vector<std::string> names() const;
    // Loads and adds every asset below prefix; returns how many were added.
    size_t LoadAll(const AssetSource& source, const std::string& prefix,
                   std::vector<std::string>* errors);

private:
    std::map<std::string, AssetPtr, std::less<>> assets_;
};

}  // namespace engine

#pragma once
// Loaded assets. Each is registered under its file's stem; the kinds the asset store holds.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets/NodeTemplate.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"

namespace engine {

class Asset {
public:
    explicit Asset(std::string name) : name_(std::move(name)) {}
    virtual ~Asset() = default;
    const std::string& name() const { return name_; }

private:
    std::string name_;
};
using AssetPtr = std::shared_ptr<Asset>;

class TextAsset : public Asset {
public:
    TextAsset(std::string name, std::string text) : Asset(std::move(name)), text(std::move(text)) {}
    std::string text;
};

// A picture. The renderer's texture is made on first draw and kept here; `textureOwner` is
// the id of the renderer that made it, so a second renderer (tests) uploads its own.
class ImageAsset : public Asset {
public:
    ImageAsset(std::string name, Image img) : Asset(std::move(name)), image(std::move(img)) {}
    int width() const { return image.width; }
    int height() const { return image.height; }
    Image image;
    mutable TextureId texture;
    mutable uint64_t textureOwner = 0;  // Renderer::id(); 0: none yet
};
using ImagePtr = std::shared_ptr<ImageAsset>;

// A part of an image: the thing an image widget shows. Pixels, top-left origin.
struct Sprite {
    std::string name;
    ImagePtr image;
    int x = 0, y = 0, w = 0, h = 0;
    bool Valid() const { return image != nullptr && w > 0 && h > 0; }
};

// An image with a frame list (name -> pixel rectangle).
class AtlasAsset : public Asset {
public:
    AtlasAsset(std::string name, ImagePtr image)
        : Asset(std::move(name)), image(std::move(image)) {}
    ImagePtr image;
    std::map<std::string, Sprite> frames;
    std::optional<Sprite> GetSprite(const std::string& frame) const;
};

struct TemplateExpansion;

class TemplateAsset : public Asset {
public:
    TemplateAsset(std::string name, TemplateNode root)
        : Asset(std::move(name)), root(std::move(root)) {}
    TemplateNode root;
    nlohmann::json source;        // the document, when made from one
    bool needsExpansion = false;  // `root` is empty until a library expands `source`
    mutable std::shared_ptr<TemplateExpansion> expansion;  // the library's cache
};

// A template document as an asset: parsed now when it stands alone, kept for expansion
// when it instances other templates or names theme values. Null with a reason when broken.
std::shared_ptr<TemplateAsset> MakeTemplateAsset(std::string name, const nlohmann::json& doc,
                                                 std::string* error);

// Materials and other JSON data assets.
class JsonAsset : public Asset {
public:
    JsonAsset(std::string name, nlohmann::json data)
        : Asset(std::move(name)), data(std::move(data)) {}
    nlohmann::json data;
};

// Encoded sound (WAV/OGG bytes); decoded by the audio player.
class AudioAsset : public Asset {
public:
    AudioAsset(std::string name, std::vector<uint8_t> data)
        : Asset(std::move(name)), bytes(std::move(data)) {}
    std::vector<uint8_t> bytes;
    mutable std::shared_ptr<void> decoded;  // the mixer's chunk, made on first play
};

// A sprite covering a whole image asset.
Sprite WholeSprite(const ImagePtr& image);

}  // namespace engine

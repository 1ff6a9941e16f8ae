/*
 * Turns the files of an AssetSource into typed assets and keeps them in a map by name. LoadAll
 * works through LoadAssets, which calls LoadAsset once per listed path; the extension picks the
 * parser or decoder there, and the results pass through Add, which refuses a name already held. A
 * file reported as broken is left out and its message collected while the remaining paths still
 * load. FindSprite later resolves a name, or an atlas and frame pair, against the same map.
 */
#include "engine/assets/AssetRegistry.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

#include "engine/assets/TemplateLibrary.h"

namespace engine {

std::optional<Sprite> AtlasAsset::GetSprite(const std::string& frame) const {
    auto it = frames.find(frame);
    if (it == frames.end()) return std::nullopt;
    return it->second;
}

// A document that needs expansion is stored with an empty root and the needsExpansion flag,
// without going through the node parser, so mistakes in its keys are not reported here. Any other
// document is parsed at once and gives null with the parser's message on failure. Both kinds keep
// the original JSON in source.
std::shared_ptr<TemplateAsset> MakeTemplateAsset(std::string name, const nlohmann::json& doc,
                                                 std::string* error) {
    std::shared_ptr<TemplateAsset> t;
    if (NeedsExpansion(doc)) {
        // This path skips ParseNodeTemplateJson, which would otherwise refuse a non-object, so the
        // check is made here.
        if (!doc.is_object()) {
            if (error) *error = "a template must be an object";
            return nullptr;
        }
        t = std::make_shared<TemplateAsset>(std::move(name), TemplateNode{});
        t->needsExpansion = true;
    } else {
        auto root = ParseNodeTemplateJson(doc, error);
        if (!root) return nullptr;
        t = std::make_shared<TemplateAsset>(std::move(name), std::move(*root));
    }
    t->source = doc;
    return t;
}

// A null image gives a default Sprite instead of failing; x and y are left at the Sprite's
// defaults.
Sprite WholeSprite(const ImagePtr& image) {
    Sprite s;
    if (!image) return s;
    s.name = image->name();
    s.image = image;
    s.w = image->width();
    s.h = image->height();
    return s;
}

// Writes to out only after every step has succeeded, so a failed decode leaves the caller's image
// as it was.
bool DecodeImage(const std::vector<uint8_t>& bytes, Image& out, std::string* error) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    // The 1 hands rw over to IMG_Load_RW, which closes it even when decoding fails; closing it
    // here as well would free it twice.
    SDL_Surface* loaded = rw ? IMG_Load_RW(rw, 1) : nullptr;
    if (!loaded) {
        if (error) *error = IMG_GetError();
        return false;
    }
    // RGBA32 means the bytes lie as R, G, B, A on any endianness, and gives the four bytes per
    // pixel that the copy below counts on.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) {
        if (error) *error = SDL_GetError();
        return false;
    }
    Image img(rgba->w, rgba->h);
    SDL_LockSurface(rgba);
    // Copied row by row because SDL may pad rows: pitch can exceed w * 4, while the target is
    // packed. For a width of 3, row 2 goes to byte 24 of the target but is read from 2 * pitch.
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(img.rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(rgba->w) * 4,
                    static_cast<const uint8_t*>(rgba->pixels) +
                        static_cast<size_t>(y) * static_cast<size_t>(rgba->pitch),
                    static_cast<size_t>(rgba->w) * 4);
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    out = std::move(img);
    return true;
}

namespace {
// "ui/icons.png" with "icons.atlas.json" gives "ui/icons.atlas.json"; a path without a slash gives
// the bare file name.
std::string Sibling(const std::string& path, const std::string& fileName) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? fileName : path.substr(0, slash + 1) + fileName;
}

// Needs atlas.image to be set, since frames are checked against its size. A bad frame does not end
// the loop: good ones are still added and error holds the last bad one. The caller drops the whole
// atlas when this returns false.
bool ReadAtlasFrames(const nlohmann::json& j, AtlasAsset& atlas, std::string* error) {
    // {"frames": {"name": {"x":0,"y":0,"w":10,"h":10}, ...}} or a list with "name".
    if (!j.is_object() || !j.contains("frames")) {
        if (error) *error = "an atlas needs \"frames\"";
        return false;
    }
    auto add = [&](const std::string& name, const nlohmann::json& f) {
        if (!f.is_object()) return false;
        Sprite s;
        s.name = name;
        s.image = atlas.image;
        // Missing fields read as 0: a frame without x or y starts at the image's edge, but one
        // without w or h is refused by the size check.
        s.x = f.value("x", 0);
        s.y = f.value("y", 0);
        s.w = f.value("w", 0);
        s.h = f.value("h", 0);
        if (s.w <= 0 || s.h <= 0 || s.x < 0 || s.y < 0 || s.x + s.w > atlas.image->width() ||
            s.y + s.h > atlas.image->height())
            return false;
        // In the list form a repeated name replaces the earlier frame.
        atlas.frames[name] = s;
        return true;
    };
    const auto& frames = j["frames"];
    bool ok = true;
    if (frames.is_object()) {
        for (auto it = frames.begin(); it != frames.end(); ++it)
            if (!add(it.key(), it.value())) {
                ok = false;
                if (error) *error = "frame \"" + it.key() + "\" lies outside the image";
            }
    } else if (frames.is_array()) {
        for (const auto& f : frames) {
            // An entry that is not an object gets an empty name, which the next test refuses.
            std::string name = f.is_object() ? f.value("name", std::string()) : std::string();
            if (name.empty() || !add(name, f)) {
                ok = false;
                if (error) *error = "frame \"" + name + "\" is unnamed or lies outside the image";
            }
        }
    } else {
        ok = false;
        if (error) *error = "\"frames\" must be an object or an array";
    }
    return ok;
}
}  // namespace

AssetPtr LoadAsset(const AssetSource& source, const std::string& path, std::string* error) {
    std::string ext = AssetExtension(path);
    std::string stem = AssetStem(path);
    // Puts the path before the reason. LoadAssets takes a null result with an empty error as a
    // file to skip silently, so a real failure has to return through here.
    auto fail = [&](const std::string& why) -> AssetPtr {
        if (error) *error = path + ": " + why;
        return nullptr;
    };
    // The extension starts at the file name's first dot and is lowercased: "Icon.PNG" matches
    // "png", while "panel.v2.json" yields "v2.json" and is skipped.
    bool known = ext == "node.json" || ext == "png" || ext == "txt" || ext == "json" ||
                 ext == "mat.json" || ext == "wav" || ext == "ogg";
    if (!known || stem.empty()) return nullptr;  // atlas.json is read with its PNG
    auto bytes = source.Read(path);
    if (!bytes) return fail("cannot be read");
    std::string text(bytes->begin(), bytes->end());
    if (ext == "node.json") {
        // With exceptions turned off by the last argument, bad text comes back as a discarded
        // value.
        auto doc = nlohmann::json::parse(text, nullptr, false);
        if (doc.is_discarded()) return fail("not valid JSON");
        std::string why;
        auto t = MakeTemplateAsset(stem, doc, &why);
        if (!t) return fail(why);
        return t;
    }
    if (ext == "png") {
        Image img;
        std::string why;
        if (!DecodeImage(*bytes, img, &why)) return fail(why);
        auto image = std::make_shared<ImageAsset>(stem, std::move(img));
        auto atlasBytes = source.Read(Sibling(path, stem + ".atlas.json"));
        // No frame list beside the PNG means a plain image. Once a list is found, though, a
        // mistake in it fails the whole PNG instead of falling back to this.
        if (!atlasBytes) return image;
        auto j = nlohmann::json::parse(atlasBytes->begin(), atlasBytes->end(), nullptr, false);
        if (j.is_discarded()) return fail("its atlas frame list is not valid JSON");
        auto atlas = std::make_shared<AtlasAsset>(stem, image);
        if (!ReadAtlasFrames(j, *atlas, &why)) return fail(why);
        return atlas;
    }
    if (ext == "txt") return std::make_shared<TextAsset>(stem, std::move(text));
    if (ext == "json" || ext == "mat.json") {
        auto j = nlohmann::json::parse(text, nullptr, false);
        if (j.is_discarded()) return fail("not valid JSON");
        return std::make_shared<JsonAsset>(stem, std::move(j));
    }
    // Only wav and ogg get this far; their bytes are handed over still encoded, and the player
    // decodes them when a clip is played.
    return std::make_shared<AudioAsset>(stem, std::move(*bytes));
}

std::vector<AssetPtr> LoadAssets(const AssetSource& source, const std::string& prefix,
                                 std::vector<std::string>* errors) {
    std::vector<AssetPtr> out;
    for (const auto& path : source.List(prefix)) {
        // Fresh for each path, so a message from one file is not reported again for the next.
        std::string error;
        if (AssetPtr a = LoadAsset(source, path, &error))
            out.push_back(std::move(a));
        else if (!error.empty() && errors)
            errors->push_back(error);
    }
    return out;
}

bool AssetRegistry::Add(AssetPtr asset) {
    if (!asset) return false;
    // The name is read before emplace builds the entry; std::move by itself empties nothing, so
    // using asset twice in this call is sound. When the name is taken, the existing entry stays.
    return assets_.emplace(asset->name(), std::move(asset)).second;
}

bool AssetRegistry::Remove(std::string_view name) {
    auto it = assets_.find(name);
    if (it == assets_.end()) return false;
    // Drops only the registry's reference; holders of the shared pointer keep the asset alive.
    assets_.erase(it);
    return true;
}

AssetPtr AssetRegistry::Find(std::string_view name) const {
    auto it = assets_.find(name);
    return it == assets_.end() ? nullptr : it->second;
}

std::optional<Sprite> AssetRegistry::FindSprite(std::string_view name) const {
    // Splits at the first slash: "icons/play" asks atlas "icons" for frame "play", and "icons/a/b"
    // asks it for frame "a/b".
    auto slash = name.find('/');
    if (slash != std::string_view::npos) {
        auto atlas = Get<AtlasAsset>(name.substr(0, slash));
        if (!atlas) return std::nullopt;
        return atlas->GetSprite(std::string(name.substr(slash + 1)));
    }
    AssetPtr a = Find(name);
    if (auto img = std::dynamic_pointer_cast<ImageAsset>(a)) return WholeSprite(img);
    if (auto atlas = std::dynamic_pointer_cast<AtlasAsset>(a)) return WholeSprite(atlas->image);
    return std::nullopt;
}

std::vector<std::string> AssetRegistry::names() const {
    std::vector<std::string> out;
    out.reserve(assets_.size());
    for (const auto& [k, v] : assets_) out.push_back(k);
    return out;
}

// A file whose name is already taken is neither counted nor put in errors. With "b/a.txt" and
// "ui/a.png", path order adds the text as "a", the image is refused, and the result is 1.
size_t AssetRegistry::LoadAll(const AssetSource& source, const std::string& prefix,
                              std::vector<std::string>* errors) {
    size_t added = 0;
    for (auto& a : LoadAssets(source, prefix, errors)) added += Add(std::move(a)) ? 1 : 0;
    return added;
}

}  // namespace engine

#pragma once
// Icons from an icon font: Debian's Material Design icon font (fonts-material-design-icons-
// iconfont), whose glyphs fill the em square, with the names of its glyphs read from the
// package's code point map. An icon is named ("share", "delete") or given as a code point
// in hex ("e80d").
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/render/Color.h"
#include "engine/render/Image.h"

namespace engine {

class IconFont {
public:
    IconFont();
    ~IconFont();
    IconFont(const IconFont&) = delete;
    IconFont& operator=(const IconFont&) = delete;

    // "Material Icons" through fontconfig and its names from the package's map. False with
    // a reason when the package is not installed.
    bool LoadDefault(std::string* error = nullptr);
    // A font file and a map of lines `"name": hex,` (the package's scss variables).
    bool Load(const std::string& fontPath, const std::string& namesPath, std::string* error);
    bool loaded() const;
    size_t nameCount() const { return names_.size(); }

    // The glyph's code point, or 0 when the font has no such icon.
    uint32_t Codepoint(std::string_view name) const;
    // The icon as `px` x `px` straight-alpha pixels in `color` (its em square), or false.
    bool Render(uint32_t codepoint, int px, Color color, Image& out);
    // For the text system's cache: the font at a pixel size (a TTF_Font*), or null.
    void* FontAt(int px);

private:
    std::string path_;
    std::unordered_map<std::string, uint32_t> names_;
    std::unordered_map<int, void*> fonts_;
    bool ttfStarted_ = false;
};

}  // namespace engine

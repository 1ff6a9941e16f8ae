// Text through SDL2_ttf: one CJK-capable font found with fontconfig, rasterised with
// anti-aliasing into textures that are cached by everything that changes the pixels, so
// text that did not change costs a hash look-up per frame. CJK text wraps at any character,
// Latin text at spaces (a word longer than the line is broken where it must); closing
// punctuation never starts a line and a paragraph's last line never holds one character
// alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/Color.h"
#include "engine/render/Renderer.h"
#include "engine/text/IconFont.h"

namespace engine {

enum class TextAlign { Left, Center, Right };

struct TextStyle {
    int size = 28;  // pixel size of the font (as TTF_OpenFont's ptsize)
    Color color = Color::Black();
    int wrapWidth = 0;                  // pixels; 0 = no wrapping (explicit '\n' still breaks)
    TextAlign align = TextAlign::Left;  // of each line inside the block
    float lineSpacing = 1;              // times the font's line skip
    // At most this many lines (0: any); with `ellipsis` the last one kept ends in "…"
    // when text was cut, and a line wider than wrapWidth is shortened to fit.
    int maxLines = 0;
    bool ellipsis = false;
    bool operator==(const TextStyle&) const = default;
};

// One laid-out line: a byte range of the source text and where it sits in the block.
struct TextLine {
    size_t begin = 0, end = 0;  // [begin, end) in the UTF-8 text, without the break itself
    int x = 0;                  // offset from the block's left edge after alignment
    int width = 0;              // including the ellipsis
    bool ellipsis = false;      // "…" is drawn after the range
};

struct TextLayout {
    std::vector<TextLine> lines;
    int width = 0;     // widest line; lines are aligned inside this width
    int height = 0;    // lines * lineHeight
    bool cut = false;  // text was left out (maxLines)
    int lineHeight = 0;
};

// A cached rasterisation. The texture stays valid at least until the next Rasterise call
// that needs to evict; callers re-ask every frame instead of holding it.
struct TextImage {
    TextureId texture;
    int width = 0, height = 0;
};

struct TextCacheStats {
    uint64_t hits = 0, misses = 0, evictions = 0;
    size_t bytes = 0, entries = 0;
};

class TextSystem {
public:
    // byteBudget bounds the cached textures (4 bytes per pixel); least recently used go first.
    explicit TextSystem(Renderer& renderer, size_t byteBudget = 32u << 20);
    ~TextSystem();
    TextSystem(const TextSystem&) = delete;
    TextSystem& operator=(const TextSystem&) = delete;

    // Finds the font with fontconfig: Noto Sans CJK SC first, WenQuanYi Micro Hei next.
    // False (with a reason) when neither is installed; text then measures as empty.
    bool LoadDefaultFont(std::string* error = nullptr);
    bool LoadFont(const std::string& path, int faceIndex, std::string* error = nullptr);
    bool HasFont() const;
    const std::string& FontPath() const;
    int FontFaceIndex() const;

    // Line breaking and alignment without rasterising (caret placement, layout groups).
    TextLayout Layout(std::string_view utf8, const TextStyle& style);
    // Width of a single line (no wrapping) in pixels.
    int MeasureWidth(std::string_view utf8, int size);
    int LineHeight(int size);

    // Cached; nullptr for empty text or no font.
    const TextImage* Rasterise(std::string_view utf8, const TextStyle& style);
    // Drawn with its top-left at (x, y) in renderer pixels, its colour multiplied by tint.
    void Draw(std::string_view utf8, const TextStyle& style, float x, float y,
              Color tint = Color::White());

    // The same pixels as Rasterise, into an image (textures made elsewhere, such as the
    // face of a scene object); false for empty text or no font.
    bool RenderImage(std::string_view utf8, const TextStyle& style, Image& out);

    // Icons from the icon font (IconFont.h), loaded on first use; null for an unknown name
    // or no icon font. The image is px x px, tinted like text.
    const TextImage* RasteriseIcon(std::string_view name, int px, Color color = Color::White());
    IconFont& icons();

    const TextCacheStats& CacheStats() const;
    void ClearCache();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Finds a font file by fontconfig family name; false when only a substitute would match.
bool FindFontFile(const std::string& family, std::string& path, int& faceIndex);

}  // namespace engine

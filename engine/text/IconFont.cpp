/*
 * Turns icon names into code points and code points into square RGBA images, using one icon font
 * file and a text map of its glyph names. Load has to succeed first: until then lookups give 0 and
 * renders fail. Codepoint supplies the number that Render takes, and both rely on FontAt, which
 * opens the file once per pixel size and keeps the handle until the next successful Load or the
 * destructor.
 */
#include "engine/text/IconFont.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

#include "engine/text/Text.h"

namespace engine {

namespace {
// Where Debian puts the package's code point map (its scss variables).
constexpr const char* kDebianNames =
    "/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss";

// Builds the value digit by digit: "e80d" goes 14, 232, 3712, 59405 (0xE80D). Six digits at most
// keep it well inside 32 bits, and `out` is written only on success.
bool ParseHex(std::string_view s, uint32_t& out) {
    if (s.size() < 4 || s.size() > 6) return false;
    uint32_t v = 0;
    for (char c : s) {
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) return false;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    out = v;
    return true;
}
}  // namespace

IconFont::IconFont() {
    ttfStarted_ = TTF_Init() == 0;
}

IconFont::~IconFont() {
    // Fonts must be closed while SDL_ttf is still up. TTF_Quit then balances the constructor's
    // TTF_Init, and only if that succeeded.
    for (auto& [px, f] : fonts_) TTF_CloseFont(static_cast<TTF_Font*>(f));
    if (ttfStarted_) TTF_Quit();
}

bool IconFont::loaded() const {
    return !path_.empty();
}

bool IconFont::LoadDefault(std::string* error) {
    std::string path;
    int face = 0;
    if (!FindFontFile("Material Icons", path, face)) {
        if (error) *error = "no icon font (install fonts-material-design-icons-iconfont)";
        return false;
    }
    return Load(path, kDebianNames, error);
}

bool IconFont::Load(const std::string& fontPath, const std::string& namesPath, std::string* error) {
    if (!ttfStarted_) {
        if (error) *error = std::string("SDL_ttf failed to start: ") + TTF_GetError();
        return false;
    }
    // Opened only to prove that the file is a usable font; FontAt opens it again at the sizes
    // really asked for.
    TTF_Font* probe = TTF_OpenFont(fontPath.c_str(), 24);
    if (!probe) {
        if (error) *error = "cannot open icon font " + fontPath + ": " + TTF_GetError();
        return false;
    }
    TTF_CloseFont(probe);
    std::ifstream in(namesPath);
    if (!in) {
        if (error) *error = "cannot read icon names " + namesPath;
        return false;
    }
    std::unordered_map<std::string, uint32_t> names;
    static const std::regex line(R"re(^\s*"([a-z0-9_]+)"\s*:\s*([0-9a-fA-F]{4,6})\s*,?\s*$)re");
    std::string text;
    std::smatch m;
    while (std::getline(in, text)) {
        uint32_t cp = 0;
        // Lines of another shape are skipped, and a name listed twice keeps its last code point.
        if (std::regex_match(text, m, line) && ParseHex(m[2].str(), cp)) names[m[1].str()] = cp;
    }
    if (names.empty()) {
        if (error) *error = "no icon names in " + namesPath;
        return false;
    }
    // Nothing is changed before this point, so a failed Load leaves the previous font working. The
    // cached handles belong to the old file and are keyed by size alone, so they have to go.
    for (auto& [px, f] : fonts_) TTF_CloseFont(static_cast<TTF_Font*>(f));
    fonts_.clear();
    path_ = fontPath;
    names_ = std::move(names);
    return true;
}

uint32_t IconFont::Codepoint(std::string_view name) const {
    // Names win over hex, since a word like "face" can be both. Hex below 0xE000, such as "beef",
    // gives 0.
    if (auto it = names_.find(std::string(name)); it != names_.end()) return it->second;
    uint32_t cp = 0;
    // A code point in the font's private use area.
    if (ParseHex(name, cp) && cp >= 0xE000 && cp <= 0x10FFFF) {
        TTF_Font* f = static_cast<TTF_Font*>(const_cast<IconFont*>(this)->FontAt(24));
        if (f && TTF_GlyphIsProvided32(f, cp)) return cp;
    }
    return 0;
}

void* IconFont::FontAt(int px) {
    if (path_.empty()) return nullptr;
    px = std::clamp(px, 1, 1024);
    if (auto it = fonts_.find(px); it != fonts_.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(path_.c_str(), px);
    if (f) fonts_.emplace(px, f);
    return f;
}

bool IconFont::Render(uint32_t codepoint, int px, Color color, Image& out) {
    auto* font = static_cast<TTF_Font*>(FontAt(px));
    if (!font || codepoint == 0) return false;
    SDL_Surface* glyph =
        TTF_RenderGlyph32_Blended(font, codepoint, SDL_Color{color.r, color.g, color.b, color.a});
    if (!glyph) return false;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(glyph, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(glyph);
    if (!rgba) return false;
    // The glyph's surface is its em square; centre it in a square image all the same.
    Image img(px, px, Color::Clear());
    // Negative when the glyph is larger than the image, which crops it evenly: px 24 with a 28-row
    // glyph gives oy = -2, so two rows are lost at each end.
    const int ox = (px - rgba->w) / 2, oy = (px - rgba->h) / 2;
    SDL_LockSurface(rgba);
    for (int y = 0; y < rgba->h; ++y) {
        const int ty = y + oy;
        if (ty < 0 || ty >= px) continue;
        const auto* row = static_cast<const uint8_t*>(rgba->pixels) +
                          static_cast<size_t>(y) * static_cast<size_t>(rgba->pitch);
        for (int x = 0; x < rgba->w; ++x) {
            const int tx = x + ox;
            if (tx < 0 || tx >= px) continue;
            std::memcpy(img.rgba.data() + (static_cast<size_t>(ty) * static_cast<size_t>(px) +
                                           static_cast<size_t>(tx)) *
                                              4,
                        row + static_cast<size_t>(x) * 4, 4);
        }
    }
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    out = std::move(img);
    return true;
}

}  // namespace engine

/*
 * Breaks UTF-8 text into lines, draws them with SDL_ttf into one RGBA block and keeps the
 * resulting textures in a cache limited by bytes. A draw goes from Rasterise to a key built from
 * text and style; on a miss, Layout finds byte ranges and positions, RenderSurface paints them,
 * and the texture is stored as the most recent entry. Icons share that cache but get their pixels
 * from IconFont. A font must be loaded before text gives any result, and loading another one
 * empties the cache. Returned TextImage pointers last only while their entry does.
 */
#include "engine/text/Text.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <unordered_map>

#include "common/Utf8.h"

namespace engine {

namespace {

// Scripts written without spaces: any character is a break opportunity.
bool IsCjk(uint32_t cp) {
    // U+3000 lies in the first range and is also a space; BreakParagraph looks at the space flag
    // first, so it still acts as a gap between units.
    return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7AF) ||
           (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
           (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x20000 && cp <= 0x2FFFF);
}

// Punctuation that must not start a line; it stays with what precedes it.
bool NoLineStart(uint32_t cp) {
    static constexpr uint32_t kList[] = {
        ',',    '.',    '!',    '?',    ';',    ':',    ')',    ']',    '}',    '%',
        0xFF0C, 0x3002, 0x3001, 0xFF1B, 0xFF1A, 0xFF01, 0xFF1F, 0xFF09, 0x300D, 0x300F,
        0x3011, 0x3009, 0x300B, 0x201D, 0x2019, 0x2026, 0xFF5E, 0xFF3D, 0xFF5D};
    return std::find(std::begin(kList), std::end(kList), cp) != std::end(kList);
}

bool IsSpace(uint32_t cp) {
    return cp == ' ' || cp == '\t' || cp == 0x3000;
}

}  // namespace

// Asks fontconfig for the best match and accepts it only if the family really is the one
// requested. On failure `path` and `faceIndex` keep their old values. Each call loads a
// configuration of its own and destroys it again, so this is work for start-up rather than for
// every frame.
bool FindFontFile(const std::string& family, std::string& path, int& faceIndex) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return false;
    bool found = false;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
    if (pattern) {
        // FcFontMatch expects both substitutions to have been applied to the pattern.
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(config, pattern, &result);
        if (match) {
            // fontconfig always answers with something; accept only the family asked for.
            bool sameFamily = false;
            FcChar8* fam = nullptr;
            // A font can list several family names, for example one per language, so the search
            // goes through them, ignoring case.
            for (int n = 0; FcPatternGetString(match, FC_FAMILY, n, &fam) == FcResultMatch; ++n)
                if (FcStrCmpIgnoreCase(fam, reinterpret_cast<const FcChar8*>(family.c_str())) == 0)
                    sameFamily = true;
            FcChar8* file = nullptr;
            int index = 0;
            if (sameFamily && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
                FcPatternGetInteger(match, FC_INDEX, 0, &index);
                // The string belongs to `match`, so it is copied before the pattern is destroyed.
                path = reinterpret_cast<const char*>(file);
                faceIndex = index;
                found = true;
            }
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    FcConfigDestroy(config);
    return found;
}

// Holds the open fonts, the measured advances and the texture cache. The renderer is held by
// reference and must outlive this object, because the destructor still gives textures back to it.
struct TextSystem::Impl {
    struct Entry {
        std::string key;
        TextImage image;
        size_t bytes = 0;
    };

    Renderer& renderer;
    size_t budget;
    bool ttfReady = false;
    std::string fontPath;
    int faceIndex = 0;
    std::unordered_map<int, TTF_Font*> fonts;    // by pixel size
    std::unordered_map<uint64_t, int> advances;  // (size << 32 | code point) -> pixels
    std::list<Entry> lru;                        // most recent first
    // Points into `lru`. List iterators stay valid when nodes are spliced or others are erased, so
    // only Erase and DropCache need to touch both containers.
    std::unordered_map<std::string, std::list<Entry>::iterator> index;
    // Buffers reused between calls. They are separate because keyScratch must survive from Lookup
    // to Store, while the drawing in between overwrites lineScratch.
    std::string keyScratch, lineScratch;
    IconFont iconFont;
    bool iconsTried = false;
    TextCacheStats stats;

    Impl(Renderer& r, size_t b) : renderer(r), budget(b) { ttfReady = TTF_Init() == 0; }

    ~Impl() {
        DropCache();
        CloseFonts();
        // `iconFont` is destroyed after this body runs and still has fonts to close; that works
        // because TTF_Init calls are counted and it holds one of its own.
        if (ttfReady) TTF_Quit();
    }

    void CloseFonts() {
        for (auto& [size, font] : fonts) TTF_CloseFont(font);
        fonts.clear();
        // Advances were measured with the fonts just closed and would be wrong for another face.
        advances.clear();
    }

    void DropCache() {
        for (Entry& e : lru) renderer.DestroyTexture(e.image.texture);
        lru.clear();
        index.clear();
        // Only the current totals are reset; hits, misses and evictions keep counting.
        stats.bytes = 0;
        stats.entries = 0;
    }

    TTF_Font* Font(int size) {
        if (fontPath.empty() || !ttfReady) return nullptr;
        // Clamped before the lookup, so sizes 600 and 512 share one handle. A font that fails to
        // open is not remembered and is tried again next time.
        size = std::clamp(size, 1, 512);
        auto it = fonts.find(size);
        if (it != fonts.end()) return it->second;
        TTF_Font* f = TTF_OpenFontIndex(fontPath.c_str(), size, faceIndex);
        if (f) fonts.emplace(size, f);
        return f;
    }

    // Breaking adds up single advances instead of measuring each candidate line, so a character
    // costs one SDL_ttf call per size. A glyph without metrics counts as 0 wide, and that answer
    // is cached too.
    int Advance(TTF_Font* font, int size, uint32_t cp) {
        const uint64_t key = (static_cast<uint64_t>(size) << 32) | cp;
        auto it = advances.find(key);
        if (it != advances.end()) return it->second;
        int adv = 0;
        if (TTF_GlyphMetrics32(font, cp, nullptr, nullptr, nullptr, nullptr, &adv) != 0) adv = 0;
        advances.emplace(key, adv);
        return adv;
    }

    int LineWidth(TTF_Font* font, std::string_view text) {
        if (text.empty()) return 0;
        // SDL_ttf wants a terminated string, which a view into the middle of the text is not.
        lineScratch.assign(text);
        int w = 0, h = 0;
        if (TTF_SizeUTF8(font, lineScratch.c_str(), &w, &h) != 0) return 0;
        return w;
    }

    // The smallest piece that breaking moves as a whole: a word, a CJK character with the
    // punctuation after it, or a single space. Offsets are bytes within the paragraph, not the
    // whole text.
    struct Unit {
        size_t begin, end;
        int width;
        bool space;
    };
    // The units of one line, so the last line can take one from the line before.
    struct Span {
        // Indices into `units`, both inclusive.
        size_t first = 0, last = 0;
        bool whole = true;  // made of whole units (not a cut word)
    };
    std::vector<Span> spanScratch;

    // Greedy breaking of one paragraph (no '\n' inside) into lines.
    void BreakParagraph(TTF_Font* font, int size, std::string_view text, size_t offset, int wrap,
                        std::vector<TextLine>& out, std::vector<Unit>& units) {
        units.clear();
        const size_t before = out.size();
        for (size_t i = 0; i < text.size();) {
            const size_t start = i;
            const uint32_t cp = utf8::DecodeOrReplace(text, i);
            const int adv = Advance(font, size, cp);
            const bool space = IsSpace(cp);
            const bool cjk = IsCjk(cp);
            // Closing punctuation widens the unit before it, unless that is a space. "中文,abc def"
            // becomes five units: 中 / 文, / abc / space / def.
            if (!units.empty() && !space && NoLineStart(cp) && !units.back().space) {
                units.back().end = i;
                units.back().width += adv;
                continue;
            }
            // Latin letters join the word before them; CJK characters stand alone.
            if (!space && !cjk && !units.empty() && !units.back().space) {
                // The unit's first character tells its kind. In the example above "a" follows the
                // unit "文,", which starts with a CJK character, so it opens a new unit; "b" then
                // joins "a".
                size_t j = units.back().begin;
                const uint32_t prev = utf8::DecodeOrReplace(text, j);
                if (!IsCjk(prev)) {
                    units.back().end = i;
                    units.back().width += adv;
                    continue;
                }
            }
            units.push_back({start, i, adv, space});
        }

        size_t lineBegin = 0, lineEnd = 0;
        int width = 0, pendingSpace = 0;
        bool empty = true;
        std::vector<Span>& spans = spanScratch;
        spans.clear();
        Span span;
        // Ends the current line. Adding `offset` turns paragraph positions into positions in the
        // whole text; width and x stay 0 until Layout fills them in. Spaces still pending are
        // forgotten, so a line never counts those at its end.
        auto flush = [&] {
            out.push_back({offset + lineBegin, offset + lineEnd, 0, 0});
            spans.push_back(span);
            empty = true;
            width = pendingSpace = 0;
        };
        for (size_t u = 0; u < units.size(); ++u) {
            const Unit& unit = units[u];
            if (unit.space) {
                // Spaces count only once another unit follows on the same line; at the start of a
                // line they are dropped.
                if (!empty) pendingSpace += unit.width;
                continue;
            }
            // With wrap 100, "hello" (50), a space (10) and "world" (50) would need 110, so
            // "world" starts a new line and the space belongs to neither.
            if (!empty && width + pendingSpace + unit.width > wrap) flush();
            if (empty && unit.width > wrap) {
                // A word wider than the line is cut where it must be.
                for (size_t i = unit.begin; i < unit.end;) {
                    const size_t s = i;
                    const int adv = Advance(font, size, utf8::DecodeOrReplace(text, i));
                    // The `empty` test lets a line take its first character even if that alone is
                    // wider than `wrap`; without it the cut would emit empty lines.
                    if (!empty && width + adv > wrap) flush();
                    if (empty) {
                        lineBegin = s;
                        empty = false;
                        // Marked as not whole, since the line may hold just part of unit `u` and
                        // the unit indices no longer describe it. What follows the word can still
                        // join its last piece.
                        span = {u, u, false};
                    }
                    width += adv;
                    lineEnd = i;
                }
                continue;
            }
            if (empty) {
                lineBegin = unit.begin;
                empty = false;
                span = {u, u, true};
            } else {
                width += pendingSpace;
            }
            span.last = u;
            pendingSpace = 0;
            width += unit.width;
            lineEnd = unit.end;
        }
        if (!empty) {
            flush();
        } else if (out.size() == before) {
            lineBegin = lineEnd = 0;  // a blank paragraph still takes a line
            span = {0, 0, false};
            flush();
        }
        // Runs once the breaks are known. It moves only the boundary between the last two lines,
        // which is enough because Layout measures widths afterwards.
        AvoidLoneLastCharacter(text, offset, wrap, out, before, spans, units);
    }

    // A last line of one CJK character (with its punctuation) takes the character before it
    // from the line above, as typesetters do, when that line keeps at least two.
    static void AvoidLoneLastCharacter(std::string_view text, size_t offset, int wrap,
                                       std::vector<TextLine>& out, size_t before,
                                       const std::vector<Span>& spans,
                                       const std::vector<Unit>& units) {
        if (out.size() - before < 2 || spans.size() < 2) return;
        const Span& last = spans[spans.size() - 1];
        const Span& prev = spans[spans.size() - 2];
        // Both lines must consist of complete units, and the last of exactly one, for the unit
        // offsets to be valid line boundaries.
        if (!last.whole || !prev.whole || last.first != last.last) return;
        size_t i = units[last.first].begin;
        if (!IsCjk(utf8::DecodeOrReplace(text, i))) return;
        std::vector<size_t> kept;  // the previous line's non-space units
        for (size_t u = prev.first; u <= prev.last; ++u)
            if (!units[u].space) kept.push_back(u);
        // Three are needed so that two remain. Six characters of 20 with wrap 100 break as 5 and
        // 1; the fifth moves down, giving 4 and 2, with 40 on the last line.
        if (kept.size() < 3) return;
        const size_t moved = kept.back();
        int width = units[last.first].width;
        for (size_t u = moved; u < last.first; ++u) width += units[u].width;
        if (width > wrap) return;
        out[out.size() - 2].end = offset + units[kept[kept.size() - 2]].end;
        out[out.size() - 1].begin = offset + units[moved].begin;
    }

    TextLayout Layout(std::string_view text, const TextStyle& style) {
        TextLayout layout;
        // Without a font or text the layout has no lines and zero height. Otherwise each '\n'
        // starts a new paragraph, so "a\n" gives two lines, the second one empty.
        TTF_Font* font = Font(style.size);
        if (!font || text.empty()) return layout;
        layout.lineHeight = LineStep(font, style);
        std::vector<Unit> units;
        size_t start = 0;
        while (true) {
            size_t nl = text.find('\n', start);
            std::string_view para =
                text.substr(start, nl == std::string_view::npos ? nl : nl - start);
            // Keeps the '\r' of a CRLF line ending out of the line.
            if (!para.empty() && para.back() == '\r') para.remove_suffix(1);
            if (style.wrapWidth > 0) {
                BreakParagraph(font, style.size, para, start, style.wrapWidth, layout.lines, units);
            } else {
                layout.lines.push_back({start, start + para.size(), 0, 0});
            }
            if (nl == std::string_view::npos) break;
            // Stops only when there is already one line too many. With exactly maxLines lines the
            // loop goes on, or the check below could not tell that text was left over.
            if (style.maxLines > 0 && layout.lines.size() > static_cast<size_t>(style.maxLines))
                break;  // the rest is cut anyway
            start = nl + 1;
        }
        if (style.maxLines > 0 && layout.lines.size() > static_cast<size_t>(style.maxLines)) {
            layout.lines.resize(static_cast<size_t>(style.maxLines));
            layout.cut = true;
            if (style.ellipsis) {
                // The last kept line runs on to the end of its paragraph, then is shortened.
                TextLine& last = layout.lines.back();
                size_t nl = text.find('\n', last.begin);
                last.end = nl == std::string_view::npos ? text.size() : nl;
                if (last.end > last.begin && text[last.end - 1] == '\r') --last.end;
                last.ellipsis = true;
            }
        }
        const int ellipsisWidth = style.ellipsis ? LineWidth(font, kEllipsis) : 0;
        for (TextLine& line : layout.lines) {
            line.width = LineWidth(font, text.substr(line.begin, line.end - line.begin));
            // Besides the cut line, this shortens any line that measures wider than the wrap
            // width, for example one holding a single very wide character. Room for the ellipsis
            // is taken off first, and its width is added back below. With no wrap width the
            // ellipsis is simply appended.
            if (style.ellipsis && style.wrapWidth > 0 &&
                (line.ellipsis || line.width > style.wrapWidth)) {
                line.ellipsis = true;
                Shorten(font, text, line, style.wrapWidth - ellipsisWidth);
            }
            if (line.ellipsis) line.width += ellipsisWidth;
            layout.width = std::max(layout.width, line.width);
        }
        // A second pass, because the widest line must be known. Alignment is relative to that
        // line, not to wrapWidth: in a layout 100 wide, a line of 60 starts at 20 when centred and
        // at 40 when right-aligned.
        for (TextLine& line : layout.lines) {
            const int slack = layout.width - line.width;
            line.x = style.align == TextAlign::Left     ? 0
                     : style.align == TextAlign::Center ? slack / 2
                                                        : slack;
        }
        layout.height = static_cast<int>(layout.lines.size()) * layout.lineHeight;
        return layout;
    }

    static constexpr std::string_view kEllipsis = "\u2026";

    static int LineStep(TTF_Font* font, const TextStyle& style) {
        // A spacing of zero or less means normal spacing, and the step is at least one pixel.
        const float spacing = style.lineSpacing > 0 ? style.lineSpacing : 1.f;
        return std::max(1, static_cast<int>(std::lround(TTF_FontLineSkip(font) * spacing)));
    }

    // Drops characters from the end of the line (and the spaces before them) until it is at
    // most `width` wide.
    void Shorten(TTF_Font* font, std::string_view text, TextLine& line, int width) {
        auto fits = [&](size_t end) {
            return LineWidth(font, text.substr(line.begin, end - line.begin)) <= width;
        };
        size_t end = line.end;
        if (!fits(end)) {
            // Whole characters only: find the longest prefix that fits.
            std::vector<size_t> stops;
            for (size_t i = line.begin; i < end;) {
                utf8::DecodeOrReplace(text, i);
                stops.push_back(std::min(i, end));
            }
            // Binary search, relying on longer prefixes not being narrower. Five characters of 10
            // with `width` 35: index 2 fits (30), 4 does not, 3 does not, so lo ends at 3 and
            // stops[2] keeps three characters. If none fits, the line becomes empty.
            size_t lo = 0, hi = stops.size();  // stops[0, lo) fit
            while (lo < hi) {
                size_t mid = (lo + hi) / 2;
                if (fits(stops[mid]))
                    lo = mid + 1;
                else
                    hi = mid;
            }
            end = lo == 0 ? line.begin : stops[lo - 1];
        }
        while (end > line.begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
        line.end = end;
        line.width = LineWidth(font, text.substr(line.begin, line.end - line.begin));
    }

    // Packs whatever changes the pixels into keyScratch: the text, a NUL, then the raw style
    // fields. Spacing is kept in thousandths (1.25 becomes 1250), and line limit and ellipsis
    // share a field (3 lines with ellipsis gives 7). The font is not included, which is why
    // LoadFont drops the cache.
    void MakeKey(std::string_view text, const TextStyle& style) {
        keyScratch.assign(text);
        keyScratch.push_back('\0');
        int32_t spacing = static_cast<int32_t>(std::lround(style.lineSpacing * 1000));
        const int32_t fields[6] = {
            style.size,
            style.wrapWidth,
            static_cast<int32_t>(style.align),
            static_cast<int32_t>(style.color.r | style.color.g << 8 | style.color.b << 16 |
                                 static_cast<uint32_t>(style.color.a) << 24),
            spacing,
            style.maxLines * 2 + (style.ellipsis ? 1 : 0)};
        keyScratch.append(reinterpret_cast<const char*>(fields), sizeof(fields));
    }

    IconFont& Icons() {
        if (!iconsTried) {
            // Set before loading, so a missing icon font is searched for once and not on every
            // icon drawn.
            iconsTried = true;
            if (!iconFont.loaded()) iconFont.LoadDefault(nullptr);
        }
        return iconFont;
    }

    const TextImage* RasteriseIcon(std::string_view name, int px, Color color) {
        IconFont& icons = Icons();
        // Resolved before the cache is consulted: an unknown icon returns null without counting as
        // a miss.
        const uint32_t cp = icons.Codepoint(name);
        if (cp == 0 || px <= 0) return nullptr;
        // The length is given explicitly so that the NUL after the prefix becomes part of the key.
        keyScratch.assign("\x01icon\0", 6);
        keyScratch.append(name);
        const uint32_t fields[2] = {static_cast<uint32_t>(px),
                                    static_cast<uint32_t>(color.r | color.g << 8 | color.b << 16 |
                                                          static_cast<uint32_t>(color.a) << 24)};
        keyScratch.append(reinterpret_cast<const char*>(fields), sizeof(fields));
        if (const TextImage* hit = Lookup()) return hit;
        Image img;
        if (!icons.Render(cp, px, color, img)) return nullptr;
        TextImage image;
        image.texture = renderer.CreateTexture(img);
        image.width = img.width;
        image.height = img.height;
        if (!image.texture) return nullptr;
        return Store(image);
    }

    // The cached image under keyScratch, or null (counting a miss).
    const TextImage* Lookup() {
        auto found = index.find(keyScratch);
        if (found != index.end()) {
            if (renderer.IsValid(found->second->image.texture)) {
                stats.hits++;
                // Moves the node to the front without copying it, so the iterator in `index` and
                // pointers already handed out stay good.
                lru.splice(lru.begin(), lru, found->second);
                return &found->second->image;
            }
            Erase(found->second);  // the renderer dropped it (e.g. lost device): redo
        }
        stats.misses++;
        return nullptr;
    }

    // Expects keyScratch to hold the key that Lookup has just missed. The pointer returned stays
    // valid until the entry is evicted or the cache is dropped, so callers should fetch it again
    // rather than keep it.
    const TextImage* Store(const TextImage& image) {
        Entry entry{keyScratch, image, static_cast<size_t>(image.width) * image.height * 4};
        lru.push_front(std::move(entry));
        index.emplace(lru.front().key, lru.begin());
        stats.bytes += lru.front().bytes;
        stats.entries = lru.size();
        // Evicts from the least recently used end. With a budget of 100000 and images of 40000
        // bytes, the third brings the total to 120000 and pushes out the first. The newest entry
        // stays even if it exceeds the budget alone, since its address is about to be returned.
        while (stats.bytes > budget && lru.size() > 1) {
            stats.evictions++;
            Erase(std::prev(lru.end()));
        }
        return &lru.front().image;
    }

    const TextImage* Rasterise(std::string_view text, const TextStyle& style) {
        if (text.empty()) return nullptr;
        TTF_Font* font = Font(style.size);
        if (!font) return nullptr;
        MakeKey(text, style);
        if (const TextImage* hit = Lookup()) return hit;
        TextImage image = Render(font, text, style);
        // A failure is not cached, so the same text is tried again on the next call.
        if (!image.texture) return nullptr;
        return Store(image);
    }

    void Erase(std::list<Entry>::iterator it) {
        renderer.DestroyTexture(it->image.texture);
        stats.bytes -= it->bytes;
        // The key is read from the entry, so the index has to be cleared before the list node is
        // destroyed.
        index.erase(it->key);
        lru.erase(it);
        stats.entries = lru.size();
    }

    TextImage Render(TTF_Font* font, std::string_view text, const TextStyle& style) {
        SDL_Surface* block = RenderSurface(font, text, style);
        if (!block) return {};
        SDL_LockSurface(block);
        TextImage image;
        image.texture = renderer.CreateTexture(
            block->w, block->h, static_cast<const uint8_t*>(block->pixels), block->pitch);
        image.width = block->w;
        image.height = block->h;
        SDL_UnlockSurface(block);
        SDL_FreeSurface(block);
        return image;
    }

    // Gives the pixels to the caller without using the cache or the renderer. `out` is replaced
    // only on success.
    bool RenderImage(std::string_view text, const TextStyle& style, Image& out) {
        TTF_Font* font = Font(style.size);
        SDL_Surface* block = font && !text.empty() ? RenderSurface(font, text, style) : nullptr;
        if (!block) return false;
        SDL_LockSurface(block);
        Image img(block->w, block->h);
        // Copied row by row, since a surface's pitch may be larger than width * 4.
        for (int y = 0; y < block->h; ++y)
            std::memcpy(
                img.rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(block->w) * 4,
                static_cast<const uint8_t*>(block->pixels) +
                    static_cast<size_t>(y) * static_cast<size_t>(block->pitch),
                static_cast<size_t>(block->w) * 4);
        SDL_UnlockSurface(block);
        SDL_FreeSurface(block);
        out = std::move(img);
        return true;
    }

    // The laid-out text in straight-alpha RGBA; the caller frees it.
    SDL_Surface* RenderSurface(TTF_Font* font, std::string_view text, const TextStyle& style) {
        TextLayout layout = Layout(text, style);
        if (layout.lines.empty() || layout.width <= 0) return nullptr;
        const int fontHeight = TTF_FontHeight(font);
        // The last line needs the full font height even when lines are set tight: 3 lines with
        // step 18 and font height 24 take 2 * 18 + 24 = 60 pixels.
        const int h = (static_cast<int>(layout.lines.size()) - 1) * layout.lineHeight +
                      std::max(fontHeight, layout.lineHeight);
        // Extra spacing is shared above and below each line.
        const int lead = std::max(0, (layout.lineHeight - TTF_FontLineSkip(font)) / 2);
        SDL_Surface* block =
            SDL_CreateRGBSurfaceWithFormat(0, layout.width, h, 32, SDL_PIXELFORMAT_RGBA32);
        if (!block) return nullptr;
        SDL_FillRect(block, nullptr, 0);
        const SDL_Color fg{style.color.r, style.color.g, style.color.b, style.color.a};
        int y = lead;
        for (const TextLine& line : layout.lines) {
            if (line.end > line.begin || line.ellipsis) {
                lineScratch.assign(text.substr(line.begin, line.end - line.begin));
                if (line.ellipsis) lineScratch.append(kEllipsis);
                if (SDL_Surface* s = TTF_RenderUTF8_Blended(font, lineScratch.c_str(), fg)) {
                    // Copy, not blend: blending onto transparent pixels would darken the edges.
                    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
                    SDL_Rect dst{line.x, y, s->w, s->h};
                    SDL_BlitSurface(s, nullptr, block, &dst);
                    SDL_FreeSurface(s);
                }
            }
            // Advances for blank lines as well, so they keep their height.
            y += layout.lineHeight;
        }
        return block;
    }
};

TextSystem::TextSystem(Renderer& renderer, size_t byteBudget)
    : impl_(std::make_unique<Impl>(renderer, byteBudget)) {}

// Defined here, where Impl is complete, as unique_ptr needs that to delete it.
TextSystem::~TextSystem() = default;

bool TextSystem::LoadDefaultFont(std::string* error) {
    // Tried in this order; a family that is found but fails to load falls through to the next.
    for (const char* family : {"Noto Sans CJK SC", "WenQuanYi Micro Hei"}) {
        std::string path;
        int face = 0;
        if (FindFontFile(family, path, face) && LoadFont(path, face, nullptr)) return true;
    }
    if (error) *error = "no CJK font found (install fonts-noto-cjk or fonts-wqy-microhei)";
    return false;
}

bool TextSystem::LoadFont(const std::string& path, int faceIndex, std::string* error) {
    if (!impl_->ttfReady) {
        if (error) *error = std::string("SDL_ttf failed to start: ") + TTF_GetError();
        return false;
    }
    // A trial open, so that a bad file leaves the current font and cache untouched.
    TTF_Font* probe = TTF_OpenFontIndex(path.c_str(), 16, faceIndex);
    if (!probe) {
        if (error) *error = "cannot open font " + path + ": " + TTF_GetError();
        return false;
    }
    TTF_CloseFont(probe);
    impl_->DropCache();
    impl_->CloseFonts();
    impl_->fontPath = path;
    impl_->faceIndex = faceIndex;
    return true;
}

bool TextSystem::HasFont() const {
    return !impl_->fontPath.empty();
}
const std::string& TextSystem::FontPath() const {
    return impl_->fontPath;
}
int TextSystem::FontFaceIndex() const {
    return impl_->faceIndex;
}

TextLayout TextSystem::Layout(std::string_view utf8, const TextStyle& style) {
    return impl_->Layout(utf8, style);
}

int TextSystem::MeasureWidth(std::string_view utf8, int size) {
    // The text is measured as a single line, with no wrapping or splitting at '\n'.
    TTF_Font* font = impl_->Font(size);
    return font ? impl_->LineWidth(font, utf8) : 0;
}

int TextSystem::LineHeight(int size) {
    TTF_Font* font = impl_->Font(size);
    // The font's own line step; a style's lineSpacing is not applied.
    return font ? TTF_FontLineSkip(font) : 0;
}

const TextImage* TextSystem::Rasterise(std::string_view utf8, const TextStyle& style) {
    return impl_->Rasterise(utf8, style);
}

void TextSystem::Draw(std::string_view utf8, const TextStyle& style, float x, float y, Color tint) {
    const TextImage* img = Rasterise(utf8, style);
    if (!img) return;
    // Drawn at the image's own size. The style's colour is already in the pixels, while `tint` is
    // not part of the cache key, so it can change every frame without rasterising again.
    impl_->renderer.DrawQuad(
        img->texture, {x, y, static_cast<float>(img->width), static_cast<float>(img->height)},
        {0, 0, 1, 1}, tint);
}

const TextImage* TextSystem::RasteriseIcon(std::string_view name, int px, Color color) {
    return impl_->RasteriseIcon(name, px, color);
}

IconFont& TextSystem::icons() {
    // The first call may load the default icon font.
    return impl_->Icons();
}

bool TextSystem::RenderImage(std::string_view utf8, const TextStyle& style, Image& out) {
    return impl_->RenderImage(utf8, style, out);
}

const TextCacheStats& TextSystem::CacheStats() const {
    return impl_->stats;
}
void TextSystem::ClearCache() {
    // Invalidates every TextImage pointer handed out so far; fonts and measured advances stay.
    impl_->DropCache();
}

}  // namespace engine

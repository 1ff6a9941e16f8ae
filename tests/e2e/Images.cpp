/*
 * Decodes image files into tightly packed RGBA bytes and compares two such images pixel by pixel
 * over a band of rows. The comparison uses one offset for both buffers, so it relies on load()
 * having dropped row padding and fixed the channel order. Its result carries a count and a
 * bounding box, which text() turns into a readable message.
 */
#include "Images.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstring>

namespace e2e {

bool Image::load(const std::string& path, std::string* why) {
    SDL_Surface* raw = IMG_Load(path.c_str());
    if (!raw) {
        *why = path + ": " + IMG_GetError();
        return false;
    }
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    if (!s) {
        *why = path + ": " + SDL_GetError();
        return false;
    }
    w = s->w;
    h = s->h;
    rgba.resize(static_cast<size_t>(w) * h * 4);
    SDL_LockSurface(s);
    // Rows are copied one by one because a surface's pitch may be larger than w * 4, while rgba
    // has no padding.
    for (int y = 0; y < h; ++y)
        std::memcpy(
            &rgba[static_cast<size_t>(y) * w * 4],
            static_cast<const unsigned char*>(s->pixels) + static_cast<size_t>(y) * s->pitch,
            static_cast<size_t>(w) * 4);
    SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
    return true;
}

Diff compareRows(const Image& a, const Image& b, int top, int bottom) {
    Diff d;
    if (a.w != b.w || a.h != b.h) {
        d.count = -1;
        return d;
    }
    // The box starts inverted, so the first differing pixel sets all four edges.
    d.left = a.w;
    d.top = a.h;
    for (int y = std::max(0, top); y < std::min(bottom, a.h); ++y)
        for (int x = 0; x < a.w; ++x) {
            size_t i = (static_cast<size_t>(y) * a.w + x) * 4;
            if (std::memcmp(&a.rgba[i], &b.rgba[i], 4) == 0) continue;
            ++d.count;
            d.left = std::min(d.left, x);
            d.top = std::min(d.top, y);
            d.right = std::max(d.right, x + 1);
            d.bottom = std::max(d.bottom, y + 1);
        }
    return d;
}

std::string Diff::text() const {
    if (count < 0) return "images of different sizes";
    if (count == 0) return "no pixel differs";
    return std::to_string(count) + " pixels differ within x " + std::to_string(left) + ".." +
           std::to_string(right) + ", y " + std::to_string(top) + ".." + std::to_string(bottom);
}

}  // namespace e2e

/*
 * Holds pixels in a tightly packed byte array and moves them to and from PNG files through SDL
 * surfaces. Pixel access and file copying rely on the same layout, with pixel (x, y) starting at
 * byte (y * width + x) * 4. Loading and saving report failure by returning false, with a reason if
 * the caller passed an error string.
 */
#include "engine/render/Image.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace engine {

Image::Image(int w, int h, Color fill) : width(w), height(h) {
    rgba.resize(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = fill.r;
        rgba[i + 1] = fill.g;
        rgba[i + 2] = fill.b;
        rgba[i + 3] = fill.a;
    }
}

Color Image::At(int x, int y) const {
    // Outside reads and writes are tolerated, so callers may draw shapes that overlap the border.
    if (x < 0 || y < 0 || x >= width || y >= height) return Color::Clear();
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void Image::Set(int x, int y, Color c) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = c.a;
}

bool Image::LoadPng(const std::string& path, Image& out, std::string* error) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) {
        if (error) *error = "cannot load image " + path + ": " + IMG_GetError();
        return false;
    }
    // RGBA32 means the bytes r, g, b, a in memory order on either endianness, which is what rgba
    // stores.
    SDL_Surface* conv = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!conv) {
        if (error) *error = "cannot convert image " + path + ": " + SDL_GetError();
        return false;
    }
    Image img;
    img.width = conv->w;
    img.height = conv->h;
    img.rgba.resize(static_cast<size_t>(conv->w) * conv->h * 4);
    SDL_LockSurface(conv);
    // Copied row by row because a surface's pitch may exceed w * 4 with padding, while rgba has
    // none.
    for (int y = 0; y < conv->h; ++y)
        std::memcpy(
            &img.rgba[static_cast<size_t>(y) * conv->w * 4],
            static_cast<const uint8_t*>(conv->pixels) + static_cast<size_t>(y) * conv->pitch,
            static_cast<size_t>(conv->w) * 4);
    SDL_UnlockSurface(conv);
    SDL_FreeSurface(conv);
    // Assigned only after the whole copy, so the earlier failure returns leave the caller's image
    // alone.
    out = std::move(img);
    return true;
}

bool Image::SavePng(const std::string& path, std::string* error) const {
    if (Empty()) {
        if (error) *error = "cannot save an empty image";
        return false;
    }
    // The surface borrows rgba without copying, so the pixels must stay in place until it is
    // freed; freeing it does not free them.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(rgba.data()), width, height, 32, width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) {
        if (error) *error = std::string("cannot wrap image: ") + SDL_GetError();
        return false;
    }
    std::error_code ec;
    std::filesystem::path target(path);
    // A failure here is not checked directly; without the folder, the write below fails and
    // reports it.
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    const std::string tmp = path + ".tmp";
    const bool ok = IMG_SavePNG(s, tmp.c_str()) == 0;
    SDL_FreeSurface(s);
    if (!ok) {
        if (error) *error = "cannot write " + path + ": " + IMG_GetError();
        std::remove(tmp.c_str());
        return false;
    }
    // The temporary file sits beside the target, so the rename stays within one folder and an
    // existing target is replaced only after a complete write.
    std::filesystem::rename(tmp, target, ec);
    if (ec) {
        if (error) *error = "cannot write " + path + ": " + ec.message();
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace engine

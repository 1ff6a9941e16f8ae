// A CPU-side RGBA8 image: generated art, PNG files, screenshots and pixel checks in tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/Color.h"

namespace engine {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // row-major, top row first, 4 bytes per pixel, no padding

    Image() = default;
    Image(int w, int h, Color fill = Color::Clear());

    bool Empty() const { return width <= 0 || height <= 0; }
    Color At(int x, int y) const;  // (0,0) is the top-left pixel; out of range reads Clear
    void Set(int x, int y, Color c);

    // PNG through SDL_image. Load fails (false, image untouched) on a missing or bad file;
    // Save writes a temporary file and renames it, so a failure never leaves half a PNG.
    static bool LoadPng(const std::string& path, Image& out, std::string* error = nullptr);
    bool SavePng(const std::string& path, std::string* error = nullptr) const;
};

}  // namespace engine

// Decoded screenshots and where two of them differ, for the end-to-end checks that compare
// what two devices draw.
#pragma once

#include <string>
#include <vector>

namespace e2e {

// Decoded RGBA pixels of a PNG.
struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
    bool load(const std::string& path, std::string* why);
};

// Pixels that differ between a and b in rows [top, bottom), and their bounding box;
// count -1 when the sizes differ.
struct Diff {
    long count = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
    std::string text() const;
};
Diff compareRows(const Image& a, const Image& b, int top, int bottom);

}  // namespace e2e

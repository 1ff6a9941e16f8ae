/*
 * Makes the default avatar image and five short effect sounds in code and returns them as named
 * assets. The avatar is composed pixel by pixel: a disc function gives the coverage of a shape,
 * and a blend function lays the shape's colour over what is already there. The sounds are
 * generated tones stored under the names that SoundManager defines.
 */
#include "app/res/BuiltinAssets.h"

#include <algorithm>
#include <cmath>

#include "app/res/SoundManager.h"
#include "engine/assets/Audio.h"

namespace {
// Coverage of a pixel by a disc, with a one-pixel soft edge.
float Disc(float px, float py, float cx, float cy, float r) {
    // Distances run between pixel centres. With r = 63, a centre 62.5 away gets 1, one 63 away
    // gets 0.5 and one 63.5 away gets 0.
    float d = std::sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy));
    return std::clamp(r - d + 0.5f, 0.f, 1.f);
}

engine::Color Over(engine::Color dst, engine::Color src, float cover) {
    // The share of src in the mix is its own alpha scaled by the coverage.
    float a = cover * static_cast<float>(src.a) / 255.f;
    auto mix = [a](uint8_t d, uint8_t s) {
        return static_cast<uint8_t>(
            std::lround(static_cast<float>(d) * (1 - a) + static_cast<float>(s) * a));
    };
    float outA = a + static_cast<float>(dst.a) / 255.f * (1 - a);
    return {mix(dst.r, src.r), mix(dst.g, src.g), mix(dst.b, src.b),
            static_cast<uint8_t>(std::lround(std::min(1.f, outA) * 255))};
}
}  // namespace

engine::ImagePtr DrawDefaultAvatar(const std::string& name, int size) {
    engine::Image img(size, size, engine::Color::Clear());
    const float s = static_cast<float>(size);
    const float c = s / 2;
    const engine::Color bg = engine::Color::Hex(0xFFE3D3), figure = engine::Color::Hex(0xFFFFFF);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // The half-pixel offset samples the pixel's centre, which keeps the figure symmetric.
            float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            float inCircle = Disc(px, py, c, c, c - 1);
            if (inCircle <= 0) continue;
            engine::Color p = Over(engine::Color::Clear(), bg, 1);
            p = Over(p, figure, Disc(px, py, c, s * 0.40f, s * 0.17f));  // head
            // At 128 pixels the centre lies at y = 125.44 with radius 46.08, so this disc runs
            // past the bottom; the alpha step below trims it to the avatar's circle.
            p = Over(p, figure, Disc(px, py, c, s * 0.98f, s * 0.36f));  // shoulders
            p.a = static_cast<uint8_t>(std::lround(static_cast<float>(p.a) * inCircle));
            img.Set(x, y, p);
        }
    return std::make_shared<engine::ImageAsset>(name, std::move(img));
}

std::vector<engine::AssetPtr> MakeBuiltinAssets() {
    std::vector<engine::AssetPtr> out;
    out.push_back(DrawDefaultAvatar("headIcon", 128));
    struct Tone {
        const char* name;
        float hz, seconds;
    };
    const Tone tones[] = {{SoundManager::btnClick, 880, 0.08f},
                          {SoundManager::getmoney, 1320, 0.25f},
                          {SoundManager::getpeople, 660, 0.25f},
                          {SoundManager::build, 440, 0.3f},
                          {SoundManager::upgrade, 990, 0.35f}};
    for (const auto& t : tones)
        out.push_back(
            std::make_shared<engine::AudioAsset>(t.name, engine::MakeToneWav(t.hz, t.seconds)));
    return out;
}

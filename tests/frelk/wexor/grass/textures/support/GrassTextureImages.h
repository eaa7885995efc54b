#pragma once
// Small RGBA8 images made in the test: noise, stripes, flat and transparent images, and variants of one
// pattern (scaled, recoloured, contrast-stretched), for the signatures, the cache and the twin rules.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace Frelk::Wexor::GrassTextureImages {

struct Image {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<std::uint8_t> rgba;
};

inline Image Generate(std::uint16_t width, std::uint16_t height,
                      const std::function<std::array<std::uint8_t, 4>(int x, int y)>& texel) {
    Image image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::array<std::uint8_t, 4> value = texel(x, y);
            std::copy(value.begin(), value.end(), image.rgba.begin() + (static_cast<std::size_t>(y) * width + x) * 4);
        }
    }
    return image;
}

// A grey level per texel of a 64-texel-per-side grid from an integer hash of the seed and the cell, in
// 64..191 so that stretching its contrast stays in range.
inline std::uint8_t NoiseLevel(std::uint32_t seed, int x, int y) {
    std::uint32_t h =
        seed * 0x9E3779B9u ^ static_cast<std::uint32_t>(x) * 0x85EBCA6Bu ^ static_cast<std::uint32_t>(y) * 0xC2B2AE35u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return static_cast<std::uint8_t>(64 + (h & 127));
}

// Grey noise of 64 × 64 cells, each cell `cell` texels on a side.
inline Image Noise(std::uint32_t seed, int cell = 1, int cellsX = 64, int cellsY = 64) {
    return Generate(static_cast<std::uint16_t>(cellsX * cell), static_cast<std::uint16_t>(cellsY * cell),
                    [&](int x, int y) {
                        const std::uint8_t v = NoiseLevel(seed, x / cell, y / cell);
                        return std::array<std::uint8_t, 4>{v, v, v, 255};
                    });
}

// The noise with each channel scaled differently: another colour, the same luminance pattern.
inline Image Recoloured(std::uint32_t seed) {
    return Generate(64, 64, [&](int x, int y) {
        const int v = NoiseLevel(seed, x, y);
        return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(v / 2), static_cast<std::uint8_t>(v),
                                           static_cast<std::uint8_t>(v * 3 / 4), 255};
    });
}

// The noise with twice the contrast around the middle grey.
inline Image Stretched(std::uint32_t seed) {
    return Generate(64, 64, [&](int x, int y) {
        const auto v = static_cast<std::uint8_t>(std::clamp(2 * (NoiseLevel(seed, x, y) - 128) + 128, 0, 255));
        return std::array<std::uint8_t, 4>{v, v, v, 255};
    });
}

// Each texel the mean of itself and its right neighbour (wrapping): a resampled look of the same image.
inline Image Smoothed(const Image& image) {
    return Generate(image.width, image.height, [&](int x, int y) {
        std::array<std::uint8_t, 4> texel{};
        const std::size_t here = (static_cast<std::size_t>(y) * image.width + x) * 4;
        const std::size_t right = (static_cast<std::size_t>(y) * image.width + (x + 1) % image.width) * 4;
        for (int c = 0; c < 4; ++c) {
            texel[c] = static_cast<std::uint8_t>((image.rgba[here + c] + image.rgba[right + c] + 1) / 2);
        }
        return texel;
    });
}

inline Image Flat(std::uint16_t width, std::uint16_t height, std::array<std::uint8_t, 4> rgba) {
    return Generate(width, height, [&](int, int) { return rgba; });
}

// Vertical stripes `period` texels wide, black and white.
inline Image Stripes(std::uint16_t width, std::uint16_t height, int period) {
    return Generate(width, height, [&](int x, int) {
        const std::uint8_t v = (x / period) % 2 == 0 ? 0 : 255;
        return std::array<std::uint8_t, 4>{v, v, v, 255};
    });
}

}  // namespace Frelk::Wexor::GrassTextureImages

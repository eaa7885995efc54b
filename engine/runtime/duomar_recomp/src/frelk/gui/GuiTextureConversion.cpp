/*
 * Converts a texture into tightly packed RGBA with 8 bits per channel and multiplies in a tint.
 * The bit depth is looked up first: it rejects types that cannot be converted and sizes the bounds
 * check on the source data. Only after that check are pixels decoded one by one, since the
 * decoding helpers do no range checks of their own.
 */
#include "frelk/gui/GuiTextureConversion.h"

#include <algorithm>
#include <cstddef>
#include <span>

#include "frelk/resource/Texture.h"

namespace Frelk {

namespace {

using Pixel = std::array<std::uint8_t, 4>;

// The maximum maps to exactly 255 and other values round down: 16 of 31 becomes 4080 / 31 = 131.
std::uint8_t Scale(unsigned value, unsigned maximum) {
    return static_cast<std::uint8_t>(value * 255 / maximum);
}

// The 4-bit value of pixel `index` in data holding two per byte, high nibble first.
unsigned Nibble(std::span<const std::uint8_t> data, std::size_t index) {
    const std::uint8_t byte = data[index / 2];
    return index % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

// Bits per pixel of the convertible types, 0 for the others.
unsigned BitsPerPixel(std::uint32_t type, bool raw) {
    // Tested before the raw flag, so a raw load does not make these two types convertible.
    if (type == 3 || type == 4) {
        return 0;
    }
    if (raw) {
        return 32;
    }
    switch (static_cast<TextureType>(type)) {
        case TextureType::RGBA32bpp:
            return 32;
        case TextureType::RGBA16bpp:
        case TextureType::GrayscaleAlpha16bpp:
            return 16;
        case TextureType::Grayscale8bpp:
        case TextureType::GrayscaleAlpha8bpp:
            return 8;
        case TextureType::Grayscale4bpp:
        case TextureType::GrayscaleAlpha4bpp:
            return 4;
        default:
            return 0;
    }
}

// Requires an index already covered by the size check in ConvertTextureToRgba8.
Pixel DecodePixel(TextureType type, std::span<const std::uint8_t> data, std::size_t index) {
    switch (type) {
        case TextureType::RGBA16bpp: {
            // The two bytes are big-endian and hold five bits each of red, green and blue, then
            // one of alpha. F8 01 gives red 31 and alpha 1, which is opaque full red.
            const unsigned value = (data[index * 2] << 8) | data[index * 2 + 1];
            return {Scale((value >> 11) & 0x1F, 31), Scale((value >> 6) & 0x1F, 31), Scale((value >> 1) & 0x1F, 31),
                    static_cast<std::uint8_t>((value & 1) != 0 ? 255 : 0)};
        }
        case TextureType::Grayscale4bpp: {
            // Multiplying by 17 repeats the nibble in both halves of the byte, so 0 to 15 spreads
            // evenly over 0 to 255. The intensity also serves as alpha.
            const auto n = static_cast<std::uint8_t>(Nibble(data, index) * 17);
            return {n, n, n, n};
        }
        case TextureType::Grayscale8bpp:
            return {data[index], data[index], data[index], data[index]};
        case TextureType::GrayscaleAlpha4bpp: {
            // Three bits of intensity sit above one bit of alpha: nibble 11 is intensity 5, scaled
            // to 182, with alpha 255.
            const unsigned nibble = Nibble(data, index);
            const std::uint8_t i = Scale(nibble >> 1, 7);
            return {i, i, i, static_cast<std::uint8_t>((nibble & 1) != 0 ? 255 : 0)};
        }
        case TextureType::GrayscaleAlpha8bpp: {
            // High nibble intensity, low nibble alpha: A3 gives 170 and 51.
            const auto i = static_cast<std::uint8_t>((data[index] >> 4) * 17);
            return {i, i, i, static_cast<std::uint8_t>((data[index] & 0x0F) * 17)};
        }
        case TextureType::GrayscaleAlpha16bpp:
            return {data[index * 2], data[index * 2], data[index * 2], data[index * 2 + 1]};
        default:
            return {data[index * 4], data[index * 4 + 1], data[index * 4 + 2], data[index * 4 + 3]};
    }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ConvertTextureToRgba8(const Texture& texture, const GuiTint& tint) {
    const bool raw = (texture.Flags & kTextureFlagLoadAsRaw) != 0;
    const unsigned bits = BitsPerPixel(texture.Type, raw);
    const std::size_t pixels = static_cast<std::size_t>(texture.Width) * texture.Height;
    // The needed size is rounded up to whole bytes, so three 4-bit pixels need 2. Rows are taken
    // as contiguous: after an odd-width 4-bit row the next one starts in the middle of a byte.
    if (bits == 0 || texture.ImageData == nullptr || texture.ImageDataSize < (pixels * bits + 7) / 8) {
        return std::nullopt;
    }
    // Raw data is read as 32-bit RGBA whatever type the texture states, matching the 32 bits used
    // in the size check.
    const TextureType type = raw ? TextureType::RGBA32bpp : static_cast<TextureType>(texture.Type);
    const std::span<const std::uint8_t> data(texture.ImageData, texture.ImageDataSize);
    std::vector<std::uint8_t> rgba(pixels * 4);
    for (std::size_t index = 0; index < pixels; ++index) {
        const Pixel pixel = DecodePixel(type, data, index);
        for (std::size_t channel = 0; channel < 4; ++channel) {
            const float tinted = static_cast<float>(pixel[channel]) * tint[channel];
            // Clamped before the cast because a tint above 1 can leave the byte range: 200 * 1.5 =
            // 300 is stored as 255. Fractions are dropped.
            rgba[index * 4 + channel] = static_cast<std::uint8_t>(std::clamp(tinted, 0.0f, 255.0f));
        }
    }
    return rgba;
}

}  // namespace Frelk

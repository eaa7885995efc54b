#pragma once

// The sizes of the PICA texture formats, the one table every layer reads: a texel of format 0..13
// (RGBA8, RGB8, RGB5A1, RGB565, RGBA4, IA8, HILO8, I8, A8, IA4, I4, A4, ETC1, ETC1A4) takes this many
// 4-bit units in guest memory. ETC1 and ETC1A4 count their compressed blocks' size per texel.

#include <array>
#include <cstdint>
#include <optional>

namespace WexorNativeGame {

inline constexpr std::array<std::uint8_t, 14> kPicaTextureFormatNibbles = {8, 6, 4, 4, 4, 4, 4, 2, 2, 2, 1, 1, 1, 2};

// Nibbles per texel of `format`, or empty for a number no texture format has.
constexpr std::optional<std::uint32_t> PicaTextureFormatNibbles(std::uint8_t format) {
    if (format >= kPicaTextureFormatNibbles.size()) {
        return std::nullopt;
    }
    return kPicaTextureFormatNibbles[format];
}

// Bits per texel of `format` (four per nibble), or empty for an unknown number.
constexpr std::optional<std::uint32_t> PicaTextureFormatBits(std::uint8_t format) {
    const std::optional<std::uint32_t> nibbles = PicaTextureFormatNibbles(format);
    if (!nibbles) {
        return std::nullopt;
    }
    return *nibbles * 4;
}

// Whole bytes per texel of the byte-addressed formats 0..9 (RGBA8 to IA4); 0 for the 4-bit and
// block-compressed formats, which are addressed by nibble or block.
constexpr std::uint32_t PicaTextureFormatBytes(std::uint8_t format) {
    return format <= 9 ? kPicaTextureFormatNibbles[format] / 2 : 0;
}

}  // namespace WexorNativeGame

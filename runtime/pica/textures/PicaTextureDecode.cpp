#include "runtime/pica/textures/PicaTextureDecode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <utility>

#include "runtime/pica/decoding/PicaTextureFormats.h"
#include "runtime/pica/textures/PicaTextureTiling.h"

namespace Wexor::Renderer {

namespace {

constexpr const char* kTruncated = "tiled texture data is truncated";
constexpr const char* kNibblesTruncated = "tiled 4bpp texture data is truncated";
constexpr const char* kEtc1Truncated = "ETC1 texture data is truncated";
constexpr const char* kUnsupported = "unsupported native PICA texture format";
constexpr const char* kWrongSize = "native PICA texture did not decode to RGBA8";

bool Fail(std::vector<std::uint8_t>& out, std::string* error, const char* message) {
    out.clear();
    if (error != nullptr) {
        *error = message;
    }
    return false;
}

constexpr std::uint8_t Expand4(std::uint32_t v) {
    return static_cast<std::uint8_t>((v & 0xFU) * 17U);
}
constexpr std::uint8_t Expand5(std::uint32_t v) {
    v &= 0x1FU;
    return static_cast<std::uint8_t>((v << 3) | (v >> 2));
}
constexpr std::uint8_t Expand6(std::uint32_t v) {
    v &= 0x3FU;
    return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

// Pixel offset (in pixels, or nibbles for the 4-bit formats) of texel (x, y) of the tiled base level.
std::uint64_t TiledPixelOffset(std::uint32_t x, std::uint32_t y, std::uint32_t tiles_per_row) {
    const std::uint64_t tile = std::uint64_t{y / 8} * tiles_per_row + x / 8;
    return tile * 64 + PicaTileMortonIndex(x, y);
}

// The RGBA8 of every word of a 16-bit format, built on first use: one load per texel instead of three
// expansions keeps these formats (the most common in scenes) within reach of a plain copy.
template <std::uint8_t Format>
const std::vector<std::array<std::uint8_t, 4>>& SixteenBitTable() {
    static const std::vector<std::array<std::uint8_t, 4>> table = [] {
        std::vector<std::array<std::uint8_t, 4>> built(65536);
        for (std::uint32_t word = 0; word < 65536; ++word) {
            if constexpr (Format == 2) {
                built[word] = {Expand5(word >> 11), Expand5(word >> 6), Expand5(word >> 1),
                               static_cast<std::uint8_t>((word & 1U) != 0 ? 255 : 0)};
            } else if constexpr (Format == 3) {
                built[word] = {Expand5(word >> 11), Expand6(word >> 5), Expand5(word), 255};
            } else {
                built[word] = {Expand4(word >> 12), Expand4(word >> 8), Expand4(word >> 4), Expand4(word)};
            }
        }
        return built;
    }();
    return table;
}

// One texel by the format's table; `table` is the 16-bit formats' lookup and unused by the others.
template <std::uint8_t Format>
inline void ConvertPixel(const std::uint8_t* b, std::uint8_t* rgba,
                         [[maybe_unused]] const std::array<std::uint8_t, 4>* table) {
    if constexpr (Format == 0) {
        std::uint32_t word = 0;
        std::memcpy(&word, b, 4);
        word = __builtin_bswap32(word);
        std::memcpy(rgba, &word, 4);
    } else if constexpr (Format == 1) {
        rgba[0] = b[2];
        rgba[1] = b[1];
        rgba[2] = b[0];
        rgba[3] = 255;
    } else if constexpr (Format >= 2 && Format <= 4) {
        const std::uint32_t word = std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8);
        std::memcpy(rgba, table[word].data(), 4);
    } else if constexpr (Format == 5) {
        rgba[0] = rgba[1] = rgba[2] = b[1];
        rgba[3] = b[0];
    } else if constexpr (Format == 6) {
        rgba[0] = b[1];
        rgba[1] = b[0];
        rgba[2] = 0;
        rgba[3] = 255;
    } else if constexpr (Format == 7) {
        rgba[0] = rgba[1] = rgba[2] = b[0];
        rgba[3] = 255;
    } else if constexpr (Format == 8) {
        rgba[0] = rgba[1] = rgba[2] = 0;
        rgba[3] = b[0];
    } else if constexpr (Format == 9) {
        rgba[0] = rgba[1] = rgba[2] = Expand4(b[0] >> 4);
        rgba[3] = Expand4(b[0]);
    } else {  // 10 L4 and 11 A4: `b` points at the nibble, already shifted down
        const std::uint8_t v = Expand4(b[0]);
        rgba[0] = rgba[1] = rgba[2] = Format == 10 ? v : 0;
        rgba[3] = Format == 10 ? 255 : v;
    }
}

// Morton index of column x (0..7) and of row y (0..7) within a tile; a texel's index is their sum.
constexpr std::array<std::uint32_t, 8> kMortonColumn = {0, 1, 4, 5, 16, 17, 20, 21};
constexpr std::array<std::uint32_t, 8> kMortonRow = {0, 2, 8, 10, 32, 34, 40, 42};

// Converts the texels straight from their tiled positions, row by row of the output. The caller has checked
// that the furthest texel lies inside `data`, so no read here can leave it.
template <std::uint8_t Format>
void DecodeTiledPixels(std::uint32_t width, std::uint32_t height, const std::uint8_t* data, std::uint8_t* out) {
    const std::uint32_t tiles_per_row = (width + 7) / 8;
    const std::uint32_t full_tiles = width / 8;
    const std::array<std::uint8_t, 4>* table = nullptr;
    if constexpr (Format >= 2 && Format <= 4) {
        table = SixteenBitTable<Format>().data();
    }
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint64_t row_base = std::uint64_t{y / 8} * tiles_per_row * 64 + kMortonRow[y & 7U];
        std::uint8_t* rgba = out + std::size_t{y} * width * 4;
        // Whole tiles first: their eight columns sit at fixed Morton offsets the compiler unrolls.
        if constexpr (Format < 10) {
            constexpr std::uint32_t bpp = WexorNativeGame::PicaTextureFormatBytes(Format);
            const std::uint8_t* tile = data + row_base * bpp;
            for (std::uint32_t t = 0; t < full_tiles; ++t, tile += 64 * bpp, rgba += 32) {
                for (std::uint32_t k = 0; k < 8; ++k) {
                    ConvertPixel<Format>(tile + kMortonColumn[k] * bpp, rgba + k * 4, table);
                }
            }
        }
        const std::uint32_t first = Format < 10 ? full_tiles * 8 : 0;
        for (std::uint32_t x = first; x < width; ++x, rgba += 4) {
            const std::uint64_t offset = row_base + std::uint64_t{x / 8} * 64 + kMortonColumn[x & 7U];
            if constexpr (Format >= 10) {
                const auto nibble =
                    static_cast<std::uint8_t>((x & 1U) == 0 ? data[offset / 2] & 0xFU : data[offset / 2] >> 4);
                ConvertPixel<Format>(&nibble, rgba, table);
            } else {
                ConvertPixel<Format>(data + offset * WexorNativeGame::PicaTextureFormatBytes(Format), rgba, table);
            }
        }
    }
}

template <std::uint8_t... Formats>
void DecodeTiledFormat(std::uint8_t format, std::uint32_t width, std::uint32_t height, const std::uint8_t* data,
                       std::uint8_t* out, std::integer_sequence<std::uint8_t, Formats...>) {
    ((format == Formats ? DecodeTiledPixels<Formats>(width, height, data, out) : void()), ...);
}

constexpr std::array<std::array<int, 2>, 8> kEtc1Modifiers = {
    {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}}};

std::uint64_t ReadLittleEndian64(const std::uint8_t* bytes) {
    std::uint64_t word = 0;
    for (int i = 7; i >= 0; --i) {
        word = (word << 8) | bytes[i];
    }
    return word;
}

// The two base colours of an ETC1 block, as 8-bit channels.
std::array<std::array<int, 3>, 2> Etc1BaseColors(std::uint64_t block) {
    std::array<std::array<int, 3>, 2> base{};
    const bool differential = ((block >> 33) & 1U) != 0;
    for (int channel = 0; channel < 3; ++channel) {
        const int shift = 56 - channel * 8;  // R at bits 56..63, G 48..55, B 40..47
        if (differential) {
            const auto first = static_cast<std::uint32_t>((block >> (shift + 3)) & 0x1FU);
            auto delta = static_cast<std::int32_t>((block >> shift) & 0x7U);
            if (delta >= 4) {
                delta -= 8;
            }
            const auto second = static_cast<std::uint32_t>((static_cast<std::int32_t>(first) + delta) & 0x1F);
            base[0][channel] = Expand5(first);
            base[1][channel] = Expand5(second);
        } else {
            base[0][channel] = Expand4(static_cast<std::uint32_t>(block >> (shift + 4)));
            base[1][channel] = Expand4(static_cast<std::uint32_t>(block >> shift));
        }
    }
    return base;
}

// Decodes the pixels of one 4×4 block at (block_x, block_y) in pixels that lie inside the image.
void DecodeEtc1Block(std::uint64_t color, const std::uint64_t* alpha, std::uint32_t block_x, std::uint32_t block_y,
                     std::uint32_t width, std::uint32_t height, std::uint8_t* out) {
    const bool flip = ((color >> 32) & 1U) != 0;
    const auto base = Etc1BaseColors(color);
    const std::array<std::uint32_t, 2> table = {static_cast<std::uint32_t>((color >> 37) & 7U),
                                                static_cast<std::uint32_t>((color >> 34) & 7U)};
    // The four colours each sub-block's pixel indices choose from: index bit 0 picks the large modifier,
    // bit 1 negates it; channels clamp to 0..255.
    std::array<std::array<std::array<std::uint8_t, 3>, 4>, 2> palette{};
    for (std::size_t sub = 0; sub < 2; ++sub) {
        for (std::uint32_t index = 0; index < 4; ++index) {
            const int modifier = kEtc1Modifiers[table[sub]][index & 1U];
            for (int channel = 0; channel < 3; ++channel) {
                palette[sub][index][channel] = static_cast<std::uint8_t>(
                    std::clamp(base[sub][channel] + ((index & 2U) != 0 ? -modifier : modifier), 0, 255));
            }
        }
    }
    for (std::uint32_t j = 0; j < 4 && block_y + j < height; ++j) {
        std::uint8_t* rgba = out + ((std::size_t{block_y} + j) * width + block_x) * 4;
        for (std::uint32_t i = 0; i < 4 && block_x + i < width; ++i, rgba += 4) {
            const std::uint32_t bit = i * 4 + j;
            const auto index = static_cast<std::uint32_t>(((color >> bit) & 1U) | (((color >> (bit + 16)) & 1U) << 1));
            const std::size_t sub = (flip ? j < 2 : i < 2) ? 0 : 1;
            rgba[0] = palette[sub][index][0];
            rgba[1] = palette[sub][index][1];
            rgba[2] = palette[sub][index][2];
            rgba[3] = alpha == nullptr ? 255 : Expand4(static_cast<std::uint32_t>(*alpha >> (i * 16 + j * 4)));
        }
    }
}

bool DecodeEtc1(bool with_alpha, std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> data,
                std::vector<std::uint8_t>& out, std::string* error) {
    const std::uint32_t tiles_per_row = (width + 7) / 8;
    const std::uint64_t block_bytes = with_alpha ? 16 : 8;
    out.resize(std::size_t{width} * height * 4);
    for (std::uint32_t block_y = 0; block_y < height; block_y += 4) {
        for (std::uint32_t block_x = 0; block_x < width; block_x += 4) {
            const std::uint64_t tile = std::uint64_t{block_y / 8} * tiles_per_row + block_x / 8;
            // Blocks within a tile: top-left, top-right, bottom-left, bottom-right.
            const std::uint64_t sub = ((block_y / 4) & 1U) * 2 + ((block_x / 4) & 1U);
            const std::uint64_t offset = (tile * 4 + sub) * block_bytes;
            if (offset + block_bytes > data.size()) {
                return Fail(out, error, kEtc1Truncated);
            }
            std::uint64_t alpha = 0;
            if (with_alpha) {
                alpha = ReadLittleEndian64(data.data() + offset);
            }
            const std::uint64_t color = ReadLittleEndian64(data.data() + offset + (with_alpha ? 8 : 0));
            DecodeEtc1Block(color, with_alpha ? &alpha : nullptr, block_x, block_y, width, height, out.data());
        }
    }
    return true;
}

// One past the furthest byte the base level reads, or (nibble formats) the furthest byte itself plus one.
// The last tile is the furthest, and within it the Morton index grows with x and with y, so the bottom-right
// pixel (or block) is the furthest one; checking it first keeps a short buffer from costing an allocation of
// the full image.
std::uint64_t FurthestByteEnd(std::uint8_t format, std::uint32_t width, std::uint32_t height) {
    const std::uint32_t tiles_per_row = (width + 7) / 8;
    const std::uint32_t x = width - 1;
    const std::uint32_t y = height - 1;
    if (format >= 12) {
        const std::uint64_t tile = std::uint64_t{y / 8} * tiles_per_row + x / 8;
        const std::uint64_t sub = ((y / 4) & 1U) * 2 + ((x / 4) & 1U);
        return (tile * 4 + sub + 1) * (format == 13 ? 16 : 8);
    }
    const std::uint64_t offset = TiledPixelOffset(x, y, tiles_per_row);
    if (format >= 10) {
        return offset / 2 + 1;
    }
    return (offset + 1) * WexorNativeGame::PicaTextureFormatBytes(format);
}

const char* TruncationMessage(std::uint8_t format) {
    return format <= 9 ? kTruncated : format <= 11 ? kNibblesTruncated : kEtc1Truncated;
}

}  // namespace

bool DecodePicaTextureRgba8(std::uint8_t format, std::uint16_t width, std::uint16_t height,
                            std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out, std::string* error) {
    out.clear();
    if (width == 0 || height == 0) {
        return true;
    }
    if (format > 13) {
        return Fail(out, error, kUnsupported);
    }
    if (FurthestByteEnd(format, width, height) > data.size()) {
        return Fail(out, error, TruncationMessage(format));
    }
    const std::uint64_t expected = std::uint64_t{width} * height * 4;
    bool decoded = false;
    try {
        out.reserve(static_cast<std::size_t>(expected));
        if (format <= 11) {
            out.resize(static_cast<std::size_t>(expected));
            DecodeTiledFormat(format, width, height, data.data(), out.data(),
                              std::make_integer_sequence<std::uint8_t, 12>{});
            decoded = true;
        } else {
            decoded = DecodeEtc1(format == 13, width, height, data, out, error);
        }
    } catch (const std::exception&) {
        // Only allocation can throw here (a 65535 × 65535 image is 16 GiB): the image did not decode.
        return Fail(out, error, kWrongSize);
    }
    if (!decoded) {
        return false;
    }
    if (out.size() != expected) {
        return Fail(out, error, kWrongSize);
    }
    return true;
}

}  // namespace Wexor::Renderer

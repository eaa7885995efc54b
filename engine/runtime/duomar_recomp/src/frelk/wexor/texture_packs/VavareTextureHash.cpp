/*
 * Derives the 64-bit hash that ties a game texture to its replacement file, and builds and reads
 * the file names that carry it. The new hash runs over the native bytes as they are; the legacy
 * one runs over a linear, bottom-up image, which is either de-tiled here or made by flipping
 * decoded RGBA8. Hash failures are thrown internally and turned into an error string at the public
 * entry. File names are parsed by a small scanner that consumes the stem from left to right.
 */
#include "frelk/wexor/texture_packs/VavareTextureHash.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <exception>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "frelk/wexor/texture_packs/VavarePbrMaterialFiles.h"

namespace Wexor::Renderer {

namespace {

// Bytes per texel of the formats the legacy hash de-tiles itself (RGBA8, RGB8, RGB5A1, RGB565, RGBA4).
constexpr std::array<std::size_t, 5> kLegacyTexelBytes{4, 3, 2, 2, 2};
// Formats 0 to 4 are de-tiled here, 5 to 13 need decoded RGBA8 for the legacy hash, and anything
// from 14 up is refused.
constexpr std::uint8_t kFormatCount = 14;

// The position of texel (x, y) inside its 8x8 tile: the low three bits of x and y interleaved, x first.
std::size_t TileMorton(std::uint32_t x, std::uint32_t y) {
    // For x = 3, y = 5 the terms are 1, 2, 4, 0, 0 and 32, which gives position 39. Higher bits of
    // x and y are masked away, so callers can pass whole-image coordinates.
    return (x & 1) | (y & 1) << 1 | (x & 2) << 1 | (y & 2) << 2 | (x & 4) << 2 | (y & 4) << 3;
}

std::size_t TiledOffset(std::uint32_t x, std::uint32_t y, std::uint32_t tilesPerRow, std::size_t texelBytes) {
    // With 4 tiles per row, texel (10, 9) lies in tile 1 * 4 + 1 = 5 at position 6, so it is texel
    // 5 * 64 + 6 = 326, or byte 652 at two bytes per texel.
    const std::size_t tile = std::size_t{y / 8} * tilesPerRow + x / 8;
    return (tile * 64 + TileMorton(x, y)) * texelBytes;
}

std::uint64_t LegacyDetiledHash(const VavareTextureRequest& request, std::size_t texelBytes) {
    const std::uint32_t width = request.width;
    const std::uint32_t height = request.height;
    // Rounded up because a partly used tile is still stored whole: a width of 12 takes 2 tiles.
    const std::uint32_t tilesPerRow = (width + 7) / 8;
    // The last texel lies in the last tile, and within it at the largest coordinates, so it needs the
    // largest offset: checking it first refuses a short span before anything is allocated.
    const std::size_t last = TiledOffset(width - 1, height - 1, tilesPerRow, texelBytes);
    if (last + texelBytes > request.native.size()) {
        throw std::runtime_error("legacy Vavare hash source is truncated");
    }
    std::vector<std::uint8_t> image(std::size_t{width} * height * texelBytes);
    for (std::uint32_t y = 0; y < height; ++y) {
        // Source row 0 lands in the last output row, the same bottom-up order that FlipRows gives
        // the formats hashed from RGBA8.
        std::uint8_t* row = image.data() + std::size_t{height - 1 - y} * width * texelBytes;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* texel = request.native.data() + TiledOffset(x, y, tilesPerRow, texelBytes);
            std::copy_n(texel, texelBytes, row + std::size_t{x} * texelBytes);
        }
    }
    return VavareCityHash64(image);
}

std::uint64_t TextureHash(const VavareTextureRequest& request, bool newHash) {
    if (request.native.empty()) {
        throw std::runtime_error("Vavare texture hash requires native PICA bytes");
    }
    // Width, height and format play no part in the new hash, so they are not checked on this path.
    if (newHash) {
        return VavareCityHash64(request.native);
    }
    // LegacyDetiledHash subtracts one from both dimensions, so a zero has to be stopped here
    // before it wraps around.
    if (request.width == 0 || request.height == 0 || request.format >= kFormatCount) {
        throw std::runtime_error("legacy Vavare hash received invalid texture metadata");
    }
    if (request.format < kLegacyTexelBytes.size()) {
        return LegacyDetiledHash(request, kLegacyTexelBytes[request.format]);
    }
    if (request.rgba8.size() != std::size_t{request.width} * request.height * 4) {
        throw std::runtime_error("legacy Vavare hash requires decoded RGBA8 bytes");
    }
    // The request holds a read-only view, so the flip works on a copy.
    std::vector<std::uint8_t> flipped(request.rgba8.begin(), request.rgba8.end());
    FlipRows(flipped, request.width, request.height);
    return VavareCityHash64(flipped);
}

// A scanner over a file stem with the conversions of "tex1_%ux%u_%llX_%u", written out because the C
// library's scan is undefined for numbers out of range and these names come from downloaded packs: each
// number takes leading blanks and a sign as the scan does, the hexadecimal one an optional 0x, and a
// value that does not fit its type is no match.
class NameScanner {
public:
    explicit NameScanner(std::string_view text) : text_(text) {}

    // Moves past the literal on a match and stays put otherwise. at_ does not pass the end of the
    // text, so substr near the end yields a shorter view that fails to compare equal instead of
    // throwing.
    bool Literal(std::string_view literal) {
        if (text_.substr(at_, literal.size()) != literal) {
            return false;
        }
        at_ += literal.size();
        return true;
    }

    // Writes value only on success. A failed call may already have moved the position, so the
    // caller has to give up on the whole name.
    template <typename T>
    bool Number(int base, T& value) {
        while (at_ < text_.size() && IsBlank(text_[at_])) {
            ++at_;
        }
        bool negative = false;
        if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) {
            negative = text_[at_] == '-';
            ++at_;
        }
        // The prefix is skipped only when a hexadecimal digit follows it. In "0xZ" the number is
        // the single 0 and scanning stops at the x.
        if (base == 16 && at_ + 1 < text_.size() && text_[at_] == '0' && (text_[at_ + 1] | 0x20) == 'x' &&
            at_ + 2 < text_.size() && Digit(text_[at_ + 2], base) >= 0) {
            at_ += 2;
        }
        const std::size_t first = at_;
        std::uint64_t magnitude = 0;
        bool fits = true;
        for (int digit = 0; at_ < text_.size() && (digit = Digit(text_[at_], base)) >= 0; ++at_) {
            const auto limit = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
            // Tests for overflow before multiplying. For a 32-bit decimal, 429496729 followed by 5
            // gives exactly the maximum and fits; followed by 6 the bound drops to 429496728 and
            // the number is refused. The remaining digits are still consumed.
            if (magnitude > (limit - static_cast<std::uint64_t>(digit)) / static_cast<std::uint64_t>(base)) {
                fits = false;
            } else {
                magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
            }
        }
        // "-0" is accepted as zero, while "-1" is refused instead of wrapping to a huge unsigned
        // value.
        if (at_ == first || !fits || (negative && magnitude != 0)) {
            return false;
        }
        value = static_cast<T>(magnitude);
        return true;
    }

private:
    static bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    static int Digit(char c, int base) {
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
            digit = (c | 0x20) - 'a' + 10;
        }
        // Letters give 10 to 15, so base 10 rejects them here, and a character that is no digit
        // stays -1.
        return digit < base ? digit : -1;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

std::string Hex16(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(16, '0');
    // Fills from the right, so small values keep their leading zeros: 0xAB becomes fourteen zeros
    // and "AB".
    for (int i = 15; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
        value >>= 4;
    }
    return text;
}

// Works in place on four-byte texels. With 5 rows it swaps 0 with 4 and 1 with 3, and the middle
// row stays. The size check keeps all the ranges inside the span.
void FlipRows(std::span<std::uint8_t> bytes, std::uint32_t width, std::uint32_t height) {
    const std::size_t rowBytes = std::size_t{width} * 4;
    if (bytes.size() != rowBytes * height) {
        throw std::runtime_error("texture row flip received an invalid byte count");
    }
    for (std::uint32_t i = 0; i < height / 2; ++i) {
        std::swap_ranges(bytes.begin() + static_cast<std::ptrdiff_t>(rowBytes * i),
                         bytes.begin() + static_cast<std::ptrdiff_t>(rowBytes * (i + 1)),
                         bytes.begin() + static_cast<std::ptrdiff_t>(rowBytes * (height - 1 - i)));
    }
}

// Returns 0 on failure, which is also a possible hash value, so a caller tells them apart by
// whether error is empty. Passing null for error gives up that distinction.
std::uint64_t ComputeVavareTextureHash(const VavareTextureRequest& request, bool newHash, std::string* error) {
    if (error != nullptr) {
        error->clear();
    }
    try {
        return TextureHash(request, newHash);
    } catch (const std::exception& failure) {
        if (error != nullptr) {
            *error = failure.what();
        }
    }
    return 0;
}

std::string MakeVavareTextureFilename(std::uint16_t width, std::uint16_t height, std::uint64_t hash,
                                      std::uint8_t format, std::uint32_t level) {
    // A 64x32 texture with hash 1, format 12 and level 0 becomes
    // tex1_64x32_0000000000000001_12_mip0.png.
    return "tex1_" + std::to_string(width) + "x" + std::to_string(height) + "_" + Hex16(hash) + "_" +
           std::to_string(format) + "_mip" + std::to_string(level) + ".png";
}

std::optional<std::uint64_t> ParseVavareTextureFilenameHash(const std::filesystem::path& path) {
    const std::string stem = path.stem().string();
    NameScanner scan(stem);
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t hash = 0;
    std::uint32_t format = 0;
    // The && chain runs the scanner in file-name order and stops at the first mismatch. Text after
    // the format number is not examined, so a "_mip0" suffix is accepted.
    if (scan.Literal("tex1_") && scan.Number(10, width) && scan.Literal("x") && scan.Number(10, height) &&
        scan.Literal("_") && scan.Number(16, hash) && scan.Literal("_") && scan.Number(10, format)) {
        return hash;
    }
    return std::nullopt;
}

bool IsVavarePbrSidecar(const std::filesystem::path& path) {
    const PbrFileDescription description = Describe(path);
    return description.isMaterialJson || description.kind >= 0;
}

}  // namespace Wexor::Renderer

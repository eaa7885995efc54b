// Placement and packing of one texture image in an NRI upload buffer.

#include "frelk/wexor/nri/PicaNriTextureUpload.h"

#include <cstring>
#include <limits>

namespace Frelk::Wexor {
namespace {

constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kBelow32 = std::uint64_t{1} << 32;

// The value rounded up to a multiple of the (non-zero) alignment, or nothing on overflow.
std::optional<std::uint64_t> RoundUp(std::uint64_t value, std::uint64_t alignment) {
    const std::uint64_t remainder = value % alignment;
    if (remainder == 0) {
        return value;
    }
    // The overflow test comes before the addition, which could wrap. For 100 and 256 the step is
    // 156 and the result 256.
    const std::uint64_t step = alignment - remainder;
    if (value > kMax64 - step) {
        return std::nullopt;
    }
    return value + step;
}

}  // namespace

// Example: a 3 by 5 image of 4-byte texels, row alignment 256, offset alignment 512 and cursor
// 100. The 12-byte row becomes 256, the size 1280 becomes 1536, the offset is 512 and the end
// 2048, so a capacity of 2048 just fits.
std::optional<PicaNriTextureUploadLayout> PlanPicaNriTextureUpload(std::uint64_t cursor, std::uint64_t capacity,
                                                                   std::uint32_t width, std::uint32_t height,
                                                                   std::uint32_t bytesPerTexel,
                                                                   std::uint32_t rowAlignment,
                                                                   std::uint32_t offsetAlignment) {
    if (width == 0 || height == 0 || bytesPerTexel == 0 || rowAlignment == 0 || offsetAlignment == 0) {
        return std::nullopt;
    }
    // Width x bytes per texel cannot overflow 64 bits: both are below 2^32.
    const std::optional<std::uint64_t> rowPitch = RoundUp(std::uint64_t{width} * bytesPerTexel, rowAlignment);
    // The layout stores pitch and size in 32 bits, so larger values are refused, not truncated.
    if (!rowPitch || *rowPitch >= kBelow32) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> size = RoundUp(std::uint64_t{height} * *rowPitch, offsetAlignment);
    if (!size || *size >= kBelow32) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> offset = RoundUp(cursor, offsetAlignment);
    // The first comparison keeps the subtraction from wrapping. Together they hold the end within
    // capacity, so that sum cannot overflow.
    if (!offset || *offset > capacity || capacity - *offset < *size) {
        return std::nullopt;
    }
    return PicaNriTextureUploadLayout{*offset, static_cast<std::uint32_t>(*rowPitch), static_cast<std::uint32_t>(*size),
                                      *offset + *size};
}

// Spreads tightly packed rows out to the layout's pitch. A false result writes nothing, and
// padding between rows keeps its old bytes.
bool PackPicaNriTextureUpload(std::span<const std::uint8_t> texels, std::uint32_t width, std::uint32_t height,
                              std::uint32_t bytesPerTexel, const PicaNriTextureUploadLayout& layout,
                              std::span<std::uint8_t> destination) {
    if (width == 0 || height == 0 || bytesPerTexel == 0) {
        return false;
    }
    const std::uint64_t rowBytes = std::uint64_t{width} * bytesPerTexel;
    // Dividing tests the product of rowBytes and height without computing it, as it could wrap.
    if (rowBytes > kMax64 / height) {
        return false;
    }
    // Height x row pitch fits 64 bits: both are below 2^32.
    const std::uint64_t pitchedBytes = std::uint64_t{height} * layout.rowPitch;
    // The source must match exactly, so extra texels are refused too. The layout checks chain
    // together: the pitched rows fit the size, the size fits between offset and end, and the end
    // fits the destination, so the last row stays inside.
    if (layout.rowPitch < rowBytes || texels.size() != rowBytes * height || destination.size() < layout.offset ||
        destination.size() < layout.end || layout.end < layout.offset || layout.end - layout.offset < layout.size ||
        layout.size < pitchedBytes) {
        return false;
    }
    for (std::uint32_t row = 0; row < height; ++row) {
        std::memcpy(destination.data() + layout.offset + std::uint64_t{row} * layout.rowPitch,
                    texels.data() + std::uint64_t{row} * rowBytes, rowBytes);
    }
    return true;
}

}  // namespace Frelk::Wexor

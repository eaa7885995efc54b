/*
 * Resizes host images between two extents, filtering RGBA8 colour but only picking existing values
 * for single-channel float or byte data. Every entry point first passes through CheckedTargetSize,
 * and equal extents return a plain copy. Colour works from one precomputed table per axis, which
 * the sampler combines for each target pixel and channel; the nearest path precomputes its source
 * columns only. Bad arguments throw std::invalid_argument.
 */
#include "runtime/pica/framebuffer/PicaGuestExtentResample.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>

namespace Frelk::RendererDuomar {
namespace {

constexpr const char* kInvalidImage = "guest-extent resample: invalid image";
constexpr const char* kInvalidExtent = "guest-extent resample: invalid extent";

// width × height × channels as a size, or nothing when it does not fit.
bool Elements(std::uint32_t width, std::uint32_t height, std::uint32_t channels, std::size_t& count) {
    // The final comparison matters where std::size_t is narrower than 64 bits; there the cast
    // below would otherwise cut the count. The output is written only on success.
    std::uint64_t product = 0;
    if (__builtin_mul_overflow(std::uint64_t{width}, std::uint64_t{height}, &product) ||
        __builtin_mul_overflow(product, std::uint64_t{channels}, &product) ||
        product > std::numeric_limits<std::size_t>::max()) {
        return false;
    }
    count = static_cast<std::size_t>(product);
    return true;
}

// Checks the arguments and answers the target's element count.
std::size_t CheckedTargetSize(std::size_t valueCount, std::uint32_t width, std::uint32_t height,
                              std::uint32_t targetWidth, std::uint32_t targetHeight, std::uint32_t channels) {
    // The source must match exactly, so surplus values are refused as well as missing ones. The
    // image is tested before the target, which decides the message when both are wrong.
    std::size_t sourceCount = 0;
    if (width == 0 || height == 0 || !Elements(width, height, channels, sourceCount) || sourceCount != valueCount) {
        throw std::invalid_argument(kInvalidImage);
    }
    std::size_t targetCount = 0;
    if (targetWidth == 0 || targetHeight == 0 || !Elements(targetWidth, targetHeight, channels, targetCount)) {
        throw std::invalid_argument(kInvalidExtent);
    }
    return targetCount;
}

// How one target index of an axis reads its source: a box start..end-1, or two texels and a weight.
struct AxisEntry {
    bool bilinear = false;
    std::uint32_t first = 0;  // box start, or i0
    std::uint32_t last = 0;   // box end (exclusive), or i1
    float weight = 0.0f;      // of `last`, bilinear only
};

// Each axis chooses its filter by itself, so an image can be averaged in width and interpolated in
// height. An equal axis takes the box branch and gets boxes of one texel, which is a copy.
std::vector<AxisEntry> AxisEntries(std::uint32_t source, std::uint32_t target) {
    std::vector<AxisEntry> entries(target);
    for (std::uint32_t t = 0; t < target; ++t) {
        AxisEntry& entry = entries[t];
        if (source < target) {
            // Maps the target's pixel centre into source coordinates. From 2 texels to 4, t = 1
            // gives 1.5 × 2 / 4 - 0.5 = 0.25, so texel 0 weighs 0.75 and texel 1 weighs 0.25.
            float f = (static_cast<float>(t) + 0.5f) * static_cast<float>(source) / static_cast<float>(target) - 0.5f;
            // Centres beyond the outer texels are held at the edge: in the same example t = 0
            // gives -0.25 and becomes 0, while t = 3 gives 1.25 and becomes 1.
            f = std::clamp(f, 0.0f, static_cast<float>(source - 1));
            const float i0 = std::floor(f);
            entry.bilinear = true;
            entry.first = static_cast<std::uint32_t>(i0);
            // On the last texel both indices coincide, which keeps the read inside the source.
            entry.last = std::min(entry.first + 1, source - 1);
            entry.weight = f - i0;
        } else {
            // Neighbouring boxes meet without gap or overlap, and the last one ends at the source
            // size. From 5 texels to 2 they are 0..1 and 2..4. A box holds at least one texel, so
            // the averages never divide by zero.
            const std::uint64_t start = std::uint64_t{t} * source / target;
            const std::uint64_t end = std::max<std::uint64_t>(std::uint64_t{t + 1} * source / target, start + 1);
            entry.first = static_cast<std::uint32_t>(start);
            entry.last = static_cast<std::uint32_t>(end);
        }
    }
    return entries;
}

// Reads through a borrowed span, so the pixels must outlive the sampler. Indices are not checked;
// they stay in range because the axis tables were built for this image's width and height.
class Rgba8Sampler {
public:
    Rgba8Sampler(std::span<const std::uint8_t> pixels, std::uint32_t width) : pixels_(pixels), width_(width) {}

    float Texel(std::uint32_t x, std::uint32_t y, std::uint32_t channel) const {
        return static_cast<float>(pixels_[(std::size_t{y} * width_ + x) * 4 + channel]);
    }

    // The column filter applied to one source row.
    float Row(const AxisEntry& column, std::uint32_t y, std::uint32_t channel) const {
        if (column.bilinear) {
            return (1.0f - column.weight) * Texel(column.first, y, channel) +
                   column.weight * Texel(column.last, y, channel);
        }
        float sum = 0.0f;
        for (std::uint32_t x = column.first; x < column.last; ++x) {
            sum += Texel(x, y, channel);
        }
        return sum / static_cast<float>(column.last - column.first);
    }

    // Applies the row filter to rows already reduced by the column filter. Since the rows of a box
    // share the same columns, the mean of their means is the mean of the whole box. Results stay
    // in float, so rounding happens once, in the caller.
    float Value(const AxisEntry& row, const AxisEntry& column, std::uint32_t channel) const {
        if (row.bilinear) {
            const float a = Row(column, row.first, channel);
            const float b = Row(column, row.last, channel);
            return a * (1.0f - row.weight) + row.weight * b;
        }
        float sum = 0.0f;
        for (std::uint32_t y = row.first; y < row.last; ++y) {
            sum += Row(column, y, channel);
        }
        return sum / static_cast<float>(row.last - row.first);
    }

private:
    std::span<const std::uint8_t> pixels_;
    std::uint32_t width_;
};

template <typename Value>
std::vector<Value> Nearest(std::span<const Value> values, std::uint32_t width, std::uint32_t height,
                           std::uint32_t targetWidth, std::uint32_t targetHeight) {
    // One channel per element, so the count is in values and not bytes.
    const std::size_t count = CheckedTargetSize(values.size(), width, height, targetWidth, targetHeight, 1);
    if (width == targetWidth && height == targetHeight) {
        return {values.begin(), values.end()};
    }
    std::vector<Value> result(count);
    std::vector<std::uint32_t> columns(targetWidth);
    for (std::uint32_t x = 0; x < targetWidth; ++x) {
        // Takes the source texel under the target pixel's centre: from 4 columns to 2, the picks
        // are 4 × 1 / 4 = 1 and 4 × 3 / 4 = 3. The columns are the same for each row and are
        // therefore computed once.
        columns[x] = static_cast<std::uint32_t>(std::uint64_t{width} * (2 * std::uint64_t{x} + 1) /
                                                (2 * std::uint64_t{targetWidth}));
    }
    for (std::uint32_t y = 0; y < targetHeight; ++y) {
        const std::uint64_t sourceRow =
            std::uint64_t{height} * (2 * std::uint64_t{y} + 1) / (2 * std::uint64_t{targetHeight});
        for (std::uint32_t x = 0; x < targetWidth; ++x) {
            result[std::size_t{y} * targetWidth + x] = values[sourceRow * width + columns[x]];
        }
    }
    return result;
}

}  // namespace

// All four channels are filtered alike and independently; alpha does not weight the colours.
std::vector<std::uint8_t> ResamplePicaRgba8(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                            std::uint32_t height, std::uint32_t targetWidth,
                                            std::uint32_t targetHeight) {
    const std::size_t count = CheckedTargetSize(pixels.size(), width, height, targetWidth, targetHeight, 4);
    if (width == targetWidth && height == targetHeight) {
        return {pixels.begin(), pixels.end()};
    }
    const std::vector<AxisEntry> columns = AxisEntries(width, targetWidth);
    const std::vector<AxisEntry> rows = AxisEntries(height, targetHeight);
    const Rgba8Sampler sampler(pixels, width);
    std::vector<std::uint8_t> result(count);
    std::size_t out = 0;
    for (std::uint32_t y = 0; y < targetHeight; ++y) {
        for (std::uint32_t x = 0; x < targetWidth; ++x) {
            for (std::uint32_t channel = 0; channel < 4; ++channel) {
                // Halves round away from zero: texels 10 and 20 at weight 0.25 give 12.5, stored
                // as 13. The clamp comes before the cast because converting an out-of-range float
                // to a byte is undefined.
                const float value = std::round(sampler.Value(rows[y], columns[x], channel));
                result[out++] = static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f));
            }
        }
    }
    return result;
}

// Values are never blended, so a depth edge gains no in-between depths.
std::vector<float> ResamplePicaNearest(std::span<const float> values, std::uint32_t width, std::uint32_t height,
                                       std::uint32_t targetWidth, std::uint32_t targetHeight) {
    return Nearest(values, width, height, targetWidth, targetHeight);
}

std::vector<std::uint8_t> ResamplePicaNearest(std::span<const std::uint8_t> values, std::uint32_t width,
                                              std::uint32_t height, std::uint32_t targetWidth,
                                              std::uint32_t targetHeight) {
    return Nearest(values, width, height, targetWidth, targetHeight);
}

}  // namespace Frelk::RendererDuomar

/*
 * Keeps one alpha surface for HD glyphs. Callers give positions in native pixels, and the methods
 * multiply them by the scale set in Reset, which must succeed before Blit or Clear can. Both of
 * those look at the target pixels first and call MakeWritable only when something would change, so
 * the generation moves with real writes. Snapshot shares the current buffer together with its key
 * and generation.
 */
#include "game/ui/render/NativeFontCoverageAtlas.h"

#include <algorithm>
#include <cstring>

#include "game/ui/render/NativeFontCoverage.h"

namespace WexorNativeGame {

bool NativeFontCoverageAtlas::Reset(std::uint64_t key, std::uint32_t width, std::uint32_t height, std::uint32_t scale) {
    if (key == 0 || width == 0 || height == 0 || scale == 0 || width > kNativeFontCoverageAtlasMaxSize ||
        height > kNativeFontCoverageAtlasMaxSize || scale > kNativeFontCoverageAtlasMaxScale) {
        return false;
    }
    // The product is taken in 64 bits because the side and scale limits alone allow 131072 ×
    // 131072 bytes. A 1024 × 1024 surface at scale 4 needs 16 MiB and passes; 2048 × 2048 at scale
    // 4 needs 64 MiB and is refused.
    const std::uint64_t bytes = std::uint64_t{width} * scale * height * scale;
    if (bytes > kNativeFontCoverageAtlasMaxBytes) {
        return false;
    }
    // A new buffer rather than a cleared one, so snapshots of the old surface keep their pixels.
    // The generation goes on counting across resets.
    pixels_ = std::make_shared<std::vector<std::uint8_t>>(bytes, 0);
    key_ = key;
    width_ = width;
    height_ = height;
    scale_ = scale;
    ++generation_;
    return true;
}

bool NativeFontCoverageAtlas::Fits(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) const {
    // Subtracting after the position check cannot wrap, while x + w could. With width 100, x = 98
    // and w = 4, 2 >= 4 fails.
    return pixels_ != nullptr && x <= width_ && width_ - x >= w && y <= height_ && height_ - y >= h;
}

void NativeFontCoverageAtlas::MakeWritable() {
    if (pixels_ != nullptr && pixels_.use_count() > 1) {
        pixels_ = std::make_shared<std::vector<std::uint8_t>>(*pixels_);
    }
    ++generation_;
}

bool NativeFontCoverageAtlas::Blit(const NativeFontCoverage& coverage, std::uint32_t offset, std::uint32_t x,
                                   std::uint32_t y) {
    const std::vector<std::uint8_t>* glyph = coverage.Glyph(offset);
    // Fits also refuses a null surface, so the pixel accesses below need no check of their own.
    if (glyph == nullptr || glyph->empty() || coverage.scale != scale_ ||
        !Fits(x, y, coverage.native_cell_width, coverage.native_cell_height)) {
        return false;
    }
    const std::size_t rowBytes = std::size_t{coverage.native_cell_width} * scale_;
    const std::size_t rows = std::size_t{coverage.native_cell_height} * scale_;
    if (glyph->size() != rowBytes * rows) {
        return false;
    }
    const std::size_t stride = std::size_t{width_} * scale_;
    // At width 100 and scale 2 the stride is 200, and cell (3, 5) starts at 5 × 2 × 200 + 3 × 2 =
    // 2006.
    const std::size_t origin = std::size_t{y} * scale_ * stride + std::size_t{x} * scale_;
    bool same = true;
    for (std::size_t row = 0; row < rows && same; ++row) {
        same = std::memcmp(pixels_->data() + origin + row * stride, glyph->data() + row * rowBytes, rowBytes) == 0;
    }
    if (same) {
        return true;
    }
    MakeWritable();
    for (std::size_t row = 0; row < rows; ++row) {
        std::memcpy(pixels_->data() + origin + row * stride, glyph->data() + row * rowBytes, rowBytes);
    }
    return true;
}

bool NativeFontCoverageAtlas::Clear(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
    if (!Fits(x, y, w, h)) {
        return false;
    }
    const std::size_t stride = std::size_t{width_} * scale_;
    const std::size_t origin = std::size_t{y} * scale_ * stride + std::size_t{x} * scale_;
    const std::size_t rowBytes = std::size_t{w} * scale_;
    const std::size_t rows = std::size_t{h} * scale_;
    const auto rowSet = [&](std::size_t row) {
        const std::uint8_t* begin = pixels_->data() + origin + row * stride;
        return std::any_of(begin, begin + rowBytes, [](std::uint8_t v) { return v != 0; });
    };
    bool any = false;
    for (std::size_t row = 0; row < rows && !any; ++row) {
        any = rowSet(row);
    }
    // An empty rectangle also ends here, with success and no new generation.
    if (!any) {
        return true;
    }
    MakeWritable();
    for (std::size_t row = 0; row < rows; ++row) {
        std::memset(pixels_->data() + origin + row * stride, 0, rowBytes);
    }
    return true;
}

NativeFontCoverageAtlasSnapshot NativeFontCoverageAtlas::Snapshot() const {
    return {key_, generation_, width_ * scale_, height_ * scale_, pixels_};
}

}  // namespace WexorNativeGame

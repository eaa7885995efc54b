#pragma once
// The colours of a grass texture as a 4 × 4 grid of block averages, which tints the blades growing on it,
// and the sampler that blends the two grid cells nearest to a texture point. The grid is shared as a
// pointer to const; everything here is pure and thread-safe.
#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "frelk/wexor/grass/textures/GrassTextureWrap.h"

namespace Frelk::Wexor {

// Cells row-major (row follows v, column u), each the red, green and blue average on a 0..255 scale.
struct GrassTextureColorGrid {
    std::array<std::array<float, 3>, 16> cells{};
};

// The grid of an RGBA8 image: alpha-weighted block means, the plain means where a block is fully
// transparent. `pixels` holds width × height × 4 bytes.
GrassTextureColorGrid BuildGrassTextureColorGrid(std::uint16_t width, std::uint16_t height,
                                                 std::span<const std::uint8_t> pixels);

// A texture point resolved against the grid.
struct GrassTextureGridSample {
    std::array<std::int32_t, 2> nearest{};  // grid coordinates of the nearest cell centre, before wrapping
    std::array<std::int32_t, 2> second{};   // and of the second-nearest
    std::int32_t nearestIndex = 0;          // wrapped x + 4 × wrapped y
    std::int32_t secondIndex = 0;
    float weight = 0.0f;  // blend toward the second cell, 0..0.5
    bool valid = false;   // false for a non-finite point
};

GrassTextureGridSample ResolveGrassTextureGridSample(float u, float v, GrassTextureWrap wrapU, GrassTextureWrap wrapV);

// The centre of grid cell (x, y) inside the tile of the texture that holds `uv`.
std::array<float, 2> UnwrapGrassTextureGridPoint(std::int32_t x, std::int32_t y, float u, float v,
                                                 GrassTextureWrap wrapU, GrassTextureWrap wrapV);

class GrassTextureColorSource {
public:
    GrassTextureColorSource() = default;
    explicit GrassTextureColorSource(std::shared_ptr<const GrassTextureColorGrid> grid) : grid_(std::move(grid)) {}

    // No colour information.
    bool Empty() const { return grid_ == nullptr; }
    const std::shared_ptr<const GrassTextureColorGrid>& Grid() const { return grid_; }

    // RGB in bits 0..23 and 0xFF above; 0 without a grid or for an invalid sample.
    std::uint32_t SamplePacked(float u, float v, GrassTextureWrap wrapU, GrassTextureWrap wrapV) const;
    std::uint32_t SamplePacked(const GrassTextureGridSample& sample) const;
    // A hash of the grid's colours that placement caches key on: 0 without a grid, never 0 with one.
    std::uint64_t ContentVersion() const;

private:
    std::shared_ptr<const GrassTextureColorGrid> grid_;
};

}  // namespace Frelk::Wexor

// The colour grid of a grass texture, its two-cell sampler and its content version.

#include "frelk/wexor/grass/textures/GrassTextureColorSource.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "frelk/wexor/grass/textures/GrassTextureHashing.h"

namespace Frelk::Wexor {

namespace {

// Reduces an RGBA8 image to a 4 × 4 grid of mean colours and samples it by blending the two
// nearest cell centres. BuildGrassTextureColorGrid makes the grid, ResolveGrassTextureGridSample
// turns a coordinate into two cell indices and a weight, and SamplePacked reads the grid with
// them. Cell positions stay unfolded beside the folded indices, so UnwrapGrassTextureGridPoint can
// place a cell on the proper side of a tile seam. ContentVersion hashes the grid, not the source
// pixels.
std::int32_t WrapCell(std::int32_t x, GrassTextureWrap wrap) {
    switch (wrap) {
        case GrassTextureWrap::Repeat:
            // The remainder of a negative number is negative in C++, so 4 is added and reduced
            // again: -1 becomes 3.
            return ((x % 4) + 4) % 4;
        case GrassTextureWrap::Mirror: {
            // The mirrored pattern has a period of 8 cells: 4 folds to 3, and -1 becomes 7 and
            // then 0.
            const std::int32_t k = ((x % 8) + 8) % 8;
            return k < 4 ? k : 7 - k;
        }
        default:
            return std::clamp(x, 0, 3);
    }
}

// The lower of the two cell centres around `f` (a coordinate in cell units, centres at integers).
std::int32_t LowerCell(float f, GrassTextureWrap wrap) {
    const std::int32_t x = static_cast<std::int32_t>(std::floor(f));
    // Repeat may return -1 or 3, whose pair crosses the seam and is folded by WrapCell. The other
    // modes stop at 2 so that the upper neighbour is at most cell 3.
    return wrap == GrassTextureWrap::Repeat ? x : std::clamp(x, 0, 2);
}

// Maps a cell centre back to the tile that holds `uv`. With Repeat, cell -1 at uv 0.05 gives
// -0.125, just across the seam.
float UnwrapAxis(std::int32_t cell, float uv, GrassTextureWrap wrap) {
    float p = (static_cast<float>(cell) + 0.5f) * 0.25f;
    if (wrap == GrassTextureWrap::Clamp) {
        return p;
    }
    const float tile = std::floor(uv);
    const float magnitude = std::fabs(tile);
    // Odd tiles run backwards: for uv 1.2 and cell 0, 0.125 becomes 0.875 and the result is 1.875.
    // Taking the magnitude first makes the parity test work for negative tiles too.
    if (wrap == GrassTextureWrap::Mirror && magnitude - 2.0f * std::trunc(magnitude / 2.0f) >= 1.0f) {
        p = 1.0f - p;
    }
    return tile + p;
}

}  // namespace

GrassTextureColorGrid BuildGrassTextureColorGrid(std::uint16_t width, std::uint16_t height,
                                                 std::span<const std::uint8_t> pixels) {
    GrassTextureColorGrid grid;
    if (width == 0 || height == 0 || pixels.size() < std::size_t{width} * height * 4) {
        return grid;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t r0 = height * i / 4;
        // At least one row per cell: a height of 2 gives the rows 0, 0, 1, 1 to the four cells.
        const std::size_t r1 = std::max(height * (i + 1) / 4, r0 + 1);
        for (std::size_t j = 0; j < 4; ++j) {
            const std::size_t c0 = width * j / 4;
            const std::size_t c1 = std::max(width * (j + 1) / 4, c0 + 1);
            double weighted[3] = {0, 0, 0};
            double plain[3] = {0, 0, 0};
            double alpha = 0;
            for (std::size_t row = r0; row < r1; ++row) {
                for (std::size_t column = c0; column < c1; ++column) {
                    const std::uint8_t* texel = pixels.data() + (row * width + column) * 4;
                    const double a = texel[3] / 255.0;
                    alpha += a;
                    for (int c = 0; c < 3; ++c) {
                        weighted[c] += a * texel[c];
                        plain[c] += texel[c];
                    }
                }
            }
            const double n = static_cast<double>((r1 - r0) * (c1 - c0));
            for (int c = 0; c < 3; ++c) {
                // Weighting by alpha keeps the colour hidden in transparent texels out of the
                // mean. A fully transparent cell has no weights to divide by and takes the plain
                // mean; channels stay on the 0 to 255 scale.
                grid.cells[i * 4 + j][c] = static_cast<float>(alpha > 0 ? weighted[c] / alpha : plain[c] / n);
            }
        }
    }
    return grid;
}

GrassTextureGridSample ResolveGrassTextureGridSample(float u, float v, GrassTextureWrap wrapU, GrassTextureWrap wrapV) {
    GrassTextureGridSample sample;
    if (!std::isfinite(u) || !std::isfinite(v)) {
        return sample;
    }
    // Moves to cell units with centres at integers: a wrapped 0.125 becomes 0, and 0.5 becomes
    // 1.5, halfway between cells 1 and 2.
    const float fu = 4.0f * WrapGrassTextureCoordinate(u, wrapU) - 0.5f;
    const float fv = 4.0f * WrapGrassTextureCoordinate(v, wrapV) - 0.5f;
    const std::int32_t x0 = LowerCell(fu, wrapU);
    const std::int32_t y0 = LowerCell(fv, wrapV);
    struct Candidate {
        std::int32_t x, y, index;
        float distance;
    };
    std::array<Candidate, 4> candidates{};
    const std::array<std::array<std::int32_t, 2>, 4> offsets{{{0, 0}, {1, 0}, {0, 1}, {1, 1}}};
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::int32_t x = x0 + offsets[i][0];
        const std::int32_t y = y0 + offsets[i][1];
        const float dx = fu - static_cast<float>(x);
        const float dy = fv - static_cast<float>(y);
        candidates[i] = {x, y, WrapCell(x, wrapU) + 4 * WrapCell(y, wrapV), dx * dx + dy * dy};
    }
    // Equal distances are settled by the lower folded index, so a point midway between cells gets
    // a repeatable choice.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.distance != b.distance ? a.distance < b.distance : a.index < b.index;
    });
    const Candidate& nearest = candidates[0];
    const Candidate& second = candidates[1];
    sample.nearest = {nearest.x, nearest.y};
    sample.second = {second.x, second.y};
    sample.nearestIndex = nearest.index;
    sample.secondIndex = second.index;
    if (nearest.distance != 0.0f) {
        const float dn = std::sqrt(nearest.distance);
        // Distances 0.1 and 0.9 give a weight of 0.1. The nearest is never the farther one, so the
        // weight stays at or below 0.5, where both cells count equally and can trade places
        // without a colour step.
        sample.weight = dn / (dn + std::sqrt(second.distance));
    }
    sample.valid = true;
    return sample;
}

std::array<float, 2> UnwrapGrassTextureGridPoint(std::int32_t x, std::int32_t y, float u, float v,
                                                 GrassTextureWrap wrapU, GrassTextureWrap wrapV) {
    return {UnwrapAxis(x, u, wrapU), UnwrapAxis(y, v, wrapV)};
}

std::uint32_t GrassTextureColorSource::SamplePacked(float u, float v, GrassTextureWrap wrapU,
                                                    GrassTextureWrap wrapV) const {
    return grid_ ? SamplePacked(ResolveGrassTextureGridSample(u, v, wrapU, wrapV)) : 0u;
}

std::uint32_t GrassTextureColorSource::SamplePacked(const GrassTextureGridSample& sample) const {
    // Failure returns 0, which no real sample can equal because its alpha byte is 0xFF.
    if (!grid_ || !sample.valid || sample.nearestIndex < 0 || sample.nearestIndex >= 16 || sample.secondIndex < 0 ||
        sample.secondIndex >= 16) {
        return 0u;
    }
    const auto& from = grid_->cells[sample.nearestIndex];
    const auto& to = grid_->cells[sample.secondIndex];
    std::uint32_t packed = 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
        const float value = std::clamp(std::round(std::lerp(from[c], to[c], sample.weight)), 0.0f, 255.0f);
        // Red lands in the lowest byte: red 255, green 128 and blue 0 pack to 0xFF0080FF.
        packed |= static_cast<std::uint32_t>(value) << (8 * c);
    }
    return packed;
}

std::uint64_t GrassTextureColorSource::ContentVersion() const {
    if (!grid_) {
        return 0;
    }
    std::uint64_t hash = kGrassFnvOffsetBasis;
    for (const auto& cell : grid_->cells) {
        for (const float channel : cell) {
            const std::uint32_t bits = std::bit_cast<std::uint32_t>(channel);
            const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                                           static_cast<std::uint8_t>(bits >> 16),
                                           static_cast<std::uint8_t>(bits >> 24)};
            hash = GrassFnvBytes(hash, bytes);
        }
    }
    // Zero is reserved for a source without a grid, so a hash that happens to be 0 is reported as
    // 1.
    return hash == 0 ? 1 : hash;
}

}  // namespace Frelk::Wexor

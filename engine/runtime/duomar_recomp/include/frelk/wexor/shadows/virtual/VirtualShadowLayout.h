#pragma once
// The light-space layout of one directional virtual shadow map: a clipmap of up to ten levels around the
// focus, each an 8x8 window of pages of 128x128 depth texels whose world size doubles per level, and the
// world-to-light matrix the pages are drawn with. The matrix moves only in whole depth steps along the
// light and keeps a previous layout's direction while the light barely turns, so that pages drawn in
// earlier frames stay valid. Bad input gives a layout without levels, never an error.
#include <array>
#include <cstdint>

#include "frelk/wexor/shadows/VirtualShadowCaster.h"

namespace Frelk::RendererDuomar {

inline constexpr std::uint32_t kVirtualShadowMaxLevels = 10;
inline constexpr std::uint32_t kVirtualShadowWindowPages = 8;   // pages per side of a level's window
inline constexpr std::uint32_t kVirtualShadowPageTexels = 128;  // texels per side of a page
inline constexpr std::uint32_t kVirtualShadowTileTexels = 134;  // a page with a 3-texel gutter per side
inline constexpr float kVirtualShadowFinestPageSize = 64.0f;    // world units per page side on level 0

struct VirtualShadowLevel {
    std::int32_t originX = 0;  // the window's first cell, in absolute page cells of the level
    std::int32_t originY = 0;
    float pageSize = 0.0f;  // world units per page side
    std::uint32_t reserved = 0;

    bool operator==(const VirtualShadowLevel&) const = default;
};

struct VirtualShadowLayout {
    // World to light space, column-major: x = right.p, y = up.p, z = 0.5 + A (W round(dir.focus / W) - dir.p)
    // with A = 1 / (2 W), w = 1.
    std::array<float, 16> lightMatrix{};
    std::array<float, 3> lightDirection{};  // unit direction of the light's travel
    std::array<float, 2> focusXy{};         // the focus in light space
    float focusDepth = 0.0f;
    std::array<VirtualShadowLevel, kVirtualShadowMaxLevels> levels{};
    std::uint32_t levelCount = 0;  // 0: the layout is empty
    std::uint32_t resolution = 0;  // side of the square page atlas in texels
    float depthRange = 0.0f;       // W = max(4 x maximum distance, 65,536)
    float maximumDistance = 0.0f;

    bool operator==(const VirtualShadowLayout&) const = default;
};
static_assert(sizeof(VirtualShadowLevel) == 16);
static_assert(sizeof(VirtualShadowLayout) == 264);

// Tiles of an atlas of that side: (resolution div 134) squared; tile i sits at column i mod (resolution
// div 134), row i div (resolution div 134).
constexpr std::uint32_t VirtualShadowTilesPerRow(std::uint32_t resolution) {
    return resolution / kVirtualShadowTileTexels;
}

// The layout around `focus` for a light travelling along `direction` (any length). Empty unless the
// resolution is 1,024..4,096 and a multiple of 128, the maximum distance positive, finite and at most
// 65,536, every focus component finite and below 1e8 in magnitude, and the direction finite with a length
// of at least 1e-6. With a previous layout that has levels, a direction within 1e-10 (squared distance)
// of its direction takes that direction exactly.
VirtualShadowLayout BuildVirtualShadowLayout(const std::array<float, 3>& focus, const std::array<float, 3>& direction,
                                             std::uint32_t resolution, float maximumDistance,
                                             const VirtualShadowLayout* previous);

// The box of the eight transformed corners (an affine map, no perspective divide); invalid in, all zero
// and invalid out.
ShadowBounds TransformShadowBounds(const ShadowBounds& bounds, const std::array<float, 16>& matrix);

}  // namespace Frelk::RendererDuomar

#pragma once
// The refinement of the grass shadow grid near the two actors whose own shadows fall on the grass (bounds
// slot 0 the hero, slot 1 the horse): each actor's box is projected along the light onto the triangles it
// shades, the nearest 128 triangles per actor become patches, and each patch gets a small regular lattice
// of extra shadow points over the part of its triangle under the shadow. The lattices together never hold
// more than 4,096 points: the spacing doubles until they fit. Pure and deterministic; the GPU records here
// are what the grid program writes and the blade programs read.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "frelk/wexor/grass/placement/GrassShadowGrid.h"
#include "frelk/wexor/shadows/VirtualShadowCaster.h"

namespace Frelk::Wexor {

// One evaluated shadow point: 1 = lit; the patch ids (index + 1, 0 = none) of slot 0 in the low and of
// slot 1 in the high 16 bits.
struct GrassShadowVisibility {
    float visibility = 1.0f;
    std::uint32_t patches = 0;
};
static_assert(sizeof(GrassShadowVisibility) == 8);

struct GrassShadowRefinementPatch {
    std::array<float, 4> a{};          // p0; lattice spacing
    std::array<float, 4> b{};          // p1; feather distance
    std::array<float, 4> c{};          // p2; bounds slot as a float
    std::array<float, 4> normal{};     // surface normal; the projection axis as the bits of a uint
    std::array<float, 4> footprint{};  // min u, min v, max u, max v of the shadow in the projection plane
    std::array<float, 4> grid{};       // lattice origin u, v; 1 / spacing; squared selection distance
    // First lattice point (among the refined points), lattice width, height, surface index.
    std::array<std::uint32_t, 4> address{};
};
static_assert(sizeof(GrassShadowRefinementPatch) == 112);
static_assert(offsetof(GrassShadowRefinementPatch, footprint) == 64 &&
              offsetof(GrassShadowRefinementPatch, address) == 96);

struct GrassShadowRefinement {
    std::vector<GrassShadowRefinementPatch> patches;
    std::vector<std::array<std::uint32_t, 2>> coverage;  // per surface: patch id of slot 0 and of slot 1
    std::uint32_t totalPoints = 0;                       // lattice points of every patch
    float spacing = 4.0f;
};

inline constexpr std::size_t kGrassShadowPatchesPerSlot = 128;
inline constexpr std::uint32_t kGrassShadowLatticeBudget = 4096;
inline constexpr float kGrassShadowFeather = 8.0f;

// The projection axis of a normal: 2 (z) only when |z| exceeds both others, else 1 (y) when |x| < |y|,
// else 0 (x).
std::uint32_t GrassShadowProjectionAxis(const std::array<float, 4>& normal);
// The two plane coordinates of axis k in cyclic order: 0 -> (y, z), 1 -> (z, x), 2 -> (x, y).
std::array<float, 2> GrassShadowPlane(const std::array<float, 4>& point, std::uint32_t axis);

// Fills `out` for the surfaces under the two actors' bounds (invalid slots add nothing) for a light seen
// in `towardLight` (world direction toward the light). Throws std::runtime_error for more than 2^32 - 1
// surfaces.
void BuildGrassShadowRefinement(std::span<const GrassShadowSurface> surfaces,
                                const std::array<RendererDuomar::ShadowBounds, 2>& bounds,
                                const std::array<float, 3>& towardLight, GrassShadowRefinement& out);

}  // namespace Frelk::Wexor

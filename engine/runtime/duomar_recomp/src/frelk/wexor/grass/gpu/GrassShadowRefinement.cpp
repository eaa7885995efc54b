/*
 * Projects two actors' bounding boxes along the light onto the planes of grass surfaces and plans
 * lattices of shadow sample points over the triangles they reach. For each valid box the build
 * keeps the nearest surfaces up to a fixed cap, sorts all patches by surface and slot, then lays
 * out lattices, doubling the spacing until their points fit the budget. A patch carries its own
 * bookkeeping in spare fourth components, such as spacing, slot, axis bits and surface index, so
 * later steps read what earlier ones packed. The coverage table then leads from a surface and slot
 * back to the patch.
 */
#include "frelk/wexor/grass/gpu/GrassShadowRefinement.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace Frelk::Wexor {
namespace {

using RendererDuomar::ShadowBounds;

constexpr std::size_t kMinimumPatchCapacity = 256;
// The components of the two plane coordinates of each projection axis, in cyclic order.
constexpr std::array<std::array<int, 2>, 3> kPlaneComponents{{{1, 2}, {2, 0}, {0, 1}}};
// LayOut tests both sides against this before it casts them from double to uint32, so the casts
// stay in range.
constexpr std::uint32_t kLatticeSideLimit = 4096;

struct Box2 {
    std::array<float, 2> min{};
    std::array<float, 2> max{};

    bool Finite() const {
        return std::isfinite(min[0]) && std::isfinite(min[1]) && std::isfinite(max[0]) && std::isfinite(max[1]);
    }
    // The growth applies on both sides: the range 2 to 5 grown by 1 becomes 1 to 6.
    Box2 Grown(float by) const { return {{min[0] - by, min[1] - by}, {max[0] + by, max[1] + by}}; }
    // The comparisons are inclusive, so boxes that only touch along an edge still overlap.
    bool Overlaps(const Box2& other) const {
        return min[0] <= other.max[0] && max[0] >= other.min[0] && min[1] <= other.max[1] && max[1] >= other.min[1];
    }
    bool Contains(const Box2& other) const {
        return min[0] <= other.min[0] && min[1] <= other.min[1] && max[0] >= other.max[0] && max[1] >= other.max[1];
    }
    // Boxes that do not overlap would give min above max here. Region can rely on a proper box
    // because Candidate has already rejected triangles that miss the grown footprint.
    Box2 Clipped(const Box2& to) const {
        return {{std::max(min[0], to.min[0]), std::max(min[1], to.min[1])},
                {std::min(max[0], to.max[0]), std::min(max[1], to.max[1])}};
    }
};

float Dot3(const std::array<float, 4>& a, const std::array<float, 3>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The axis indexes the table unchecked, so it must be 0, 1 or 2, as GrassShadowProjectionAxis
// returns.
Box2 TriangleBox(const GrassShadowSurface& surface, std::uint32_t axis) {
    const auto [iu, iv] = kPlaneComponents[axis];
    Box2 box;
    box.min = box.max = {surface.p0[iu], surface.p0[iv]};
    for (const auto* p : {&surface.p1, &surface.p2}) {
        box.min = {std::min(box.min[0], (*p)[iu]), std::min(box.min[1], (*p)[iv])};
        box.max = {std::max(box.max[0], (*p)[iu]), std::max(box.max[1], (*p)[iv])};
    }
    return box;
}

Box2 FootprintOf(const std::array<float, 4>& footprint) {
    return {{footprint[0], footprint[1]}, {footprint[2], footprint[3]}};
}

// The candidate a slot's actor casts on surface i, or false.
bool Candidate(const GrassShadowSurface& surface, std::uint32_t index, const ShadowBounds& bounds, float slot,
               const std::array<float, 3>& light, GrassShadowRefinementPatch& patch) {
    const float d = Dot3(surface.normal, light);
    // The next step divides by d, so a value near zero would throw the projected corners far away.
    if (!std::isfinite(d) || std::fabs(d) < 1e-6f) {
        return false;  // parallel to the light: no shadow to place on it
    }
    const std::uint32_t axis = GrassShadowProjectionAxis(surface.normal);
    const auto [iu, iv] = kPlaneComponents[axis];
    // The box starts inside out, so the first corner sets both its min and its max.
    Box2 footprint{{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()},
                   {-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}};
    bool lightSide = false;
    for (std::uint32_t corner = 0; corner < 8; ++corner) {
        // The three bits of the corner number choose between min and max: corner 5 is binary 101,
        // which takes x from max, y from min and z from max.
        const std::array<float, 3> point{(corner & 1) != 0 ? bounds.max[0] : bounds.min[0],
                                         (corner & 2) != 0 ? bounds.max[1] : bounds.min[1],
                                         (corner & 4) != 0 ? bounds.max[2] : bounds.min[2]};
        const std::array<float, 3> offset{point[0] - surface.p0[0], point[1] - surface.p0[1], point[2] - surface.p0[2]};
        // Moving the corner back by t along the light puts it on the surface's plane. With normal
        // (0, 1, 0), p0 at the origin, light (1, 1, 0) and corner (5, 3, 0), d is 1 and t is 3, so
        // the corner lands on (2, 0, 0). A positive t means the corner is on the light's side of
        // the plane.
        const float t = Dot3(surface.normal, offset) / d;
        // Only the two plane coordinates of the projected corner count.
        const std::array<float, 2> q{point[iu] - light[iu] * t, point[iv] - light[iv] * t};
        if (!std::isfinite(q[0]) || !std::isfinite(q[1])) {
            return false;
        }
        for (int k = 0; k < 2; ++k) {
            footprint.min[k] = std::min(footprint.min[k], q[k]);
            footprint.max[k] = std::max(footprint.max[k], q[k]);
        }
        // One corner on the light's side is enough to keep the surface. Corners behind the plane
        // still widen the footprint.
        lightSide = lightSide || t > 0.0f;
    }
    if (!lightSide) {
        return false;  // the whole box lies behind the surface's plane as seen from the light
    }
    const Box2 triangle = TriangleBox(surface, axis);
    // Growing by the feather keeps triangles that only the soft edge of the shadow reaches.
    if (!triangle.Finite() || !triangle.Overlaps(footprint.Grown(kGrassShadowFeather))) {
        return false;
    }
    const float cu = 0.5f * (footprint.min[0] + footprint.max[0]);
    const float cv = 0.5f * (footprint.min[1] + footprint.max[1]);
    // This is the distance from the footprint's centre to the triangle's box along one coordinate,
    // zero inside it. For a triangle from 2 to 5, a centre at 1 gives 1, at 3 gives 0 and at 6
    // gives 1.
    const float du = std::max({triangle.min[0] - cu, 0.0f, cu - triangle.max[0]});
    const float dv = std::max({triangle.min[1] - cv, 0.0f, cv - triangle.max[1]});

    patch = {};
    patch.a = {surface.p0[0], surface.p0[1], surface.p0[2], 0.0f};
    patch.b = {surface.p1[0], surface.p1[1], surface.p1[2], kGrassShadowFeather};
    patch.c = {surface.p2[0], surface.p2[1], surface.p2[2], slot};
    // The axis is stored as raw integer bits in a float, so it has to be read back with bit_cast,
    // as Region does, and not converted as a number.
    patch.normal = {surface.normal[0], surface.normal[1], surface.normal[2], std::bit_cast<float>(axis)};
    patch.footprint = {footprint.min[0], footprint.min[1], footprint.max[0], footprint.max[1]};
    // The fourth value is the squared distance that Nearer compares. LayOut fills the first three
    // later.
    patch.grid = {0.0f, 0.0f, 0.0f, du * du + dv * dv};
    patch.address = {0, 0, 0, index};
    return true;
}

// (squared distance, surface index): the heap's order, so that the nearest surfaces, ties to the lower
// index, survive.
bool Nearer(const GrassShadowRefinementPatch& x, const GrassShadowRefinementPatch& y) {
    return x.grid[3] < y.grid[3] || (x.grid[3] == y.grid[3] && x.address[3] < y.address[3]);
}

// Rebuilds just the corners from the patch, since TriangleBox reads nothing else of a surface.
Box2 Region(const GrassShadowRefinementPatch& patch) {
    const std::uint32_t axis = std::bit_cast<std::uint32_t>(patch.normal[3]);
    GrassShadowSurface surface;
    surface.p0 = {patch.a[0], patch.a[1], patch.a[2], 0.0f};
    surface.p1 = {patch.b[0], patch.b[1], patch.b[2], 0.0f};
    surface.p2 = {patch.c[0], patch.c[1], patch.c[2], 0.0f};
    return TriangleBox(surface, axis).Clipped(FootprintOf(patch.footprint).Grown(kGrassShadowFeather));
}

// The sizes stay in double so that a huge lattice can be measured and refused before it is
// converted to integers.
struct Lattice {
    double originU = 0.0;
    double originV = 0.0;
    double width = 0.0;
    double height = 0.0;
};

// The origin snaps down to a whole multiple of the spacing, so lattices at one spacing share the
// same grid lines. A region from 5 to 13 at spacing 4 starts at 4 and has width 4 - 1 + 1 = 4,
// with points at 4, 8, 12 and 16. A region of no extent still gets two points per side.
Lattice LatticeOver(const Box2& region, double spacing) {
    const double lowU = std::floor(double{region.min[0]} / spacing);
    const double lowV = std::floor(double{region.min[1]} / spacing);
    Lattice lattice;
    lattice.width = std::max(std::ceil(double{region.max[0]} / spacing) - lowU + 1.0, 2.0);
    lattice.height = std::max(std::ceil(double{region.max[1]} / spacing) - lowV + 1.0, 2.0);
    lattice.originU = lowU * spacing;
    lattice.originV = lowV * spacing;
    return lattice;
}

// Lays the lattices out at `spacing`; false when one of them or their total exceeds the budget.
bool LayOut(std::vector<GrassShadowRefinementPatch>& patches, const std::vector<Box2>& regions, float spacing,
            std::uint32_t& total) {
    total = 0;
    for (std::size_t i = 0; i < patches.size(); ++i) {
        Box2 region = regions[i];
        // Relies on the patches being sorted by surface, which puts the two slots' patches for one
        // surface side by side. They share a lattice only when one region contains the other, so
        // that the larger covers both.
        const bool shared = i + 1 < patches.size() && patches[i + 1].address[3] == patches[i].address[3] &&
                            (regions[i].Contains(regions[i + 1]) || regions[i + 1].Contains(regions[i]));
        if (shared && !regions[i].Contains(regions[i + 1])) {
            region = regions[i + 1];
        }
        const Lattice lattice = LatticeOver(region, spacing);
        // The sum is taken in double, so it cannot wrap around before it is compared with the
        // budget. A refusal may leave earlier patches written, which the next, coarser attempt
        // overwrites.
        if (lattice.width > kLatticeSideLimit || lattice.height > kLatticeSideLimit ||
            static_cast<double>(total) + lattice.width * lattice.height > kGrassShadowLatticeBudget) {
            return false;
        }
        GrassShadowRefinementPatch& patch = patches[i];
        const auto width = static_cast<std::uint32_t>(lattice.width);
        const auto height = static_cast<std::uint32_t>(lattice.height);
        patch.a[3] = spacing;
        patch.grid[0] = static_cast<float>(lattice.originU);
        patch.grid[1] = static_cast<float>(lattice.originV);
        patch.grid[2] = 1.0f / spacing;
        // The lattices lie one after another in a single run of points, so the running total is
        // this one's first index.
        patch.address[0] = total;
        patch.address[1] = width;
        patch.address[2] = height;
        total += width * height;
        if (shared) {
            // Hero and horse over one triangle: the second samples the first one's lattice.
            GrassShadowRefinementPatch& second = patches[i + 1];
            second.a[3] = patch.a[3];
            second.grid = patch.grid;
            second.address = patch.address;
            // The second patch is already filled in, and visiting it again would charge the budget
            // twice.
            ++i;
        }
    }
    return true;
}

}  // namespace

// Picks the normal's largest component as the axis to drop, so the projected triangle does not
// collapse to a line. On ties z gives way to x and y, and y gives way to x: (0, 1, 1) yields 1 and
// (1, 1, 1) yields 0.
std::uint32_t GrassShadowProjectionAxis(const std::array<float, 4>& normal) {
    const float x = std::fabs(normal[0]);
    const float y = std::fabs(normal[1]);
    const float z = std::fabs(normal[2]);
    if (z > x && z > y) {
        return 2;
    }
    return x < y ? 1 : 0;
}

// Gives a point in the same coordinate order as the footprints and lattices. An axis above 2 is
// clamped to stay within the table.
std::array<float, 2> GrassShadowPlane(const std::array<float, 4>& point, std::uint32_t axis) {
    const auto [iu, iv] = kPlaneComponents[std::min<std::uint32_t>(axis, 2)];
    return {point[iu], point[iv]};
}

void BuildGrassShadowRefinement(std::span<const GrassShadowSurface> surfaces,
                                const std::array<RendererDuomar::ShadowBounds, 2>& bounds,
                                const std::array<float, 3>& towardLight, GrassShadowRefinement& out) {
    if (surfaces.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw std::runtime_error("grass refinement surfaces exceed uint32 addressing");
    }
    // Clearing keeps the vector's storage, so a reused output need not allocate again.
    out.patches.clear();
    if (out.patches.capacity() < kMinimumPatchCapacity) {
        out.patches.reserve(kMinimumPatchCapacity);
    }
    // Each surface has one entry per slot, holding a patch number counted from 1, with 0 for no
    // patch.
    out.coverage.assign(surfaces.size(), {0u, 0u});
    out.totalPoints = 0;
    out.spacing = 4.0f;

    for (std::uint32_t slot = 0; slot < 2; ++slot) {
        if (!bounds[slot].valid) {
            continue;
        }
        // Each slot selects within its own range from here on, so one actor's patches cannot push
        // out the other's.
        const std::size_t first = out.patches.size();
        bool heap = false;
        GrassShadowRefinementPatch candidate;
        for (std::size_t i = 0; i < surfaces.size(); ++i) {
            if (!Candidate(surfaces[i], static_cast<std::uint32_t>(i), bounds[slot], static_cast<float>(slot),
                           towardLight, candidate)) {
                continue;
            }
            if (out.patches.size() - first < kGrassShadowPatchesPerSlot) {
                out.patches.push_back(candidate);
                continue;
            }
            const auto begin = out.patches.begin() + static_cast<std::ptrdiff_t>(first);
            // The heap is built only once the slot is full and another candidate turns up, so a
            // slot within its cap never pays for it.
            if (!heap) {
                std::make_heap(begin, out.patches.end(), Nearer);
                heap = true;
            }
            // With Nearer as the ordering, the heap's front is the farthest patch kept. A nearer
            // candidate takes its place: pop_heap moves it to the back, where it is overwritten.
            if (Nearer(candidate, out.patches[first])) {
                std::pop_heap(begin, out.patches.end(), Nearer);
                out.patches.back() = candidate;
                std::push_heap(begin, out.patches.end(), Nearer);
            }
        }
    }
    std::sort(out.patches.begin(), out.patches.end(),
              [](const GrassShadowRefinementPatch& x, const GrassShadowRefinementPatch& y) {
                  return x.address[3] < y.address[3] || (x.address[3] == y.address[3] && x.c[3] < y.c[3]);
              });

    // Regions do not depend on the spacing, so they are worked out once. They must follow the
    // sort, because LayOut pairs them with the patches by index.
    std::vector<Box2> regions;
    regions.reserve(out.patches.size());
    for (const GrassShadowRefinementPatch& patch : out.patches) {
        regions.push_back(Region(patch));
    }
    float spacing = out.spacing;
    std::uint32_t total = 0;
    // Every lattice has at least 2 x 2 points and there are at most 256, so a coarse enough spacing
    // always fits.
    while (!out.patches.empty() && !LayOut(out.patches, regions, spacing, total)) {
        spacing *= 2.0f;
    }
    out.spacing = spacing;
    out.totalPoints = total;
    for (std::size_t i = 0; i < out.patches.size(); ++i) {
        const GrassShadowRefinementPatch& patch = out.patches[i];
        const auto slot = static_cast<std::size_t>(patch.c[3]);
        // The patch at index 0 is recorded as 1, which keeps 0 free for surfaces without one.
        out.coverage[patch.address[3]][slot] = static_cast<std::uint32_t>(i + 1);
    }
}

}  // namespace Frelk::Wexor

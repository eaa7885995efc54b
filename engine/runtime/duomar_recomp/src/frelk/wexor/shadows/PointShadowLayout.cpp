/*
 * Decides which point lights get a shadow slot and describes how each slot is drawn as six cube
 * faces in one atlas. Selection ranks the lights by how near their range comes to the camera,
 * while lights that stay selected keep their slot from the previous call. The face matrix and the
 * face culling test use the same layout, near and far values and widened field of view, so a
 * change to one must be matched in the other. Invalid input gives empty slots, a zero matrix or no
 * intersection.
 */
#include "frelk/wexor/shadows/PointShadowLayout.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Frelk::RendererDuomar {
namespace {

using Vector = std::array<float, 3>;

// Bounds the work on large scenes: only the first 64 usable lights with distinct ids, in input
// order, are ranked.
constexpr std::size_t kCandidateLimit = 64;

float Dot(const Vector& a, const Vector& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

bool Finite(const Vector& v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

bool PositiveFinite(float value) {
    return std::isfinite(value) && value > 0.0f;
}

bool UsableSlot(const PointShadowSlot& slot) {
    // A NaN makes the comparisons false, and so does a far distance that overflowed to infinity,
    // because near is derived from it. The id check rejects empty slots.
    return slot.id != 0 && slot.far > slot.near && slot.near > 0.0f;
}

// `reach` is the distance from the camera to the edge of the light's range, not the range itself.
struct Candidate {
    PointShadowSlot slot;
    float reach = 0.0f;
    float intensity = 0.0f;
};

}  // namespace

// The first vectors run +X, -X, +Y, -Y, +Z, -Z. The face index taken by the functions below picks
// an entry in this order.
const std::array<PointShadowFace, 6>& PointShadowFaces() {
    static const std::array<PointShadowFace, 6> faces{{
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    }};
    return faces;
}

// The atlas is six tiles wide, one per face, and has one row of tiles per slot. Each tile is a
// face with a border on both sides.
bool PointShadowLayout::Consistent() const {
    return faceSize != 0 && slotCount >= 1 && slotCount <= kPointShadowSlotLimit &&
           tileSize == faceSize + 2 * kPointShadowBorderTexels && atlasWidth == 6 * tileSize &&
           atlasHeight == slotCount * tileSize;
}

PointShadowLayout BuildPointShadowLayout(std::uint32_t faceSize, std::uint32_t slotCount) {
    // Face sizes beyond what a 32-bit atlas width can hold have no layout either.
    if (faceSize == 0 || slotCount < 1 || slotCount > kPointShadowSlotLimit || faceSize > (1u << 28)) {
        return {};
    }
    PointShadowLayout layout;
    layout.faceSize = faceSize;
    layout.tileSize = faceSize + 2 * kPointShadowBorderTexels;
    layout.slotCount = slotCount;
    layout.atlasWidth = 6 * layout.tileSize;
    layout.atlasHeight = slotCount * layout.tileSize;
    return layout;
}

PointShadowSlot BuildPointShadowSlot(const PointShadowLight& light, float range) {
    if (light.id == 0 || !Finite(light.position) || !PositiveFinite(light.radius) || !PositiveFinite(range)) {
        return {};
    }
    PointShadowSlot slot;
    slot.id = light.id;
    slot.position = light.position;
    slot.radius = light.radius;
    // A radius of 10 with a range of 1.5 gives a far distance of 15. Near is a fixed fraction of
    // far, so their ratio is the same for every light.
    slot.far = range * light.radius;
    slot.near = slot.far * kPointShadowNearFraction;
    return slot;
}

std::array<PointShadowSlot, kPointShadowSlotLimit> SelectPointShadowSlots(
    std::span<const PointShadowLight> lights, const std::array<float, 3>& camera, float range, std::uint32_t slotCount,
    const std::array<PointShadowSlot, kPointShadowSlotLimit>& previous) {
    std::vector<Candidate> candidates;
    candidates.reserve(std::min(lights.size(), kCandidateLimit));
    for (const PointShadowLight& light : lights) {
        if (candidates.size() == kCandidateLimit) {
            break;
        }
        const PointShadowSlot slot = BuildPointShadowSlot(light, range);
        if (!UsableSlot(slot)) {
            continue;
        }
        // For a repeated id, the first usable entry wins. Unique ids are also what lets the sort
        // below settle every tie.
        const bool seen =
            std::any_of(candidates.begin(), candidates.end(), [&](const Candidate& c) { return c.slot.id == slot.id; });
        if (seen) {
            continue;
        }
        const Vector offset{light.position[0] - camera[0], light.position[1] - camera[1],
                            light.position[2] - camera[2]};
        const float distance = std::sqrt(Dot(offset, offset));
        // With a far distance of 15, a camera 20 away gives a reach of 5, and one 12 away gives 0.
        // All lights whose range contains the camera therefore tie at 0 and are ranked by
        // intensity.
        candidates.push_back({slot, std::max(distance - slot.far, 0.0f), light.intensity});
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.reach != b.reach) {
            return a.reach < b.reach;
        }
        if (a.intensity != b.intensity) {
            return a.intensity > b.intensity;
        }
        // The final tie-break on id keeps the order independent of the input order, so equal
        // lights do not swap between calls.
        return a.slot.id < b.slot.id;
    });
    const std::size_t n = std::min<std::size_t>(slotCount, kPointShadowSlotLimit);
    // Only the best `placed` candidates compete for slots; a light that held one before loses it
    // when it ranks lower.
    const std::size_t placed = std::min(candidates.size(), n);

    std::array<PointShadowSlot, kPointShadowSlotLimit> slots{};
    std::vector<bool> kept(placed, false);
    // First pass: lights that remain selected return to their old index, with position and range
    // taken from the current candidate. With two slots, previous ids 7 and 9 and new candidates 9
    // and 4, id 9 stays in slot 1 and id 4 then fills slot 0.
    for (std::size_t i = 0; i < n; ++i) {
        if (previous[i].id == 0) {
            continue;
        }
        for (std::size_t c = 0; c < placed; ++c) {
            // The `kept` flag stops a light from taking two slots if its id appears twice in
            // `previous`.
            if (!kept[c] && candidates[c].slot.id == previous[i].id) {
                slots[i] = candidates[c].slot;
                kept[c] = true;
                break;
            }
        }
    }
    std::size_t free = 0;
    // Second pass: newcomers fill the gaps in rank order. This must come after the first pass, or
    // a newcomer could take an index that a kept light is about to reclaim.
    for (std::size_t c = 0; c < placed; ++c) {
        if (kept[c]) {
            continue;
        }
        while (free < n && slots[free].id != 0) {
            ++free;
        }
        if (free == n) {
            break;
        }
        slots[free] = candidates[c].slot;
    }
    return slots;
}

std::array<float, 16> BuildPointShadowFaceMatrix(const PointShadowSlot& slot, std::uint32_t face,
                                                 const PointShadowLayout& layout) {
    if (face > 5 || !UsableSlot(slot) || !layout.Consistent()) {
        return {};
    }
    const PointShadowFace& f = PointShadowFaces()[face];
    // The view is wider than 90 degrees by this ratio so that the border texels are rendered too.
    // For a face of 256 in a tile of 264, u is 1.03125, and the 90 degree edge lands at 1 / u =
    // 0.9697 of the half tile, which is 128 of 132 texels.
    const double u = static_cast<double>(layout.tileSize) / layout.faceSize;
    const double far = slot.far;
    const double near = slot.near;
    // Depth runs from 0 at near to 1 at far after the division by w. With near 1 and far 5, q is
    // 1.25 and the offset -1.25: z = 1 gives 0, and z = 5 gives 5 / 5 = 1.
    const double q = far / (far - near);
    const double offset = -far * near / (far - near);
    // Rows of the affine map p -> clip, as (a, b, c, d) with clip = a x + b y + c z + d.
    std::array<std::array<double, 4>, 4> rows{};
    const auto row = [&](const Vector& axis, double scale, double constant) {
        std::array<double, 4> r{};
        double dot = 0.0;
        for (std::size_t k = 0; k < 3; ++k) {
            r[k] = axis[k] * scale;
            dot += static_cast<double>(axis[k]) * slot.position[k];
        }
        // Subtracting the light's position along the axis makes the row act on points relative to
        // the light.
        r[3] = -dot * scale + constant;
        return r;
    };
    rows[0] = row(f.right, 1.0 / u, 0.0);
    rows[1] = row(f.up, 1.0 / u, 0.0);
    rows[2] = row(f.forward, q, offset);
    // The fourth row yields the distance along the face's forward axis, which becomes the w that
    // divides the other rows.
    rows[3] = row(f.forward, 1.0, 0.0);
    std::array<float, 16> matrix{};
    for (std::size_t r = 0; r < 4; ++r) {
        for (std::size_t c = 0; c < 4; ++c) {
            // Stored column by column: row r of column c goes to element 4 * c + r.
            matrix[4 * c + r] = static_cast<float>(rows[r][c]);
        }
    }
    return matrix;
}

bool PointShadowFaceIntersects(const PointShadowSlot& slot, std::uint32_t face, const PointShadowLayout& layout,
                               const ShadowBounds& bounds) {
    if (face > 5 || !UsableSlot(slot) || !layout.Consistent()) {
        return false;
    }
    if (!bounds.valid) {
        // Unknown bounds count as intersecting, so a caster without them is drawn rather than
        // losing its shadow.
        return true;
    }
    double gap2 = 0.0;
    for (std::size_t k = 0; k < 3; ++k) {
        const double p = slot.position[k];
        // Distance from the light to the box along one axis, 0 when the light lies between the two
        // sides. For a box from 3 to 5 and a light at 1, it is 2.
        const double gap = std::max({static_cast<double>(bounds.min[k]) - p, p - bounds.max[k], 0.0});
        gap2 += gap * gap;
    }
    if (std::sqrt(gap2) > slot.far) {
        return false;
    }
    const PointShadowFace& f = PointShadowFaces()[face];
    const double u = static_cast<double>(layout.tileSize) / layout.faceSize;
    const auto farthest = [&](const std::array<double, 3>& normal) {
        double dot = 0.0;
        for (std::size_t k = 0; k < 3; ++k) {
            // Picks the box corner farthest along the normal. If even that corner is behind a
            // plane, the whole box is.
            const double corner = normal[k] >= 0.0 ? bounds.max[k] : bounds.min[k];
            dot += normal[k] * (corner - slot.position[k]);
        }
        return dot;
    };
    for (const int sign : {1, -1}) {
        for (const Vector* side : {&f.right, &f.up}) {
            std::array<double, 3> normal{};
            for (std::size_t k = 0; k < 3; ++k) {
                // Normals of the four side planes, facing inwards. They bound the same widened
                // view as the matrix, where a point is inside while its sideways offset is at most
                // u times its forward distance. Only the sign of the result is used, so the
                // normals need no unit length.
                normal[k] = u * f.forward[k] + sign * (*side)[k];
            }
            if (farthest(normal) < 0.0) {
                return false;
            }
        }
    }
    const std::array<double, 3> forward{f.forward[0], f.forward[1], f.forward[2]};
    // The box must also extend past the near plane. These plane tests can accept a box that just
    // misses the view near an edge, which costs a draw but loses no shadow.
    return farthest(forward) >= slot.near;
}

}  // namespace Frelk::RendererDuomar

/*
 * Gathers what a water shader needs into one uniform block, tests whether water could be on
 * screen, and copies the water height map into a mapped-size buffer. The block is filled in
 * stages: map, ripple rings and clock need no camera, while the inverse view and the list of
 * nearest water bodies do, so a missing or singular view still yields a usable block with zero
 * bodies. The view test errs towards true, since a wrong false would drop visible water. The
 * functions share no state and depend on their arguments alone.
 */
#include "frelk/wexor/passes/HiZWaterUniforms.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frelk/backends/vulkan/PicaWaterRippleField.h"

namespace Frelk::Wexor {
namespace {

// Clamps the body count before any loop reads the list, and sizes the ranking array, so an
// oversized count cannot run past either.
constexpr std::uint32_t kMostBodies = RendererDuomar::kPicaSceneWaterBodyCapacity;
// Heights are packed four to a row, so eight bodies fill two rows of the block.
constexpr std::size_t kMostListedBodies = 8;
constexpr std::size_t kMostLevels = 16;
// Half the height of the slab a water box is tested as: ripples and foam reach a little above and below.
constexpr float kBodySlab = 4.0f;

// Element (row, column) of a column-major 4 x 4 matrix.
float At(const std::array<float, 16>& m, int row, int column) {
    // For example, At(m, 1, 3) reads m[13], the y translation.
    return m[4 * column + row];
}

struct Box {
    std::array<float, 3> low;
    std::array<float, 3> high;
};

// Whether a world box may show through the projection: not all corners behind the camera, not all outside
// one side plane, and (when `farDistance` is given) not all beyond it.
bool BoxMayBeVisible(const std::array<float, 16>& view, const std::array<float, 16>& projection, const Box& box,
                     const float* farDistance) {
    // With no far limit this starts true, which also short-circuits the test in the loop so the
    // null pointer is not read.
    bool anyInFront = false;
    bool anyNear = farDistance == nullptr;
    // Outside counts per side plane: left, right, bottom, top.
    std::array<int, 4> outside{};
    // The three bits of the corner number pick low or high per axis: corner 5 (binary 101) is high
    // x, low y, high z.
    for (int corner = 0; corner < 8; ++corner) {
        const float world[3] = {(corner & 1) != 0 ? box.high[0] : box.low[0],
                                (corner & 2) != 0 ? box.high[1] : box.low[1],
                                (corner & 4) != 0 ? box.high[2] : box.low[2]};
        float eye[3];
        for (int row = 0; row < 3; ++row) {
            eye[row] = At(view, row, 0) * world[0] + At(view, row, 1) * world[1] + At(view, row, 2) * world[2] +
                       At(view, row, 3);
        }
        const float w = -eye[2];  // distance in front of the camera
        anyInFront = anyInFront || w > 0.0f;
        anyNear = anyNear || w <= *farDistance;
        // Compared with w without dividing by it, so each side test stays a plain half-space test
        // and still holds for corners behind the camera, where w is negative. Assumes a
        // perspective projection whose clip w is the negated eye z.
        const float clipX = projection[0] * eye[0] + projection[8] * eye[2];
        const float clipY = projection[5] * eye[1] + projection[9] * eye[2];
        outside[0] += clipX < -w ? 1 : 0;
        outside[1] += clipX > w ? 1 : 0;
        outside[2] += clipY < -w ? 1 : 0;
        outside[3] += clipY > w ? 1 : 0;
    }
    if (!anyInFront || !anyNear) {
        return false;
    }
    // All eight corners must fail the same plane. A box with four corners off the left and four
    // off the right spans the view and is kept.
    return std::none_of(outside.begin(), outside.end(), [](int count) { return count == 8; });
}

}  // namespace

// Null pointers are allowed for every input and leave their part of the block zeroed. The body
// count in parameters[0] is written last, so each early return reports no bodies.
HiZWaterUniforms BuildHiZWaterUniforms(const std::array<float, 16>* view,
                                       const RendererDuomar::PicaSceneWaterBodies* bodies, float time, bool waterOnly,
                                       const std::array<RendererDuomar::PicaWaterRing, 16>* rings,
                                       const RendererDuomar::PicaWaterMap* map) {
    HiZWaterUniforms block{};
    if (map != nullptr && map->size != 0) {
        const float cell = map->cellSize;
        block.mapInfo = {map->originX, map->originZ, cell, static_cast<float>(map->size)};
        const std::size_t levels = std::min(map->levels.size(), kMostLevels);
        for (std::size_t k = 0; k < levels; ++k) {
            // Four levels share a row: level 5 lands in mapLevels[1][1].
            block.mapLevels[k / 4][k % 4] = map->levels[k];
        }
        block.mapCounts = {static_cast<float>(levels), map->lowestHeight, map->highestHeight, 0.0f};
        // Widened by one cell on each side, the same margin HiZWaterPossiblyInView uses, so the
        // two agree on where the map ends.
        block.mapExtent = {map->extentMinX - cell, map->extentMinZ - cell, map->extentMaxX + cell,
                           map->extentMaxZ + cell};
    }
    if (rings != nullptr) {
        for (std::size_t k = 0; k < rings->size(); ++k) {
            const RendererDuomar::PicaWaterRing& ring = (*rings)[k];
            block.rings[k] = {ring.x, ring.z, ring.startTime, ring.strength};
        }
    }
    // The clock wraps hourly so the wave phases keep their float precision; NaN and negatives start at 0.
    const float clock = time > 0.0f ? std::fmod(time, 3600.0f) : 0.0f;
    block.parameters = {0.0f, clock, 0.02f, waterOnly ? 1.0f : 0.0f};
    block.medium = {0.0022f, 3.0f, 4.0f, 0.6f};
    if (view == nullptr || bodies == nullptr) {
        return block;
    }
    // The inverse of the view's rotation part, by cofactors in double precision.
    const std::array<float, 16>& v = *view;
    double r[3][3];
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            r[row][column] = At(v, row, column);
        }
    }
    const double determinant = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                               r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                               r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    // A rotation has a determinant near 1 or -1; a value near zero or not finite would fill the
    // inverse with infinities or NaN.
    if (!std::isfinite(determinant) || std::abs(determinant) < 1e-12) {
        return block;
    }
    double inverse[3][3];
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // inverse[row][column] = cofactor(column, row) / det
            const int r0 = (column + 1) % 3;
            const int r1 = (column + 2) % 3;
            const int c0 = (row + 1) % 3;
            const int c1 = (row + 2) % 3;
            // Cyclic indices carry the cofactor sign, so no separate minus is needed: row 0,
            // column 1 gives r[2][1] * r[0][2] - r[2][2] * r[0][1].
            inverse[row][column] = (r[r0][c0] * r[r1][c1] - r[r0][c1] * r[r1][c0]) / determinant;
        }
    }
    const double translation[3] = {At(v, 0, 3), At(v, 1, 3), At(v, 2, 3)};
    double camera[3];
    for (int row = 0; row < 3; ++row) {
        // The view maps world p to R * p + t, so the camera, which maps to zero, sits at
        // -inverse(R) * t. It becomes the fourth column of viewToWorld.
        camera[row] =
            -(inverse[row][0] * translation[0] + inverse[row][1] * translation[1] + inverse[row][2] * translation[2]);
        block.viewToWorld[row] = {static_cast<float>(inverse[row][0]), static_cast<float>(inverse[row][1]),
                                  static_cast<float>(inverse[row][2]), static_cast<float>(camera[row])};
    }

    struct Ranked {
        double distance;
        std::uint32_t index;
    };
    std::array<Ranked, kMostBodies> ranked{};
    std::size_t candidates = 0;
    const std::uint32_t count = std::min(bodies->count, kMostBodies);
    for (std::uint32_t k = 0; k < count; ++k) {
        const RendererDuomar::PicaSceneWaterBody& body = bodies->bodies[k];
        // Keeps bodies strictly below the camera. Written as a negated less-than so that a NaN
        // height is skipped too.
        if (!(body.height < camera[1])) {
            continue;
        }
        // Distance from the camera to the footprint along one axis, zero while above it. With x
        // from 10 to 20, a camera at 5 gives 5, at 15 gives 0 and at 23 gives 3.
        const double dx = std::max({double{body.minX} - camera[0], 0.0, camera[0] - double{body.maxX}});
        const double dz = std::max({double{body.minZ} - camera[2], 0.0, camera[2] - double{body.maxZ}});
        const double dy = camera[1] - body.height;
        // Squared distance is enough for ranking: offsets of 3, 0 and 4 give 25.
        ranked[candidates++] = {dx * dx + dz * dz + dy * dy, k};
    }
    // Stable, so equally distant bodies keep their source order and the same input lists the same
    // bodies.
    std::stable_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(candidates),
                     [](const Ranked& a, const Ranked& b) { return a.distance < b.distance; });
    const std::size_t listed = std::min(candidates, kMostListedBodies);
    for (std::size_t k = 0; k < listed; ++k) {
        const RendererDuomar::PicaSceneWaterBody& body = bodies->bodies[ranked[k].index];
        block.footprints[k] = {body.minX, body.minZ, body.maxX, body.maxZ};
        block.heights[k / 4][k % 4] = body.height;
    }
    block.parameters[0] = static_cast<float>(listed);
    return block;
}

// Without a view nothing can be ruled out, so the answer is true. With a view but neither bodies
// nor a usable map it is false. Bodies are tested without a distance limit, whereas the map must
// also have a corner within farDistance.
bool HiZWaterPossiblyInView(const std::array<float, 16>* view, const std::array<float, 16>& projection,
                            float farDistance, const RendererDuomar::PicaSceneWaterBodies* bodies,
                            const RendererDuomar::PicaWaterMap* map) {
    if (view == nullptr) {
        return true;
    }
    if (bodies != nullptr) {
        const std::uint32_t count = std::min(bodies->count, kMostBodies);
        for (std::uint32_t k = 0; k < count; ++k) {
            const RendererDuomar::PicaSceneWaterBody& body = bodies->bodies[k];
            const Box box{{body.minX, body.height - kBodySlab, body.minZ},
                          {body.maxX, body.height + kBodySlab, body.maxZ}};
            if (BoxMayBeVisible(*view, projection, box, nullptr)) {
                return true;
            }
        }
    }
    if (map != nullptr && map->size != 0 && !map->levels.empty()) {
        const float cell = map->cellSize;
        const Box box{{map->extentMinX - cell, map->lowestHeight, map->extentMinZ - cell},
                      {map->extentMaxX + cell, map->highestHeight, map->extentMaxZ + cell}};
        if (BoxMayBeVisible(*view, projection, box, &farDistance)) {
            return true;
        }
    }
    return false;
}

// Checks all sizes before the first write, so a false return leaves the destination untouched.
// Texels with NaN in the first component get kHiZWaterMapNoWater there, and their other three
// components pass through unchanged.
bool CopyHiZWaterMap(const RendererDuomar::PicaWaterMap& map, std::span<std::array<float, 4>> destination) {
    const std::size_t cells = std::size_t{kHiZWaterMapSide} * kHiZWaterMapSide;
    if (map.size != kHiZWaterMapSide || map.texels.size() < cells || destination.size() < cells) {
        return false;
    }
    for (std::size_t i = 0; i < cells; ++i) {
        std::array<float, 4> texel = map.texels[i];
        if (std::isnan(texel[0])) {
            texel[0] = kHiZWaterMapNoWater;
        }
        destination[i] = texel;
    }
    return true;
}

}  // namespace Frelk::Wexor

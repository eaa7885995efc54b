#pragma once
// Point-light shadows as cube maps packed into one depth atlas: each light slot is a row of six square face
// tiles (each face with a 2-texel border so the receiver's filter never reads a neighbour), at most eight
// slots. The face table, the atlas layout, slot records, the choice of the lights that get slots (a light
// keeps the slot it had, so its shadow does not move between atlas rows), the face matrices and the
// face-against-caster culling test. All pure.
#include <array>
#include <cstdint>
#include <span>

#include "frelk/wexor/shadows/VirtualShadowCaster.h"

namespace Frelk::RendererDuomar {

inline constexpr std::uint32_t kPointShadowSlotLimit = 8;
inline constexpr std::uint32_t kPointShadowBorderTexels = 2;
inline constexpr float kPointShadowNearFraction = 0.015625f;  // near = far / 64

struct PointShadowFace {
    std::array<float, 3> forward{};
    std::array<float, 3> right{};
    std::array<float, 3> up{};
};

// +x, -x, +y, -y, +z, -z.
const std::array<PointShadowFace, 6>& PointShadowFaces();

struct PointShadowLayout {
    std::uint32_t faceSize = 0;
    std::uint32_t tileSize = 0;  // faceSize + 2 borders
    std::uint32_t slotCount = 0;
    std::uint32_t atlasWidth = 0;   // six tiles
    std::uint32_t atlasHeight = 0;  // one tile per slot

    bool Consistent() const;
    bool operator==(const PointShadowLayout&) const = default;
};

// All zero for a face size of 0 or a slot count outside 1..8.
PointShadowLayout BuildPointShadowLayout(std::uint32_t faceSize, std::uint32_t slotCount);

struct PointShadowLight {
    std::uint64_t id = 0;  // 0: none
    std::array<float, 3> position{};
    float radius = 0.0f;
    float intensity = 0.0f;
};

struct PointShadowSlot {
    std::uint64_t id = 0;  // 0: empty
    std::array<float, 3> position{};
    float radius = 0.0f;
    float far = 0.0f;  // range x radius
    float near = 0.0f;

    bool operator==(const PointShadowSlot&) const = default;
};
static_assert(sizeof(PointShadowSlot) == 32);

// Empty unless the id is non-zero, the position finite and the radius and range positive and finite.
PointShadowSlot BuildPointShadowSlot(const PointShadowLight& light, float range);

// The slots of this frame: the nearest lights by reach distance (then brighter, then lower id), each light
// that held slot i last frame keeping slot i, the rest filling the lowest free slots.
std::array<PointShadowSlot, kPointShadowSlotLimit> SelectPointShadowSlots(
    std::span<const PointShadowLight> lights, const std::array<float, 3>& camera, float range, std::uint32_t slotCount,
    const std::array<PointShadowSlot, kPointShadowSlotLimit>& previous);

// World to clip for one face, column-major; the frustum is widened by tile / face so the border holds
// depth. Depth is 0 at near and 1 at far along the face's axis. All zero for invalid input.
std::array<float, 16> BuildPointShadowFaceMatrix(const PointShadowSlot& slot, std::uint32_t face,
                                                 const PointShadowLayout& layout);

// Whether a caster's bounds can reach the face's widened frustum; false for invalid input, true for
// invalid bounds.
bool PointShadowFaceIntersects(const PointShadowSlot& slot, std::uint32_t face, const PointShadowLayout& layout,
                               const ShadowBounds& bounds);

}  // namespace Frelk::RendererDuomar

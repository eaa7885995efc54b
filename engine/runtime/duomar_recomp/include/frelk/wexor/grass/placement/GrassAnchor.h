#pragma once
// One blade root as surface extraction produces it: where it grows on its source triangle, its size,
// orientation and seed. Placement sets reorder anchors and world placements read them; the packed source
// reference lets later stages re-read the source vertices it was cut from.
#include <array>
#include <cstdint>

namespace Frelk::Wexor {

struct GrassAnchor {
    // From bit 0: vertex indices of the source triangle (16 bits each, three of them), then the weights
    // of the second and third vertex quantised to 0..255 (8 bits each); the first weight is implied.
    std::uint64_t sourceReference = 0;
    std::array<float, 3> position{};  // object space
    std::array<float, 3> normal{};    // unit face normal, object space
    std::array<float, 2> uv{};        // grass texture coordinate, not wrapped
    float height = 0.3f;
    float width = 0.03f;
    float rotation = 0.0f;  // radians in [0, 2 pi)
    std::array<float, 2> direction{1.0f, 0.0f};
    std::uint32_t seed = 0;  // never 0 for a generated anchor
};

// An anchor before minimum spacing, with its position in world space.
struct PendingAnchor {
    GrassAnchor anchor;
    std::array<float, 3> world_position{};
};

}  // namespace Frelk::Wexor

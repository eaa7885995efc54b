#pragma once
// What the virtual shadow map cache knows of one shadow caster: its world-space bounds, the identity of
// its content (0: the draw has no caster), whether it moves, and how it was built. Plain values; a
// default (all-zero) caster means "no caster", which every draw carries until casters are built.
#include <array>
#include <cstdint>

namespace Frelk::RendererDuomar {

struct ShadowBounds {
    std::array<float, 3> min{};
    std::array<float, 3> max{};
    bool valid = false;

    bool operator==(const ShadowBounds&) const = default;
};

struct VirtualShadowCaster {
    ShadowBounds bounds;
    std::uint64_t contentIdentity = 0;
    bool dynamic = false;
    std::uint64_t objectIdentity = 0;
    std::uint8_t buildKind = 0;  // 0 for room shells
    std::uint64_t geometryKey = 0;
    std::uint64_t materialKey = 0;  // alpha-tested casters of one geometry differ by it; 0: not keyed

    bool operator==(const VirtualShadowCaster&) const = default;
};

}  // namespace Frelk::RendererDuomar

#pragma once

// The values behind a generated vertex shader's uniform block "PicaVertexUniforms", taken from a draw's
// vertex-shader uniforms: the booleans as one bit mask, the four integer uniforms with each byte widened to
// a 32-bit lane, the 96 float uniforms as they are. The renderer adds `flip_viewport` when it fills the
// block (which puts it after `b`, and `i` on its 16-byte boundary). A cache hit rebuilds only this record;
// building never fails and is pure over the packet.

#include <array>
#include <cstdint>

#include "runtime/pica/frontend/WexorPicaDrawPacket.h"

namespace WexorNativeGame {

struct WexorPicaVertexUniformState {
    std::uint32_t b = 0;  // bit k: boolean uniform k
    std::array<std::array<std::uint32_t, 4>, 4> i{};
    std::array<WexorPicaVec4, kWexorPicaFloatUniformCount> f{};

    bool operator==(const WexorPicaVertexUniformState&) const = default;
};
static_assert(sizeof(WexorPicaVertexUniformState) == 1604);

WexorPicaVertexUniformState BuildWexorPicaVertexUniformState(const WexorPicaDrawPacket& packet);

}  // namespace WexorNativeGame

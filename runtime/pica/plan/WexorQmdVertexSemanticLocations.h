#pragma once

// Where the game's model vertex format puts its position and its texture coordinate among the vertex
// shader inputs: attribute 0 is the position (three or four components), the first later attribute of
// exactly two components is the texture coordinate. Renderer effects that read model geometry use it.

#include <cstdint>

#include "runtime/pica/decoding/WexorPicaDecodedDrawState.h"

namespace WexorNativeGame {

inline constexpr std::uint8_t kWexorQmdVertexLocationNone = 0xFF;

// Low byte: the input register of the position; high byte: that of the texture coordinate; 0xFF for
// none. 0xFFFF when the draw has no attributes or attribute 0 is no position.
std::uint16_t ResolveWexorQmdVertexSemanticLocations(const WexorPicaDecodedDrawState& state);

}  // namespace WexorNativeGame

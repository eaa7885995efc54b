#pragma once

// The cache key of a generated fragment shader: a 64-bit hash of exactly the register state that shapes
// the generated text (texture enables and routing, the combiner words without their constant colours,
// the alpha-test function without its reference, fog mode, the output mode, the lighting structure, the
// texture-0 type, the raster-depth shortcut, the TEV mode) and, only when the procedural texture can be
// sampled, the procedural registers and tables that a specialised text bakes in. Everything else a draw
// varies reaches the shader through its uniform record. Any value may come out, 0 included; pure.

#include <cstdint>

#include "runtime/pica/decoding/WexorPicaDecodedDrawState.h"
#include "runtime/pica/decoding/WexorPicaTevMode.h"
#include "runtime/pica/frontend/WexorPicaDrawPacket.h"

namespace WexorNativeGame {

// `decoded` is the state decoded from `packet`.
std::uint64_t ComputeWexorPicaFragmentShaderStateKey(const WexorPicaDrawPacket& packet,
                                                     const WexorPicaDecodedDrawState& decoded, WexorPicaTevMode mode);

}  // namespace WexorNativeGame

#pragma once

// The cache key of a generated vertex shader: FNV-1a 64 from the canonical basis over the loaded program
// words, the loaded operand-descriptor words, the eleven registers that shape the text (output map total,
// output maps O0..O6, entry point, output mask, geometry-stage configuration) and a final 32-bit 1. Words
// past the loaded counts and the uniforms never enter it. It runs for every draw, so it is one pass over
// those words. Any value may come out, 0 included (unlike the canonical ids); pure.

#include <cstdint>

#include "runtime/pica/frontend/WexorPicaDrawPacket.h"

namespace WexorNativeGame {

std::uint64_t ComputeWexorPicaVertexShaderStateKey(const WexorPicaDrawPacket& packet);

}  // namespace WexorNativeGame

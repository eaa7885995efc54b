#pragma once
// The slowest fragment shader the generator meets, as the fragment-shader benchmark measures it: two
// lights reading tables, bump mapping from texture 1, the shadow factor from the procedural texture
// (noise, mipmapped colour table), which stage 0 also mixes with texture 0. The tests check that it
// generates and compiles, so the benchmark measures a real shader.

#include <memory>

#include "runtime/pica/decoding/WexorPicaDecodedDrawState.h"

namespace wexor::test {

struct SlowFragmentDraw {
    std::unique_ptr<WexorNativeGame::WexorPicaDrawPacket> packet;
    WexorNativeGame::WexorPicaDecodedDrawState decoded;
};

SlowFragmentDraw BuildSlowFragmentDraw();

}  // namespace wexor::test

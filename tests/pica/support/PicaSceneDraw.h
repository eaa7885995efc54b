#pragma once

// A realistic captured draw for tests and benchmarks of per-draw work: a textured, depth-tested scene
// draw whose texture 0 is modulated by the vertex colour in stage 0 and passed on by stages 1-5, with a
// vertex program, a few uniform matrices, constant colours, a fog table and valid lighting tables.

#include "runtime/pica/decoding/WexorPicaDecodedDrawState.h"
#include "runtime/pica/frontend/WexorPicaDrawPacket.h"
#include "tests/pica/support/PicaRegisterStateBuilder.h"

namespace wexor::test {

PicaRegisterStateBuilder SceneDrawRegisters();

// The registers above with the shader stages and tables filled in.
WexorNativeGame::WexorPicaDrawPacket SceneDrawPacket(const PicaRegisterStateBuilder& registers = SceneDrawRegisters());

// The packet's decoded state; a refused packet is a broken fixture and aborts.
WexorNativeGame::WexorPicaDecodedDrawState DecodeSceneDraw(const WexorNativeGame::WexorPicaDrawPacket& packet);

}  // namespace wexor::test

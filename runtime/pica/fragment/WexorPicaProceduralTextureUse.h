#pragma once

// Whether a draw's fragment stage can sample the procedural texture (unit 3): the unit is enabled
// (register 0x080 bit 10) and either a combiner source selects it or fragment lighting takes its shadow
// factor from unit 3. Only then do the procedural registers and tables shape generated code and identities.

#include "runtime/pica/frontend/WexorPicaDrawPacket.h"

namespace WexorNativeGame {

bool WexorPicaProceduralTextureSampled(const WexorPicaDrawPacket& packet);

}  // namespace WexorNativeGame

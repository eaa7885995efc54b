#pragma once

// A draw's 1.6 KiB vertex uniform record held by reference (see WexorPicaSharedRecord): copies of a
// shader record share it, writes go through `Mutable()`.

#include "runtime/pica/frontend/WexorPicaSharedRecord.h"
#include "runtime/pica/vertex/WexorPicaVertexUniformState.h"

namespace WexorNativeGame {

using WexorPicaSharedVertexUniforms = WexorPicaSharedRecord<WexorPicaVertexUniformState>;

}  // namespace WexorNativeGame

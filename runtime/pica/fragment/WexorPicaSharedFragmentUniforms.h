#pragma once

// A draw's 6 KiB fragment uniform record held by reference (see WexorPicaSharedRecord): copies of a
// shader record share it, writes go through `Mutable()`.

#include "runtime/pica/fragment/WexorPicaFragmentUniformState.h"
#include "runtime/pica/frontend/WexorPicaSharedRecord.h"

namespace WexorNativeGame {

using WexorPicaSharedFragmentUniforms = WexorPicaSharedRecord<WexorPicaFragmentUniformState>;

}  // namespace WexorNativeGame

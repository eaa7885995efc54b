#pragma once

// Two generated fragment shaders agree in every member a plan carries: key, text, identity, the text's
// offsets, the masks and the interned uniform record's bytes.

#include "runtime/pica/fragment/WexorPicaGeneratedFragmentShader.h"

namespace wexor::test {

void ExpectSameFragmentShader(const WexorNativeGame::WexorPicaGeneratedFragmentShader& a,
                              const WexorNativeGame::WexorPicaGeneratedFragmentShader& b);

}  // namespace wexor::test

#pragma once

// The typed hook layout of a generated fragment shader: the positions at which the generator wrote the
// text's pieces, the features it knows to be present, the texture units it samples and its output
// contract, in the record that effects editing the text read. Tag 10 once the shader was generated; a
// record that was never generated (interface version 0) gives the default, unusable layout. Pure.

#include "frelk/interfaces/PicaShaderHookLayout.h"
#include "runtime/pica/fragment/WexorPicaGeneratedFragmentShader.h"

namespace WexorNativeGame {

Frelk::RendererDuomar::PicaShaderHookLayout WexorPicaFragmentShaderHookLayout(
    const WexorPicaGeneratedFragmentShader& shader);

}  // namespace WexorNativeGame

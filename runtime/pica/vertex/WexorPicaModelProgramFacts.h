#pragma once

// What the game's main model program is, as captured from the game: the content identities of its first
// 310 instruction words and first 54 operand descriptors, and the float-uniform groups the renderer treats
// as one when it interpolates between frames. The one place these guest facts are kept.

#include <cstdint>

#include "runtime/pica/shaders/PicaShaderSourceIdentity.h"
#include "runtime/pica/vertex/WexorPicaTemporalVertexProgram.h"

namespace WexorNativeGame {

struct WexorPicaModelProgramFacts {
    std::uint32_t word_count = 0;
    std::uint32_t descriptor_count = 0;
    Frelk::RendererDuomar::PicaShaderSourceIdentity words;
    Frelk::RendererDuomar::PicaShaderSourceIdentity descriptors;
    WexorPicaVertexUniformGroup first_group;
    WexorPicaVertexUniformGroup second_group;
};

inline constexpr WexorPicaModelProgramFacts kWexorPicaModelProgram{
    310,    54,       {0x043d2c40a170e414, 0x523879cf9d309e0c, 1240}, {0xaa75f3b7bd77b568, 0x2a20d92f72e6fc10, 216},
    {4, 1}, {20, 10},
};

}  // namespace WexorNativeGame

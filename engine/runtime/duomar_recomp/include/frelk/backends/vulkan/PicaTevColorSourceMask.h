#pragma once
// Which colour inputs reach the last stage of a PICA texture-environment combiner program: one bit per
// source number (primary colour 0, textures 3 to 6, constant 14, ...), following the "previous" and
// "previous buffer" sources back through the stages and the combiner buffer.
#include <array>
#include <cstdint>

namespace Frelk::RendererDuomar {

// One combiner register as the fragment uniform block holds it: word 0 the three colour sources (4 bits
// each), word 2 the colour operation in its low 4 bits.
using PicaTevStageWords = std::array<std::uint32_t, 4>;

// `control[0]` bits 8 to 11: stage 0 to 3 writes its colour to the combiner buffer. Stage 0's "previous"
// source contributes nothing, as stage 0 has no previous stage.
std::uint16_t PicaTevColorSourceMask(const std::array<PicaTevStageWords, 6>& stages, const PicaTevStageWords& control);

}  // namespace Frelk::RendererDuomar

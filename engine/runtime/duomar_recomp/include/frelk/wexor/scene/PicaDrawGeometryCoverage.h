#pragma once

// Whether a small draw paints over its whole viewport: its vertices are transformed on the CPU through
// the draw's own model, view and projection registers, and the draw covers when their NDC box reaches
// ±0.999 on both axes. The submission path asks this of UI draws to recognise fades and full-screen
// overlays. Anything it cannot read with certainty (an unrecognised or skinned program, registers outside
// the uniforms, non-finite values, a vertex behind the camera, more than `maxVertices` vertices) answers
// false.

#include <array>
#include <cstdint>
#include <span>

#include "frelk/interfaces/PicaDrawView.h"

namespace Frelk::RendererDuomar {

namespace VertexGeometry {

// Rows of a 4x4 matrix times (x, y, z, w), each dot product in double precision rounded to float.
std::array<float, 3> Transform(const std::array<std::array<float, 4>, 4>& rows, const std::array<float, 4>& position);

}  // namespace VertexGeometry

// `booleans` is the vertex program's boolean-uniform mask, `floatRegisters` the vertex uniform block from
// byte 80 on (16 bytes per register).
bool PicaDrawGeometryCoversViewport(const PicaDrawView& draw, std::uint32_t booleans,
                                    std::span<const std::uint8_t> floatRegisters, std::uint32_t maxVertices);

}  // namespace Frelk::RendererDuomar

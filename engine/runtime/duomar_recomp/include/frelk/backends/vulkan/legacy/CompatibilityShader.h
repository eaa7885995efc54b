#pragma once
// The GLSL of the legacy draw path's combiner programs, generated from a decoded combiner id pair. The
// vertex shader passes the packed vertex attributes through and transforms the position by the pushed
// matrix; the fragment shader runs one or two combiner cycles with fog, grayscale, noise, alpha test and
// the special modes of PICA-style UI drawing, and reads its per-draw values from the draw uniform block
// (binding 4). Pure text generation: no device is needed, every id pair gives a text, and the texts of
// one pair always agree on attribute locations with the vertex layout of LegacyProgram.h.
//
// A pair whose items name more than four inputs still gives a text; the pipeline for it is refused.
#include <cstdint>
#include <string>

#include "frelk/interpreter/ColorCombiner.h"

namespace Frelk::Renderer {

std::string BuildCompatibilityVertexShader(const CCFeatures& features);
// srgb: the output colour is converted from linear to sRGB.
std::string BuildCompatibilityFragmentShader(const CCFeatures& features, bool srgb);

// The expression of one cycle (0, 1) and channel (false colour, true alpha).
std::string BuildCombinerFormula(const CCFeatures& features, int cycle, bool alphaChannel, bool withAlpha);

// The expression of one combiner item code.
std::string ShaderItemExpression(int item, bool withAlpha, bool onlyAlpha, bool inputsHaveAlpha, bool firstCycle,
                                 bool singleElement);

}  // namespace Frelk::Renderer

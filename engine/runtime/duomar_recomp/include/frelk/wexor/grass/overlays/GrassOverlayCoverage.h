#pragma once
// How much of the ground an overlay covers at one texture point: by emulating the draw's combiner alpha
// and alpha test on the sampled channel masks (automatic mode) or by the overlay texture's mask rule
// (custom mode). Pure and thread-safe; anything the emulation cannot evaluate covers nothing.
#include <array>

#include "frelk/wexor/grass/overlays/GrassOverlayAlpha.h"

namespace Frelk::Wexor {

// The mask at uv with the overlay's filter and wrap modes, in [0, 1]; 0 for a mask that is not
// well-formed or a uv that is not finite.
float SampleGrassOverlayTexture(const GrassScalarMask& mask, std::array<float, 2> uv, const GrassOverlayAlpha& overlay);

// The automatic coverage: the final combiner alpha after the alpha test, 1 for an opaque overlay that is
// not alpha-tested, 0 when the overlay is not supported.
float EvaluateGrassOverlayNativeCoverage(const GrassOverlayAlpha& overlay, std::array<float, 2> uv, float primaryAlpha);

// The coverage by the mask rule's mode: "Off" 0, "Automatic" the native coverage, "Custom" the rule's
// level of the custom mask times its strength.
float EvaluateGrassOverlayCoverage(const GrassOverlayAlpha& overlay, std::array<float, 2> uv, float primaryAlpha);

}  // namespace Frelk::Wexor

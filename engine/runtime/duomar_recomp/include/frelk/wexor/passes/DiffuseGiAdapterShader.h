#pragma once
// The GLSL of the diffuse GI input adapter kernel ("wexor_diffuse_gi_inputs.comp"): 8 x 8 groups over the
// guide extent, one invocation per guide texel, writing the GI pass's input buffers from the PICA depth,
// geometry, surface, motion and normal guides. DiffuseGiAdapterTexelF32 (DiffuseGiAdapter.h) is its CPU
// form. The bindings are those of DiffuseGiAdapterKernel.h.
#include <string>

namespace Frelk::Wexor {

inline constexpr const char* kDiffuseGiAdapterShaderName = "wexor_diffuse_gi_inputs.comp";

std::string BuildDiffuseGiAdapterShader();

}  // namespace Frelk::Wexor

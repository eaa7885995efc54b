#pragma once
// The compute program of the grass shadow grid: "#version 450", PICA_VSM_LAYOUT_ATLASES, the directional
// shadow receiver library (atlases at bindings 10 and 11, the receiver block at 12, `pica_vsm_visibility`),
// the shared refinement declarations, then the program that evaluates one coarse point of the placements'
// grids or one lattice point of a refinement patch per invocation, 64 to a work group.
#include <string>
#include <string_view>

namespace Frelk::Wexor {

// `GrassShadowVisibility`, `GrassShadowPatch` and `grass_shadow_plane`, which the grid program and the
// blade vertex program both include.
extern const std::string_view kGrassShadowRefinementShader;

// With the renderer's receiver library.
std::string BuildGrassShadowGridComputeShader();
// With another library of the same bindings and `pica_vsm_visibility` (tests give one whose answer is a
// known function of the position).
std::string BuildGrassShadowGridComputeShader(std::string_view receiverLibrary);

}  // namespace Frelk::Wexor

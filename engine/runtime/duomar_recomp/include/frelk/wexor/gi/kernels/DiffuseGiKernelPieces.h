#pragma once
// The fixed GLSL pieces the diffuse GI kernels are put together from, each one construct, and the switch
// that turns on the shading-normal variant of a source. Nothing is read from disk: the text here is the
// kernels' source.
#include <string>
#include <string_view>

namespace Frelk::Renderer::DiffuseGi {

// "#version 450", PI, INF from its bit pattern, the sector library (delta_minus_sin .. boundary) and the
// component-wise vector functions.
const char* DiffuseGiPreludeGlsl();
// The 8 x 8 group, the GatherParams block, bindings 1 to 4 (13 under DGI_SHADING) and the per-texel
// helpers from viewport_width to pixel_radial_jitter.
const char* DiffuseGiGatherHeaderGlsl();
// reconstruct_normal and the normal kernel's main.
const char* DiffuseGiNormalBodyGlsl();
// Bindings 5 and 6, the section state, the side walker, accumulate, the shading-normal tests and process.
const char* DiffuseGiGatherFunctionsBodyGlsl();
// The plain gather's main.
const char* DiffuseGiGatherMainGlsl();
// Bindings 6, 7 and 14 and the pack kernel's main.
const char* DiffuseGiPackBodyGlsl();
// The unit kernel's group, block, bindings and main.
const char* DiffuseGiUnitBodyGlsl();

// The text with "#define DGI_SHADING 1\n" right after its first newline (after the version line), or at
// its start when it holds no newline.
std::string WithShadingDefine(std::string_view text);
// The same function under the name the temporal kernel's builder uses.
std::string WithShading(std::string_view text);

}  // namespace Frelk::Renderer::DiffuseGi

#pragma once
// The GLSL of the gather-group kernels composed from the pieces: the normal kernel, the plain gather
// (built for tests and the reference; no pass runs it), the gather library the accelerated kernels start
// from, the pack kernel, and the unit kernel that evaluates the sector library on a list.
#include <string>

namespace Frelk::Renderer::DiffuseGi {

std::string BuildDiffuseGiNormalShader(bool shading);
// Never with the shading define.
std::string BuildDiffuseGiGatherShader();
std::string DiffuseGiGatherFunctionsGlsl(bool shading);
std::string BuildDiffuseGiPackShader(bool shading);
std::string BuildDiffuseGiUnitShader();

}  // namespace Frelk::Renderer::DiffuseGi

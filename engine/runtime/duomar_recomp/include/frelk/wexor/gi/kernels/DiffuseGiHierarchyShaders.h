#pragma once
// Stand-ins for the depth-hierarchy kernels and the hierarchy-accelerated gather: each is a version line,
// an 8 x 8 group, the gather group's bindings 0 to 13 and an empty main, so that the kernel set, its
// layouts and its pipelines exist before the real kernels replace these texts.
#include <string>

namespace Frelk::Renderer::DiffuseGi {

std::string BuildDiffuseGiHierarchyLevel0Shader(bool shading);
std::string BuildDiffuseGiHierarchyReduceShader(bool shading);
std::string BuildDiffuseGiGatherM4Shader(bool shading);

}  // namespace Frelk::Renderer::DiffuseGi

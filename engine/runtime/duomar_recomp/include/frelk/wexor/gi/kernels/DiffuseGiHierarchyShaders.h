#pragma once
// The depth-hierarchy kernels, each the gather library, the hierarchy header and its body: the level-0
// kernel writes one cell per viewport pixel, the reduce kernel one cell of level build.x from the level
// below. The hierarchy-accelerated gather is still a stand-in: a version line, an 8 x 8 group, the gather
// group's bindings 0 to 13 and an empty main, so that the kernel set, its layouts and its pipelines exist.
#include <string>

namespace Frelk::Renderer::DiffuseGi {

std::string BuildDiffuseGiHierarchyLevel0Shader(bool shading);
std::string BuildDiffuseGiHierarchyReduceShader(bool shading);
std::string BuildDiffuseGiGatherM4Shader(bool shading);
// The guide update kernel, one invocation per guide region; never with the shading define, so that its
// guide state at bindings 13 and 14 does not meet the shading-normal buffers. Not part of the pass.
std::string BuildDiffuseGiGuideUpdateShader();

}  // namespace Frelk::Renderer::DiffuseGi

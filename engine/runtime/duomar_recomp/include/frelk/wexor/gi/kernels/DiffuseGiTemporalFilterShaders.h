#pragma once
// Stand-ins for the temporal-accumulation and edge-aware filter kernels: each is a version line, an 8 x 8
// group, its own layout's bindings and an empty main, until the real kernels replace these texts.
#include <string>

namespace Frelk::Renderer::DiffuseGi {

std::string BuildDiffuseGiTemporalShader(bool shading);
std::string BuildDiffuseGiFilterShader(bool shading);

}  // namespace Frelk::Renderer::DiffuseGi

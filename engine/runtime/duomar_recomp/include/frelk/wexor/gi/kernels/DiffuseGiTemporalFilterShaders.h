#pragma once
// The GLSL of the temporal-accumulation kernel ("diffuse_gi_temporal.comp") and of the edge-aware filter
// kernel ("diffuse_gi_filter.comp"). Both start from one prefix (version, 8 x 8 group, the finite, luma,
// vector, receiver, ray and same-surface helpers); with `shading` the shading-normal tests (and, for the
// temporal kernel, the normal code) follow and "#define DGI_SHADING 1" goes after the version line. The
// parameter blocks are TemporalParams and FilterParams of gi/temporal/.
//
// Surface ids travel through the history as floats, so ids above 2^24 compare inexactly; no caller in this
// system supplies ids. The kernels never fail: non-finite inputs drop out of the sums, and pixels without
// a surface or without data write the neutral history element and the initial outputs.
#include <string>

namespace Frelk::Renderer::DiffuseGi {

std::string BuildDiffuseGiTemporalShader(bool shading);
std::string BuildDiffuseGiFilterShader(bool shading);

}  // namespace Frelk::Renderer::DiffuseGi

#pragma once
// The two compute kernels of ground-truth ambient occlusion: the first estimates occlusion at half
// resolution in a fine and a broad radius band (8 x 8 groups over the half-resolution size, (extent + 1)
// / 2); the resolve upsamples both bands with a depth- and normal-aware filter into a full-resolution
// visibility factor (16 x 8 groups over the full size). Both read set 0: binding 0 the depth, 1 the view
// normal guide, 2 the half-resolution bands, 3 the output image (rg16f, then r32f), 4 a point sampler,
// and the 112-byte push constants `GtaoState`. Fixed texts, compiled through the pass-shader compiler.
#include <cstdint>
#include <string>

namespace Frelk::Renderer {

inline constexpr const char* kMultiscaleGtaoShaderName = "multiscale_gtao.comp";
inline constexpr const char* kMultiscaleGtaoResolveShaderName = "multiscale_gtao_resolve.comp";
inline constexpr std::uint32_t kMultiscaleGtaoPushConstantBytes = 112;

std::string BuildMultiscaleGtaoShader();
std::string BuildMultiscaleGtaoResolveShader();

}  // namespace Frelk::Renderer

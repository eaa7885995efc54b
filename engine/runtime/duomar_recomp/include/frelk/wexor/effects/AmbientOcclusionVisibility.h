#pragma once
// The CPU forms of the ambient-occlusion composite formulas (AmbientOcclusionCompositeShaderLibrary.h holds
// the GLSL ones), for code that writes the normal guide's alpha or composes occlusion on the CPU. The
// alpha carries how strongly a surface receives occlusion: 0.5 none, 1 full.
//   - EncodeAmbientOcclusionResponse(r): 1 for a non-finite r, 0.5 for r < 0, else min(r, 1) / 2 + 1/2;
//   - DecodeAmbientOcclusionResponse(alpha): clamp(alpha * 2 - 1, 0, 1), 1 for a non-finite alpha;
//   - ResolveAmbientOcclusionVisibility(ao, alpha): mix(1, clamp(ao, 0, 1), response); a non-finite ao
//     counts as 1;
//   - ResolveAmbientOcclusionVisibilityRgb(ao, alpha, guide): per channel the ambient guide's clamped
//     channel as response where its alpha is at least 0.5 (a non-finite or negative guide alpha, or a
//     non-finite channel, takes the scalar response);
//   - ResolveSceneAmbientOcclusionVisibility(ao, coverage): mix(1, clamp(ao, 0, 1), clamp(coverage, 0, 1));
//     a non-finite ao counts as 1, a non-finite or negative coverage as 0.
// Pure functions; none answers outside [0, 1].
#include <array>

namespace Frelk::Wexor {

float EncodeAmbientOcclusionResponse(float response);
float DecodeAmbientOcclusionResponse(float normalGuideAlpha);
float ResolveAmbientOcclusionVisibility(float ao, float normalGuideAlpha);
std::array<float, 3> ResolveAmbientOcclusionVisibilityRgb(float ao, float normalGuideAlpha,
                                                          const std::array<float, 4>& ambientGuide);
float ResolveSceneAmbientOcclusionVisibility(float ao, float sceneCoverage);

}  // namespace Frelk::Wexor

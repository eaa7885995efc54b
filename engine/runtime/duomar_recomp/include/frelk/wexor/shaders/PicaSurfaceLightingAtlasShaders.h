#pragma once
// The shaders of the surface lighting atlas pass: the draw's own generated vertex shader, spliced so that
// every vertex keeps the game's lighting outputs but lands as one point on its atlas texel, and the
// fragment shaders that write that lighting into one layer (the primary colour) or three (primary
// appearance with a combine mode in its alpha, raw and directional lighting). Pure text builders.
#include <string>
#include <string_view>

#include "frelk/interfaces/PicaVertexShaderHookLayout.h"

namespace Frelk::RendererDuomar {

// The names the pass compiles its shaders under.
inline constexpr const char* kPicaSurfaceLightingVertexShaderName = "native_surface_lighting.vert";
inline constexpr const char* kPicaSurfaceLightingFragmentShaderName = "native_surface_lighting.frag";

// The combine modes the coefficients shader writes into the primary layer's alpha.
inline constexpr float kPicaSurfaceLightingModeNative = 1.0f;       // native lighting only, appearance zero
inline constexpr float kPicaSurfaceLightingModeEnvironment = 2.0f;  // environment lighting over the appearance
inline constexpr float kPicaSurfaceLightingModeScene = 3.0f;        // scene lights
inline constexpr float kPicaSurfaceLightingModeUnlit = 4.0f;
inline constexpr float kPicaSurfaceLightingModeBaked = 5.0f;

// Empty when the layout is not valid for `source` or, with surface uniforms, when the program's surface
// snippet cannot be built. The text between the declaration hook and the end of main stays the game's.
std::string BuildPicaSurfaceLightingVertexShader(std::string_view source, const PicaVertexShaderHookLayout& layout,
                                                 bool hasSurfaceUniforms);
// With `coefficients` the text of BuildPicaSurfaceLightingCoefficientsShader.
std::string BuildPicaSurfaceLightingFragmentShader(bool hasSurfaceUniforms, bool coefficients);
std::string BuildPicaSurfaceLightingCoefficientsShader(bool hasSurfaceUniforms);

}  // namespace Frelk::RendererDuomar

#pragma once
// The depth encoding of Shadow 2D targets: occluder triangles, already in clip space, are rendered into
// an R32_UINT colour target whose texels hold a 24-bit depth above an 8-bit coverage byte. This unit
// owns the GLSL of the encode pass and the CPU form of the same texel word, so that the shader and the
// code that reasons about a target agree on one encoding. Pure: no device is needed.
#include <cstdint>
#include <string>

namespace Frelk::Renderer {

// Four floats per vertex (x, y, z, w in clip space) and three vertices per triangle.
inline constexpr std::uint32_t kShadow2dFloatsPerTriangle = 12;

// A texel no encode pass has written: farthest depth, full coverage.
inline constexpr std::uint32_t kShadow2dClearTexel = 0xFFFFFFFFu;

// The texel word for a fragment depth: depth clamped to 0..1, scaled to 24 bits and truncated, above the
// coverage byte 255.
std::uint32_t EncodeShadow2dDepth(float depth);

// The encode pass's vertex shader passes the position through untransformed.
std::string BuildShadow2dDepthEncodeVertexShader();
// The encode pass's fragment shader writes EncodeShadow2dDepth of the fragment's depth.
std::string BuildShadow2dDepthEncodeFragmentShader();

}  // namespace Frelk::Renderer

#pragma once
// The GLSL of the GI normal code: `uint dgi_encode_normal(vec3 n)` and `vec3 dgi_decode_normal(uint code)`.
// A unit normal is projected onto the octahedron, each of the two coordinates in [-1, 1] maps to
// floor(clamp(0.5 t + 0.5, 0, 1) * 65534 + 0.5) + 1 (x in the low, y in the high 16 bits), so that the
// code 0 stays "no normal"; a zero vector encodes as 0 and 0 decodes to the zero vector.
namespace Frelk::Renderer::DiffuseGi {

const char* DiffuseGiNormalCodecGlsl();

}  // namespace Frelk::Renderer::DiffuseGi

#pragma once
// The upsample kernel: at a work scale above 1 it rebuilds every output texel from the work-resolution J
// and A with a bilinear filter that takes only taps on the texel's own surface (by the texel's depth and
// packed normal), falling back to the nearest such work sample of the 4 x 4 around it. UpsampleTexelF32
// computes in float what the kernel stores for one texel.
#include <cstdint>
#include <string>

#include "frelk/wexor/gi/kernels/DiffuseGiOutputShader.h"

namespace Frelk::Renderer::DiffuseGi {

// The std140 UpsampleParams block.
struct UpsampleShaderParams {
    std::uint32_t output_extent[4] = {};  // output width, output height, write A, flags (1: shading normals)
    std::uint32_t work[4] = {};           // work width, work height, work scale factor, work phase
    float output_x[4] = {};               // output UV-to-ray ax, bx, cx, hard-edge ratio
    float output_y[4] = {};               // output UV-to-ray ay, by, cy, 0
    float work_x[4] = {};                 // work UV-to-ray ax, bx, cx, 0
    float work_y[4] = {};                 // work UV-to-ray ay, by, cy, 0
    float surface[4] = {};                // plane sine, relative plane depth, normal cosine, largest abs(J)
};
static_assert(sizeof(UpsampleShaderParams) == 112, "UpsampleParams is seven std140 rows");

inline constexpr std::uint32_t kUpsampleShadingNormals = 1;

// Header (version, group, block, bindings), then the normal codec, then the body.
std::string BuildDiffuseGiUpsampleShader();

// Output texel (x, y), inside the output extent. colour, geometry and shading_geometry hold four floats
// per work pixel; guide two words per output texel (depth bits, normal code); shading_guide one code per
// output texel. A null shading array turns the shading-normal crease rule off.
TexelOutput UpsampleTexelF32(const UpsampleShaderParams& params, std::uint32_t x, std::uint32_t y, const float* colour,
                             const float* geometry, const std::uint32_t* guide, const float* shading_geometry,
                             const std::uint32_t* shading_guide);

// The CPU twins of the GLSL dgi_encode_normal (0 for a zero or non-finite normal) and dgi_decode_normal,
// in float.
std::uint32_t DiffuseGiEncodeNormalF32(const std::array<float, 3>& normal);
std::array<float, 3> DiffuseGiDecodeNormalF32(std::uint32_t code);

}  // namespace Frelk::Renderer::DiffuseGi

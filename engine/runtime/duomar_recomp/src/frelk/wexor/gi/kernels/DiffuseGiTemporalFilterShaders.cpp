#include "frelk/wexor/gi/kernels/DiffuseGiTemporalFilterShaders.h"

#include "frelk/wexor/gi/kernels/DiffuseGiKernelPieces.h"

namespace Frelk::Renderer::DiffuseGi {

namespace {

// The temporal layout: 0 uniform, 1 to 12 storage.
const char* StandInTemporalGlsl() {
    return R"glsl(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(std140, set = 0, binding = 0) uniform TemporalParams { uvec4 rows[14]; } tp;
layout(std430, set = 0, binding = 1) buffer B1 { vec4 b1[]; };
layout(std430, set = 0, binding = 2) buffer B2 { vec4 b2[]; };
layout(std430, set = 0, binding = 3) buffer B3 { vec2 b3[]; };
layout(std430, set = 0, binding = 4) buffer B4 { vec4 b4[]; };
layout(std430, set = 0, binding = 5) buffer B5 { uint b5[]; };
layout(std430, set = 0, binding = 6) buffer B6 { vec4 b6[]; };
layout(std430, set = 0, binding = 7) buffer B7 { vec4 b7[]; };
layout(std430, set = 0, binding = 8) buffer B8 { vec4 b8[]; };
layout(std430, set = 0, binding = 9) buffer B9 { vec4 b9[]; };
layout(std430, set = 0, binding = 10) buffer B10 { vec4 b10[]; };
layout(std430, set = 0, binding = 11) buffer B11 { vec4 b11[]; };
layout(std430, set = 0, binding = 12) buffer B12 { vec4 b12[]; };
void main() {
}
)glsl";
}

// The filter layout: 0 the dynamic filter block, 1 to 6 storage.
const char* StandInFilterGlsl() {
    return R"glsl(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(std140, set = 0, binding = 0) uniform FilterParams { uvec4 rows[5]; } fp;
layout(std430, set = 0, binding = 1) buffer B1 { vec4 b1[]; };
layout(std430, set = 0, binding = 2) buffer B2 { vec4 b2[]; };
layout(std430, set = 0, binding = 3) buffer B3 { vec4 b3[]; };
layout(std430, set = 0, binding = 4) buffer B4 { vec4 b4[]; };
layout(std430, set = 0, binding = 5) buffer B5 { vec4 b5[]; };
layout(std430, set = 0, binding = 6) buffer B6 { vec4 b6[]; };
void main() {
}
)glsl";
}

}  // namespace

std::string BuildDiffuseGiTemporalShader(bool shading) {
    return shading ? WithShading(StandInTemporalGlsl()) : std::string(StandInTemporalGlsl());
}

std::string BuildDiffuseGiFilterShader(bool shading) {
    return shading ? WithShadingDefine(StandInFilterGlsl()) : std::string(StandInFilterGlsl());
}

}  // namespace Frelk::Renderer::DiffuseGi

#include "frelk/wexor/gi/kernels/DiffuseGiHierarchyShaders.h"

#include "frelk/wexor/gi/kernels/DiffuseGiKernelPieces.h"

namespace Frelk::Renderer::DiffuseGi {

namespace {

// The gather group's layout: 0 uniform, 1 to 6 storage, 7 the dynamic hierarchy block, 8 to 13 storage.
const char* StandInGatherGroupGlsl() {
    return R"glsl(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(std140, set = 0, binding = 0) uniform GatherParams { uvec4 rows[11]; } gp;
layout(std430, set = 0, binding = 1) buffer B1 { float b1[]; };
layout(std430, set = 0, binding = 2) buffer B2 { uint b2[]; };
layout(std430, set = 0, binding = 3) buffer B3 { vec4 b3[]; };
layout(std430, set = 0, binding = 4) buffer B4 { vec4 b4[]; };
layout(std430, set = 0, binding = 5) buffer B5 { vec4 b5[]; };
layout(std430, set = 0, binding = 6) buffer B6 { vec4 b6[]; };
layout(std140, set = 0, binding = 7) uniform M4Params { uvec4 rows[15]; } hp;
layout(std430, set = 0, binding = 8) buffer B8 { vec4 b8[]; };
layout(std430, set = 0, binding = 9) buffer B9 { vec4 b9[]; };
layout(std430, set = 0, binding = 10) buffer B10 { vec4 b10[]; };
layout(std430, set = 0, binding = 11) buffer B11 { vec4 b11[]; };
layout(std430, set = 0, binding = 12) buffer B12 { uint b12[]; };
layout(std430, set = 0, binding = 13) buffer B13 { vec4 b13[]; };
void main() {
}
)glsl";
}

std::string StandIn(bool shading) {
    return shading ? WithShadingDefine(StandInGatherGroupGlsl()) : std::string(StandInGatherGroupGlsl());
}

}  // namespace

std::string BuildDiffuseGiHierarchyLevel0Shader(bool shading) {
    return StandIn(shading);
}

std::string BuildDiffuseGiHierarchyReduceShader(bool shading) {
    return StandIn(shading);
}

std::string BuildDiffuseGiGatherM4Shader(bool shading) {
    return StandIn(shading);
}

}  // namespace Frelk::Renderer::DiffuseGi

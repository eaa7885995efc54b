#include "frelk/wexor/passes/HiZReductionShader.h"

namespace Frelk::Wexor {
namespace {

float Closer(float x, float y) {
    return y < x ? y : x;
}

// Mip 0 is a one-to-one linearisation of the depth image; every further destination texel keeps the
// closest depth of the source rectangle it covers, so a side that shrinks from 3 to 1 reads all three
// texels. The comparison keeps the running value when a texel is NaN, as the CPU form does.
constexpr const char* kShader = R"(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 0) uniform texture2D source_depth;
layout(set = 0, binding = 1, r32f) uniform writeonly image2D destination_hiz;
layout(set = 0, binding = 2) uniform sampler hiz_sampler;

layout(push_constant) uniform HiZPush {
    uvec2 source_extent;
    uvec2 destination_extent;
    float near_plane;
    float far_plane;
    uint depth_convention;
    uint source_is_raw;
} hiz;

float wexor_linearize_depth(float depth) {
    float d = clamp(depth, 0.0, 1.0);
    float n = hiz.near_plane;
    float f = hiz.far_plane;
    float range = f - n;
    if (hiz.depth_convention == 0u) {
        return n * f / max(f - d * range, 1.17549435e-38);
    }
    if (hiz.depth_convention == 1u) {
        return n * f / max(n + d * range, 1.17549435e-38);
    }
    if (hiz.depth_convention == 2u) {
        return n + d * range;
    }
    return f - d * range;
}

float wexor_source_depth(ivec2 p) {
    ivec2 last = max(ivec2(hiz.source_extent) - ivec2(1), ivec2(0));
    float value = texelFetch(sampler2D(source_depth, hiz_sampler), clamp(p, ivec2(0), last), 0).r;
    return hiz.source_is_raw != 0u ? wexor_linearize_depth(value) : value;
}

void main() {
    uvec2 texel = gl_GlobalInvocationID.xy;
    if (any(greaterThanEqual(texel, hiz.destination_extent))) {
        return;
    }
    if (hiz.source_is_raw != 0u) {
        imageStore(destination_hiz, ivec2(texel), vec4(wexor_source_depth(ivec2(texel)), 0.0, 0.0, 0.0));
        return;
    }
    uvec2 first = texel * hiz.source_extent / hiz.destination_extent;
    uvec2 end = (texel + uvec2(1u)) * hiz.source_extent / hiz.destination_extent;
    float closest = 3.402823466e+38;
    for (uint y = first.y; y < end.y; ++y) {
        for (uint x = first.x; x < end.x; ++x) {
            float value = wexor_source_depth(ivec2(x, y));
            if (value < closest) {
                closest = value;
            }
        }
    }
    imageStore(destination_hiz, ivec2(texel), vec4(closest, 0.0, 0.0, 0.0));
}
)";

}  // namespace

float ReduceHiZClosest(float a, float b, float c, float d) {
    return Closer(Closer(a, b), Closer(c, d));
}

std::string BuildHiZReductionComputeShader() {
    return kShader;
}

}  // namespace Frelk::Wexor

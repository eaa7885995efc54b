/*
 * Assembles the GLSL source of the guide resampling shader and the two orientation shaders from
 * shared string pieces. Each builder joins the prologue, the declarations its body relies on and
 * the body, in that order. The binding numbers and push constant blocks in these strings are a
 * contract with the passes that create the layouts and fill the state structs, so both sides must
 * change together.
 */
#include "frelk/wexor/upscalers/UpscalerShaders.h"

namespace Frelk::Wexor {

namespace {

// Must come first in each shader, because GLSL allows only comments and white space before the
// version directive. Groups of 8 by 8 can run past an extent that is not a multiple of 8: three
// groups span 24 pixels for a width of 20. The bodies therefore return early outside the extent.
constexpr const char* kPrologue = R"(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
)";

// The footprint of one output coordinate on a source axis: first and last index, at most four texels.
constexpr const char* kGuideSpan = R"(
uvec2 guide_span(uint o, uint e, uint s) {
    uint first = min(o * s / e, s - 1u);
    uint last = min(min(max(((o + 1u) * s + e - 1u) / e, first + 1u) - 1u, first + 3u), s - 1u);
    return uvec2(first, last);
}
)";

// Picks the smallest depth in the footprint and takes motion from that same texel, so the two
// describe one surface and motion is never blended across an edge. Depths 0.4 and 0.2 give 0.2 and
// its motion; a tie keeps the texel found first. Reactive is the maximum of the footprint, so a
// single marked texel survives. The span is computed in 32 bits and agrees with
// ResolveUpscalerGuideSpan as long as (o + 1) * s + e - 1 stays below 2^32.
constexpr const char* kGuideBody = R"(
layout(set = 0, binding = 0) uniform texture2D source_depth;
layout(set = 0, binding = 1) uniform texture2D source_motion;
layout(set = 0, binding = 2) uniform texture2D source_reactive;
layout(set = 0, binding = 3, r32f) uniform writeonly image2D depth_output;
layout(set = 0, binding = 4, rgba16f) uniform writeonly image2D motion_output;
layout(set = 0, binding = 5, r16f) uniform writeonly image2D reactive_output;
layout(set = 0, binding = 6) uniform sampler point_sampler;

layout(push_constant) uniform GuideState {
    uvec2 extent;
    uvec2 source_extent;
    vec2 motion_correction;
} state;

void main() {
    uvec2 p = gl_GlobalInvocationID.xy;
    if (p.x >= state.extent.x || p.y >= state.extent.y) {
        return;
    }
    uvec2 span_x = guide_span(p.x, state.extent.x, state.source_extent.x);
    uvec2 span_y = guide_span(p.y, state.extent.y, state.source_extent.y);
    ivec2 nearest = ivec2(span_x.x, span_y.x);
    float nearest_depth = texelFetch(sampler2D(source_depth, point_sampler), nearest, 0).r;
    float reactive = texelFetch(sampler2D(source_reactive, point_sampler), nearest, 0).r;
    for (uint y = span_y.x; y <= span_y.y; ++y) {
        for (uint x = span_x.x; x <= span_x.y; ++x) {
            ivec2 texel = ivec2(x, y);
            float depth = texelFetch(sampler2D(source_depth, point_sampler), texel, 0).r;
            if (depth < nearest_depth) {
                nearest_depth = depth;
                nearest = texel;
            }
            reactive = max(reactive, texelFetch(sampler2D(source_reactive, point_sampler), texel, 0).r);
        }
    }
    vec4 motion = texelFetch(sampler2D(source_motion, point_sampler), nearest, 0);
    if (motion.z < 0.5) {
        motion.xy += state.motion_correction;
    }
    imageStore(depth_output, ivec2(p), vec4(nearest_depth, 0.0, 0.0, 0.0));
    imageStore(motion_output, ivec2(p), motion);
    imageStore(reactive_output, ivec2(p), vec4(reactive, 0.0, 0.0, 0.0));
}
)";

// Shared by both orientation bodies, so a change here affects both. The two passes fill it from
// UpscalerOrientationState, whose memory layout has to match: extent at byte 0, source_extent at 8
// and flip_y at 16. Only the lowest bit of flip_y is tested.
constexpr const char* kOrientationState = R"(
layout(push_constant) uniform OrientationState {
    uvec2 extent;
    uvec2 source_extent;
    uint flip_y;
} state;
)";

// Upright texel (x, y) of a surface S reads S(S.width - 1 - y, flip ? S.height - 1 - x : x).
constexpr const char* kUprightInputBody = R"(
layout(set = 0, binding = 0) uniform texture2D source_color;
layout(set = 0, binding = 1) uniform texture2D source_depth;
layout(set = 0, binding = 2) uniform texture2D source_motion;
layout(set = 0, binding = 3) uniform texture2D source_reactive;
layout(set = 0, binding = 4, rgba16f) uniform writeonly image2D color_output;
layout(set = 0, binding = 5, r32f) uniform writeonly image2D depth_output;
layout(set = 0, binding = 6, rgba16f) uniform writeonly image2D motion_output;
layout(set = 0, binding = 7, r16f) uniform writeonly image2D reactive_output;
layout(set = 0, binding = 8) uniform sampler point_sampler;

void main() {
    uvec2 p = gl_GlobalInvocationID.xy;
    if (p.x >= state.extent.x || p.y >= state.extent.y) {
        return;
    }
    bool flip = (state.flip_y & 1u) != 0u;
    ivec2 source = ivec2(state.source_extent.x - 1u - p.y, flip ? state.source_extent.y - 1u - p.x : p.x);
    vec4 color = texelFetch(sampler2D(source_color, point_sampler), source, 0);
    float depth = texelFetch(sampler2D(source_depth, point_sampler), source, 0).r;
    vec4 motion = texelFetch(sampler2D(source_motion, point_sampler), source, 0);
    float reactive = texelFetch(sampler2D(source_reactive, point_sampler), source, 0).r;
    imageStore(color_output, ivec2(p), color);
    imageStore(depth_output, ivec2(p), vec4(depth, 0.0, 0.0, 0.0));
    imageStore(motion_output, ivec2(p), vec4(flip ? -motion.y : motion.y, -motion.x, motion.z, motion.w));
    imageStore(reactive_output, ivec2(p), vec4(reactive, 0.0, 0.0, 0.0));
}
)";

// Surface texel (x, y) reads the upright texel (flip ? S.height - 1 - y : y, S.width - 1 - x).
constexpr const char* kUprightOutputBody = R"(
layout(set = 0, binding = 0) uniform texture2D upright_color;
layout(set = 0, binding = 1, rgba16f) uniform writeonly image2D surface_output;
layout(set = 0, binding = 2) uniform sampler point_sampler;

void main() {
    uvec2 p = gl_GlobalInvocationID.xy;
    if (p.x >= state.extent.x || p.y >= state.extent.y) {
        return;
    }
    bool flip = (state.flip_y & 1u) != 0u;
    ivec2 upright = ivec2(flip ? state.extent.y - 1u - p.y : p.y, state.extent.x - 1u - p.x);
    imageStore(surface_output, ivec2(p), texelFetch(sampler2D(upright_color, point_sampler), upright, 0));
}
)";

}  // namespace

std::string BuildUpscalerGuideResampleShader() {
    // The span function has to precede the body, since GLSL requires a declaration before the
    // call.
    return std::string(kPrologue) + kGuideSpan + kGuideBody;
}

std::string BuildUpscalerUprightInputShader() {
    // On a 240x400 surface, upright texel (0, 0) reads (239, 0), or (239, 399) when flipped.
    // Motion turns with the axes: (3, 5) becomes (5, -3), or (-5, -3) when flipped, while z and w
    // pass through.
    return std::string(kPrologue) + kOrientationState + kUprightInputBody;
}

std::string BuildUpscalerUprightOutputShader() {
    // Undoes the input turn: surface texel (239, 0) of a 240x400 surface reads upright (0, 0), and
    // so does (239, 399) when flipped. Both coordinates come from extent alone.
    return std::string(kPrologue) + kOrientationState + kUprightOutputBody;
}

}  // namespace Frelk::Wexor

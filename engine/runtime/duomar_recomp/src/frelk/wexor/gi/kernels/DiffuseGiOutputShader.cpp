/*
 * Generates the compute shader that spreads a dense, viewport-sized colour buffer over two images
 * covering the whole extent, and repeats its per-texel arithmetic on the CPU. Both sides make the
 * same decisions in the same order: viewport test, receiver test, then sanitising, so a change to
 * one has to be mirrored in the other. In the shader a texel that fails a test still gets a value,
 * zero illumination and accessibility 1, so no texel inside the extent keeps old contents.
 */
#include "frelk/wexor/gi/kernels/DiffuseGiOutputShader.h"

#include <algorithm>
#include <cmath>

namespace Frelk::Renderer::DiffuseGi {

const char* DiffuseGiOutputStoreGlsl() {
    return R"glsl(
float stored_component(float c, float limit) {
    return (isnan(c) || isinf(c)) ? 0.0 : clamp(c, -limit, limit);
}

float stored_accessibility(float a) {
    return (isnan(a) || isinf(a)) ? 1.0 : clamp(a, 0.0, 1.0);
}

bool receiver_record(vec4 g) {
    bool finite = !any(isnan(g)) && !any(isinf(g));
    return finite && g.w > 0.0 && g.x * g.x + g.y * g.y + g.z * g.z > 0.0;
}
)glsl";
}

// The storage helpers go between the bindings and main because GLSL needs functions declared
// before use. Illumination is written for each texel in the extent, accessibility only when
// viewport.w is 1.
std::string BuildDiffuseGiOutputShader() {
    return R"glsl(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(std140, set = 0, binding = 0) uniform OutputParams {
    uvec4 extent;
    uvec4 viewport;
    vec4 limits;
} op;
layout(std430, set = 0, binding = 1) readonly buffer Colour { vec4 colour[]; };
layout(std430, set = 0, binding = 2) readonly buffer Geometry { vec4 geometry[]; };
layout(set = 0, binding = 3, rgba16f) uniform writeonly image2D illumination;
layout(set = 0, binding = 4, r32f) uniform writeonly image2D accessibility;

)glsl" + std::string(DiffuseGiOutputStoreGlsl()) +
           R"glsl(
void main() {
    uint x = gl_GlobalInvocationID.x;
    uint y = gl_GlobalInvocationID.y;
    if (x >= op.extent.x || y >= op.extent.y) {
        return;
    }
    vec4 J = vec4(0.0);
    float A = 1.0;
    if (op.viewport.z == 0u && x >= op.extent.z && y >= op.extent.w && x - op.extent.z < op.viewport.x &&
        y - op.extent.w < op.viewport.y) {
        uint dense = (y - op.extent.w) * op.viewport.x + (x - op.extent.z);
        if (receiver_record(geometry[dense])) {
            vec4 c = colour[dense];
            float limit = op.limits.x;
            J = vec4(stored_component(c.x, limit), stored_component(c.y, limit), stored_component(c.z, limit), 1.0);
            A = stored_accessibility(c.w);
        }
    }
    imageStore(illumination, ivec2(x, y), J);
    if (op.viewport.w == 1u) {
        imageStore(accessibility, ivec2(x, y), vec4(A));
    }
}
)glsl";
}

namespace detail {

float StoredComponentF32(float value, float limit) {
    // Testing for finiteness first sends infinity to 0, not to the limit: with limit 10, 12 gives
    // 10 and infinity gives 0.
    return std::isfinite(value) ? std::clamp(value, -limit, limit) : 0.0f;
}

float StoredAccessibilityF32(float value) {
    return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 1.0f;
}

bool ReceiverRecordF32(const float* g) {
    const bool finite = std::isfinite(g[0]) && std::isfinite(g[1]) && std::isfinite(g[2]) && std::isfinite(g[3]);
    return finite && g[3] > 0.0f && g[0] * g[0] + g[1] * g[1] + g[2] * g[2] > 0.0f;
}

}  // namespace detail

TexelOutput OutputTexelF32(const OutputShaderParams& params, std::uint32_t x, std::uint32_t y, const float* colour,
                           const float* geometry) {
    TexelOutput out;
    const std::uint32_t vx = params.extent[2];
    const std::uint32_t vy = params.extent[3];
    // The lower bounds come first so that the unsigned subtractions cannot wrap.
    if (params.viewport[2] != 0 || x < vx || y < vy || x - vx >= params.viewport[0] || y - vy >= params.viewport[1]) {
        return out;
    }
    // With origin (2, 1) and viewport width 4, texel (3, 2) has dense index 1 * 4 + 1 = 5, so its
    // floats start at 20.
    const std::size_t dense = std::size_t{y - vy} * params.viewport[0] + (x - vx);
    if (!detail::ReceiverRecordF32(geometry + dense * 4)) {
        return out;
    }
    const float* c = colour + dense * 4;
    const float limit = params.limits[0];
    out.j = {detail::StoredComponentF32(c[0], limit), detail::StoredComponentF32(c[1], limit),
             detail::StoredComponentF32(c[2], limit), 1.0f};
    out.a = detail::StoredAccessibilityF32(c[3]);
    return out;
}

}  // namespace Frelk::Renderer::DiffuseGi

#include "frelk/wexor/passes/ReflectionIblPass.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace Frelk::Wexor {

namespace {

using Vec3 = std::array<float, 3>;

float Dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The 32-bit bit reversal of i scaled to 0..1: the second coordinate of the sample sequence.
float RadicalInverse(std::uint32_t i) {
    std::uint32_t bits = i;
    bits = (bits << 16u) | (bits >> 16u);
    bits = ((bits & 0x55555555u) << 1u) | ((bits & 0xAAAAAAAAu) >> 1u);
    bits = ((bits & 0x33333333u) << 2u) | ((bits & 0xCCCCCCCCu) >> 2u);
    bits = ((bits & 0x0F0F0F0Fu) << 4u) | ((bits & 0xF0F0F0F0u) >> 4u);
    bits = ((bits & 0x00FF00FFu) << 8u) | ((bits & 0xFF00FF00u) >> 8u);
    return static_cast<float>(static_cast<double>(bits) * 2.3283064365386963e-10);
}

float SchlickGgx(float x, float k) {
    return x / std::max(x * (1.0f - k) + k, 0.000001f);
}

// The low-discrepancy sequence and GGX half vectors both kernels sample with. The tangent frame's up
// vector leaves the z axis near the poles, where the cross product would vanish.
constexpr const char* kSampling = R"glsl(
const float WEXOR_PI = 3.14159265358979;

vec2 wexor_reflection_sequence(uint i, uint count) {
    return vec2((float(i) + 0.5) / float(count), float(bitfieldReverse(i)) * 2.3283064365386963e-10);
}

vec3 wexor_ggx_half_vector(vec2 xi, vec3 normal, float alpha) {
    float a2 = alpha * alpha;
    float cos_theta = sqrt(max((1.0 - xi.y) / (1.0 + (a2 - 1.0) * xi.y), 0.0));
    float sin_theta = sqrt(max(1.0 - cos_theta * cos_theta, 0.0));
    float phi = 2.0 * WEXOR_PI * xi.x;
    vec3 up = abs(normal.z) < 0.999 ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);
    vec3 tangent = normalize(cross(up, normal));
    vec3 bitangent = cross(normal, tangent);
    return normalize(tangent * (sin_theta * cos(phi)) + bitangent * (sin_theta * sin(phi)) + normal * cos_theta);
}
)glsl";

constexpr const char* kEnvironmentHeader = R"glsl(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0, rgba16f) uniform writeonly image2DArray environment_output;
layout(push_constant) uniform EnvironmentState {
    vec4 sky;
    vec4 horizon;
    vec4 ground;
    uint extent;
    uint mip_level;
    uint mip_count;
    uint sample_count;
} state;
)glsl";

constexpr const char* kEnvironmentMain = R"glsl(
// Layers in cube face order: +x, -x, +y, -y, +z, -z.
vec3 wexor_cube_face_direction(uint face, vec2 uv) {
    vec2 p = uv * 2.0 - 1.0;
    vec3 d;
    if (face == 0u) {
        d = vec3(1.0, -p.y, -p.x);
    } else if (face == 1u) {
        d = vec3(-1.0, -p.y, p.x);
    } else if (face == 2u) {
        d = vec3(p.x, 1.0, p.y);
    } else if (face == 3u) {
        d = vec3(p.x, -1.0, -p.y);
    } else if (face == 4u) {
        d = vec3(p.x, -p.y, 1.0);
    } else {
        d = vec3(-p.x, -p.y, -1.0);
    }
    return normalize(d);
}

vec3 wexor_environment_lookup(vec3 d) {
    float up = clamp(d.y, 0.0, 1.0);
    float down = clamp(-d.y, 0.0, 1.0);
    vec3 upper = mix(state.horizon.rgb, state.sky.rgb, smoothstep(0.0, 1.0, up));
    return mix(upper, state.ground.rgb, smoothstep(0.0, 1.0, down));
}

void main() {
    uvec3 id = gl_GlobalInvocationID;
    if (id.x >= state.extent || id.y >= state.extent || id.z >= 6u) {
        return;
    }
    vec3 normal = wexor_cube_face_direction(id.z, (vec2(id.xy) + 0.5) / float(state.extent));
    float roughness = state.mip_count > 1u ? float(state.mip_level) / float(state.mip_count - 1u) : 0.0;
    vec3 color;
    if (roughness <= 0.0001) {
        color = wexor_environment_lookup(normal);
    } else {
        uint count = max(state.sample_count, 1u);
        float alpha = roughness * roughness;
        vec3 sum = vec3(0.0);
        float weight = 0.0;
        for (uint i = 0u; i < count; ++i) {
            vec3 h = wexor_ggx_half_vector(wexor_reflection_sequence(i, count), normal, alpha);
            vec3 l = reflect(-normal, h);
            float n_dot_l = dot(normal, l);
            if (n_dot_l > 0.0) {
                sum += wexor_environment_lookup(l) * n_dot_l;
                weight += n_dot_l;
            }
        }
        color = sum / max(weight, 0.0001);
    }
    imageStore(environment_output, ivec3(id), vec4(color, 1.0));
}
)glsl";

constexpr const char* kBrdfHeader = R"glsl(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0, rg16f) uniform writeonly image2D brdf_output;
layout(push_constant) uniform BrdfState {
    uvec2 extent;
    uint sample_count;
    uint reserved;
} state;
)glsl";

constexpr const char* kBrdfMain = R"glsl(
float wexor_brdf_g1(float x, float k) {
    return x / max(x * (1.0 - k) + k, 0.000001);
}

void main() {
    uvec2 p = gl_GlobalInvocationID.xy;
    if (p.x >= state.extent.x || p.y >= state.extent.y) {
        return;
    }
    vec2 uv = (vec2(p) + 0.5) / vec2(state.extent);
    float n_dot_v = max(uv.x, 0.0001);
    float roughness = clamp(1.0 - uv.y, 0.0, 1.0);
    uint count = max(state.sample_count, 1u);
    float alpha = roughness * roughness;
    float k = roughness * roughness / 2.0;
    vec3 normal = vec3(0.0, 0.0, 1.0);
    vec3 view = vec3(sqrt(max(1.0 - n_dot_v * n_dot_v, 0.0)), 0.0, n_dot_v);
    vec2 sum = vec2(0.0);
    for (uint i = 0u; i < count; ++i) {
        vec3 h = wexor_ggx_half_vector(wexor_reflection_sequence(i, count), normal, alpha);
        vec3 l = reflect(-view, h);
        float n_dot_l = l.z;
        float n_dot_h = h.z;
        if (n_dot_l > 0.0 && n_dot_h > 0.0) {
            float v_dot_h = max(dot(view, h), 0.0);
            float g = wexor_brdf_g1(n_dot_v, k) * wexor_brdf_g1(n_dot_l, k);
            float visibility = g * v_dot_h / max(n_dot_h * n_dot_v, 0.000001);
            float fc = pow(1.0 - v_dot_h, 5.0);
            sum += vec2((1.0 - fc) * visibility, fc * visibility);
        }
    }
    imageStore(brdf_output, ivec2(p), vec4(sum / float(count), 0.0, 0.0));
}
)glsl";

}  // namespace

std::string BuildReflectionEnvironmentComputeShader() {
    return std::string(kEnvironmentHeader) + kSampling + kEnvironmentMain;
}

std::string BuildReflectionBrdfComputeShader() {
    return std::string(kBrdfHeader) + kSampling + kBrdfMain;
}

std::pair<float, float> IntegrateReflectionBrdf(float n_dot_v, float roughness, std::uint32_t sample_count) {
    const float nv = std::clamp(n_dot_v, 0.0001f, 1.0f);
    const float r = std::clamp(roughness, 0.0f, 1.0f);
    const std::uint32_t count = std::max(sample_count, 1u);
    const float alpha = r * r;
    const float k = r * r / 2.0f;
    const Vec3 view{std::sqrt(std::max(1.0f - nv * nv, 0.0f)), 0.0f, nv};
    // Normal (0, 0, 1) with the tangent frame from the up vector (1, 0, 0): tangent = cross(up, normal) =
    // (0, -1, 0), bitangent = cross(normal, tangent) = (1, 0, 0).
    double scale = 0.0;
    double bias = 0.0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const float u = (static_cast<float>(i) + 0.5f) / static_cast<float>(count);
        const float v = RadicalInverse(i);
        const float cosSquared = std::max((1.0f - v) / (1.0f + (alpha * alpha - 1.0f) * v), 0.0f);
        if (cosSquared <= 0.0f) {
            continue;
        }
        const float cosTheta = std::sqrt(cosSquared);
        const float sinTheta = std::sqrt(std::max(1.0f - cosSquared, 0.0f));
        const float phi = 2.0f * std::numbers::pi_v<float> * u;
        const Vec3 half{sinTheta * std::sin(phi), -sinTheta * std::cos(phi), cosTheta};
        const float viewHalf = Dot(view, half);
        const Vec3 light{2.0f * viewHalf * half[0] - view[0], 2.0f * viewHalf * half[1] - view[1],
                         2.0f * viewHalf * half[2] - view[2]};
        const float nl = light[2];
        const float nh = half[2];
        if (nl <= 0.0f || nh <= 0.0f) {
            continue;
        }
        const float vh = std::max(viewHalf, 0.0f);
        const float g = SchlickGgx(nv, k) * SchlickGgx(nl, k);
        const float visibility = g * vh / std::max(nh * nv, 0.000001f);
        const float fc = std::pow(1.0f - vh, 5.0f);
        scale += (1.0f - fc) * visibility;
        bias += fc * visibility;
    }
    return {static_cast<float>(scale / count), static_cast<float>(bias / count)};
}

}  // namespace Frelk::Wexor

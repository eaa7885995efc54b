/*
 * Assembles the GLSL source of the compute shader that converts scene guides into diffuse GI
 * inputs. The text is joined from a header with the bindings and push constants, two normal codecs
 * obtained from elsewhere, a triangle normal helper and the main function. The shader runs once
 * per guide texel: it first writes the guide-sized outputs, then goes on only for texels that fall
 * on the coarser work grid and fills the work-sized buffers there.
 */
#include "frelk/wexor/passes/DiffuseGiAdapterShader.h"

#include "frelk/wexor/gi/DiffuseGiNormalCodecGlsl.h"
#include "frelk/wexor/shaders/PicaGeometryNormalCodec.h"

namespace Frelk::Wexor {

namespace {

// Must stay first in the joined source, since GLSL wants #version ahead of all other code. The
// push constant block is four 16-byte vectors, 64 bytes in all, and the C++ parameter struct has
// to match it field by field. The group size of 8 by 8 is what the dispatch count divides by.
constexpr const char* kHeader = R"glsl(#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Converts the PICA scene's guides into the diffuse GI pass's inputs. Images are read with texelFetch at
// the invocation's texel; buffers are indexed by guide texel (guide outputs) or by work texel.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 0) uniform texture2D native_depth;
layout(set = 0, binding = 1) uniform utexture2D geometry_guide;
layout(set = 0, binding = 2) uniform texture2D surface_guide;
layout(set = 0, binding = 3) uniform texture2D motion_vectors;
layout(std430, set = 0, binding = 4) writeonly buffer DepthOut { float depth_out[]; };
layout(std430, set = 0, binding = 5) writeonly buffer ClassOut { uint class_out[]; };
layout(std430, set = 0, binding = 6) writeonly buffer RadianceOut { vec4 radiance_out[]; };
layout(std430, set = 0, binding = 7) writeonly buffer NormalOut { vec4 normal_out[]; };
layout(std430, set = 0, binding = 8) writeonly buffer MotionOut { vec2 motion_out[]; };
layout(std430, set = 0, binding = 9) writeonly buffer GuideOut { uvec2 guide_out[]; };
layout(set = 0, binding = 10) uniform texture2D normal_guide;
layout(std430, set = 0, binding = 11) writeonly buffer ShadingOut { vec4 shading_out[]; };
layout(std430, set = 0, binding = 12) writeonly buffer ShadingGuideOut { uint shading_guide_out[]; };

layout(push_constant) uniform AdapterParams {
    uvec4 extent;  // guide width, guide height, work width, work height
    uvec4 scale;   // work factor, phase, depth encoding (1 perspective, 3 linear), flags
    vec4 depth;    // near, far
    vec4 motion;   // motion scale from guide UV to work UV
} params;
)glsl";

// The triangle normal of three points; the codec of the guide's normal code comes from the one text
// every shader writing or reading the guide shares.
constexpr const char* kTriangleNormal = R"glsl(
vec3 dgi_triangle_normal(vec3 a, vec3 b, vec3 c) {
    vec3 n = cross(b - a, c - a);
    float length2 = dot(n, n);
    return length2 > 0.0 ? n * inversesqrt(length2) : vec3(0.0);
}
)glsl";

// Flag bit 1 enables the guide buffers and bit 2 the shading normal; the shading guide needs both.
// A NaN depth fails d < 1.0 and so lands in class 3 with the far plane. With near 1, far 101 and
// depth 0.5, the perspective form gives 101 / 51, about 1.98, and the linear form 51. The work
// factor must be at least 1. With factor 2, phase 1 and work width 960, texel (5, 3) has offset
// (4, 2), maps to work texel (2, 1) and writes index 962; texel (4, 3) has an odd offset and stops
// after the guide outputs.
constexpr const char* kMain = R"glsl(
float srgb_to_linear(float x) {
    return x <= 0.04045 ? x / 12.92 : pow((x + 0.055) / 1.055, 2.4);
}

// The low byte of a 16-bit surface-guide channel holds the direct light in sRGB.
float direct_light(float channel) {
    uint stored = uint(round(clamp(channel, 0.0, 1.0) * 65535.0)) & 0xFFu;
    return srgb_to_linear(float(stored) / 255.0);
}

bool finite_value(float x) {
    return !isnan(x) && !isinf(x);
}

void main() {
    uvec2 texel = gl_GlobalInvocationID.xy;
    if (texel.x >= params.extent.x || texel.y >= params.extent.y) {
        return;
    }
    ivec2 at = ivec2(texel);
    float d = texelFetch(native_depth, at, 0).r;
    uvec4 g = texelFetch(geometry_guide, at, 0);
    vec4 surface = texelFetch(surface_guide, at, 0);
    uint cls = !(d < 1.0) ? 3u : (surface.a > 0.0 ? 1u : 0u);
    vec3 n = g.z != 0u ? pica_geometry_decode_normal(g.y) : vec3(0.0);
    bool hasNormal = any(notEqual(n, vec3(0.0)));
    float nearPlane = params.depth.x;
    float farPlane = params.depth.y;
    // precise: the linear depth is compared bit for bit with the CPU form, so no contraction into fma.
    precise float z = params.scale.z == 3u ? nearPlane + d * (farPlane - nearPlane)
                                   : nearPlane * farPlane / (farPlane - d * (farPlane - nearPlane));
    bool receiver = cls == 1u && z > 0.0 && finite_value(z) && hasNormal;
    uint flags = params.scale.w;
    uint guideIndex = texel.y * params.extent.x + texel.x;
    if ((flags & 1u) != 0u) {
        guide_out[guideIndex] = receiver ? uvec2(floatBitsToUint(z), dgi_encode_normal(n)) : uvec2(0u);
    }
    vec3 sn = vec3(0.0);
    if ((flags & 2u) != 0u) {
        vec4 guide = texelFetch(normal_guide, at, 0);
        vec3 raw = guide.rgb * 2.0 - 1.0;
        float length2 = dot(raw, raw);
        if (guide.a > 0.0 && length2 > 0.0625 && finite_value(length2)) {
            sn = normalize(raw);
            if (dot(sn, n) < 0.0) {
                sn = -sn;
            }
        }
        if ((flags & 1u) != 0u) {
            shading_guide_out[guideIndex] = receiver ? dgi_encode_normal(sn) : 0u;
        }
    }
    uint factor = params.scale.x;
    uint phase = params.scale.y;
    if (texel.x < phase || texel.y < phase) {
        return;
    }
    uvec2 offset = texel - uvec2(phase);
    if (offset.x % factor != 0u || offset.y % factor != 0u) {
        return;
    }
    uvec2 work = offset / factor;
    if (work.x >= params.extent.z || work.y >= params.extent.w) {
        return;
    }
    uint w = work.y * params.extent.z + work.x;
    depth_out[w] = d;
    class_out[w] = cls;
    radiance_out[w] = vec4(direct_light(surface.r), direct_light(surface.g), direct_light(surface.b), 0.0);
    normal_out[w] = vec4(n, hasNormal ? 1.0 : 0.0);
    motion_out[w] = texelFetch(motion_vectors, at, 0).xy * params.motion.xy;
    if ((flags & 2u) != 0u) {
        shading_out[w] = vec4(sn, any(notEqual(sn, vec3(0.0))) ? 1.0 : 0.0);
    }
}
)glsl";

}  // namespace

// The order of the parts matters: GLSL needs a function declared before it is called, so the
// codecs go ahead of kMain, which calls pica_geometry_decode_normal and dgi_encode_normal.
std::string BuildDiffuseGiAdapterShader() {
    std::string source = kHeader;
    source += PicaGeometryNormalCodecShaderText();
    source += kTriangleNormal;
    source += Renderer::DiffuseGi::DiffuseGiNormalCodecGlsl();
    source += kMain;
    return source;
}

}  // namespace Frelk::Wexor

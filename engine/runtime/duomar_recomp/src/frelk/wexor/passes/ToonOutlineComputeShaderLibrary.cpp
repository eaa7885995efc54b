/*
 * Joins three pieces of GLSL text into one block of helper functions for a compute shader. The
 * sampling helpers fetch from guide textures that kSampling does not declare, so those names must
 * be declared ahead of this text.
 */
#include "frelk/wexor/passes/ToonOutlineComputeShaderLibrary.h"

#include "frelk/wexor/effects/ToonOutlineShaderLibrary.h"
#include "frelk/wexor/shaders/PicaGeometryNormalCodec.h"

namespace Frelk::Wexor {

namespace {

// Fetches are unfiltered and the texel is clamped to the image: uv 1.0 on a width of 4 floors to 4
// and becomes 3.
constexpr const char* kSampling = R"glsl(
vec3 wexor_outline_srgb_to_linear(vec3 c) {
    c = max(c, vec3(0.0));
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), greaterThan(c, vec3(0.04045)));
}
ivec2 wexor_outline_texel(vec2 uv, ivec2 size) {
    return clamp(ivec2(floor(uv * vec2(size))), ivec2(0), size - ivec2(1));
}
float wexor_outline_sample_scene_depth(vec2 uv) {
    return texelFetch(depth_guide, wexor_outline_texel(uv, textureSize(depth_guide, 0)), 0).r;
}
vec4 wexor_outline_sample_normal(vec2 uv) {
    return texelFetch(normal_guide, wexor_outline_texel(uv, textureSize(normal_guide, 0)), 0);
}
vec4 wexor_outline_sample_geometry(vec2 uv) {
    uvec4 guide = texelFetch(outline_geometry_guide, wexor_outline_texel(uv, textureSize(outline_geometry_guide, 0)), 0);
    return vec4(pica_geometry_decode_normal(guide.r), uintBitsToFloat(guide.a));
}
float wexor_outline_sample_occlusion(vec2 uv) {
    return texelFetch(transparent_depth_guide, wexor_outline_texel(uv, textureSize(transparent_depth_guide, 0)), 0).a;
}
)glsl";

}  // namespace

std::string ToonOutlineComputeShaderLibrary() {
    // The codec goes first because kSampling calls pica_geometry_decode_normal, and GLSL needs a
    // function declared before its use.
    std::string text(PicaGeometryNormalCodecShaderText());
    text += kSampling;
    text += ToonOutlineShaderLibrary();
    return text;
}

}  // namespace Frelk::Wexor

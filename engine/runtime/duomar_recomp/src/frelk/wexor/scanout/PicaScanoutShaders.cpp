/*
 * Assembles the GLSL source of the scanout pass: a vertex shader that covers the screen and a
 * fragment shader that composes the effects over the scanned-out picture. The fragment text is
 * joined from the snippets below and from effect libraries, in an order that puts declarations
 * before their use. The finished text is then edited: combined samplers are split on request, and
 * the orientation placeholders in main are filled in. Two small functions convert between a set of
 * effects and its variant index, so that pipelines can be kept in an array.
 */
#include "frelk/wexor/scanout/PicaScanoutShaders.h"

#include <array>
#include <string_view>

#include "frelk/wexor/effects/AmbientOcclusionCompositeShaderLibrary.h"
#include "frelk/wexor/effects/ReflectionDebugShaderLibrary.h"
#include "frelk/wexor/effects/SpatialAaShaderLibrary.h"
#include "frelk/wexor/effects/ToonOutlineShaderLibrary.h"
#include "frelk/wexor/shaders/PicaGeometryNormalCodec.h"
#include "frelk/wexor/shaders/PicaSurfaceOrientationShaderLibrary.h"

namespace Frelk::Wexor {
namespace {

// The inputs in binding order; the last one is the only unsigned texture.
constexpr std::array<const char*, kPicaScanoutInputCount> kInputs = {"physical_scanout",
                                                                     "ao_visibility",
                                                                     "scene_depth",
                                                                     "normal_guide",
                                                                     "hiz_depth",
                                                                     "material_guide",
                                                                     "filtered_reflection",
                                                                     "ambient_guide",
                                                                     "transparent_depth_guide",
                                                                     "fog_guide",
                                                                     "outline_geometry_guide"};

// A single triangle larger than the screen, drawn from three vertex indices without a vertex
// buffer. Its corners reach x = 3 and y = 3, where output_uv is 2, so the visible part from -1 to
// 1 gets exactly 0 to 1 and no diagonal seam crosses the picture.
constexpr const char* kVertexShader = R"glsl(#version 450
layout(location = 0) out vec2 output_uv;
void main() {
    const vec2 positions[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
    vec2 position = positions[gl_VertexIndex];
    gl_Position = vec4(position, 0.0, 1.0);
    output_uv = position * 0.5 + 0.5;
}
)glsl";

// The order and offsets of the push constant block must match the bytes pushed from C++.
// outline_color is a vec3 and needs 16-byte alignment: the fields before it end at 32, and
// outline_opacity fills the gap at 44. The block ends at 128 bytes, the smallest push constant
// limit Vulkan guarantees, so another field may not fit on every device.
constexpr const char* kInterface = R"glsl(
layout(push_constant) uniform ScanoutState {
    uint flip_y;
    uint aa_mode;
    uint ambient_occlusion;
    uint outline;
    vec2 inverse_size;
    float outline_width;
    float outline_depth_sensitivity;
    vec3 outline_color;
    float outline_opacity;
    float outline_normal_sensitivity;
    float reflection_strength;
    float reflection_max_distance;
    float reflection_thickness;
    float reflection_edge_fade;
    uint reflections;
    uint reflection_max_steps;
    uint hiz_mip_count;
    uint reflection_debug;
    float projection_scale_x;
    float projection_scale_y;
    float projection_offset_x;
    float projection_offset_y;
    float near_plane;
    float far_plane;
    float reflection_roughness_bias;
    float reflection_normal_reject;
    uint input_linear;
    uint encode_srgb;
    float outline_softness;
} scanout;
layout(location = 0) in vec2 output_uv;
layout(location = 0) out vec4 output_color;

vec3 wexor_srgb_to_linear(vec3 c) {
    c = max(c, vec3(0.0));
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), greaterThan(c, vec3(0.04045)));
}
vec3 wexor_linear_to_srgb(vec3 c) {
    c = max(c, vec3(0.0));
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, greaterThan(c, vec3(0.0031308)));
}
)glsl";

// Nearest texels of mip 0, the index clamped to the texture.
constexpr const char* kOutlineSampling = R"glsl(
ivec2 wexor_outline_texel(vec2 uv, ivec2 size) {
    return clamp(ivec2(uv * vec2(size)), ivec2(0), size - ivec2(1));
}
float wexor_outline_sample_scene_depth(vec2 uv) {
    return texelFetch(scene_depth, wexor_outline_texel(uv, textureSize(scene_depth, 0)), 0).r;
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

// The order matters: occlusion darkens the scene alone, reflections go over the result, and the
// outline comes last so that neither changes it. The line fades by the fog guide, whose alpha of 1
// gives the pure outline colour and 0 the fog colour. That mix is made on sRGB values and
// converted afterwards when the scene is linear. A reflection debug view replaces the colour
// instead of blending with it.
constexpr const char* kCompose = R"glsl(
vec4 wexor_compose_at(vec2 uv) {
    vec4 color = texture(physical_scanout, uv);
    if (scanout.ambient_occlusion != 0u) {
        color.rgb *= wexor_scene_ambient_occlusion_visibility(texture(ao_visibility, uv).r,
                                                               texture(ambient_guide, uv).a);
    }
    if (scanout.reflections != 0u) {
        vec4 reflection = texture(filtered_reflection, uv);
        if (scanout.reflection_debug != 0u) {
            color.rgb = wexor_reflection_debug_color(scanout.reflection_debug, texture(material_guide, uv), reflection);
        } else {
            color.rgb = mix(color.rgb, reflection.rgb, clamp(reflection.a * scanout.reflection_strength, 0.0, 1.0));
        }
    }
    if (wexor_scanout_outline_compiled && scanout.outline != 0u) {
        float edge = wexor_toon_outline_edge(uv, scanout.inverse_size, scanout.outline_width,
                                             scanout.outline_depth_sensitivity, scanout.outline_normal_sensitivity,
                                             scanout.outline_softness) * scanout.outline_opacity;
        vec4 fog = texture(fog_guide, uv);
        vec3 tint = mix(fog.rgb, scanout.outline_color, fog.a);
        if (scanout.input_linear != 0u) {
            tint = wexor_srgb_to_linear(tint);
        }
        color.rgb = mix(color.rgb, tint, edge);
    }
    return color;
}
)glsl";

// The two WEXOR_SCANOUT names are placeholders, not macros, and the text does not compile until
// they are replaced. A diagnostic view needs occlusion or the outline switched on, and it returns
// before the sRGB encoding, so its values reach the target as computed. The encoding comes after
// FXAA because it must be applied once, to the final colour.
constexpr const char* kMain = R"glsl(
void main() {
    vec2 source_uv = WEXOR_SCANOUT_SOURCE_UV;
    if (WEXOR_SCANOUT_FLIP_Y) {
        source_uv.y = 1.0 - source_uv.y;
    }
    if (wexor_guide_diagnostic_mode != 0 && (scanout.ambient_occlusion != 0u || scanout.outline != 0u)) {
        output_color = vec4(wexor_guide_diagnostic(source_uv), 1.0);
        return;
    }
    vec4 center = wexor_compose_at(source_uv);
    output_color = center;
    if (wexor_scanout_fxaa_compiled && scanout.aa_mode == 1u) {
        output_color = wexor_fxaa(source_uv, center);
    }
    if (scanout.encode_srgb != 0u) {
        output_color.rgb = wexor_linear_to_srgb(output_color.rgb);
    }
}
)glsl";

// Goes by position, so an input appended after the geometry guide would take over the unsigned
// type from it.
bool Unsigned(std::size_t input) {
    return input + 1 == kInputs.size();
}

// An input's place in kInputs is its binding number, so reordering the array changes the
// descriptor layout the shader expects.
std::string Header() {
    std::string text = "#version 450\n";
    for (std::size_t i = 0; i < kInputs.size(); ++i) {
        text += "layout(set = 0, binding = " + std::to_string(i) + ") uniform " + (Unsigned(i) ? "u" : "") +
                "sampler2D " + kInputs[i] + ";\n";
    }
    return text + kInterface;
}

// Leaves the text as it was and returns false when the pattern is absent.
bool ReplaceFirst(std::string& text, std::string_view from, std::string_view to) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos) {
        return false;
    }
    text.replace(at, from.size(), to);
    return true;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement is never scanned again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Combined samplers become textures sampled through the one sampler at binding 11; fetches and sizes
// need no sampler.
void SeparateSamplers(std::string& text) {
    for (std::size_t i = 0; i < kInputs.size(); ++i) {
        const std::string prefix = Unsigned(i) ? "u" : "";
        const std::string name = kInputs[i];
        // The pattern has to match the declaration exactly as Header writes it, spaces included.
        ReplaceFirst(text, "uniform " + prefix + "sampler2D " + name + ";",
                     "uniform " + prefix + "texture2D " + name + ";");
        // The geometry guide is read with texelFetch, so there is no sampled call to rewrite.
        if (Unsigned(i)) {
            continue;
        }
        // Guides are only fetched, without a sampler: the linear one must not meet a depth format that
        // cannot be filtered.
        ReplaceAll(text, "texture(" + name + ",", "texture(sampler2D(" + name + ", scanout_sampler),");
    }
    if (const std::size_t at = text.find("layout(push_constant)"); at != std::string::npos) {
        // Placed ahead of the push constant block, the sampler is declared before the first
        // function that uses it. Its binding follows the eleven inputs at 0 to 10, so an added
        // input would collide with it.
        text.insert(at, "layout(set = 0, binding = 11) uniform sampler scanout_sampler;\n");
    }
    if (const std::size_t at = text.find("#version 450\n"); at != std::string::npos) {
        // GLSL wants an extension directive before any other declaration, hence right behind the
        // version line. It permits texelFetch and textureSize on a texture without a sampler.
        text.insert(at + std::string_view("#version 450\n").size(),
                    "#extension GL_EXT_samplerless_texture_functions : require\n");
    }
}

// A software rasteriser runs both sides of a branch under a lane mask, so an outline or FXAA merely
// switched off by its push constant would still pay for every gather of its detector: an effect compiled
// out is removed from the shader whole.
std::string EffectSwitches(PicaScanoutEffects effects) {
    const auto flag = [](bool on) { return on ? "true" : "false"; };
    return std::string("const bool wexor_scanout_outline_compiled = ") + flag(effects.outline) +
           ";\nconst bool wexor_scanout_fxaa_compiled = " + flag(effects.fxaa) + ";\n";
}

int DiagnosticMode(std::optional<int> diagnosticView) {
    // An explicit 0 is a value too: it forces the ordinary picture whatever the environment says.
    return diagnosticView.has_value() ? *diagnosticView : PicaGuideDiagnosticModeFromEnvironment();
}

}  // namespace

std::string BuildPicaScanoutVertexShader() {
    return kVertexShader;
}

// Bit 0 stands for the outline and bit 1 for FXAA, so no effect is 0 and both are 3.
// PicaScanoutEffectVariant is the inverse, and the two must change together.
std::uint32_t PicaScanoutEffectVariantIndex(PicaScanoutEffects effects) {
    return (effects.outline ? 1u : 0u) | (effects.fxaa ? 2u : 0u);
}

PicaScanoutEffects PicaScanoutEffectVariant(std::uint32_t index) {
    return {(index & 1u) != 0u, (index & 2u) != 0u};
}

// The effects argument decides which code is compiled in; the push constants can still switch a
// compiled effect off for a draw, but cannot bring back one that was left out.
std::string BuildPicaScanoutFragmentShader(bool separateSamplers, std::optional<int> diagnosticView,
                                           PicaScanoutOrientation orientation, PicaScanoutEffects effects) {
    std::string text = Header();
    text += PicaGeometryNormalCodecShaderText();
    text += kOutlineSampling;
    text += ToonOutlineShaderLibrary();
    text += AmbientOcclusionCompositeShaderLibrary();
    text += ReflectionDebugShaderLibrary();
    text += EffectSwitches(effects);
    text += kCompose;
    text += BuildSpatialAaShaderLibrary();
    text += kPicaSurfaceOrientationShaderLibrary;
    text += PicaGuideDiagnosticShaderLibrary(DiagnosticMode(diagnosticView));
    text += kMain;
    // Runs after the libraries are appended, so that their texture calls are rewritten along with
    // the local ones.
    if (separateSamplers) {
        SeparateSamplers(text);
    }
    const bool rotated = orientation == PicaScanoutOrientation::RotatedSource;
    // The rotated source is a quarter turn: output (0, 0) reads (1, 0), and output (1, 0) reads
    // (1, 1). Only this orientation obeys flip_y in main; the other one gets a constant false.
    ReplaceFirst(text, "WEXOR_SCANOUT_SOURCE_UV", rotated ? "vec2(1.0 - output_uv.y, output_uv.x)" : "output_uv");
    ReplaceFirst(text, "WEXOR_SCANOUT_FLIP_Y", rotated ? "scanout.flip_y != 0u" : "false");
    return text;
}

}  // namespace Frelk::Wexor

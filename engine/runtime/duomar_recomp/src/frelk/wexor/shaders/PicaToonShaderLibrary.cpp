/*
 * Builds GLSL text for banded toon shading, together with the 32 floats that drive it. The text
 * has three parts in a fixed order: the shared library with the parameter struct, a provider that
 * defines wexor_toon_parameters(), and the entry functions that call it. The provider varies: it
 * reads a uniform block, returns literals baked from the settings, or reads the toon member of the
 * uber block. SurfaceParameters flattens the settings in the struct's member order, so the struct,
 * that array and the literal provider have to change together.
 */
#include "frelk/wexor/shaders/PicaToonShaderLibrary.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace Frelk::Wexor {

namespace {

// Luma weights (0.2126, 0.7152, 0.0722) throughout. The custom profile reads at most five thresholds and
// six levels, so the loop bound is clamped to the arrays even if a record says otherwise.
constexpr std::string_view kLibrary = R"glsl(
struct ToonSurfaceParameters {
    vec4 control;
    vec4 shadow;
    vec4 rim;
    vec4 flags;
    vec4 levels[2];
    vec4 thresholds[2];
};

float wexor_toon_transition(float edge, float softness, float guide) {
    if (softness > 0.0) {
        return smoothstep(edge - softness, edge + softness, guide);
    }
    return step(edge, guide);
}

float wexor_toon_level(ToonSurfaceParameters p, int i) {
    return p.levels[i / 4][i % 4];
}

float wexor_toon_threshold(ToonSurfaceParameters p, int i) {
    return p.thresholds[i / 4][i % 4];
}

float wexor_toon_band_luminance(float guide, ToonSurfaceParameters p) {
    if (p.control.w < 0.5) {
        float s = guide * p.control.x;
        return (floor(s) + wexor_toon_transition(0.5, p.control.y, fract(s))) / p.control.x;
    }
    int n = clamp(int(p.control.x), 0, 5);
    float level = wexor_toon_level(p, 0);
    for (int i = 0; i < n; ++i) {
        float edge = wexor_toon_threshold(p, i);
        float spacing = 1.0;
        if (n > 1) {
            float before = edge - wexor_toon_threshold(p, max(i - 1, 0));
            float after = wexor_toon_threshold(p, min(i + 1, n - 1)) - edge;
            spacing = i == 0 ? after : (i == n - 1 ? before : min(before, after));
        }
        level += (wexor_toon_level(p, i + 1) - wexor_toon_level(p, i)) *
                 wexor_toon_transition(edge, p.control.y * max(spacing, 0.001), guide);
    }
    return clamp(level, 0.0, 1.0);
}

vec3 wexor_toon_banded_color(vec3 sourceColor, vec3 lighting, float hasLighting, bool shadowTint,
                             ToonSurfaceParameters p) {
    const vec3 luma = vec3(0.2126, 0.7152, 0.0722);
    float guide = clamp(dot(lighting, luma), 0.0, 1.0);
    float band = wexor_toon_band_luminance(guide, p);
    float scale = mix(1.0, clamp(band / max(guide, 0.05), 0.0, 2.0), hasLighting);
    vec3 col = sourceColor * scale;
    col = mix(vec3(dot(col, luma)), col, p.control.z);
    if (shadowTint) {
        float mask = (1.0 - smoothstep(0.0, 0.55, band)) * hasLighting;
        col = mix(col, col * p.shadow.rgb, mask * p.shadow.w);
    }
    return col;
}

vec3 wexor_toon_rim(vec3 normal, vec3 viewDirection, ToonSurfaceParameters p) {
    vec3 n = dot(normal, normal) > 0.000001 ? normalize(normal) : vec3(0.0, 0.0, 1.0);
    vec3 v = dot(viewDirection, viewDirection) > 0.000001 ? normalize(viewDirection) : vec3(0.0, 0.0, 1.0);
    float rim = pow(clamp(1.0 - abs(dot(n, v)), 0.0, 1.0), p.flags.z);
    return p.rim.rgb * (rim * p.rim.w);
}

vec3 wexor_toon_surface_response(vec3 sourceColor, vec3 lighting, vec3 normal, vec3 viewDirection,
                                 ToonSurfaceParameters p) {
    if (p.flags.x < 0.5) {
        return sourceColor;
    }
    return clamp(wexor_toon_banded_color(sourceColor, lighting, p.flags.y, true, p) +
                 wexor_toon_rim(normal, viewDirection, p), 0.0, 1.0);
}

vec3 wexor_toon_diffuse_response(vec3 sourceColor, vec3 lighting, ToonSurfaceParameters p) {
    if (p.flags.x < 0.5) {
        return sourceColor;
    }
    return clamp(wexor_toon_banded_color(sourceColor, lighting, p.flags.y, true, p), 0.0, 1.0);
}
)glsl";

// These functions call wexor_toon_parameters(), so they are appended after a provider, and they
// read pica_primary_color, pica_normquat and pica_view from the surrounding shader.
// wexor_toon_rotate_z turns the +Z axis by the quaternion and falls back to plain +Z when its
// squared length is below 0.000001, which keeps normalize away from zero. wexor_material_bands
// passes the light as both colour and guide, with hasLighting fixed at 1.0.
constexpr std::string_view kEntryFunctions = R"glsl(
vec3 wexor_toon_rotate_z(vec4 q) {
    if (dot(q, q) < 0.000001) {
        return vec3(0.0, 0.0, 1.0);
    }
    q = normalize(q);
    return vec3(2.0 * (q.x * q.z + q.w * q.y), 2.0 * (q.y * q.z - q.w * q.x), 1.0 - 2.0 * (q.x * q.x + q.y * q.y));
}

vec3 wexor_apply_toon(vec3 sourceColor) {
    return wexor_toon_surface_response(sourceColor, pica_primary_color.rgb, wexor_toon_rotate_z(pica_normquat),
                                       pica_view, wexor_toon_parameters());
}

vec3 wexor_material_bands(vec3 lighting, bool shadow_tint) {
    return clamp(wexor_toon_banded_color(lighting, lighting, 1.0, shadow_tint, wexor_toon_parameters()), 0.0, 1.0);
}

vec3 wexor_material_rim(vec3 materialNormal) {
    return wexor_toon_rim(materialNormal, pica_view, wexor_toon_parameters());
}
)glsl";

// The lit state is written into the text as a constant and replaces the flags.y that came from the
// buffer. One buffer can therefore serve lit and unlit programs, but a change of has_lighting
// needs a different text.
std::string UniformProvider(bool has_lighting) {
    return std::string(
               "\nlayout(set=0,binding=15,std140) uniform WexorToonSurface {\n    ToonSurfaceParameters parameters;\n"
               "} wexor_toon_uniforms;\nToonSurfaceParameters wexor_toon_parameters() {\n"
               "    ToonSurfaceParameters p = wexor_toon_uniforms.parameters;\n    p.flags.y = ") +
           (has_lighting ? "1.0" : "0.0") + ";\n    return p;\n}\n";
}

// The member index counts groups of four floats: member 4 reads values 16 to 19, which are the
// first four band levels.
std::string Vec4(const std::array<float, PicaToon::kSurfaceParameterFloats>& values, std::size_t member) {
    std::string text = "vec4(";
    for (std::size_t i = 0; i < 4; ++i) {
        if (i != 0) text += ", ";
        text += PicaToon::Float(values[member * 4 + i]);
    }
    return text + ")";
}

// GLSL constructors match arguments by position, so groups 0 to 7 must follow the struct: control,
// shadow, rim, flags, two level vectors, two threshold vectors. The settings become part of the
// text here, so changing one of them means building the text again.
std::string LiteralProvider(const ToonStyleSettings& settings, bool has_lighting) {
    const auto values = PicaToon::SurfaceParameters(settings, has_lighting);
    return "\nToonSurfaceParameters wexor_toon_parameters() {\n    return ToonSurfaceParameters(" + Vec4(values, 0) +
           ", " + Vec4(values, 1) + ", " + Vec4(values, 2) + ", " + Vec4(values, 3) + ", vec4[2](" + Vec4(values, 4) +
           ", " + Vec4(values, 5) + "), vec4[2](" + Vec4(values, 6) + ", " + Vec4(values, 7) + "));\n}\n";
}

}  // namespace

// The caller's block uses ToonSurfaceParameters and must declare wexor_uber with a toon member, so
// it goes after the library and before the provider that reads it. The lighting expression is
// pasted in as GLSL and evaluated in the shader, which lets a single text handle lit and unlit
// draws.
std::string PicaToonUberDeclarations(std::string_view uniform_block, std::string_view has_lighting_expression) {
    std::string text(kLibrary);
    text += uniform_block;
    text +=
        "ToonSurfaceParameters wexor_toon_parameters() {\n    ToonSurfaceParameters p = wexor_uber.toon;\n"
        "    p.flags.y = ";
    text += has_lighting_expression;
    text += ";\n    return p;\n}\n";
    text += kEntryFunctions;
    return text;
}

namespace PicaToon {

std::string_view LibraryText() {
    return kLibrary;
}

std::array<float, kSurfaceParameterFloats> SurfaceParameters(const ToonStyleSettings& settings, bool has_lighting) {
    // The lower limit of 2 keeps bands - 1 at 1 or more, since the shader divides by it; the upper
    // limit fits the six levels and five thresholds. A setting of 9 becomes 6 bands and stores 5.
    // With even bands, no softness and a guide of 0.5, the shader gets 0.5 * 5 = 2.5, steps up to
    // 3 and returns 3 / 5 = 0.6.
    const int bands = std::clamp<int>(settings.LightBands, 2, 6);
    const auto& level = settings.LightBandLevels;
    const auto& threshold = settings.LightBandThresholds;
    return {
        static_cast<float>(bands - 1),
        settings.BandSoftness,
        settings.Saturation,
        settings.CustomLightBands ? 1.0f : 0.0f,
        settings.ShadowTint[0],
        settings.ShadowTint[1],
        settings.ShadowTint[2],
        settings.ShadowStrength,
        settings.RimTint[0],
        settings.RimTint[1],
        settings.RimTint[2],
        settings.RimStrength,
        1.0f,
        has_lighting ? 1.0f : 0.0f,
        settings.RimWidth,
        0.0f,
        level[0],
        level[1],
        level[2],
        level[3],
        level[4],
        level[5],
        0.0f,
        0.0f,
        threshold[0],
        threshold[1],
        threshold[2],
        threshold[3],
        threshold[4],
        0.0f,
        0.0f,
        0.0f,
    };
}

// With uniform_parameters set, the settings don't reach the text at all; the caller has to supply
// them through the buffer.
std::string Declarations(const ToonStyleSettings& settings, bool has_lighting, bool uniform_parameters) {
    std::string text(kLibrary);
    text += uniform_parameters ? UniformProvider(has_lighting) : LiteralProvider(settings, has_lighting);
    text += kEntryFunctions;
    return text;
}

// Fixed notation with six decimals makes 1 come out as 1.000000, which GLSL reads as a float and
// not an integer, and to_chars ignores the locale, so the decimal mark stays a point. Magnitudes
// below half a millionth print as zero. The largest finite float needs 39 digits, a sign, a point
// and six decimals, 47 characters in all, so 64 is enough.
std::string Float(float value) {
    char buffer[64];
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

}  // namespace PicaToon
}  // namespace Frelk::Wexor

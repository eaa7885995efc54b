// The guide diagnostic views of the scanout fragment shader and the mode its environment switch selects.
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "frelk/wexor/scanout/PicaScanoutShaders.h"

namespace Frelk::Wexor {
namespace {

// Modes 1 to 3 show the scene depth and the normal guide (black on the far plane); modes 4 to 7 the
// outline geometry guide (black where it holds no normal); every other mode shows what 6 shows.
constexpr const char* kDiagnostics = R"glsl(
vec3 wexor_guide_view_position(vec2 uv) {
    float depth = wexor_outline_sample_scene_depth(uv);
    float n = scanout.near_plane;
    float f = scanout.far_plane;
    float z = n * f / max(f - depth * (f - n), 0.000001);
    vec2 ndc = wexor_surface_view_ndc(uv, 1u | (scanout.flip_y * 2u));
    vec2 offset = vec2(scanout.projection_offset_x, scanout.projection_offset_y);
    vec2 scale = vec2(scanout.projection_scale_x, scanout.projection_scale_y);
    return vec3((ndc + offset) * z / scale, -z);
}
vec3 wexor_guide_normal(vec2 uv) {
    vec3 n = wexor_outline_sample_normal(uv).rgb * 2.0 - 1.0;
    return dot(n, n) > 0.000001 ? normalize(n) : vec3(0.0);
}
vec3 wexor_guide_diagnostic(vec2 uv) {
    if (wexor_guide_diagnostic_mode >= 1 && wexor_guide_diagnostic_mode <= 3) {
        if (wexor_outline_sample_scene_depth(uv) >= 0.999999) return vec3(0.0);
        vec3 p = wexor_guide_view_position(uv);
        if (wexor_guide_diagnostic_mode == 1) return vec3(-p.z / (-p.z + scanout.near_plane * 10.0));
        vec3 guide = wexor_guide_normal(uv);
        if (wexor_guide_diagnostic_mode == 2) return guide * 0.5 + 0.5;
        vec3 right = wexor_guide_view_position(uv + vec2(scanout.inverse_size.x, 0.0)) - p;
        vec3 down = wexor_guide_view_position(uv + vec2(0.0, scanout.inverse_size.y)) - p;
        // The turned image keeps the view's handedness, the mirrored one swaps it.
        vec3 rebuilt = scanout.flip_y != 0u ? cross(right, down) : cross(down, right);
        float agreement = dot(rebuilt, rebuilt) > 1.0e-20 ? dot(guide, normalize(rebuilt)) : 0.0;
        return vec3(max(-agreement, 0.0), max(agreement, 0.0), 0.0);
    }
    vec4 geometry = wexor_outline_sample_geometry(uv);
    if (dot(geometry.xyz, geometry.xyz) < 0.000001) return vec3(0.0);
    if (wexor_guide_diagnostic_mode == 4) return geometry.xyz * 0.5 + 0.5;
    if (wexor_guide_diagnostic_mode == 5) {
        return vec3(wexor_toon_outline_edge(uv, scanout.inverse_size, scanout.outline_width,
                                            scanout.outline_depth_sensitivity, scanout.outline_normal_sensitivity,
                                            scanout.outline_softness));
    }
    if (wexor_guide_diagnostic_mode == 7) {
        return vec3(wexor_toon_outline_native_edge(uv, scanout.inverse_size, scanout.outline_width,
                                                   scanout.outline_depth_sensitivity,
                                                   scanout.outline_normal_sensitivity, scanout.outline_softness).x);
    }
    float scene_depth = wexor_outline_sample_scene_depth(uv);
    float occlusion = wexor_outline_sample_occlusion(uv);
    return vec3(scene_depth < geometry.w - 0.00001 ? 1.0 : 0.0, 1.0, occlusion > 0.0 ? 1.0 : 0.0);
}
)glsl";

}  // namespace

// Yields a mode from 1 to 7 only when the whole value is that decimal number. An unset, empty,
// malformed or out-of-range value gives 0, the mode in which the scanout's main composes the
// ordinary picture. The environment is read again on each call, so the result can differ between
// two shader builds.
int PicaGuideDiagnosticModeFromEnvironment() {
    const char* value = std::getenv("KESTROWE_GUIDE_DIAGNOSTIC_VIEW");
    if (value == nullptr) {
        return 0;
    }
    int mode = 0;
    // from_chars takes a range rather than a terminated string, so the end is found first; it also
    // serves below to tell whether the whole text was used.
    const char* end = value + std::strlen(value);
    const auto [last, error] = std::from_chars(value, end, mode);
    // Comparing last with end refuses trailing text: "4x" parses as 4 but stops before the x, so
    // it gives 0. Leading blanks or a plus sign fail in from_chars itself, while "-1" and "8"
    // parse and then fail the range test.
    if (error != std::errc() || last != end || mode < 1 || mode > 7) {
        return 0;
    }
    return mode;
}

// The mode becomes a GLSL constant ahead of the functions that test it, so changing it means
// building the shader again. The text is needed for mode 0 too, because main names both the
// constant and wexor_guide_diagnostic. It calls the outline sampling, toon outline and surface
// orientation functions, so it has to be appended after them. The mode is not range-checked here:
// an explicit 9 matches no test and ends in the view of mode 6.
std::string PicaGuideDiagnosticShaderLibrary(int mode) {
    return "const int wexor_guide_diagnostic_mode = " + std::to_string(mode) + ";\n" + kDiagnostics;
}

}  // namespace Frelk::Wexor

/*
 * Generates GLSL that lights a mesh once per vertex and stores the results in an atlas, one texel
 * for each vertex. The vertex builder keeps the original program, then moves each vertex to its
 * texel as a one-pixel point. The fragment builders write either a single lit colour or three
 * layers that a consumer combines later. The hasSurfaceUniforms flag picks between lit and plain
 * text in both stages.
 */
#include "frelk/wexor/shaders/PicaSurfaceLightingAtlasShaders.h"

#include "frelk/wexor/shaders/PicaSurfaceLightingShaders.h"
#include "runtime/pica/shaders/PicaVertexSurfaceShader.h"

namespace Frelk::RendererDuomar {
namespace {

// Shares its first member with the coefficient fragment block, so allocation sits at byte 0 in
// both stages.
constexpr std::string_view kVertexPushConstants =
    "\nlayout(push_constant) uniform SurfaceAtlas { uvec4 allocation; } surface_atlas;\n";

// Texel t of the allocation.y x allocation.z atlas sits at column t mod width, row t div width; the point
// goes to its centre.
constexpr std::string_view kAtlasPlacement =
    "\n"
    "    uint atlas_index = surface_atlas.allocation.x + uint(gl_VertexIndex);\n"
    "    vec2 cell = vec2(atlas_index % surface_atlas.allocation.y, atlas_index / surface_atlas.allocation.y);\n"
    "    gl_Position = vec4((cell + 0.5) / vec2(surface_atlas.allocation.yz) * 2.0 - 1.0, 0.0, 1.0);\n"
    "    gl_PointSize = 1.0;\n";

// Starts every fragment text, because GLSL requires the version directive to come first.
constexpr std::string_view kFragmentHeader =
    "#version 450\n"
    "layout(location=0) in vec4 pica_primary_color;\n";
// Added only to the lit variants; the plain ones read the primary colour alone.
constexpr std::string_view kViewInput = "layout(location=6) in vec3 pica_view;\n";

// The atlas is lit per vertex: no shadow map is bound, so every light counts as unshadowed.
constexpr std::string_view kShadowStubs =
    "vec3 pica_surface_shadow(int slot) { return vec3(1.0); }\n"
    "float pica_point_shadow(float slot, vec3 light_to_fragment, float radius) { return 1.0; }\n";

// Passes the vertex colour through and forces alpha to 1.
constexpr std::string_view kPrimaryMain = "void main() { surface_primary = vec4(pica_primary_color.rgb, 1.0); }\n";

// When the first three control values and the environment switch are all zero, the vertex colour
// is written unchanged and the lighting function is not called.
constexpr std::string_view kLitPrimaryMain = R"glsl(void main() {
    vec3 color = pica_primary_color.rgb;
    if (pica_surface.control.x != 0u || pica_surface.control.y != 0u || pica_surface.control.z != 0u ||
        pica_surface.environment_parameters.w != 0.0) {
        color = pica_surface_primary(color, pica_surface_unit(pica_surface_normal));
    }
    surface_primary = vec4(color, 1.0);
}
)glsl";

// Shared by the lit and unlit coefficient shaders, so both write the same three attachments. The
// alpha of surface_primary carries the mode number, not opacity.
constexpr std::string_view kCoefficientOutputs =
    "layout(location=0) out vec4 surface_primary;\n"
    "layout(location=1) out vec4 surface_raw;\n"
    "layout(location=2) out vec4 surface_directional;\n";

// Writes mode 4, the same value the lit main falls back to when no lighting branch applies, with
// the raw and directional layers zeroed.
constexpr std::string_view kUnlitCoefficientsMain = R"glsl(void main() {
    surface_primary = vec4(pica_primary_color.rgb, 4.0);
    surface_raw = vec4(0.0);
    surface_directional = vec4(0.0);
}
)glsl";

// Extends the vertex block: shadow_direction follows the 16-byte allocation, so it starts at byte
// 16. Moving either member would make the two stages disagree about the pushed data.
constexpr std::string_view kCoefficientPushConstants =
    "layout(push_constant) uniform SurfaceAtlas { uvec4 allocation; vec4 shadow_direction; } surface_atlas;\n";

// Which lights cast the shadow the consumer applies: those whose world direction is within about 2.6
// degrees of the frame's shadow direction. Fill and point lights never cast it.
constexpr std::string_view kShadowMask = R"glsl(bool surface_shadow_match(vec3 view_direction) {
    vec3 world = vec3(dot(pica_surface.view_to_world_linear[0].xyz, view_direction),
                      dot(pica_surface.view_to_world_linear[1].xyz, view_direction),
                      dot(pica_surface.view_to_world_linear[2].xyz, view_direction));
    float length_squared = dot(world, world);
    return length_squared > 1.0e-6 &&
           dot(world * inversesqrt(length_squared), surface_atlas.shadow_direction.xyz) >= 0.999;
}
uint surface_shadow_mask() {
    uint mask = 0u;
    for (int s = 0; s < 3; ++s) {
        if (pica_surface.lights[s].direction_enabled.w != 0.0 && pica_surface.lights[s].position_radius.w <= 0.0 &&
            surface_shadow_match(pica_surface.lights[s].direction_enabled.xyz)) {
            mask |= 1u << uint(s);
        }
    }
    if (pica_surface.environment_parameters.w != 0.0 && pica_surface.environment_directions[0].w > 0.0 &&
        surface_shadow_match(pica_surface.environment_directions[0].xyz)) {
        mask |= 1u << 8;
    }
    uint scene_count = min(pica_surface.control.z, uint(pica_surface.scene_directions.length()));
    for (uint s = 0u; s < scene_count; ++s) {
        if (surface_shadow_match(pica_surface.scene_directions[s].xyz)) {
            mask |= 1u << (10u + s);
        }
    }
    return mask;
}
)glsl";

// The mode in the primary layer's alpha tells the consumer how to combine the layers: 1 native lighting
// only, 2 environment lighting over the appearance, 3 scene lights, 4 unlit, 5 baked lighting.
constexpr std::string_view kLitCoefficientsMain = R"glsl(void main() {
    vec3 normal = pica_surface_unit(pica_surface_normal);
    uint mask = surface_shadow_mask();
    vec3 appearance = pica_primary_color.rgb;
    vec3 raw = vec3(0.0);
    vec3 directional = vec3(0.0);
    float mode = 4.0;
    bool environment = pica_surface.environment_parameters.w != 0.0;
    if (pica_surface.baked_reference_up.w != 0.0) {
        vec3 reference = vec3(1.0);
        raw = pica_surface_baked_response(normal, mask, reference, directional);
        vec3 anchor = appearance / max(reference, vec3(1.0e-6));
        raw *= anchor;
        directional *= anchor;
        raw += (pica_surface_scene_point_primary(normal, true) +
                pica_surface_rim_independent(normal, pica_surface_unit(pica_view))) * pica_surface_tint.rgb;
        surface_primary = vec4(appearance, 5.0);
        surface_raw = vec4(raw, 0.0);
        surface_directional = vec4(directional, 0.0);
        return;
    }
    if (pica_surface.control.x != 0u || (environment && (pica_surface.control.w & 1u) == 0u)) {
        raw = pica_surface_native_response(normal, mask, directional);
        appearance = vec3(0.0);
        mode = 1.0;
    } else if (environment) {
        raw = pica_surface_native_response(normal, mask, directional);
        mode = 2.0;
    } else if (pica_surface.control.y != 0u || pica_surface.control.z != 0u) {
        raw = pica_surface_scene_point_primary(normal, true) +
              pica_surface_scene_directional_response(normal, mask, directional, true);
        mode = 3.0;
    }
    surface_primary = vec4(appearance, mode);
    surface_raw = vec4(raw * pica_surface_tint.rgb, 0.0);
    surface_directional = vec4(directional * pica_surface_tint.rgb, 0.0);
}
)glsl";

}  // namespace

std::string BuildPicaSurfaceLightingVertexShader(std::string_view source, const PicaVertexShaderHookLayout& layout,
                                                 bool hasSurfaceUniforms) {
    // An empty string is the only failure signal here, so callers have to test for it before using
    // the result.
    if (!layout.ValidFor(source)) {
        return {};
    }
    // Without surface uniforms this stays default-constructed, and its two text parts are still
    // appended below, so they must then add nothing.
    PicaVertexSurfaceShader snippet;
    if (hasSurfaceUniforms) {
        snippet = BuildPicaVertexSurfaceShader(layout);
        if (!snippet.available) {
            return {};
        }
    }
    // Both offsets refer to the original source, so the pieces are copied into a new string rather
    // than inserted in place, where the first insertion would shift the second offset.
    const std::size_t declarations = static_cast<std::size_t>(layout.program_end);
    const std::size_t mainEnd = static_cast<std::size_t>(layout.main_end);
    std::string text;
    text.reserve(source.size() + kVertexPushConstants.size() + snippet.declarations.size() + snippet.body.size() +
                 kAtlasPlacement.size());
    text.append(source.substr(0, declarations));
    // New declarations go in at program_end, ahead of the code in main that uses them.
    text.append(kVertexPushConstants);
    text.append(snippet.declarations);
    text.append(source.substr(declarations, mainEnd - declarations));
    text.append(snippet.body);
    // Comes last in main, so it overrides the position computed by the original program. For
    // allocation.x = 5, a 4 x 4 atlas and vertex 1, the index is 6: column 2, row 1, giving a
    // position of (0.25, -0.25).
    text.append(kAtlasPlacement);
    text.append(source.substr(mainEnd));
    return text;
}

std::string BuildPicaSurfaceLightingFragmentShader(bool hasSurfaceUniforms, bool coefficients) {
    // The coefficient form is built entirely by the other function, so nothing has been appended
    // yet at this point.
    if (coefficients) {
        return BuildPicaSurfaceLightingCoefficientsShader(hasSurfaceUniforms);
    }
    std::string text(kFragmentHeader);
    if (!hasSurfaceUniforms) {
        text.append("layout(location=0) out vec4 surface_primary;\n");
        text.append(kPrimaryMain);
        return text;
    }
    text.append(kViewInput);
    // Declared alone rather than through kCoefficientOutputs, which would add two outputs that
    // this main does not write.
    text.append("layout(location=0) out vec4 surface_primary;\n");
    text.append(PicaSurfaceLightingDeclarations());
    // Supplies bodies for the two shadow functions; main follows last because GLSL needs a
    // function declared before it is called.
    text.append(kShadowStubs);
    text.append(kLitPrimaryMain);
    return text;
}

std::string BuildPicaSurfaceLightingCoefficientsShader(bool hasSurfaceUniforms) {
    std::string text(kFragmentHeader);
    // The unlit text needs neither the view input nor push constants, but keeps all three outputs.
    if (!hasSurfaceUniforms) {
        text.append(kCoefficientOutputs);
        text.append(kUnlitCoefficientsMain);
        return text;
    }
    text.append(kViewInput);
    text.append(kCoefficientOutputs);
    text.append(kCoefficientPushConstants);
    text.append(PicaSurfaceLightingDeclarations());
    text.append(kShadowStubs);
    // Mask bits 0 to 2 stand for the native lights, bit 8 for the environment light and bits from
    // 10 up for scene lights. Native light 1 plus scene light 2 gives 2 + 4096 = 4098.
    text.append(kShadowMask);
    // Baked lighting is tested first and returns early. Its response is rescaled by appearance
    // over reference, so 0.6 over 0.8 multiplies it by 0.75, and the tint reaches only the added
    // point and rim terms. Otherwise, an environment with bit 0 of control.w clear gives mode 1
    // and a black appearance; with that bit set and control.x zero it gives mode 2 and keeps the
    // appearance.
    text.append(kLitCoefficientsMain);
    return text;
}

}  // namespace Frelk::RendererDuomar

#pragma once
// The shader texts the fragment instrumentation variant, the uber effect program and the surface lighting
// atlas take from the surface lighting, PBR and shadow libraries. The surface lighting texts are complete:
// per-fragment native, environment, scene, placed and rim lighting, the baked outdoor colour, the light
// that seeds global illumination and the water optics. The point and directional shadow receivers are
// complete, and so is the per-draw PBR builder. The point shadow receiver's
// function keeps its header line byte for byte: the uber program splices at it. Pure.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frelk/interfaces/PicaShaderHookLayout.h"
#include "frelk/wexor/shaders/PicaShaderPipelineRequest.h"

namespace Frelk::RendererDuomar {

// The inputs at locations 9 and 10, the `pica_surface` block (set 0, binding 16), the fragment's water
// state, the prototypes of `pica_surface_shadow` and `pica_point_shadow`, which the including shader
// defines, and every surface lighting function. The including shader provides `pica_view` (fragment to
// camera, view space) before them.
std::string_view PicaSurfaceLightingDeclarations();
// The statements placed where the generated lighting is final: water detection and flow, then the lit
// `rounded_primary_color`. Reads `pica_texcoord0`, `byteround3` and `rounded_primary_color` of the host.
std::string_view PicaSurfaceLightingBody();
// The water shading of `combiner_output.rgb`.
std::string_view PicaSurfaceLightingWaterShading();
// Marks water fragments in the material guide.
std::string_view PicaSurfaceLightingWaterMarker();

// The declarations' pieces, in the order they are joined; each piece uses only the ones before it.
namespace PicaSurfaceLightingPieces {
extern const std::string_view kInputs;            // `pica_surface_normal`, `pica_surface_tint`
extern const std::string_view kBlock;             // the light structures and the `pica_surface` block
extern const std::string_view kWaterState;        // the fragment-scope water state
extern const std::string_view kShadowPrototypes;  // `pica_surface_shadow`, `pica_point_shadow`
extern const std::string_view kBasic;             // unit, transforms, counts, reach window, disc overlap
extern const std::string_view kRim;               // rim Fresnel, weight, independent rim, diffuse with rim
extern const std::string_view kLights;            // native, scene point and placed light evaluation
extern const std::string_view kAccumulators;      // scene, directional and native responses and primaries
extern const std::string_view kBaked;             // the baked outdoor colour
extern const std::string_view kGiDirect;          // `pica_surface_gi_direct`
extern const std::string_view kPrimary;           // `pica_surface_primary`
extern const std::string_view kWater;             // water detection, flow, optics and ripple slope
extern const std::string_view kWaterShade;        // `pica_surface_water_shade`
}  // namespace PicaSurfaceLightingPieces

inline constexpr std::string_view kPicaPointShadowHeader =
    "float pica_point_shadow(float slot, vec3 light_to_fragment, float radius) {";
// Declares the point shadow atlas (`pica_point_shadow_atlas`, set 0, binding 27, written exactly as the NRI
// rewrite matches it) and defines `pica_point_shadow`, which reads `pica_surface.point_shadow` and
// `pica_surface.point_shadow_atlas`: 1 for a negative slot, a disabled atlas or no radius, else the
// tent-filtered visibility of the light's cube face, scaled by the strength and faded out near the far plane.
std::string_view PointShadowReceiverShader();

// The PBR shading of one draw, every run-time switch of the uber pieces resolved while the text is built:
// no `if` wraps the pieces and nothing is hoisted.
struct PicaPbrShader {
    std::string declarations;       // the PBR library, the seam library with seams, the native spot table
    std::string prologue;           // in place of the surface lighting body, before the combiners
    std::string coordinate_rebind;  // at the start of a nested block that needs the unshifted coordinate
    std::string epilogue;           // once `combiner_output` is final
    std::string_view diagnostic;    // the preview views, after the epilogue
};

// Absent for a texture slot above 2, a unit without a coordinate index 0..2 or a sampling kind other than
// flipped planar or projective. Reads only the layout's texture-unit table. Kept in a file of its own.
std::optional<PicaPbrShader> BuildPicaPbrShader(const PicaShaderHookLayout& layout,
                                                const Wexor::PicaPbrShaderOptions& options);

}  // namespace Frelk::RendererDuomar

namespace Frelk::Wexor {

// The receiver of the directional virtual shadow map: the atlas (set 0, binding 10; with the macro
// PICA_VSM_LAYOUT_ATLASES also the older layout's atlas at 11), the contact shadow (29), the `pica_vsm`
// block (12, 5,728 bytes: `PicaDirectionalShadowReceiverUniforms`), `pica_vsm_visibility(position, dx, dy,
// normal)`, `wexor_contact_shadow_visibility(position)` and `wexor_directional_shadow_visibility(normal)`,
// which the including program calls for the lights bit `slot` of uint(pica_vsm.receiver.w) selects. Reads
// `pica_view`.
std::string_view PicaDirectionalShadowLightingDeclarations();

struct PicaDirectionalShadowLightingInstrumentation {
    std::string declarations;  // the receiver declarations, when built
    std::uint64_t key = 0;
    std::uint8_t status = 0;  // 0 not wanted, 1 unusable layout, 2 built, 3 built at fragment (material) lighting
};

// Not wanted: nothing, the key unchanged. Built for a usable layout with a body and either the material
// lighting bits (secondary colour and material toon point) or the lighting extension bits (primary colour,
// rounded primary colour and extension point); the key is then FNV-1a-64 over the key, the salt
// "WEXOR_PICA_VIRTUAL_SHADOW_LIGHTING_V10" and whether the material bits matched. Status 1 keeps the key.
PicaDirectionalShadowLightingInstrumentation BuildPicaDirectionalShadowLightingInstrumentation(
    std::uint64_t key, bool wanted, const RendererDuomar::PicaShaderHookLayout& layout);

}  // namespace Frelk::Wexor

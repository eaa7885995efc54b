#pragma once
// The shader texts the fragment instrumentation variant takes from the surface lighting, PBR and shadow
// libraries, in their least form: every name a variant refers to is declared with the members and
// signatures the variants and the uber program use, and the bodies pass the native result through (the
// lit colours stay the generated ones, water is unchanged), so that every variant compiles and draws as
// the canonical shader does until the libraries fill them in. The point and directional shadow receivers
// are complete; its function keeps its header line byte for byte: the uber
// program splices at it. Pure.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frelk/interfaces/PicaShaderHookLayout.h"
#include "frelk/wexor/shaders/PicaShaderPipelineRequest.h"

namespace Frelk::RendererDuomar {

// The inputs at locations 9 and 10, the `pica_surface` block (set 0, binding 16), the helper functions
// and the prototypes of `pica_surface_shadow` and `pica_point_shadow`, which the including shader defines.
std::string_view PicaSurfaceLightingDeclarations();
// The statements placed where the generated lighting is final.
std::string_view PicaSurfaceLightingBody();
// The water shading of `combiner_output.rgb`.
std::string_view PicaSurfaceLightingWaterShading();
// Marks water fragments in the material guide.
std::string_view PicaSurfaceLightingWaterMarker();

inline constexpr std::string_view kPicaPointShadowHeader =
    "float pica_point_shadow(float slot, vec3 light_to_fragment, float radius) {";
// Declares the point shadow atlas (`pica_point_shadow_atlas`, set 0, binding 27, written exactly as the NRI
// rewrite matches it) and defines `pica_point_shadow`, which reads `pica_surface.point_shadow` and
// `pica_surface.point_shadow_atlas`: 1 for a negative slot, a disabled atlas or no radius, else the
// tent-filtered visibility of the light's cube face, scaled by the strength and faded out near the far plane.
std::string_view PointShadowReceiverShader();

// The five pieces of a PBR surface variant.
struct PicaPbrShader {
    std::string declarations;
    std::string lighting_body;
    std::string combiner_prelude;
    std::string combiner_completion;
    std::string epilogue;
};

// Empty when the layout does not allow PBR; in this least form always empty. Kept in a file of its own so
// a test binary can link its own build of it.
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

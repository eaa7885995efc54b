#pragma once
// The shader pair a PICA draw really runs, as the shader pipeline cache answers it, with the records the
// renderer keys and configures programs by: which guide outputs the fragment shader writes and which
// enhanced effects it decided on, and what the instrumentation found on the way. Plain values, owned by
// the shader pipeline cache.
#include <compare>
#include <cstdint>
#include <string>

#include "frelk/interfaces/PicaShaderHookLayout.h"
#include "runtime/pica/shaders/PicaShaderSourceIdentity.h"

namespace Frelk::Wexor {

// Ten one-byte flags; ordered byte by byte in this order.
struct PicaFragmentInstrumentationOutputLayout {
    std::uint8_t scene_domain_blended_overlay = 0;
    std::uint8_t scene_domain_normal_overlay = 0;
    std::uint8_t scene_domain_ambient_overlay = 0;
    std::uint8_t scene_domain_transparent_depth_overlay = 0;
    std::uint8_t scene_domain_albedo_overlay = 0;
    std::uint8_t writes_ambient_guide = 0;
    std::uint8_t writes_fog_guide = 0;
    std::uint8_t writes_outline_geometry_guide = 0;
    std::uint8_t writes_face_normal_guide = 0;
    std::uint8_t writes_diffuse_albedo_guide = 0;

    auto operator<=>(const PicaFragmentInstrumentationOutputLayout&) const = default;
};
static_assert(sizeof(PicaFragmentInstrumentationOutputLayout) == 10);

// The enhanced effects a draw's instrumented fragment shader carries, and how.
struct PicaEffectDecisions {
    std::uint32_t flags = 0;  // effect word, the same bits the uber effect block's control.x carries
    std::uint8_t normal_source = 5;
    std::uint8_t normal_writer = 0;
    std::uint8_t material_writer = 0;
    std::uint8_t albedo_coverage = 0;
    std::uint8_t albedo_source = 0;
    std::uint8_t ambient_source = 2;
    std::uint8_t reactive_mask = 0;
    std::uint8_t relief_texture = 0;
    std::uint8_t relief_coordinate = 0;
    float relief_scale = 0.0f;
    float material_reflectivity = 0.0f;
    float material_roughness = 0.0f;
    std::uint8_t pbr_controls[5]{};
    std::uint8_t outputs_present = 0;  // bit L: the final text declares an output at location L (1 to 7)
};

struct PicaShaderPipelineResult {
    std::string vertex_source;
    std::uint64_t vertex_key = 0;
    RendererDuomar::PicaShaderSourceIdentity vertex_identity;
    std::string fragment_source;
    std::uint64_t fragment_key = 0;
    RendererDuomar::PicaShaderSourceIdentity fragment_identity;
    std::uint8_t instrumented = 0;
    std::uint32_t requested_instrumentation_features = 0;
    std::uint32_t applied_instrumentation_features = 0;
    std::uint8_t toon_eligibility = 1;
    std::uint8_t toon_style = 0;             // the material flag of the toon result
    std::uint8_t vertex_motion_outputs = 0;  // the vertex shader writes current and previous clip positions
    std::uint8_t vertex_surface_ready = 0;   // the vertex shader writes the surface normal
    std::uint8_t temporal_motion_ready = 0;  // temporal motion was requested and the temporal view was valid
    RendererDuomar::PicaShaderHookLayout fragment_hooks;  // the audited layout of the canonical fragment source
    std::uint8_t typed_hooks = 0;                         // the layout came typed from a request
    // Guide decisions of the fragment variant.
    std::uint8_t directional_shadow_status = 0;
    std::uint8_t ambient_guide_kind = 2;
    std::uint8_t occlusion_kind = 2;
    std::uint8_t reflection_eligibility = 1;
    // Motion decisions of the fragment variant.
    std::uint8_t reactive_coverage = 0;
    std::uint8_t reactive_mask_written = 0;
    std::uint8_t rigid_motion_guide_written = 0;
    std::uint8_t typed_normal_guide = 0;  // the normal guide used the typed surface normal
    std::uint8_t typed_hooks_used = 0;    // the hooks are typed and the fragment variant took them as typed
    std::uint8_t texture_unit0 = 0;       // bit 0 of the hook layout's sampled units
    PicaFragmentInstrumentationOutputLayout output_layout;
    PicaEffectDecisions effect_decisions;
};

}  // namespace Frelk::Wexor

// The diagnostics keys of the scene frame statistics.
#include "frelk/wexor/scene/PicaSceneFrameStats.h"

namespace Frelk::Wexor {

// Turns one statistics record into a fixed-size array of key and value pairs, in the order the
// rows are written. The values are read from the record during the call and copied as 64-bit
// unsigned integers, so the result is a snapshot that later changes to the record do not reach.
// The keys are views of string literals, which live as long as the program, so the array can
// outlive the record. Nothing is summed, filtered or skipped here: a counter of zero still gets
// its entry.
std::array<std::pair<std::string_view, std::uint64_t>, kPicaSceneFrameStatsKeyCount> PicaSceneFrameStatsEntries(
    const PicaSceneFrameStats& s) {
    // The outer braces open the std::array and the inner ones the plain array it holds; with one
    // pair, the first row would be taken for that whole inner array and the rest would not
    // compile. More rows than kPicaSceneFrameStatsKeyCount is a compile error, but fewer is not:
    // with these 35 rows and a constant of 36, the last entry would be an empty key with value 0.
    // So a row and the constant change together. Only its row ties a key to its member, and the
    // wording can differ, as with the qmd pass key, which reads nativeModelPassProvenanceDraws.
    return {{
        {"pica_scene_frame_draw_count", s.drawCount},
        {"pica_scene_frame_temporal_sample_count", s.temporalSampleValid},
        {"pica_scene_frame_synthetic_temporal_sample_count", s.syntheticTemporalSample},
        {"pica_scene_frame_temporal_sample_multiplier", s.temporalSampleMultiplier},
        {"pica_scene_frame_temporal_sample_ordinal", s.temporalSampleOrdinal},
        {"pica_scene_frame_scene_domain_draw_count", s.sceneDomainDraws},
        {"pica_scene_frame_ui_domain_draw_count", s.uiDomainDraws},
        {"pica_scene_frame_unknown_domain_draw_count", s.unknownDomainDraws},
        {"pica_scene_frame_opaque_world_layer_draw_count", s.opaqueWorldLayerDraws},
        {"pica_scene_frame_transparent_world_layer_draw_count", s.transparentWorldLayerDraws},
        {"pica_scene_frame_atmosphere_layer_draw_count", s.atmosphereLayerDraws},
        {"pica_scene_frame_ui_layer_draw_count", s.uiLayerDraws},
        {"pica_scene_frame_unknown_layer_draw_count", s.unknownLayerDraws},
        {"pica_scene_frame_native_qmd_pass_provenance_draw_count", s.nativeModelPassProvenanceDraws},
        {"pica_scene_frame_native_control_flow_provenance_draw_count", s.nativeControlFlowProvenanceDraws},
        {"pica_scene_frame_native_ui_lifecycle_provenance_draw_count", s.nativeUiLifecycleProvenanceDraws},
        {"pica_scene_frame_unknown_provenance_draw_count", s.unknownProvenanceDraws},
        {"pica_scene_frame_resolved_raster_state_count", s.resolvedRasterStates},
        {"pica_scene_frame_resolved_render_target_state_count", s.resolvedRenderTargetStates},
        {"pica_scene_frame_resolved_render_target_gpu_resource_count", s.resolvedRenderTargetGpuResources},
        {"pica_scene_frame_resolved_material_state_count", s.resolvedMaterialStates},
        {"pica_scene_frame_native_lighting_state_count", s.nativeLightingStates},
        {"pica_scene_frame_native_fragment_lighting_state_count", s.nativeFragmentLightingStates},
        {"pica_scene_frame_native_fragment_lighting_enabled_draw_count", s.nativeFragmentLightingEnabledDraws},
        {"pica_scene_frame_native_fog_state_count", s.nativeFogStates},
        {"pica_scene_frame_native_transform_state_count", s.nativeTransformStates},
        {"pica_scene_frame_previous_native_transform_state_count", s.previousNativeTransformStates},
        {"pica_scene_frame_native_skeleton_state_count", s.nativeSkeletonStates},
        {"pica_scene_frame_previous_native_skeleton_state_count", s.previousNativeSkeletonStates},
        {"pica_scene_frame_rejected_draw_count", s.rejectedDraws},
        {"pica_scene_frame_bound_texture_count", s.boundTextures},
        {"pica_scene_frame_shader_catalog_entries", s.shaderCatalogEntries},
        {"pica_scene_frame_vertex_layout_catalog_entries", s.vertexLayoutCatalogEntries},
        {"pica_scene_frame_canonical_pipeline_entries", s.canonicalPipelineEntries},
        {"pica_scene_frame_canonical_full_register_state_entries", s.canonicalFullRegisterStateEntries},
    }};
}

}  // namespace Frelk::Wexor

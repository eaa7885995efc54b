// The one table from the draw path's phase marks to the diagnostics record's CPU timing fields.
#include "frelk/backends/vulkan/draw/NativePicaDrawCpuPhases.h"

namespace Frelk {

// Turns the phase marks of one draw into a diagnostics record for that draw: times and byte counts
// pass through unchanged, while flags become counts of 0 or 1.
WexorVulkanNativePicaCpuTimings ToNativePicaCpuTimings(const NativePicaDrawCpuPhases& phases) {
    WexorVulkanNativePicaCpuTimings t;
    t.draw_count = 1;
    t.total_ms = phases.totalMs;
    t.shader_variant_ms = phases.shaderResolutionMs;
    // Hit and miss come from one flag, so they add up to draw_count: a cached shader gives 1 and
    // 0, otherwise 0 and 1.
    t.shader_variant_cache_hits = phases.shaderCacheHit ? 1 : 0;
    t.shader_variant_cache_misses = phases.shaderCacheHit ? 0 : 1;
    t.shader_cache_ms = phases.programPreparationMs;
    t.texture_ms = phases.texturesMs;
    t.draw_state_ms = phases.anchorsMs;
    t.scene_state_ms = phases.scenePublicationMs;
    t.render_target_state_ms = phases.renderTargetMs;
    t.directional_shadow_ms = phases.anchorShadowsMs;
    t.reflection_environment_ms = phases.reflectionEnvironmentMs;
    t.temporal_state_ms = phases.temporalHistoryMs;
    t.pipeline_ms = phases.pipelineSelectionMs;
    // An unchanged pipeline count is what makes the lookup a hit.
    t.pipeline_lookup_hits = phases.pipelineCountChanged ? 0 : 1;
    t.pipeline_creations = phases.pipelineCountChanged ? 1 : 0;
    // The geometry phase sets this mark after resolving geometry and seams, binding the shadow
    // receiver and copying uniforms, so the time covers more than uploads.
    t.upload_ms = phases.geometryMs;
    t.descriptor_ms = phases.descriptorMs;
    t.command_ms = phases.recordingMs;
    t.geometry_registry_hits = phases.geometryReused ? 1 : 0;
    t.geometry_registry_misses = phases.geometryReused ? 0 : 1;
    // Follows the resolved geometry's packed flag even when the registry reused it, so one draw
    // can count here and as a hit.
    t.geometry_dynamic_builds = phases.geometryPacked ? 1 : 0;
    t.geometry_persistent_draws = phases.persistentPlacementUsed ? 1 : 0;
    t.geometry_transient_draws = phases.transientPlacementUsed ? 1 : 0;
    t.geometry_persistent_upload_bytes = phases.persistentUploadBytes;
    t.geometry_transient_upload_bytes = phases.transientUploadBytes;
    return t;
}

}  // namespace Frelk

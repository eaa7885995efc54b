// The record operations: each one updates the open frame record and does nothing without one. Verbs:
// count adds 1, add adds the argument (a bool adds 0 or 1), max keeps the larger, set overwrites, or makes a
// flag true for the rest of the frame. Summary arguments are read by field name.
#include <algorithm>

#include "frelk/backends/vulkan/RendererValidationTelemetry.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanDiagnostics.h"
#include "frelk/interfaces/PicaRenderTypes.h"
#include "frelk/wexor/effects/DisplayEffectExecutionLedger.h"
#include "frelk/wexor/effects/DisplayEffectResourceTable.h"
#include "frelk/wexor/effects/EffectGeometryProviderPlan.h"
#include "frelk/wexor/effects/EffectGraphPhysicalPlan.h"
#include "frelk/wexor/effects/EffectTransientAllocationPlan.h"
#include "frelk/wexor/scene/PicaSceneFrameStats.h"
#include "frelk/wexor/shadows/PicaCompositionSchedule.h"
#include "frelk/wexor/shadows/virtual/VirtualShadowMapCache.h"

namespace Frelk {
namespace {

// Turns the events the renderer reports into fields of the current frame's record. Each method
// asks Open() for the record and leaves it alone when there is none, so callers need no check of
// their own. How a value merges depends on its nature: events and work done are summed, state is
// overwritten by the latest report, and sizes or totals that may be reported repeatedly are merged
// by maximum. Ownership flags mostly stick once true, which means at least one call in the frame
// reported it, not that all did. RecordD3d12NgxFrame also updates provider state that outlives the
// frame.
template <typename T>
void Count(T& field) {
    ++field;
}
template <typename T>
void CountIf(T& field, bool condition) {
    field += condition ? 1 : 0;
}
// The value is converted to the field's type before the comparison, so a wider argument is
// narrowed first and then compared.
template <typename T, typename U>
void Max(T& field, U value) {
    field = std::max<T>(field, static_cast<T>(value));
}
// Once true, a later false cannot clear it; the next frame's fresh record does.
void Or(bool& field, bool value) {
    field = field || value;
}
// Declared minus executed, 0 when more were executed than declared.
std::uint32_t Elided(std::uint32_t declared, std::uint32_t executed) {
    // With 10 declared and 7 executed the result is 3. With 3 declared and 5 executed a plain
    // unsigned subtraction would wrap to 4294967294, which would ruin the sums this feeds.
    return declared >= executed ? declared - executed : 0;
}

// Bounds both the size of one frame's record and the linear search made for each reflection draw.
// Draws that find no room are counted as overflow.
constexpr std::size_t kMaxReflectionTextureUsages = 96;

}  // namespace

// The snapshot's numbers are stored as they come, so a second call in the frame replaces the first
// and must not be given increments.
void WexorVulkanDiagnostics::RecordRendererValidation(const Wexor::RendererValidationSnapshot& s) {
    WexorVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) {
        return;
    }
    f->vulkan_validation_enabled = s.vulkanEnabled;
    f->vulkan_validation_info_count = s.vulkanInfo;
    f->vulkan_validation_warning_count = s.vulkanWarning;
    f->vulkan_validation_error_count = s.vulkanError;
    f->nri_validation_enabled = s.nriEnabled;
    f->nri_validation_info_count = s.nriInfo;
    f->nri_validation_warning_count = s.nriWarning;
    f->nri_validation_error_count = s.nriError;
}

// Mixes three kinds of data: sums over the frame's draws, sticky depth flags, and the state of the
// last draw. The last_ fields all come from the same call, so they can be read together as one
// draw's setup.
void WexorVulkanDiagnostics::RecordNativePicaDrawInFrame(
    std::uint64_t submissionId, std::uint64_t renderTargetNamespace, std::uint32_t vertexCount, bool indexed,
    std::uint32_t colorPhysicalAddress, std::uint32_t depthPhysicalAddress, std::uint16_t framebufferWidth,
    std::uint16_t framebufferHeight, float depthRange, float nearPlane, bool depthTest, bool depthWrite, bool alphaTest,
    bool alphaToCoverage) {
    WexorVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) {
        return;
    }
    Count(f->native_pica_draw_count);
    CountIf(f->native_pica_alpha_test_draw_count, alphaTest);
    CountIf(f->native_pica_alpha_to_coverage_draw_count, alphaToCoverage);
    f->native_pica_vertex_count += vertexCount;
    CountIf(f->native_pica_indexed_draw_count, indexed);
    // Zero doubles as "none yet". Submissions 0, 7 and 9 therefore leave 7 as the first and 9 as
    // the last.
    if (f->first_submission_id == 0) {
        f->first_submission_id = submissionId;
    }
    f->last_submission_id = submissionId;
    f->last_render_target_namespace = renderTargetNamespace;
    f->last_color_physical_address = colorPhysicalAddress;
    f->last_depth_physical_address = depthPhysicalAddress;
    f->last_framebuffer_width = framebufferWidth;
    f->last_framebuffer_height = framebufferHeight;
    f->last_depth_range = depthRange;
    f->last_near_plane = nearPlane;
    Or(f->saw_depth_test, depthTest);
    Or(f->saw_depth_write, depthWrite);
}

// The shared field list names a verb for each field, and the verb picks whether this draw's timing
// is added to the frame's sum or kept as its largest value. A new field needs no edit here as long
// as its verb is Add or Max; another verb needs a macro of its own.
void WexorVulkanDiagnostics::RecordNativePicaCpuTimingsInFrame(const WexorVulkanNativePicaCpuTimings& t) {
    WexorVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) {
        return;
    }
    WexorVulkanNativePicaCpuTimings& sum = f->native_pica_cpu;
#define WEXOR_CPU_Add(name) sum.name += t.name;
#define WEXOR_CPU_Max(name) sum.name = std::max(sum.name, t.name);
// Pastes the verb onto the prefix: a field x listed with Add expands to sum.x += t.x, and with Max
// to the std::max form.
#define WEXOR_SUM_CPU_FIELD(name, type, kind, verb) WEXOR_CPU_##verb(name)
    WEXOR_VULKAN_NATIVE_PICA_CPU_FIELDS(WEXOR_SUM_CPU_FIELD)
#undef WEXOR_SUM_CPU_FIELD
#undef WEXOR_CPU_Max
#undef WEXOR_CPU_Add
}

// One NRI-owned scope marks the frame, so a true flag next to a count of 5 does not say that all
// five scopes were owned.
void WexorVulkanDiagnostics::RecordNativePicaDynamicRendering(bool nriOwnedScope) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Count(f->native_pica_dynamic_rendering_count);
        Or(f->nri_pica_rendering_scope_owned, nriOwnedScope);
    }
}

// The last call decides. A frame that mixes both profiles shows the one reported last.
void WexorVulkanDiagnostics::RecordPicaShaderProfile(bool nativeFidelity) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        f->pica_native_fidelity_profile = nativeFidelity;
    }
}

// Both values are replaced together, so they describe the same attachment setup, the last one
// reported.
void WexorVulkanDiagnostics::RecordPicaAttachmentContract(std::uint32_t colorAttachments,
                                                          std::uint32_t auxiliaryOutputMask) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        f->pica_color_attachment_count = colorAttachments;
        f->pica_auxiliary_output_mask = auxiliaryOutputMask;
    }
}

// The created, reused and skipped figures are stored, not summed. A caller that prewarms in
// several steps has to pass its totals in the last call.
void WexorVulkanDiagnostics::RecordPicaPipelinePrewarm(std::uint32_t pipelineCacheEntries,
                                                       std::uint32_t manifestEntries, bool enabled,
                                                       std::uint32_t created, std::uint32_t reused,
                                                       std::uint32_t skipped) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        f->pica_graphics_pipeline_cache_entries = pipelineCacheEntries;
        f->pica_pipeline_manifest_entries = manifestEntries;
        f->pica_pipeline_prewarm_enabled = enabled;
        f->pica_pipeline_prewarm_created = created;
        f->pica_pipeline_prewarm_reused = reused;
        f->pica_pipeline_prewarm_skipped = skipped;
    }
}

// Sorts one draw into the shader paths it took and merges the shader cache's figures. The paths
// are counted per draw, while the cache figures are not tied to this draw.
void WexorVulkanDiagnostics::RecordPicaShaderSelectionInFrame(
    bool canonical, bool instrumentationRequested, std::uint32_t canonicalShaderCacheEntries,
    std::uint32_t instrumentationShaderCacheEntries, bool directFragmentHook, bool temporalVertexProgram,
    bool directTemporalVertexProgram, std::uint32_t outputAudits, std::uint32_t outputContractRejects,
    std::uint32_t compatibilityAnalyses, std::uint32_t typedContractRejects) {
    WexorVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) {
        return;
    }
    // Either branch names a field, so the helper increments the chosen one in place. Each draw
    // lands in one of the two, and their sum is the number of calls.
    Count(canonical ? f->pica_canonical_shader_draw_count : f->pica_instrumented_shader_draw_count);
    // The hook split is made among requesting draws alone, so direct plus legacy equals the
    // requested count. directFragmentHook has no effect on a draw that did not ask for
    // instrumentation.
    if (instrumentationRequested) {
        Count(f->pica_shader_instrumentation_requested_draw_count);
        Count(directFragmentHook ? f->pica_direct_fragment_hook_draw_count
                                 : f->pica_legacy_fragment_hook_analysis_draw_count);
    }
    // This split has no total of its own; the number of draws with a temporal vertex program is
    // the sum of the two fields.
    if (temporalVertexProgram) {
        Count(directTemporalVertexProgram ? f->pica_direct_temporal_vertex_program_draw_count
                                          : f->pica_legacy_temporal_vertex_analysis_draw_count);
    }
    // These six may be reported again with every draw, so the largest is kept. Reports of 40, 42
    // and 42 entries give 42, where adding would give 124.
    Max(f->pica_canonical_shader_cache_entries, canonicalShaderCacheEntries);
    Max(f->pica_instrumentation_shader_cache_entries, instrumentationShaderCacheEntries);
    Max(f->pica_canonical_output_audit_count, outputAudits);
    Max(f->pica_canonical_output_contract_reject_count, outputContractRejects);
    Max(f->pica_canonical_compatibility_analysis_count, compatibilityAnalyses);
    Max(f->pica_typed_instrumentation_contract_reject_count, typedContractRejects);
}

void WexorVulkanDiagnostics::RecordNriPicaGlobalBarriers(std::uint32_t barriers) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        f->nri_pica_global_barrier_count += barriers;
    }
}

// A failed bind leaves no trace. The wrapped flag is set together with the count, so it is true
// when at least one bind was recorded.
void WexorVulkanDiagnostics::RecordNriPicaPipelineBindInFrame(bool bound) {
    WexorVulkanFrameDiagnostics* f = Open();
    if (f != nullptr && bound) {
        Count(f->nri_pica_pipeline_bind_count);
        f->nri_pica_pipeline_wrapped = true;
    }
}

// The layout ownership is looked at for an applied contract only; with applied false it is dropped
// along with the count.
void WexorVulkanDiagnostics::RecordNriPicaShaderContract(bool applied, bool descriptorLayoutOwned) {
    WexorVulkanFrameDiagnostics* f = Open();
    if (f != nullptr && applied) {
        Count(f->nri_pica_shader_contract_count);
        Or(f->nri_pica_descriptor_layout_owned, descriptorLayoutOwned);
    }
}

void WexorVulkanDiagnostics::RecordNriPicaOwnedPipelineInFrame(bool owned) {
    WexorVulkanFrameDiagnostics* f = Open();
    if (f != nullptr && owned) {
        Count(f->nri_pica_owned_pipeline_draw_count);
    }
}

// A draw that is not owned is ignored whole, including its descriptor and upload arguments.
void WexorVulkanDiagnostics::RecordNriPicaOwnedDrawInFrame(bool owned, bool descriptorsOwned, bool uploadsOwned,
                                                           std::uint64_t uploadBytes) {
    WexorVulkanFrameDiagnostics* f = Open();
    if (f == nullptr || !owned) {
        return;
    }
    Count(f->nri_pica_owned_draw_count);
    Or(f->nri_pica_descriptors_owned, descriptorsOwned);
    Or(f->nri_pica_uploads_owned, uploadsOwned);
    CountIf(f->nri_pica_owned_upload_draw_count, uploadsOwned);
    // Added for each owned draw whatever uploadsOwned says, so the byte total belongs to
    // nri_pica_owned_draw_count and not to the narrower upload draw count.
    f->nri_pica_upload_bytes += uploadBytes;
}

// Bytes of an upload that is not owned are left out, so the total covers owned texture uploads and
// not all texture traffic of the frame.
void WexorVulkanDiagnostics::RecordNriPicaTextureUpload(bool owned, std::uint64_t bytes) {
    WexorVulkanFrameDiagnostics* f = Open();
    if (f != nullptr && owned) {
        Count(f->nri_pica_texture_upload_count);
        f->nri_pica_texture_upload_bytes += bytes;
        f->nri_pica_texture_upload_owned = true;
    }
}

void WexorVulkanDiagnostics::RecordNriPicaTextureImage(bool owned) {
    WexorVulkanFrameDiagnostics* f = Open();
    if (f != nullptr && owned) {
        Count(f->nri_pica_owned_texture_image_count);
        f->nri_pica_texture_images_owned = true;
    }
}

void WexorVulkanDiagnostics::RecordNriPicaDisplayImage(bool owned) {
    WexorVulkanFrameDiagnostics* f = Open();
    if (f != nullptr && owned) {
        Count(f->nri_pica_owned_display_image_count);
        f->nri_pica_display_images_owned = true;
    }
}

// A target without images is not counted. Two owned targets with 2 and 3 images give a target
// count of 2 and an image count of 5.
void WexorVulkanDiagnostics::RecordNriPicaRenderTarget(bool owned, std::uint32_t imageCount) {
    WexorVulkanFrameDiagnostics* f = Open();
    if (f != nullptr && owned && imageCount > 0) {
        Count(f->nri_pica_owned_render_target_count);
        f->nri_pica_owned_render_target_image_count += imageCount;
        f->nri_pica_render_targets_owned = true;
    }
}

// Counted apart from RecordNriPicaRenderTarget: a target may be created in one frame and
// initialised in another, so the two image counts need not agree within a record.
void WexorVulkanDiagnostics::RecordNriPicaRenderTargetInitialization(bool owned, std::uint32_t imageCount,
                                                                     std::uint32_t barriers) {
    WexorVulkanFrameDiagnostics* f = Open();
    if (f != nullptr && owned && imageCount > 0) {
        Count(f->nri_pica_render_target_initialization_count);
        f->nri_pica_initialized_render_target_image_count += imageCount;
        f->nri_pica_render_target_initialization_barrier_count += barriers;
        f->nri_pica_render_target_initialization_owned = true;
    }
}

// The barriers of a copy that is not owned are dropped with it, which keeps the barrier sum
// comparable with the copy count.
void WexorVulkanDiagnostics::RecordNriPicaDisplayCopy(bool owned, std::uint32_t barriers) {
    WexorVulkanFrameDiagnostics* f = Open();
    if (f != nullptr && owned) {
        Count(f->nri_pica_display_copy_count);
        f->nri_pica_display_copy_barrier_count += barriers;
        f->nri_pica_display_copies_owned = true;
    }
}

// One call may report both kinds of clear. Both counters then rise by 1 while the barriers are
// added once, so the barrier sum cannot be split between the two kinds.
void WexorVulkanDiagnostics::RecordNriPicaMemoryFillClear(bool shadowClear, bool attachmentClear,
                                                          std::uint32_t barriers) {
    WexorVulkanFrameDiagnostics* f = Open();
    if (f == nullptr || (!shadowClear && !attachmentClear)) {
        return;
    }
    CountIf(f->nri_pica_memory_fill_shadow_clear_count, shadowClear);
    CountIf(f->nri_pica_memory_fill_attachment_clear_count, attachmentClear);
    f->nri_pica_memory_fill_clear_barrier_count += barriers;
    f->nri_pica_memory_fill_clears_owned = true;
}

// Each call is one schedule, and a frame may hold several. The totals are sums over all of them,
// so a target that appears in two schedules is counted twice.
void WexorVulkanDiagnostics::RecordPicaCompositionSchedule(const RendererDuomar::PicaCompositionScheduleStats& s) {
    WexorVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) {
        return;
    }
    Count(f->pica_composition_sequence_count);
    f->pica_composition_published_draw_count += s.drawCount;
    f->pica_composition_run_count += s.runCount;
    f->pica_composition_target_count += s.targetCount;
    f->pica_composition_stage_anchor_count += s.anchorCount;
    f->pica_composition_world_stage_target_count += s.worldStageTargets;
    f->pica_composition_non_scene_target_count += s.nonSceneTargets;
    f->pica_composition_unknown_layer_target_count += s.unknownLayerTargets;
    f->pica_composition_missing_opaque_world_target_count += s.missingOpaqueWorldTargets;
    f->pica_composition_noncontiguous_world_target_count += s.noncontiguousWorldTargets;
    f->pica_composition_noncanonical_tail_target_count += s.noncanonicalTailTargets;
}

// Each draw goes to one of two counts, so consumed plus mismatched is the number of draws checked
// against the schedule.
void WexorVulkanDiagnostics::RecordPicaCompositionScheduleDrawInFrame(bool consumed) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Count(consumed ? f->pica_composition_consumed_draw_count : f->pica_composition_execution_mismatch_count);
    }
}

// Counts one snapshot under its domain and, independently of the domain, whether its scene was
// resolved.
void WexorVulkanDiagnostics::RecordPicaDisplayComposition(RendererDuomar::PicaCompositionDomain domain,
                                                          bool sceneResolved) {
    WexorVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) {
        return;
    }
    // The switch works on raw values, so 0, 1 and 2 must stay unknown, scene and UI in the
    // enumeration. Reordering it would move counts to the wrong field without a build error.
    // Another value is counted under no domain but can still add to the resolved count below.
    switch (static_cast<std::uint8_t>(domain)) {
        case 0:
            Count(f->pica_display_unknown_snapshot_count);
            break;
        case 1:
            Count(f->pica_display_scene_snapshot_count);
            break;
        case 2:
            Count(f->pica_display_ui_snapshot_count);
            break;
        default:
            break;
    }
    CountIf(f->pica_display_scene_resolved_snapshot_count, sceneResolved);
}

// The statistics already cover a whole frame, so they replace what the record holds. Calling this
// once per partial scene would leave the figures of the last part alone.
void WexorVulkanDiagnostics::RecordPicaSceneFrame(const Wexor::PicaSceneFrameStats& s) {
    WexorVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) {
        return;
    }
    f->pica_scene_frame_draw_count = s.drawCount;
    f->pica_scene_frame_temporal_sample_count = s.temporalSampleValid;
    f->pica_scene_frame_synthetic_temporal_sample_count = s.syntheticTemporalSample;
    f->pica_scene_frame_temporal_sample_multiplier = s.temporalSampleMultiplier;
    f->pica_scene_frame_temporal_sample_ordinal = s.temporalSampleOrdinal;
    f->pica_scene_frame_scene_domain_draw_count = s.sceneDomainDraws;
    f->pica_scene_frame_ui_domain_draw_count = s.uiDomainDraws;
    f->pica_scene_frame_unknown_domain_draw_count = s.unknownDomainDraws;
    f->pica_scene_frame_opaque_world_layer_draw_count = s.opaqueWorldLayerDraws;
    f->pica_scene_frame_transparent_world_layer_draw_count = s.transparentWorldLayerDraws;
    f->pica_scene_frame_atmosphere_layer_draw_count = s.atmosphereLayerDraws;
    f->pica_scene_frame_ui_layer_draw_count = s.uiLayerDraws;
    f->pica_scene_frame_unknown_layer_draw_count = s.unknownLayerDraws;
    f->pica_scene_frame_native_qmd_pass_provenance_draw_count = s.nativeModelPassProvenanceDraws;
    f->pica_scene_frame_native_control_flow_provenance_draw_count = s.nativeControlFlowProvenanceDraws;
    f->pica_scene_frame_native_ui_lifecycle_provenance_draw_count = s.nativeUiLifecycleProvenanceDraws;
    f->pica_scene_frame_unknown_provenance_draw_count = s.unknownProvenanceDraws;
    f->pica_scene_frame_resolved_raster_state_count = s.resolvedRasterStates;
    f->pica_scene_frame_resolved_render_target_state_count = s.resolvedRenderTargetStates;
    f->pica_scene_frame_resolved_render_target_gpu_resource_count = s.resolvedRenderTargetGpuResources;
    f->pica_scene_frame_resolved_material_state_count = s.resolvedMaterialStates;
    f->pica_scene_frame_native_lighting_state_count = s.nativeLightingStates;
    f->pica_scene_frame_native_fragment_lighting_state_count = s.nativeFragmentLightingStates;
    f->pica_scene_frame_native_fragment_lighting_enabled_draw_count = s.nativeFragmentLightingEnabledDraws;
    f->pica_scene_frame_native_fog_state_count = s.nativeFogStates;
    f->pica_scene_frame_native_transform_state_count = s.nativeTransformStates;
    f->pica_scene_frame_previous_native_transform_state_count = s.previousNativeTransformStates;
    f->pica_scene_frame_native_skeleton_state_count = s.nativeSkeletonStates;
    f->pica_scene_frame_previous_native_skeleton_state_count = s.previousNativeSkeletonStates;
    f->pica_scene_frame_rejected_draw_count = s.rejectedDraws;
    f->pica_scene_frame_bound_texture_count = s.boundTextures;
    // The catalog sizes are 64-bit in the statistics; the record keeps their low 32 bits.
    f->pica_scene_frame_shader_catalog_entries = static_cast<std::uint32_t>(s.shaderCatalogEntries);
    f->pica_scene_frame_vertex_layout_catalog_entries = static_cast<std::uint32_t>(s.vertexLayoutCatalogEntries);
    f->pica_scene_frame_canonical_pipeline_entries = static_cast<std::uint32_t>(s.canonicalPipelineEntries);
    f->pica_scene_frame_canonical_full_register_state_entries =
        static_cast<std::uint32_t>(s.canonicalFullRegisterStateEntries);
}

// A call is either a scanout or a plain transfer, and the anti-aliasing arguments are read for
// scanouts alone.
void WexorVulkanDiagnostics::RecordDisplayTransfer(bool scanout, std::uint32_t spatialAntiAliasingMode,
                                                   std::uint32_t msaaSamples) {
    WexorVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) {
        return;
    }
    if (scanout) {
        Count(f->scanout_count);
        // The mode keeps its highest value while the sample count follows the last scanout.
        // Scanouts with mode 2 and 4 samples, then mode 1 and 1 sample, leave mode 2 beside 1
        // sample, so the pair may not describe one scanout.
        Max(f->spatial_aa_mode, spatialAntiAliasingMode);
        f->msaa_samples = msaaSamples;
    } else {
        Count(f->display_transfer_count);
    }
}

void WexorVulkanDiagnostics::RecordMemoryFill() {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Count(f->memory_fill_count);
    }
}

void WexorVulkanDiagnostics::RecordOverlay() {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Count(f->overlay_count);
    }
}

// All five values are replaced together, so scale, output size and internal size belong to the
// same report, the last one in the frame.
void WexorVulkanDiagnostics::RecordRenderResolution(float internalResolutionScale, std::uint32_t outputWidth,
                                                    std::uint32_t outputHeight, std::uint32_t internalTargetWidth,
                                                    std::uint32_t internalTargetHeight) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        f->internal_resolution_scale = internalResolutionScale;
        f->output_width = outputWidth;
        f->output_height = outputHeight;
        f->internal_target_width = internalTargetWidth;
        f->internal_target_height = internalTargetHeight;
    }
}

// Each figure keeps its own maximum. Graphs with 5 passes and 12 resources, then 7 passes and 9
// resources, record 7 and 12, a pair that no single graph had.
void WexorVulkanDiagnostics::RecordEffectGraph(std::uint32_t passes, std::uint32_t resources,
                                               std::uint32_t declaredBindings, std::uint32_t declaredBarriers) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Max(f->effect_graph_pass_count, passes);
        Max(f->effect_graph_resource_count, resources);
        Max(f->effect_graph_declared_binding_count, declaredBindings);
        Max(f->effect_graph_declared_barrier_count, declaredBarriers);
    }
}

void WexorVulkanDiagnostics::RecordEffectGraphGuideImageBarriers(std::uint32_t barriers) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        f->effect_graph_guide_image_barrier_count += barriers;
    }
}

// Records transitions that ran and, by difference, those that were declared but not needed. The
// provider's private images have their own pair of fields and are not included in the graph's
// totals. Declared 10 and executed 7 with a provider at 4 and 4 adds 7, 3, 4 and 0.
void WexorVulkanDiagnostics::RecordEffectGraphInternalImageTransitions(std::uint32_t declared, std::uint32_t executed,
                                                                       std::uint32_t providerDeclared,
                                                                       std::uint32_t providerExecuted) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        f->effect_graph_internal_image_transition_count += executed;
        // The difference is taken per call and then summed, so a call that executes more than it
        // declared does not cancel the elisions of another call.
        f->effect_graph_elided_image_transition_count += Elided(declared, executed);
        f->effect_provider_private_image_transition_count += providerExecuted;
        f->effect_provider_private_elided_image_transition_count += Elided(providerDeclared, providerExecuted);
    }
}

// The summary is copied over the record, not added, so the last one in the frame stands. The
// outcome indices below must follow the order in which the ledger fills its array.
void WexorVulkanDiagnostics::RecordEffectGeometryProvider(const Wexor::EffectGeometryProviderExecutionSummary& s) {
    WexorVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) {
        return;
    }
    // The ledger keeps the outcomes executed, reused, skipped and failed as one array, and counts the
    // capability refusals (input unavailable) apart from the other schedule refusals.
    f->effect_geometry_provider_declared = s.valid != 0;
    f->effect_geometry_provider_stage = s.stage;
    f->effect_geometry_source_inspection_count = s.inspections;
    f->effect_geometry_source_published_count = s.acceptedSources;
    f->effect_geometry_declared_boundary_invocation_count = s.invocations;
    f->effect_geometry_fallback_invocation_count = s.kindOneInvocations;
    f->effect_geometry_executed_count = s.outcomes[0];
    f->effect_geometry_reused_count = s.outcomes[1];
    f->effect_geometry_skipped_count = s.outcomes[2];
    f->effect_geometry_failed_count = s.outcomes[3];
    f->effect_geometry_input_unavailable_count = s.capabilityRejections;
    f->effect_geometry_schedule_rejected_count = s.otherRejections;
}

// Merges one run of the display effect graph into the frame. Counts add up over all runs, while
// the masks become the union of the passes seen in any of them.
void WexorVulkanDiagnostics::RecordDisplayEffectGraphExecution(const Wexor::DisplayEffectExecutionSummary& s) {
    WexorVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) {
        return;
    }
    Count(f->display_effect_graph_invocation_count);
    f->display_effect_graph_declared_pass_count += s.declaredPassCount;
    f->display_effect_graph_executed_pass_count += s.executedPassCount;
    f->display_effect_graph_reused_pass_count += s.reusedPassCount;
    f->display_effect_graph_fused_pass_count += s.fusedPassCount;
    f->display_effect_graph_skipped_pass_count += s.skippedPassCount;
    f->display_effect_graph_failed_pass_count += s.failedPassCount;
    f->display_effect_graph_unresolved_pass_count += s.unresolvedPassCount;
    f->display_effect_graph_active_binding_count += s.activeBindingCount;
    f->display_effect_graph_undeclared_record_count += s.undeclaredRecordCount;
    f->display_effect_graph_duplicate_record_count += s.duplicateRecordCount;
    // Masks 0b011 and 0b110 merge to 0b111 while their counts add to 4, so a count may exceed the
    // number of set bits. After two different runs, one pass can have its bit in both the executed
    // and the skipped mask.
    f->display_effect_graph_declared_pass_mask |= s.declaredPassMask;
    f->display_effect_graph_executed_pass_mask |= s.executedPassMask;
    f->display_effect_graph_reused_pass_mask |= s.reusedPassMask;
    f->display_effect_graph_fused_pass_mask |= s.fusedPassMask;
    f->display_effect_graph_skipped_pass_mask |= s.skippedPassMask;
    f->display_effect_graph_failed_pass_mask |= s.failedPassMask;
    f->display_effect_graph_unresolved_pass_mask |= s.unresolvedPassMask;
}

// Follows the same merge as the execution summary: read counts are summed and the missing mask is
// a union. The fallback count tells in how many validations the fallback binding was reported.
void WexorVulkanDiagnostics::RecordDisplayEffectGraphBindings(const Wexor::EffectResourceBindingValidation& reads,
                                                              bool bindingFallback) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        f->display_effect_graph_declared_read_count += reads.declaredReadCount;
        f->display_effect_graph_resolved_read_count += reads.resolvedReadCount;
        f->display_effect_graph_missing_read_count += reads.missingReadCount;
        f->display_effect_graph_missing_read_mask |= reads.missingMask;
        CountIf(f->display_effect_graph_binding_fallback_count, bindingFallback);
    }
}

// Sums the resource classes of each plan over the frame. Two plans that share a resource each add
// it, so these are plan entries and not distinct resources.
void WexorVulkanDiagnostics::RecordDisplayEffectPhysicalPlan(const Wexor::EffectPhysicalPlanSummary& s) {
    WexorVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) {
        return;
    }
    Count(f->display_effect_physical_plan_invocation_count);
    // Both tests are needed: 12 declared, 11 resolved and 0 missing has nothing reported missing
    // but is still not complete.
    CountIf(f->display_effect_physical_plan_complete_count, s.missing == 0 && s.resolved == s.declared);
    f->display_effect_physical_declared_resource_count += s.declared;
    f->display_effect_physical_resolved_resource_count += s.resolved;
    f->display_effect_physical_missing_resource_count += s.missing;
    f->display_effect_physical_missing_resource_mask |= s.missingMask;
    f->display_effect_physical_semantic_resource_count += s.semantic;
    f->display_effect_physical_external_image_resource_count += s.externalImages;
    f->display_effect_physical_native_attachment_resource_count += s.nativeAttachments;
    f->display_effect_physical_transient_image_resource_count += s.transientImages;
    f->display_effect_physical_temporal_history_resource_count += s.temporalHistories;
    f->display_effect_physical_image_count += s.images;
    f->display_effect_physical_alias_eligible_resource_count += s.aliasEligible;
    f->display_effect_physical_alias_slot_count += s.aliasSlots;
    f->display_effect_physical_alias_opportunity_count += s.aliasOpportunities;
    // A peak belongs to one plan and cannot be added: plans peaking at 4 and 6 give 6, where a sum
    // would claim 10 live at once.
    Max(f->display_effect_physical_peak_live_transient_count, s.peakLiveTransient);
}

// The plan's figures are added whether or not the arena was configured, so resource and slot
// counts show what was planned. Use the configured count and the allocated slots to see what was
// set up.
void WexorVulkanDiagnostics::RecordEffectTransientImageArena(const Wexor::EffectTransientAllocationSummary& s,
                                                             bool configured, std::uint32_t allocatedSlots,
                                                             bool reusedConfiguration) {
    WexorVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) {
        return;
    }
    Count(f->effect_transient_arena_invocation_count);
    CountIf(f->effect_transient_arena_configured_count, configured);
    f->effect_transient_arena_resource_count += s.placed;
    f->effect_transient_arena_physical_slot_count += s.physicalSlots;
    f->effect_transient_arena_alias_opportunity_count += s.aliasOpportunities;
    // Kept as a maximum for the same reason as the physical plan's peak.
    Max(f->effect_transient_arena_peak_live_resource_count, s.peakLive);
    f->effect_transient_arena_allocated_slot_count += allocatedSlots;
    CountIf(f->effect_transient_arena_reused_configuration_count, reusedConfiguration);
}

// One call is one rendered shadow pass. Casters are summed over the passes, so an object drawn in
// two of them counts as two.
void WexorVulkanDiagnostics::RecordNriDirectionalShadow(std::uint32_t casters, bool nativeLight,
                                                        std::uint32_t alphaCasterDraws) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Count(f->nri_directional_shadow_pass_count);
        f->nri_directional_shadow_caster_count += casters;
        f->nri_directional_shadow_alpha_caster_draw_count += alphaCasterDraws;
        Or(f->nri_directional_shadow_native_light, nativeLight);
    }
}

// Counts tries, apart from the passes counted by RecordNriDirectionalShadow; the gap between the
// two shows tries that recorded no pass. The maxima keep the largest queue seen and the highest
// stage number, so a later try that stops at a lower stage does not hide an earlier one that got
// further.
void WexorVulkanDiagnostics::RecordNriDirectionalShadowAttempt(std::uint32_t queuedCasters,
                                                               std::uint32_t queuedNativeLights,
                                                               std::uint32_t executionStage) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Count(f->nri_directional_shadow_attempt_count);
        Max(f->nri_directional_shadow_queued_caster_count, queuedCasters);
        Max(f->nri_directional_shadow_queued_native_light_count, queuedNativeLights);
        Max(f->nri_directional_shadow_execution_stage, executionStage);
    }
}

// Keeps the largest candidate and cluster counts of the frame together with one direction. The
// counts are merged on their own, so they may come from another call than the direction.
void WexorVulkanDiagnostics::RecordNriDirectionalShadowLightSelection(std::uint32_t candidates, std::uint32_t clusters,
                                                                      float geometryWeight, float directionX,
                                                                      float directionY, float directionZ) {
    WexorVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) {
        return;
    }
    Max(f->nri_directional_shadow_light_candidate_count, candidates);
    Max(f->nri_directional_shadow_light_cluster_count, clusters);
    // The strongest light; a later light of equal weight wins, a NaN weight never does.
    if (geometryWeight >= f->nri_directional_shadow_light_geometry_weight) {
        // Weight and direction are replaced together, which keeps the stored direction that of the
        // stored weight. Once 0.9 is held, a call with 0.6 leaves all four fields alone.
        f->nri_directional_shadow_light_geometry_weight = geometryWeight;
        f->nri_directional_shadow_light_direction_x = directionX;
        f->nri_directional_shadow_light_direction_y = directionY;
        f->nri_directional_shadow_light_direction_z = directionZ;
    }
}

// Everything here is summed over the calls of a frame, the atlas size included: two calls passing
// 1000 bytes each record 2000. updatedPages comes from the caller and not from the cache's
// statistics.
void WexorVulkanDiagnostics::RecordNriVirtualShadowPages(const RendererDuomar::VirtualShadowPageStatistics& s,
                                                         std::uint32_t updatedPages, std::uint64_t atlasBytes) {
    WexorVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) {
        return;
    }
    // The cache names its counts by what it did: cells considered are the pages requested, pages given a
    // tile are resident, pages still current are reused.
    f->nri_vsm_requested_pages += s.considered;
    f->nri_vsm_resident_pages += s.mapped;
    f->nri_vsm_reused_pages += s.upToDate;
    f->nri_vsm_static_updated_pages += s.staticUpdated;
    f->nri_vsm_static_reused_pages += s.staticReused;
    f->nri_vsm_empty_pages += s.empty;
    f->nri_vsm_evicted_pages += s.evicted;
    f->nri_vsm_unmapped_pages += s.unmapped;
    f->nri_vsm_pending_pages += s.pending;
    f->nri_vsm_updated_pages += updatedPages;
    f->nri_vsm_atlas_bytes += atlasBytes;
}

// Part of the record describes one chosen call and part is summed over all calls. The direction is
// passed as a reference to an array of three, so a shorter array does not compile.
void WexorVulkanDiagnostics::RecordNriVirtualShadowKeyframes(std::uint32_t displayedLayouts, float weight,
                                                             std::uint32_t constructionPages,
                                                             std::uint32_t constructionBudget, bool cut, bool rotation,
                                                             const float (&direction)[3], float lagDegrees,
                                                             bool unboundedConstruction) {
    WexorVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) {
        return;
    }
    // The call with the most displayed layouts supplies weight, lag and direction as one set, and
    // a tie goes to the later call. Layout counts of 1, 2 and 1 leave the values of the second
    // call.
    if (displayedLayouts >= f->nri_vsm_keyframe_displayed_layouts) {
        f->nri_vsm_keyframe_displayed_layouts = displayedLayouts;
        f->nri_vsm_keyframe_weight = weight;
        f->nri_vsm_keyframe_lag_degrees = lagDegrees;
        f->nri_vsm_keyframe_direction_x = direction[0];
        f->nri_vsm_keyframe_direction_y = direction[1];
        f->nri_vsm_keyframe_direction_z = direction[2];
    }
    // Added for every call, including one whose layouts lost the comparison above, so pages and
    // budget stay comparable with each other.
    f->nri_vsm_keyframe_construction_pages += constructionPages;
    f->nri_vsm_keyframe_construction_budget += constructionBudget;
    CountIf(f->nri_vsm_keyframe_cuts, cut);
    CountIf(f->nri_vsm_keyframe_rotations, rotation);
    CountIf(f->nri_vsm_keyframe_unbounded_constructions, unboundedConstruction);
}

// Sorts one receiver draw by its lighting state. Five of the states count for eligible draws
// alone, so none of them can exceed the eligible count. They are separate flags and may overlap,
// so they need not add up to it.
void WexorVulkanDiagnostics::RecordNriDirectionalShadowReceiverInFrame(bool eligible, bool lightingAvailable,
                                                                       bool lightingEnabled, bool ambientOnly,
                                                                       bool directUnmatched, bool directMatched,
                                                                       bool historyBound) {
    WexorVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) {
        return;
    }
    CountIf(f->nri_directional_shadow_receiver_eligible_draw_count, eligible);
    CountIf(f->nri_directional_shadow_receiver_lighting_available_draw_count, eligible && lightingAvailable);
    CountIf(f->nri_directional_shadow_receiver_lighting_enabled_draw_count, eligible && lightingEnabled);
    CountIf(f->nri_directional_shadow_receiver_ambient_only_draw_count, eligible && ambientOnly);
    CountIf(f->nri_directional_shadow_receiver_direct_unmatched_draw_count, eligible && directUnmatched);
    CountIf(f->nri_directional_shadow_receiver_direct_matched_draw_count, eligible && directMatched);
    // Not tied to eligibility, unlike the others, so this count may be larger than the eligible
    // one.
    CountIf(f->nri_directional_shadow_receiver_history_bound_draw_count, historyBound);
}

// Same bookkeeping as the effect graph's transitions but in fields of its own: 6 declared and 4
// executed adds 4 transitions and 2 elided ones.
void WexorVulkanDiagnostics::RecordNriDirectionalShadowGraphTransitions(std::uint32_t declared,
                                                                        std::uint32_t executed) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        f->nri_directional_shadow_graph_image_transition_count += executed;
        f->nri_directional_shadow_graph_elided_image_transition_count += Elided(declared, executed);
    }
}

// Authorized plus rejected equals the boundary count. Duplicate and surface end are extra marks
// that can fall on either outcome, so they must not be added to that sum.
void WexorVulkanDiagnostics::RecordNriDirectionalShadowSchedule(bool authorized, bool duplicate, bool surfaceEnd) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Count(f->nri_directional_shadow_schedule_boundary_count);
        Count(authorized ? f->nri_directional_shadow_schedule_authorized_count
                         : f->nri_directional_shadow_schedule_rejected_count);
        CountIf(f->nri_directional_shadow_schedule_duplicate_count, duplicate);
        CountIf(f->nri_directional_shadow_schedule_surface_end_count, surfaceEnd);
    }
}

// The two marks are independent: one prepared draw may be both a caster and transient, or neither,
// and still counts once as prepared.
void WexorVulkanDiagnostics::RecordNriDirectionalShadowPreparation(bool caster, bool transient) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Count(f->nri_directional_shadow_prepared_draw_count);
        CountIf(f->nri_directional_shadow_prepared_caster_count, caster);
        CountIf(f->nri_directional_shadow_prepared_transient_count, transient);
    }
}

// Each alpha candidate is either accepted or rejected, and neither result touches the prepared
// draw count, which has its own method.
void WexorVulkanDiagnostics::RecordNriDirectionalShadowPreparedAlpha(bool accepted) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Count(accepted ? f->nri_directional_shadow_prepared_alpha_caster_count
                       : f->nri_directional_shadow_prepared_alpha_rejected_count);
    }
}

void WexorVulkanDiagnostics::RecordNriDirectionalShadowPreparedReuse() {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Count(f->nri_directional_shadow_prepared_reuse_count);
    }
}

// The second count is a subset of the first; the difference is the number of prepared maps that
// were not ready before the opaque draws.
void WexorVulkanDiagnostics::RecordNriDirectionalShadowPreparedMap(bool beforeOpaque) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Count(f->nri_directional_shadow_prepared_map_count);
        CountIf(f->nri_directional_shadow_prepared_map_before_opaque_count, beforeOpaque);
    }
}

// An attempt and its candidate lights are counted even if nothing was rendered, while the
// remaining figures are taken from successful attempts. A call with 8 candidates and rendered
// false adds 1 attempt and 8 candidates and drops its other arguments.
void WexorVulkanDiagnostics::RecordNriPointShadowMap(bool rendered, std::uint32_t candidateLights, std::uint32_t lights,
                                                     std::uint32_t renderedLights, std::uint32_t casterDraws,
                                                     std::uint32_t alphaCasterDraws) {
    WexorVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) {
        return;
    }
    Count(f->nri_point_shadow_map_attempt_count);
    f->nri_point_shadow_candidate_light_count += candidateLights;
    if (rendered) {
        Count(f->nri_point_shadow_map_count);
        // Lights in the map and lights rendered for it are kept apart, so the record can show a
        // map in which some lights were not drawn again.
        f->nri_point_shadow_light_count += lights;
        f->nri_point_shadow_rendered_light_count += renderedLights;
        f->nri_point_shadow_caster_draw_count += casterDraws;
        f->nri_point_shadow_alpha_caster_draw_count += alphaCasterDraws;
    }
}

// The difference between the two counts is the number of receiver draws that ran without a point
// shadow map bound.
void WexorVulkanDiagnostics::RecordNriPointShadowReceiverInFrame(bool bound) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Count(f->nri_point_shadow_receiver_draw_count);
        CountIf(f->nri_point_shadow_receiver_bound_draw_count, bound);
    }
}

// The guide use is counted per pass but the ownership is a flag, so with mixed passes the record
// tells how many had a normal guide and not how many had an owned output.
void WexorVulkanDiagnostics::RecordAmbientOcclusionPass(bool outputNriOwned, bool normalGuide) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Count(f->ambient_occlusion_pass_count);
        Or(f->ambient_occlusion_output_nri_owned, outputNriOwned);
        CountIf(f->ambient_occlusion_normal_guide_pass_count, normalGuide);
    }
}

// Each guide draw used either the RGB guide or the fallback, so the two narrower counts add up to
// the first.
void WexorVulkanDiagnostics::RecordAmbientOcclusionAmbientGuideDraw(bool rgbGuide) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Count(f->ambient_occlusion_ambient_guide_draw_count);
        Count(rgbGuide ? f->ambient_occlusion_ambient_rgb_guide_draw_count
                       : f->ambient_occlusion_ambient_fallback_guide_draw_count);
    }
}

void WexorVulkanDiagnostics::RecordAmbientOcclusionAmbientComposite() {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Count(f->ambient_occlusion_ambient_composite_count);
    }
}

// Mip count and depth convention are those of the last pass. The flags gather over all passes, so
// they may stem from an earlier pass than the two numbers.
void WexorVulkanDiagnostics::RecordHiZPass(std::uint32_t mipCount, std::uint32_t depthConvention, bool outputOwned,
                                           bool computeOwned, bool barriersOwned) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Count(f->hiz_pass_count);
        f->hiz_mip_count = mipCount;
        f->hiz_depth_convention = depthConvention;
        Or(f->hiz_output_nri_owned, outputOwned);
        Or(f->hiz_compute_nri_owned, computeOwned);
        Or(f->hiz_barriers_nri_owned, barriersOwned);
    }
}

// The debug view, like the wrapped flag, reflects the last reflection pass, while the three
// ownership flags hold for any pass of the frame.
void WexorVulkanDiagnostics::RecordHiZReflection(bool filtered, std::uint32_t debugView, bool wrapped,
                                                 bool outputsOwned, bool computeOwned, bool barriersOwned) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Count(f->hiz_reflection_count);
        CountIf(f->hiz_reflection_filter_count, filtered);
        f->reflection_debug_view = debugView;
        f->reflection_nri_wrapped = wrapped;  // the last call's, not or-ed
        Or(f->reflection_outputs_nri_owned, outputsOwned);
        Or(f->reflection_compute_nri_owned, computeOwned);
        Or(f->reflection_barriers_nri_owned, barriersOwned);
    }
}

// The four marks are taken as given and not checked against each other. A draw may carry several
// or none, so their sum says nothing about the number of candidates.
void WexorVulkanDiagnostics::RecordReflectionMaterialDraw(bool calibrated, bool profiled, bool noSpecularTev,
                                                          bool unsupported) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Count(f->reflection_material_candidate_draw_count);
        CountIf(f->reflection_material_calibrated_draw_count, calibrated);
        CountIf(f->reflection_material_profiled_draw_count, profiled);
        CountIf(f->reflection_material_no_specular_tev_draw_count, noSpecularTev);
        CountIf(f->reflection_material_unsupported_draw_count, unsupported);
    }
}

// Builds a small table of the textures used by reflection draws, one entry per texture, size and
// mapper slot. A draw either updates its entry, adds one, or is counted as overflow when the table
// is full.
void WexorVulkanDiagnostics::RecordReflectionTextureUsage(std::uint64_t textureHash, std::uint16_t width,
                                                          std::uint16_t height, std::uint8_t mapperSlot, bool profiled,
                                                          std::uint32_t ruleId, std::uint8_t profile,
                                                          float reflectivity, float roughness) {
    WexorVulkanFrameDiagnostics* f = Open();
    // Hash 0 stands for no texture here: the draw enters neither the table nor the overflow count.
    if (f == nullptr || textureHash == 0) {
        return;
    }
    // All four values form the key, so the same hash used in slots 0 and 1 makes two entries.
    for (WexorReflectionTextureUsageDiagnostics& usage : f->reflection_texture_usages) {
        if (usage.texture_hash == textureHash && usage.width == width && usage.height == height &&
            usage.mapper_slot == mapperSlot) {
            ++usage.draw_count;
            usage.profiled_draw_count += profiled ? 1 : 0;
            // Only a profiled draw brings rule and material values. An unprofiled draw of the same
            // texture leaves the stored ones alone; between profiled draws the last one wins.
            if (profiled) {
                usage.rule_id = ruleId;
                usage.profile = profile;
                usage.reflectivity = reflectivity;
                usage.roughness = roughness;
            }
            return;
        }
    }
    // Tested after the search, so textures already listed keep counting when the table is full.
    // The overflow counts draws and not textures: one unlisted texture drawn 10 times adds 10.
    if (f->reflection_texture_usages.size() >= kMaxReflectionTextureUsages) {
        Count(f->reflection_texture_usage_overflow_count);
        return;
    }
    WexorReflectionTextureUsageDiagnostics& usage = f->reflection_texture_usages.emplace_back();
    usage.texture_hash = textureHash;
    usage.width = width;
    usage.height = height;
    usage.mapper_slot = mapperSlot;
    usage.draw_count = 1;
    // Without a profile the entry keeps its default material values until a later profiled draw
    // finds it in the search above.
    if (profiled) {
        usage.profiled_draw_count = 1;
        usage.rule_id = ruleId;
        usage.profile = profile;
        usage.reflectivity = reflectivity;
        usage.roughness = roughness;
    }
}

// The source flag sticks like the ownership flags, so a frame that converted both sRGB and other
// sources reads as sRGB.
void WexorVulkanDiagnostics::RecordLinearWorkingColor(bool sourceSrgb, bool outputOwned, bool computeOwned,
                                                      bool barriersOwned) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Count(f->linear_working_color_count);
        Or(f->linear_working_color_source_srgb, sourceSrgb);
        Or(f->linear_working_color_output_nri_owned, outputOwned);
        Or(f->linear_working_color_compute_nri_owned, computeOwned);
        Or(f->linear_working_color_barriers_nri_owned, barriersOwned);
    }
}

// Valid history is counted, so it can be set against the number of runs; the other three facts say
// that it happened at least once.
void WexorVulkanDiagnostics::RecordFidelityFxSssr(bool wrapped, bool outputOwned, bool historyValid, bool linearInput) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Count(f->fidelityfx_sssr_count);
        CountIf(f->fidelityfx_sssr_history_valid_count, historyValid);
        Or(f->fidelityfx_sssr_nri_wrapped, wrapped);
        Or(f->fidelityfx_sssr_output_nri_owned, outputOwned);
        Or(f->fidelityfx_sssr_linear_input, linearInput);
    }
}

// A frame can fall back more than once. The count tells how often, but the text kept is the last
// reason alone.
void WexorVulkanDiagnostics::RecordFidelityFxSssrFallback(std::string reason) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Count(f->fidelityfx_sssr_fallback_count);
        f->fidelityfx_sssr_fallback_reason = std::move(reason);
    }
}

// The mip count is replaced by the last call. Profile updates are counted apart from the passes,
// so a pass that reused its profile adds to the first count and not to the second.
void WexorVulkanDiagnostics::RecordReflectionIbl(bool profileUpdate, bool picaDerived,
                                                 std::uint32_t environmentMipCount, bool environmentOwned,
                                                 bool brdfOwned, bool computeOwned, bool barriersOwned) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Count(f->reflection_ibl_count);
        CountIf(f->reflection_ibl_profile_update_count, profileUpdate);
        Or(f->reflection_ibl_pica_derived, picaDerived);
        f->reflection_ibl_environment_mip_count = environmentMipCount;
        Or(f->reflection_ibl_environment_nri_owned, environmentOwned);
        Or(f->reflection_ibl_brdf_nri_owned, brdfOwned);
        Or(f->reflection_ibl_compute_nri_owned, computeOwned);
        Or(f->reflection_ibl_barriers_nri_owned, barriersOwned);
    }
}

void WexorVulkanDiagnostics::RecordReflectionMaterialResolve(bool outputOwned, bool computeOwned, bool barriersOwned) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Count(f->reflection_material_resolve_count);
        Or(f->reflection_material_resolve_output_nri_owned, outputOwned);
        Or(f->reflection_material_resolve_compute_nri_owned, computeOwned);
        Or(f->reflection_material_resolve_barriers_nri_owned, barriersOwned);
    }
}

// One call stands for a complete run of the three stages, so the four counters rise together.
// Calling it for a single stage would overstate the others.
void WexorVulkanDiagnostics::RecordSmaa1x(bool outputsOwned, bool lookupsOwned, bool computeOwned, bool barriersOwned,
                                          bool lookupUploadOwned) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Count(f->smaa_1x_pass_count);
        Count(f->smaa_edge_pass_count);
        Count(f->smaa_blend_weight_pass_count);
        Count(f->smaa_neighborhood_pass_count);
        Or(f->smaa_outputs_nri_owned, outputsOwned);
        Or(f->smaa_lookups_nri_owned, lookupsOwned);
        Or(f->smaa_compute_nri_owned, computeOwned);
        Or(f->smaa_barriers_nri_owned, barriersOwned);
        Or(f->smaa_lookup_upload_nri_owned, lookupUploadOwned);
    }
}

// The reason is stored on every call, valid or not, so a later prepare in the same frame replaces
// the reason of an earlier reset. The counts still show that the earlier one took place.
void WexorVulkanDiagnostics::RecordTemporalHistory(bool valid, bool cameraCut, std::uint32_t resetReason) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Count(f->temporal_prepare_count);
        CountIf(f->temporal_valid_count, valid);
        CountIf(f->temporal_camera_cut_count, cameraCut);
        f->temporal_reset_reason = resetReason;
    }
}

// A pass that did not run is ignored completely, so its history and ownership arguments cannot
// mark the frame.
void WexorVulkanDiagnostics::RecordMotionVectors(bool ran, bool historyValid, bool wrapped, bool outputsOwned,
                                                 bool computeOwned, bool barriersOwned) {
    WexorVulkanFrameDiagnostics* f = Open();
    if (f == nullptr || !ran) {
        return;
    }
    Count(f->motion_vector_pass_count);
    CountIf(f->motion_history_valid_count, historyValid);
    Or(f->motion_nri_wrapped, wrapped);
    Or(f->motion_outputs_nri_owned, outputsOwned);
    Or(f->motion_compute_nri_owned, computeOwned);
    Or(f->motion_barriers_nri_owned, barriersOwned);
}

// Uses the same gate as the motion vector pass: with ran false nothing changes, so the valid
// history count cannot exceed the pass count.
void WexorVulkanDiagnostics::RecordTemporalAa(bool ran, bool historyValid, bool wrapped, bool historyOwned,
                                              bool computeOwned, bool barriersOwned) {
    WexorVulkanFrameDiagnostics* f = Open();
    if (f == nullptr || !ran) {
        return;
    }
    Count(f->temporal_aa_pass_count);
    CountIf(f->temporal_aa_history_valid_count, historyValid);
    Or(f->temporal_aa_nri_wrapped, wrapped);
    Or(f->temporal_aa_history_nri_owned, historyOwned);
    Or(f->temporal_aa_compute_nri_owned, computeOwned);
    Or(f->temporal_aa_barriers_nri_owned, barriersOwned);
}

void WexorVulkanDiagnostics::RecordSceneCompositePass(bool outputOwned, bool computeOwned, bool barriersOwned) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Count(f->scene_composite_pass_count);
        Or(f->scene_composite_output_nri_owned, outputOwned);
        Or(f->scene_composite_compute_nri_owned, computeOwned);
        Or(f->scene_composite_barriers_nri_owned, barriersOwned);
    }
}

// A valid history without a pass is not counted, which keeps the second count a subset of the
// first.
void WexorVulkanDiagnostics::RecordMxaoTemporal(bool ran, bool historyValid) {
    WexorVulkanFrameDiagnostics* f = Open();
    if (f != nullptr && ran) {
        Count(f->mxao_temporal_pass_count);
        CountIf(f->mxao_temporal_history_valid_count, historyValid);
    }
}

// The two flags are recorded separately, so a call with both false leaves the record unchanged and
// does not show that the step was considered.
void WexorVulkanDiagnostics::RecordBeforeUiAntiAliasing(bool applied, bool unavailable) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        CountIf(f->before_ui_anti_aliasing_count, applied);
        CountIf(f->before_ui_anti_aliasing_unavailable_count, unavailable);
    }
}

// The sizes are stored even when nothing was dispatched. Filled-in sizes therefore do not prove
// that the upscaler ran; the pass count and the dispatched flag do.
void WexorVulkanDiagnostics::RecordNisUpscale(bool dispatched, std::uint32_t inputWidth, std::uint32_t inputHeight,
                                              std::uint32_t outputWidth, std::uint32_t outputHeight) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        CountIf(f->nis_upscale_pass_count, dispatched);
        f->nis_input_width = inputWidth;
        f->nis_input_height = inputHeight;
        f->nis_output_width = outputWidth;
        f->nis_output_height = outputHeight;
        Or(f->nis_nri_dispatched, dispatched);
    }
}

// Sizes follow the last call whether or not it dispatched, as for NIS.
void WexorVulkanDiagnostics::RecordFsrUpscale(bool dispatched, bool historyReset, std::uint32_t inputWidth,
                                              std::uint32_t inputHeight, std::uint32_t outputWidth,
                                              std::uint32_t outputHeight) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        CountIf(f->fsr_upscale_pass_count, dispatched);
        // A reset counts only with a dispatch: historyReset true and dispatched false leaves this
        // at its value, so resets never exceed passes.
        CountIf(f->fsr_history_reset_count, dispatched && historyReset);
        f->fsr_input_width = inputWidth;
        f->fsr_input_height = inputHeight;
        f->fsr_output_width = outputWidth;
        f->fsr_output_height = outputHeight;
        Or(f->fsr_nri_dispatched, dispatched);
    }
}

// Keeps the same rules as the FSR record, in separate fields: sizes on every call, passes and
// resets on a dispatch. A frame that tries one upscaler and then the other keeps the figures of
// both.
void WexorVulkanDiagnostics::RecordDlssUpscale(bool dispatched, bool historyReset, std::uint32_t inputWidth,
                                               std::uint32_t inputHeight, std::uint32_t outputWidth,
                                               std::uint32_t outputHeight) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        CountIf(f->dlss_upscale_pass_count, dispatched);
        CountIf(f->dlss_history_reset_count, dispatched && historyReset);
        f->dlss_input_width = inputWidth;
        f->dlss_input_height = inputHeight;
        f->dlss_output_width = outputWidth;
        f->dlss_output_height = outputHeight;
        Or(f->dlss_nri_dispatched, dispatched);
    }
}

// The guide size is stored also when no resampling was needed, so it is the size in use and not a
// sign of a resample.
void WexorVulkanDiagnostics::RecordUpscalerGuides(bool resampled, std::uint32_t guideWidth, std::uint32_t guideHeight) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        CountIf(f->upscaler_guide_resample_count, resampled);
        f->upscaler_guide_width = guideWidth;
        f->upscaler_guide_height = guideHeight;
    }
}

// Updates two lifetimes at once: provider state for the run and flags for the open frame. Several
// calls may report one frame, each adding the stages reached by then, because no flag is taken
// back by a later false.
void WexorVulkanDiagnostics::RecordD3d12NgxFrame(bool requested, bool contractReady, bool prepared, bool splitSubmitted,
                                                 bool queued, bool outputAcquired, std::uint64_t dispatchCount) {
    // The run-level part holds in every state of the sink.
    Or(ngxProvider_.frame_bridge_ready, contractReady);
    Or(ngxProvider_.frame_dispatch_requested, requested);
    // The caller passes a running total, so it is stored and not added; adding totals of 1, 2 and
    // 3 would report 6 dispatches instead of 3.
    ngxProvider_.frame_dispatch_count = dispatchCount;
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Or(f->d3d12_ngx_frame_requested, requested);
        Or(f->d3d12_ngx_frame_contract_ready, contractReady);
        Or(f->d3d12_ngx_frame_prepared, prepared);
        Or(f->d3d12_ngx_frame_split_submitted, splitSubmitted);
        Or(f->d3d12_ngx_frame_queued, queued);
        Or(f->d3d12_ngx_output_acquired, outputAcquired);
    }
}

// Ownership of an output that no upscaler wrote is disregarded, so the flags can become true only
// in a call where upscalerRan holds.
void WexorVulkanDiagnostics::RecordUpscalerOutputOwnership(bool upscalerRan, bool outputOwned, bool barriersOwned) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Or(f->upscaler_output_nri_owned, upscalerRan && outputOwned);
        Or(f->upscaler_barriers_nri_owned, upscalerRan && barriersOwned);
    }
}

// Fills two histograms, where the argument is the index of the bucket to raise.
void WexorVulkanDiagnostics::RecordTemporalCorrespondenceInFrame(std::uint32_t matchReason,
                                                                 std::uint32_t motionProvenance) {
    WexorVulkanFrameDiagnostics* f = Open();
    if (f == nullptr) {
        return;
    }
    // The array's own size is the limit, so a value beyond it is skipped instead of writing
    // outside the array. The two arguments are tested apart, and an unknown reason still lets a
    // valid provenance count.
    if (matchReason < f->temporal_match_reason_draw_counts.size()) {
        Count(f->temporal_match_reason_draw_counts[matchReason]);
    }
    if (motionProvenance < f->motion_provenance_draw_counts.size()) {
        Count(f->motion_provenance_draw_counts[motionProvenance]);
    }
}

// Every call counts as a jittered draw. The motion kinds are independent marks that may overlap or
// all be false, so they do not partition the total.
void WexorVulkanDiagnostics::RecordTemporalDrawInFrame(bool rigid, bool exact, bool deformed, bool repeatedIdentity) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Count(f->temporal_jitter_draw_count);
        CountIf(f->rigid_motion_draw_count, rigid);
        CountIf(f->exact_motion_draw_count, exact);
        CountIf(f->deformed_motion_draw_count, deformed);
        CountIf(f->repeated_identity_motion_draw_count, repeatedIdentity);
    }
}

void WexorVulkanDiagnostics::RecordReactiveWorldDraw() {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Count(f->reactive_world_draw_count);
    }
}

// The argument is a number of blades and not of draws: calls with 200 and 300 record 500.
void WexorVulkanDiagnostics::RecordGrassMotion(std::uint32_t blades) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        f->grass_motion_blade_count += blades;
    }
}

// Both marks are subsets of the guide draws and independent of each other, so relief may be
// applied to a draw whose guide is not typed.
void WexorVulkanDiagnostics::RecordNormalGuideDraw(bool typed, bool aoReliefApplied) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Count(f->normal_guide_draw_count);
        CountIf(f->typed_normal_guide_draw_count, typed);
        CountIf(f->ao_relief_applied_draw_count, aoReliefApplied);
    }
}

// Counts candidates and those with a texture. Whether relief was in fact applied is counted by
// RecordNormalGuideDraw.
void WexorVulkanDiagnostics::RecordAoReliefDrawInFrame(bool textured) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Count(f->ao_relief_candidate_draw_count);
        CountIf(f->ao_relief_texture_draw_count, textured);
    }
}

// The difference between the counts is the number of toon draws that were not marked as material
// toon.
void WexorVulkanDiagnostics::RecordToonDrawInFrame(bool materialToon) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Count(f->toon_draw_count);
        CountIf(f->pica_material_toon_draw_count, materialToon);
    }
}

void WexorVulkanDiagnostics::RecordOutlineOcclusionDraw() {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Count(f->outline_occlusion_draw_count);
    }
}

// The snapshot and the transfer may be reported in one call or in two; the counts come out the
// same.
void WexorVulkanDiagnostics::RecordSceneBeforeUi(bool snapshot, bool transfer) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        CountIf(f->scene_before_ui_snapshot_count, snapshot);
        CountIf(f->scene_before_ui_transfer_count, transfer);
    }
}

void WexorVulkanDiagnostics::RecordNativeUiOverlay() {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Count(f->native_ui_overlay_count);
    }
}

// Screen content is a subset of the draws that cover the whole target, so it is not to be added to
// the first count.
void WexorVulkanDiagnostics::RecordWholeTargetUiDraw(bool screenContent) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Count(f->whole_target_ui_draw_count);
        CountIf(f->screen_content_draw_count, screenContent);
    }
}

// The draw counts once however many bar rectangles it needed, and zero rectangles is a normal
// case: draws with 2 and 0 give 2 draws and 2 rectangles.
void WexorVulkanDiagnostics::RecordOwnPictureDraw(std::uint32_t barRectangles) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Count(f->own_picture_draw_count);
        f->picture_bar_rect_count += barRectangles;
    }
}

void WexorVulkanDiagnostics::RecordPictureOverlayDraw() {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Count(f->picture_overlay_draw_count);
    }
}

// A scanout that NRI does not own is left out entirely, so comparing this count with scanout_count
// shows how many went another way.
void WexorVulkanDiagnostics::RecordNriScanout(bool nriOwned, bool pipelineOwned, bool descriptorsOwned,
                                              bool scopeOwned) {
    WexorVulkanFrameDiagnostics* f = Open();
    if (f != nullptr && nriOwned) {
        Count(f->nri_scanout_count);
        Or(f->nri_scanout_pipeline_owned, pipelineOwned);
        Or(f->nri_scanout_descriptors_owned, descriptorsOwned);
        Or(f->nri_scanout_scope_owned, scopeOwned);
    }
}

// The encode count is a subset of the linear scanouts; the rest were recorded without the sRGB
// encode.
void WexorVulkanDiagnostics::RecordLinearScanout(bool srgbEncode) {
    if (WexorVulkanFrameDiagnostics* f = Open()) {
        Count(f->linear_scanout_count);
        CountIf(f->linear_scanout_srgb_encode_count, srgbEncode);
    }
}

// A failed acquire or an empty swapchain is not recorded, so it cannot mark the swapchain as
// owned. The image count is a maximum because repeated acquires report the same swapchain: 3 and 3
// stay 3.
void WexorVulkanDiagnostics::RecordNriSwapchainAcquire(bool acquired, std::uint32_t imageCount,
                                                       bool synchronizationOwned, bool presentWorkerBypassed) {
    WexorVulkanFrameDiagnostics* f = Open();
    if (f == nullptr || !acquired || imageCount == 0) {
        return;
    }
    Count(f->nri_swapchain_acquire_count);
    Max(f->nri_swapchain_image_count, imageCount);
    f->nri_swapchain_owned = true;
    Or(f->nri_swapchain_synchronization_owned, synchronizationOwned);
    Or(f->nri_present_worker_bypassed, presentWorkerBypassed);
}

// Counted apart from the acquire, so an acquire without a present shows as a difference between
// the two counts. Either one marks the swapchain as owned, which covers a frame whose record holds
// only one of them.
void WexorVulkanDiagnostics::RecordNriSwapchainPresent(bool presented) {
    WexorVulkanFrameDiagnostics* f = Open();
    if (f != nullptr && presented) {
        Count(f->nri_swapchain_present_count);
        f->nri_swapchain_owned = true;
    }
}

}  // namespace Frelk

/*
 * Expands two X-macro tables into plain data structs, so that each table row becomes one
 * zero-initialised member at the same position. The per-draw CPU costs are gathered into one
 * struct, which the frame record then holds as its native_pica_cpu member beside counters, flags,
 * sizes and a list of reflection textures. Both table macros stay defined after the include, so
 * other code can pass its own X and generate a matching statement for each row. The structs hold
 * data and do no locking, so code that fills a record on one thread and reads it on another has to
 * arrange the hand-over itself. The only logic is the frame record's constructor, which replaces
 * two zero defaults.
 */
#pragma once
// The record of one rendered frame the renderer diagnostics keep, and the CPU cost of native geometry
// placement it sums. Both come from one field table each, so the record, its JSON form and the tests'
// key list can never disagree about a name, a type or the order.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "frelk/backends/vulkan/diagnostics/WexorVulkanGpuTimings.h"

namespace Frelk {

// How a field is written in the diagnostics file.
enum class WexorVulkanJsonKind : std::uint8_t { Unsigned, Bool, Number, String, Object, Array };

// X(name, type, kind, verb of RecordNativePicaCpuTimings: Add or Max)
#define WEXOR_VULKAN_NATIVE_PICA_CPU_FIELDS(X)                        \
    X(draw_count, std::uint32_t, Unsigned, Add)                       \
    X(total_ms, double, Number, Add)                                  \
    X(shader_variant_ms, double, Number, Add)                         \
    X(shader_variant_cache_hits, std::uint32_t, Unsigned, Add)        \
    X(shader_variant_cache_misses, std::uint32_t, Unsigned, Add)      \
    X(shader_variant_cache_entries, std::uint32_t, Unsigned, Max)     \
    X(shader_cache_ms, double, Number, Add)                           \
    X(texture_ms, double, Number, Add)                                \
    X(draw_state_ms, double, Number, Add)                             \
    X(grass_surface_ms, double, Number, Add)                          \
    X(scene_state_ms, double, Number, Add)                            \
    X(render_target_state_ms, double, Number, Add)                    \
    X(directional_shadow_ms, double, Number, Add)                     \
    X(grass_render_ms, double, Number, Add)                           \
    X(reflection_environment_ms, double, Number, Add)                 \
    X(temporal_state_ms, double, Number, Add)                         \
    X(pipeline_ms, double, Number, Add)                               \
    X(pipeline_lookup_hits, std::uint32_t, Unsigned, Add)             \
    X(pipeline_creations, std::uint32_t, Unsigned, Add)               \
    X(pipeline_entries, std::uint32_t, Unsigned, Max)                 \
    X(upload_ms, double, Number, Add)                                 \
    X(descriptor_ms, double, Number, Add)                             \
    X(command_ms, double, Number, Add)                                \
    X(geometry_registry_hits, std::uint32_t, Unsigned, Add)           \
    X(geometry_registry_misses, std::uint32_t, Unsigned, Add)         \
    X(geometry_dynamic_builds, std::uint32_t, Unsigned, Add)          \
    X(geometry_registry_entries, std::uint32_t, Unsigned, Max)        \
    X(geometry_persistent_draws, std::uint32_t, Unsigned, Add)        \
    X(geometry_transient_draws, std::uint32_t, Unsigned, Add)         \
    X(geometry_persistent_upload_bytes, std::uint64_t, Unsigned, Add) \
    X(geometry_transient_upload_bytes, std::uint64_t, Unsigned, Add)

// The CPU cost of placing native PICA geometry: one per draw from the draw path, summed per frame.
struct WexorVulkanNativePicaCpuTimings {
// Uses two of the four row arguments and drops kind and verb, so X(upload_ms, double, Number, Add)
// becomes "double upload_ms{};". A wrong kind or verb therefore still compiles here and shows only
// where another expansion uses it. The empty braces matter: zero is the neutral start for both
// verbs, since 0 + x gives x, and the maximum of 0 and a non-negative x is x. Without them a local
// record would start with indeterminate numbers, and the first draw would be added to garbage.
#define WEXOR_VULKAN_DECLARE_CPU_FIELD(name, type, kind, verb) type name{};
    // Row order becomes member order, so inserting a row in the middle shifts the meaning of any
    // positional brace list. The verb follows from what a row measures. Times, hits and bytes
    // belong to one draw and add up, while the three entries rows give the size of something that
    // outlives the draw and take Max. Two draws reporting 40 and then 42 pipeline_entries give 42;
    // adding would give 82 and count the same entries twice. Work out averages and hit rates from
    // the sums, and check the divisor first, because a frame without such draws leaves draw_count
    // at 0.
    WEXOR_VULKAN_NATIVE_PICA_CPU_FIELDS(WEXOR_VULKAN_DECLARE_CPU_FIELD)
#undef WEXOR_VULKAN_DECLARE_CPU_FIELD
};

// One distinct reflection texture of a frame; the first four fields identify it.
struct WexorReflectionTextureUsageDiagnostics {
    // First part of the identity, and not enough alone: one hash seen at two sizes or in two
    // mapper slots makes separate entries. It uses the full 64 bits, so a JSON reader that keeps
    // numbers as doubles can round it. Doubles hold every integer exactly only up to
    // 9007199254740992, and 9007199254740993 would come back as that same value. Compare hashes
    // inside the program, or read the file with a parser that keeps 64-bit integers.
    std::uint64_t texture_hash = 0;
    // Sixteen bits hold sizes up to 65535. A wider integer assigned here is reduced modulo 65536,
    // so 65536 would be stored as 0 and 65600 as 64, which could make two different textures look
    // like one entry. Brace initialisation from a non-constant wider integer is rejected as
    // narrowing, so a cast is needed there, and the range has to be known before casting.
    std::uint16_t width = 0;
    // Kept apart from width instead of being folded into an area, because 64 by 128 and 128 by 64
    // have the same area but are different identities. The 16-bit range limit of width applies
    // here too.
    std::uint16_t height = 0;
    // Last part of the identity: the same texture used through slot 0 and slot 1 gives two
    // entries, each with its own counts. Match entries field by field. On common ABIs three
    // padding bytes follow this member so that draw_count is aligned, and a memcmp or a hash over
    // the raw bytes would read them although their content is unspecified. The type is also a
    // character type on usual platforms, so a C++ stream prints it as a character unless it is
    // widened first, for example to unsigned int.
    std::uint8_t mapper_slot = 0;
    // Accumulated data begins here and is not part of the key. Including it in a lookup would stop
    // an entry from matching as soon as its count changed: after one draw the stored 1 would no
    // longer equal the 0 of a fresh key. A brace list with only the four identity values leaves
    // this member and the ones below at their defaults, so an entry created that way has to have
    // its first draw counted explicitly.
    std::uint32_t draw_count = 0;
    // Independent of draw_count as far as the type is concerned, so the two must be updated
    // together if they are to be compared. Both are unsigned. If this one were ever the larger,
    // subtracting it would wrap instead of going negative: 3 minus 5 gives 4294967294. Compare
    // before subtracting when working out how many draws had no profile.
    std::uint32_t profiled_draw_count = 0;
    // Zero is the initial value, so a reader can't tell from this member alone whether 0 was
    // stored or nothing was ever written. The entry holds one rule, not one per draw. If draws
    // with the same identity carried different rules, a single value could not show that, and a
    // later assignment would replace the earlier one.
    std::uint32_t rule_id = 0;
    // Holds 0 to 255, with larger integers reduced modulo 256 on assignment, so 256 would turn
    // into 0 and look like the initial value. As with mapper_slot, widen it before sending it to a
    // stream: the value 65 would otherwise appear as the letter A on an ASCII platform. Padding
    // normally follows here too, because the next member is a float.
    std::uint8_t profile = 0;
    // Starts at 0, so an entry that never receives material values reports no reflectivity instead
    // of a made-up strength. Nothing in the struct clamps it. Keep the stored value finite, since
    // JSON has no notation for NaN or infinity and one such number can make the whole text
    // unreadable to a strict parser.
    float reflectivity = 0.0f;
    // The one member here whose default isn't zero. By the usual convention 1 is fully rough and 0
    // a perfect mirror, so a zeroed entry would claim the sharpest possible reflection for a
    // texture nobody described. The initialiser applies to an entry made with empty braces and to
    // one whose brace list stops earlier: listing only hash, 64, 64 and 1 still leaves roughness
    // at 1. Clearing an entry with memset would lose this, so assign a fresh value instead.
    float roughness = 1.0f;
};

using WexorReflectionTextureUsageList = std::vector<WexorReflectionTextureUsageDiagnostics>;
// Indexed by motion provenance 0 to 3 and by temporal match reason 0 to 10.
using WexorMotionProvenanceDrawCounts = std::array<std::uint32_t, 4>;
using WexorTemporalMatchReasonDrawCounts = std::array<std::uint32_t, 11>;

// X(group, name, type, kind): every field of the frame record in order, named by its JSON key.
#define WEXOR_VULKAN_FRAME_FIELDS(X)                                                              \
    X(1, frame_index, std::uint64_t, Unsigned)                                                    \
    X(1, cpu_frame_ms, double, Number)                                                            \
    X(2, gpu, WexorVulkanGpuTimings, Object)                                                      \
    X(3, vulkan_adapter_count, std::uint32_t, Unsigned)                                           \
    X(3, vulkan_adapter_index, std::uint32_t, Unsigned)                                           \
    X(3, vulkan_adapter_vendor_id, std::uint32_t, Unsigned)                                       \
    X(3, vulkan_adapter_device_id, std::uint32_t, Unsigned)                                       \
    X(3, vulkan_graphics_queue_family, std::uint32_t, Unsigned)                                   \
    X(3, vulkan_present_queue_family, std::uint32_t, Unsigned)                                    \
    X(3, vulkan_graphics_queue_count, std::uint32_t, Unsigned)                                    \
    X(3, vulkan_requested_graphics_queue_count, std::uint32_t, Unsigned)                          \
    X(3, vulkan_present_queue_index, std::uint32_t, Unsigned)                                     \
    X(3, vulkan_async_present_supported, bool, Bool)                                              \
    X(3, nri_swapchain_queue_eligible, bool, Bool)                                                \
    X(3, nri_swapchain_fallback_reason, std::uint32_t, Unsigned)                                  \
    X(3, nri_swapchain_fallback_detail, std::string, String)                                      \
    X(4, vulkan_validation_enabled, bool, Bool)                                                   \
    X(4, vulkan_validation_info_count, std::uint64_t, Unsigned)                                   \
    X(4, vulkan_validation_warning_count, std::uint64_t, Unsigned)                                \
    X(4, vulkan_validation_error_count, std::uint64_t, Unsigned)                                  \
    X(4, nri_validation_enabled, bool, Bool)                                                      \
    X(4, nri_validation_info_count, std::uint64_t, Unsigned)                                      \
    X(4, nri_validation_warning_count, std::uint64_t, Unsigned)                                   \
    X(4, nri_validation_error_count, std::uint64_t, Unsigned)                                     \
    X(5, native_pica_draw_count, std::uint32_t, Unsigned)                                         \
    X(5, native_pica_alpha_test_draw_count, std::uint32_t, Unsigned)                              \
    X(5, native_pica_alpha_to_coverage_draw_count, std::uint32_t, Unsigned)                       \
    X(5, native_pica_vertex_count, std::uint64_t, Unsigned)                                       \
    X(5, native_pica_indexed_draw_count, std::uint32_t, Unsigned)                                 \
    X(5, pica_native_fidelity_profile, bool, Bool)                                                \
    X(5, pica_color_attachment_count, std::uint32_t, Unsigned)                                    \
    X(5, pica_auxiliary_output_mask, std::uint32_t, Unsigned)                                     \
    X(6, effect_graph_pass_count, std::uint32_t, Unsigned)                                        \
    X(6, effect_graph_resource_count, std::uint32_t, Unsigned)                                    \
    X(6, effect_graph_declared_binding_count, std::uint32_t, Unsigned)                            \
    X(6, effect_graph_declared_barrier_count, std::uint32_t, Unsigned)                            \
    X(6, effect_graph_guide_image_barrier_count, std::uint32_t, Unsigned)                         \
    X(6, effect_graph_internal_image_transition_count, std::uint32_t, Unsigned)                   \
    X(6, effect_graph_elided_image_transition_count, std::uint32_t, Unsigned)                     \
    X(6, effect_provider_private_image_transition_count, std::uint32_t, Unsigned)                 \
    X(6, effect_provider_private_elided_image_transition_count, std::uint32_t, Unsigned)          \
    X(7, effect_geometry_provider_declared, bool, Bool)                                           \
    X(7, effect_geometry_provider_stage, std::uint32_t, Unsigned)                                 \
    X(7, effect_geometry_source_inspection_count, std::uint32_t, Unsigned)                        \
    X(7, effect_geometry_source_published_count, std::uint32_t, Unsigned)                         \
    X(7, effect_geometry_declared_boundary_invocation_count, std::uint32_t, Unsigned)             \
    X(7, effect_geometry_fallback_invocation_count, std::uint32_t, Unsigned)                      \
    X(7, effect_geometry_executed_count, std::uint32_t, Unsigned)                                 \
    X(7, effect_geometry_reused_count, std::uint32_t, Unsigned)                                   \
    X(7, effect_geometry_skipped_count, std::uint32_t, Unsigned)                                  \
    X(7, effect_geometry_failed_count, std::uint32_t, Unsigned)                                   \
    X(7, effect_geometry_input_unavailable_count, std::uint32_t, Unsigned)                        \
    X(7, effect_geometry_schedule_rejected_count, std::uint32_t, Unsigned)                        \
    X(8, display_effect_graph_invocation_count, std::uint32_t, Unsigned)                          \
    X(8, display_effect_graph_declared_pass_count, std::uint32_t, Unsigned)                       \
    X(8, display_effect_graph_executed_pass_count, std::uint32_t, Unsigned)                       \
    X(8, display_effect_graph_reused_pass_count, std::uint32_t, Unsigned)                         \
    X(8, display_effect_graph_fused_pass_count, std::uint32_t, Unsigned)                          \
    X(8, display_effect_graph_skipped_pass_count, std::uint32_t, Unsigned)                        \
    X(8, display_effect_graph_failed_pass_count, std::uint32_t, Unsigned)                         \
    X(8, display_effect_graph_unresolved_pass_count, std::uint32_t, Unsigned)                     \
    X(8, display_effect_graph_active_binding_count, std::uint32_t, Unsigned)                      \
    X(8, display_effect_graph_undeclared_record_count, std::uint32_t, Unsigned)                   \
    X(8, display_effect_graph_duplicate_record_count, std::uint32_t, Unsigned)                    \
    X(8, display_effect_graph_declared_pass_mask, std::uint32_t, Unsigned)                        \
    X(8, display_effect_graph_executed_pass_mask, std::uint32_t, Unsigned)                        \
    X(8, display_effect_graph_reused_pass_mask, std::uint32_t, Unsigned)                          \
    X(8, display_effect_graph_fused_pass_mask, std::uint32_t, Unsigned)                           \
    X(8, display_effect_graph_skipped_pass_mask, std::uint32_t, Unsigned)                         \
    X(8, display_effect_graph_failed_pass_mask, std::uint32_t, Unsigned)                          \
    X(8, display_effect_graph_unresolved_pass_mask, std::uint32_t, Unsigned)                      \
    X(8, display_effect_graph_declared_read_count, std::uint32_t, Unsigned)                       \
    X(8, display_effect_graph_resolved_read_count, std::uint32_t, Unsigned)                       \
    X(8, display_effect_graph_missing_read_count, std::uint32_t, Unsigned)                        \
    X(8, display_effect_graph_missing_read_mask, std::uint64_t, Unsigned)                         \
    X(8, display_effect_graph_binding_fallback_count, std::uint32_t, Unsigned)                    \
    X(9, display_effect_physical_plan_invocation_count, std::uint32_t, Unsigned)                  \
    X(9, display_effect_physical_plan_complete_count, std::uint32_t, Unsigned)                    \
    X(9, display_effect_physical_declared_resource_count, std::uint32_t, Unsigned)                \
    X(9, display_effect_physical_resolved_resource_count, std::uint32_t, Unsigned)                \
    X(9, display_effect_physical_missing_resource_count, std::uint32_t, Unsigned)                 \
    X(9, display_effect_physical_missing_resource_mask, std::uint64_t, Unsigned)                  \
    X(9, display_effect_physical_semantic_resource_count, std::uint32_t, Unsigned)                \
    X(9, display_effect_physical_external_image_resource_count, std::uint32_t, Unsigned)          \
    X(9, display_effect_physical_native_attachment_resource_count, std::uint32_t, Unsigned)       \
    X(9, display_effect_physical_transient_image_resource_count, std::uint32_t, Unsigned)         \
    X(9, display_effect_physical_temporal_history_resource_count, std::uint32_t, Unsigned)        \
    X(9, display_effect_physical_image_count, std::uint32_t, Unsigned)                            \
    X(9, display_effect_physical_alias_eligible_resource_count, std::uint32_t, Unsigned)          \
    X(9, display_effect_physical_alias_slot_count, std::uint32_t, Unsigned)                       \
    X(9, display_effect_physical_alias_opportunity_count, std::uint32_t, Unsigned)                \
    X(9, display_effect_physical_peak_live_transient_count, std::uint32_t, Unsigned)              \
    X(10, effect_transient_arena_invocation_count, std::uint32_t, Unsigned)                       \
    X(10, effect_transient_arena_configured_count, std::uint32_t, Unsigned)                       \
    X(10, effect_transient_arena_resource_count, std::uint32_t, Unsigned)                         \
    X(10, effect_transient_arena_physical_slot_count, std::uint32_t, Unsigned)                    \
    X(10, effect_transient_arena_alias_opportunity_count, std::uint32_t, Unsigned)                \
    X(10, effect_transient_arena_peak_live_resource_count, std::uint32_t, Unsigned)               \
    X(10, effect_transient_arena_allocated_slot_count, std::uint32_t, Unsigned)                   \
    X(10, effect_transient_arena_reused_configuration_count, std::uint32_t, Unsigned)             \
    X(11, pica_canonical_shader_draw_count, std::uint32_t, Unsigned)                              \
    X(11, pica_instrumented_shader_draw_count, std::uint32_t, Unsigned)                           \
    X(11, pica_shader_instrumentation_requested_draw_count, std::uint32_t, Unsigned)              \
    X(11, pica_direct_fragment_hook_draw_count, std::uint32_t, Unsigned)                          \
    X(11, pica_legacy_fragment_hook_analysis_draw_count, std::uint32_t, Unsigned)                 \
    X(11, pica_direct_temporal_vertex_program_draw_count, std::uint32_t, Unsigned)                \
    X(11, pica_legacy_temporal_vertex_analysis_draw_count, std::uint32_t, Unsigned)               \
    X(11, pica_canonical_shader_cache_entries, std::uint32_t, Unsigned)                           \
    X(11, pica_instrumentation_shader_cache_entries, std::uint32_t, Unsigned)                     \
    X(11, pica_graphics_pipeline_cache_entries, std::uint32_t, Unsigned)                          \
    X(11, pica_pipeline_manifest_entries, std::uint32_t, Unsigned)                                \
    X(11, pica_pipeline_prewarm_enabled, bool, Bool)                                              \
    X(11, pica_pipeline_prewarm_created, std::uint32_t, Unsigned)                                 \
    X(11, pica_pipeline_prewarm_reused, std::uint32_t, Unsigned)                                  \
    X(11, pica_pipeline_prewarm_skipped, std::uint32_t, Unsigned)                                 \
    X(11, pica_canonical_output_audit_count, std::uint32_t, Unsigned)                             \
    X(11, pica_canonical_output_contract_reject_count, std::uint32_t, Unsigned)                   \
    X(11, pica_canonical_compatibility_analysis_count, std::uint32_t, Unsigned)                   \
    X(11, pica_typed_instrumentation_contract_reject_count, std::uint32_t, Unsigned)              \
    X(12, native_pica_cpu, WexorVulkanNativePicaCpuTimings, Object)                               \
    X(13, native_pica_dynamic_rendering_count, std::uint32_t, Unsigned)                           \
    X(13, nri_pica_rendering_scope_owned, bool, Bool)                                             \
    X(13, nri_pica_global_barrier_count, std::uint32_t, Unsigned)                                 \
    X(13, nri_pica_pipeline_bind_count, std::uint32_t, Unsigned)                                  \
    X(13, nri_pica_pipeline_wrapped, bool, Bool)                                                  \
    X(13, nri_pica_shader_contract_count, std::uint32_t, Unsigned)                                \
    X(13, nri_pica_descriptor_layout_owned, bool, Bool)                                           \
    X(13, nri_pica_owned_pipeline_draw_count, std::uint32_t, Unsigned)                            \
    X(13, nri_pica_owned_draw_count, std::uint32_t, Unsigned)                                     \
    X(14, pica_composition_sequence_count, std::uint32_t, Unsigned)                               \
    X(14, pica_composition_published_draw_count, std::uint32_t, Unsigned)                         \
    X(14, pica_composition_consumed_draw_count, std::uint32_t, Unsigned)                          \
    X(14, pica_composition_run_count, std::uint32_t, Unsigned)                                    \
    X(14, pica_composition_target_count, std::uint32_t, Unsigned)                                 \
    X(14, pica_composition_stage_anchor_count, std::uint32_t, Unsigned)                           \
    X(14, pica_composition_world_stage_target_count, std::uint32_t, Unsigned)                     \
    X(14, pica_composition_non_scene_target_count, std::uint32_t, Unsigned)                       \
    X(14, pica_composition_unknown_layer_target_count, std::uint32_t, Unsigned)                   \
    X(14, pica_composition_missing_opaque_world_target_count, std::uint32_t, Unsigned)            \
    X(14, pica_composition_noncontiguous_world_target_count, std::uint32_t, Unsigned)             \
    X(14, pica_composition_noncanonical_tail_target_count, std::uint32_t, Unsigned)               \
    X(14, pica_composition_execution_mismatch_count, std::uint32_t, Unsigned)                     \
    X(14, pica_display_scene_snapshot_count, std::uint32_t, Unsigned)                             \
    X(14, pica_display_ui_snapshot_count, std::uint32_t, Unsigned)                                \
    X(14, pica_display_unknown_snapshot_count, std::uint32_t, Unsigned)                           \
    X(14, pica_display_scene_resolved_snapshot_count, std::uint32_t, Unsigned)                    \
    X(15, pica_scene_frame_draw_count, std::uint32_t, Unsigned)                                   \
    X(15, pica_scene_frame_temporal_sample_count, std::uint32_t, Unsigned)                        \
    X(15, pica_scene_frame_synthetic_temporal_sample_count, std::uint32_t, Unsigned)              \
    X(15, pica_scene_frame_temporal_sample_multiplier, std::uint8_t, Unsigned)                    \
    X(15, pica_scene_frame_temporal_sample_ordinal, std::uint8_t, Unsigned)                       \
    X(15, pica_scene_frame_scene_domain_draw_count, std::uint32_t, Unsigned)                      \
    X(15, pica_scene_frame_ui_domain_draw_count, std::uint32_t, Unsigned)                         \
    X(15, pica_scene_frame_unknown_domain_draw_count, std::uint32_t, Unsigned)                    \
    X(15, pica_scene_frame_opaque_world_layer_draw_count, std::uint32_t, Unsigned)                \
    X(15, pica_scene_frame_transparent_world_layer_draw_count, std::uint32_t, Unsigned)           \
    X(15, pica_scene_frame_atmosphere_layer_draw_count, std::uint32_t, Unsigned)                  \
    X(15, pica_scene_frame_ui_layer_draw_count, std::uint32_t, Unsigned)                          \
    X(15, pica_scene_frame_unknown_layer_draw_count, std::uint32_t, Unsigned)                     \
    X(15, pica_scene_frame_native_qmd_pass_provenance_draw_count, std::uint32_t, Unsigned)        \
    X(15, pica_scene_frame_native_control_flow_provenance_draw_count, std::uint32_t, Unsigned)    \
    X(15, pica_scene_frame_native_ui_lifecycle_provenance_draw_count, std::uint32_t, Unsigned)    \
    X(15, pica_scene_frame_unknown_provenance_draw_count, std::uint32_t, Unsigned)                \
    X(15, pica_scene_frame_resolved_raster_state_count, std::uint32_t, Unsigned)                  \
    X(15, pica_scene_frame_resolved_render_target_state_count, std::uint32_t, Unsigned)           \
    X(15, pica_scene_frame_resolved_render_target_gpu_resource_count, std::uint32_t, Unsigned)    \
    X(15, pica_scene_frame_resolved_material_state_count, std::uint32_t, Unsigned)                \
    X(15, pica_scene_frame_native_lighting_state_count, std::uint32_t, Unsigned)                  \
    X(15, pica_scene_frame_native_fragment_lighting_state_count, std::uint32_t, Unsigned)         \
    X(15, pica_scene_frame_native_fragment_lighting_enabled_draw_count, std::uint32_t, Unsigned)  \
    X(15, pica_scene_frame_native_fog_state_count, std::uint32_t, Unsigned)                       \
    X(15, pica_scene_frame_native_transform_state_count, std::uint32_t, Unsigned)                 \
    X(15, pica_scene_frame_previous_native_transform_state_count, std::uint32_t, Unsigned)        \
    X(15, pica_scene_frame_native_skeleton_state_count, std::uint32_t, Unsigned)                  \
    X(15, pica_scene_frame_previous_native_skeleton_state_count, std::uint32_t, Unsigned)         \
    X(15, pica_scene_frame_rejected_draw_count, std::uint32_t, Unsigned)                          \
    X(15, pica_scene_frame_bound_texture_count, std::uint32_t, Unsigned)                          \
    X(15, pica_scene_frame_shader_catalog_entries, std::uint32_t, Unsigned)                       \
    X(15, pica_scene_frame_vertex_layout_catalog_entries, std::uint32_t, Unsigned)                \
    X(15, pica_scene_frame_canonical_pipeline_entries, std::uint32_t, Unsigned)                   \
    X(15, pica_scene_frame_canonical_full_register_state_entries, std::uint32_t, Unsigned)        \
    X(16, nri_pica_descriptors_owned, bool, Bool)                                                 \
    X(16, nri_pica_uploads_owned, bool, Bool)                                                     \
    X(16, nri_pica_owned_upload_draw_count, std::uint32_t, Unsigned)                              \
    X(16, nri_pica_upload_bytes, std::uint64_t, Unsigned)                                         \
    X(16, nri_pica_texture_upload_count, std::uint32_t, Unsigned)                                 \
    X(16, nri_pica_texture_upload_bytes, std::uint64_t, Unsigned)                                 \
    X(16, nri_pica_texture_upload_owned, bool, Bool)                                              \
    X(16, nri_pica_owned_texture_image_count, std::uint32_t, Unsigned)                            \
    X(16, nri_pica_texture_images_owned, bool, Bool)                                              \
    X(16, nri_pica_owned_display_image_count, std::uint32_t, Unsigned)                            \
    X(16, nri_pica_display_images_owned, bool, Bool)                                              \
    X(16, nri_pica_owned_render_target_count, std::uint32_t, Unsigned)                            \
    X(16, nri_pica_owned_render_target_image_count, std::uint32_t, Unsigned)                      \
    X(16, nri_pica_render_targets_owned, bool, Bool)                                              \
    X(16, nri_pica_render_target_initialization_count, std::uint32_t, Unsigned)                   \
    X(16, nri_pica_initialized_render_target_image_count, std::uint32_t, Unsigned)                \
    X(16, nri_pica_render_target_initialization_barrier_count, std::uint32_t, Unsigned)           \
    X(16, nri_pica_render_target_initialization_owned, bool, Bool)                                \
    X(16, nri_pica_display_copy_count, std::uint32_t, Unsigned)                                   \
    X(16, nri_pica_display_copy_barrier_count, std::uint32_t, Unsigned)                           \
    X(16, nri_pica_display_copies_owned, bool, Bool)                                              \
    X(16, nri_pica_memory_fill_shadow_clear_count, std::uint32_t, Unsigned)                       \
    X(16, nri_pica_memory_fill_attachment_clear_count, std::uint32_t, Unsigned)                   \
    X(16, nri_pica_memory_fill_clear_barrier_count, std::uint32_t, Unsigned)                      \
    X(16, nri_pica_memory_fill_clears_owned, bool, Bool)                                          \
    X(17, nri_directional_shadow_pass_count, std::uint32_t, Unsigned)                             \
    X(17, nri_directional_shadow_caster_count, std::uint32_t, Unsigned)                           \
    X(17, nri_directional_shadow_native_light, bool, Bool)                                        \
    X(17, nri_directional_shadow_attempt_count, std::uint32_t, Unsigned)                          \
    X(17, nri_directional_shadow_queued_caster_count, std::uint32_t, Unsigned)                    \
    X(17, nri_directional_shadow_queued_native_light_count, std::uint32_t, Unsigned)              \
    X(17, nri_directional_shadow_execution_stage, std::uint32_t, Unsigned)                        \
    X(17, nri_directional_shadow_light_candidate_count, std::uint32_t, Unsigned)                  \
    X(17, nri_directional_shadow_light_cluster_count, std::uint32_t, Unsigned)                    \
    X(17, nri_directional_shadow_light_geometry_weight, float, Number)                            \
    X(17, nri_directional_shadow_light_direction_x, float, Number)                                \
    X(17, nri_directional_shadow_light_direction_y, float, Number)                                \
    X(17, nri_directional_shadow_light_direction_z, float, Number)                                \
    X(18, nri_vsm_requested_pages, std::uint32_t, Unsigned)                                       \
    X(18, nri_vsm_resident_pages, std::uint32_t, Unsigned)                                        \
    X(18, nri_vsm_reused_pages, std::uint32_t, Unsigned)                                          \
    X(18, nri_vsm_updated_pages, std::uint32_t, Unsigned)                                         \
    X(18, nri_vsm_static_updated_pages, std::uint32_t, Unsigned)                                  \
    X(18, nri_vsm_static_reused_pages, std::uint32_t, Unsigned)                                   \
    X(18, nri_vsm_empty_pages, std::uint32_t, Unsigned)                                           \
    X(18, nri_vsm_evicted_pages, std::uint32_t, Unsigned)                                         \
    X(18, nri_vsm_unmapped_pages, std::uint32_t, Unsigned)                                        \
    X(18, nri_vsm_atlas_bytes, std::uint64_t, Unsigned)                                           \
    X(18, nri_vsm_pending_pages, std::uint32_t, Unsigned)                                         \
    X(18, nri_vsm_keyframe_displayed_layouts, std::uint32_t, Unsigned)                            \
    X(18, nri_vsm_keyframe_construction_pages, std::uint32_t, Unsigned)                           \
    X(18, nri_vsm_keyframe_construction_budget, std::uint32_t, Unsigned)                          \
    X(18, nri_vsm_keyframe_cuts, std::uint32_t, Unsigned)                                         \
    X(18, nri_vsm_keyframe_rotations, std::uint32_t, Unsigned)                                    \
    X(18, nri_vsm_keyframe_unbounded_constructions, std::uint32_t, Unsigned)                      \
    X(18, nri_vsm_keyframe_weight, float, Number)                                                 \
    X(18, nri_vsm_keyframe_lag_degrees, float, Number)                                            \
    X(18, nri_vsm_keyframe_direction_x, float, Number)                                            \
    X(18, nri_vsm_keyframe_direction_y, float, Number)                                            \
    X(18, nri_vsm_keyframe_direction_z, float, Number)                                            \
    X(19, nri_directional_shadow_receiver_eligible_draw_count, std::uint32_t, Unsigned)           \
    X(19, nri_directional_shadow_receiver_lighting_available_draw_count, std::uint32_t, Unsigned) \
    X(19, nri_directional_shadow_receiver_lighting_enabled_draw_count, std::uint32_t, Unsigned)   \
    X(19, nri_directional_shadow_receiver_ambient_only_draw_count, std::uint32_t, Unsigned)       \
    X(19, nri_directional_shadow_receiver_direct_unmatched_draw_count, std::uint32_t, Unsigned)   \
    X(19, nri_directional_shadow_receiver_direct_matched_draw_count, std::uint32_t, Unsigned)     \
    X(19, nri_directional_shadow_receiver_history_bound_draw_count, std::uint32_t, Unsigned)      \
    X(19, nri_directional_shadow_graph_image_transition_count, std::uint32_t, Unsigned)           \
    X(19, nri_directional_shadow_graph_elided_image_transition_count, std::uint32_t, Unsigned)    \
    X(19, nri_directional_shadow_schedule_boundary_count, std::uint32_t, Unsigned)                \
    X(19, nri_directional_shadow_schedule_authorized_count, std::uint32_t, Unsigned)              \
    X(19, nri_directional_shadow_schedule_rejected_count, std::uint32_t, Unsigned)                \
    X(19, nri_directional_shadow_schedule_duplicate_count, std::uint32_t, Unsigned)               \
    X(19, nri_directional_shadow_schedule_surface_end_count, std::uint32_t, Unsigned)             \
    X(19, nri_directional_shadow_prepared_draw_count, std::uint32_t, Unsigned)                    \
    X(19, nri_directional_shadow_prepared_caster_count, std::uint32_t, Unsigned)                  \
    X(19, nri_directional_shadow_prepared_transient_count, std::uint32_t, Unsigned)               \
    X(19, nri_directional_shadow_prepared_reuse_count, std::uint32_t, Unsigned)                   \
    X(19, nri_directional_shadow_prepared_map_count, std::uint32_t, Unsigned)                     \
    X(19, nri_directional_shadow_prepared_map_before_opaque_count, std::uint32_t, Unsigned)       \
    X(19, nri_directional_shadow_prepared_alpha_caster_count, std::uint32_t, Unsigned)            \
    X(19, nri_directional_shadow_prepared_alpha_rejected_count, std::uint32_t, Unsigned)          \
    X(19, nri_directional_shadow_alpha_caster_draw_count, std::uint32_t, Unsigned)                \
    X(20, nri_point_shadow_map_attempt_count, std::uint32_t, Unsigned)                            \
    X(20, nri_point_shadow_map_count, std::uint32_t, Unsigned)                                    \
    X(20, nri_point_shadow_candidate_light_count, std::uint32_t, Unsigned)                        \
    X(20, nri_point_shadow_light_count, std::uint32_t, Unsigned)                                  \
    X(20, nri_point_shadow_rendered_light_count, std::uint32_t, Unsigned)                         \
    X(20, nri_point_shadow_caster_draw_count, std::uint32_t, Unsigned)                            \
    X(20, nri_point_shadow_alpha_caster_draw_count, std::uint32_t, Unsigned)                      \
    X(20, nri_point_shadow_receiver_draw_count, std::uint32_t, Unsigned)                          \
    X(20, nri_point_shadow_receiver_bound_draw_count, std::uint32_t, Unsigned)                    \
    X(21, display_transfer_count, std::uint32_t, Unsigned)                                        \
    X(21, scanout_count, std::uint32_t, Unsigned)                                                 \
    X(21, overlay_count, std::uint32_t, Unsigned)                                                 \
    X(21, memory_fill_count, std::uint32_t, Unsigned)                                             \
    X(21, toon_draw_count, std::uint32_t, Unsigned)                                               \
    X(21, outline_occlusion_draw_count, std::uint32_t, Unsigned)                                  \
    X(21, pica_material_toon_draw_count, std::uint32_t, Unsigned)                                 \
    X(22, ambient_occlusion_pass_count, std::uint32_t, Unsigned)                                  \
    X(22, ambient_occlusion_output_nri_owned, bool, Bool)                                         \
    X(22, ambient_occlusion_normal_guide_pass_count, std::uint32_t, Unsigned)                     \
    X(22, ambient_occlusion_ambient_guide_draw_count, std::uint32_t, Unsigned)                    \
    X(22, ambient_occlusion_ambient_rgb_guide_draw_count, std::uint32_t, Unsigned)                \
    X(22, ambient_occlusion_ambient_fallback_guide_draw_count, std::uint32_t, Unsigned)           \
    X(22, ambient_occlusion_ambient_composite_count, std::uint32_t, Unsigned)                     \
    X(23, hiz_pass_count, std::uint32_t, Unsigned)                                                \
    X(23, hiz_mip_count, std::uint32_t, Unsigned)                                                 \
    X(23, hiz_depth_convention, std::uint32_t, Unsigned)                                          \
    X(23, hiz_output_nri_owned, bool, Bool)                                                       \
    X(23, hiz_compute_nri_owned, bool, Bool)                                                      \
    X(23, hiz_barriers_nri_owned, bool, Bool)                                                     \
    X(23, hiz_reflection_count, std::uint32_t, Unsigned)                                          \
    X(23, hiz_reflection_filter_count, std::uint32_t, Unsigned)                                   \
    X(23, reflection_debug_view, std::uint32_t, Unsigned)                                         \
    X(23, reflection_nri_wrapped, bool, Bool)                                                     \
    X(23, reflection_outputs_nri_owned, bool, Bool)                                               \
    X(23, reflection_compute_nri_owned, bool, Bool)                                               \
    X(23, reflection_barriers_nri_owned, bool, Bool)                                              \
    X(23, reflection_material_candidate_draw_count, std::uint32_t, Unsigned)                      \
    X(23, reflection_material_calibrated_draw_count, std::uint32_t, Unsigned)                     \
    X(23, reflection_material_profiled_draw_count, std::uint32_t, Unsigned)                       \
    X(23, reflection_material_no_specular_tev_draw_count, std::uint32_t, Unsigned)                \
    X(23, reflection_material_unsupported_draw_count, std::uint32_t, Unsigned)                    \
    X(23, reflection_texture_usages, WexorReflectionTextureUsageList, Array)                      \
    X(23, reflection_texture_usage_overflow_count, std::uint32_t, Unsigned)                       \
    X(23, linear_working_color_count, std::uint32_t, Unsigned)                                    \
    X(23, linear_working_color_source_srgb, bool, Bool)                                           \
    X(23, linear_working_color_output_nri_owned, bool, Bool)                                      \
    X(23, linear_working_color_compute_nri_owned, bool, Bool)                                     \
    X(23, linear_working_color_barriers_nri_owned, bool, Bool)                                    \
    X(23, fidelityfx_sssr_count, std::uint32_t, Unsigned)                                         \
    X(23, fidelityfx_sssr_history_valid_count, std::uint32_t, Unsigned)                           \
    X(23, fidelityfx_sssr_nri_wrapped, bool, Bool)                                                \
    X(23, fidelityfx_sssr_output_nri_owned, bool, Bool)                                           \
    X(23, fidelityfx_sssr_linear_input, bool, Bool)                                               \
    X(23, fidelityfx_sssr_fallback_count, std::uint32_t, Unsigned)                                \
    X(23, fidelityfx_sssr_fallback_reason, std::string, String)                                   \
    X(23, reflection_ibl_count, std::uint32_t, Unsigned)                                          \
    X(23, reflection_ibl_profile_update_count, std::uint32_t, Unsigned)                           \
    X(23, reflection_ibl_pica_derived, bool, Bool)                                                \
    X(23, reflection_ibl_environment_mip_count, std::uint32_t, Unsigned)                          \
    X(23, reflection_ibl_environment_nri_owned, bool, Bool)                                       \
    X(23, reflection_ibl_brdf_nri_owned, bool, Bool)                                              \
    X(23, reflection_ibl_compute_nri_owned, bool, Bool)                                           \
    X(23, reflection_ibl_barriers_nri_owned, bool, Bool)                                          \
    X(23, reflection_material_resolve_count, std::uint32_t, Unsigned)                             \
    X(23, reflection_material_resolve_output_nri_owned, bool, Bool)                               \
    X(23, reflection_material_resolve_compute_nri_owned, bool, Bool)                              \
    X(23, reflection_material_resolve_barriers_nri_owned, bool, Bool)                             \
    X(24, spatial_aa_mode, std::uint32_t, Unsigned)                                               \
    X(24, msaa_samples, std::uint32_t, Unsigned)                                                  \
    X(24, smaa_1x_pass_count, std::uint32_t, Unsigned)                                            \
    X(24, smaa_edge_pass_count, std::uint32_t, Unsigned)                                          \
    X(24, smaa_blend_weight_pass_count, std::uint32_t, Unsigned)                                  \
    X(24, smaa_neighborhood_pass_count, std::uint32_t, Unsigned)                                  \
    X(24, smaa_outputs_nri_owned, bool, Bool)                                                     \
    X(24, smaa_lookups_nri_owned, bool, Bool)                                                     \
    X(24, smaa_compute_nri_owned, bool, Bool)                                                     \
    X(24, smaa_barriers_nri_owned, bool, Bool)                                                    \
    X(24, smaa_lookup_upload_nri_owned, bool, Bool)                                               \
    X(25, temporal_prepare_count, std::uint32_t, Unsigned)                                        \
    X(25, temporal_valid_count, std::uint32_t, Unsigned)                                          \
    X(25, temporal_camera_cut_count, std::uint32_t, Unsigned)                                     \
    X(25, temporal_reset_reason, std::uint32_t, Unsigned)                                         \
    X(25, motion_vector_pass_count, std::uint32_t, Unsigned)                                      \
    X(25, motion_history_valid_count, std::uint32_t, Unsigned)                                    \
    X(25, motion_nri_wrapped, bool, Bool)                                                         \
    X(25, motion_outputs_nri_owned, bool, Bool)                                                   \
    X(25, motion_compute_nri_owned, bool, Bool)                                                   \
    X(25, motion_barriers_nri_owned, bool, Bool)                                                  \
    X(25, reactive_world_draw_count, std::uint32_t, Unsigned)                                     \
    X(25, temporal_aa_pass_count, std::uint32_t, Unsigned)                                        \
    X(25, temporal_aa_history_valid_count, std::uint32_t, Unsigned)                               \
    X(25, temporal_aa_nri_wrapped, bool, Bool)                                                    \
    X(25, temporal_aa_history_nri_owned, bool, Bool)                                              \
    X(25, temporal_aa_compute_nri_owned, bool, Bool)                                              \
    X(25, temporal_aa_barriers_nri_owned, bool, Bool)                                             \
    X(25, scene_composite_pass_count, std::uint32_t, Unsigned)                                    \
    X(25, scene_composite_output_nri_owned, bool, Bool)                                           \
    X(25, scene_composite_compute_nri_owned, bool, Bool)                                          \
    X(25, scene_composite_barriers_nri_owned, bool, Bool)                                         \
    X(26, nis_upscale_pass_count, std::uint32_t, Unsigned)                                        \
    X(26, nis_input_width, std::uint32_t, Unsigned)                                               \
    X(26, nis_input_height, std::uint32_t, Unsigned)                                              \
    X(26, nis_output_width, std::uint32_t, Unsigned)                                              \
    X(26, nis_output_height, std::uint32_t, Unsigned)                                             \
    X(26, nis_nri_dispatched, bool, Bool)                                                         \
    X(26, fsr_upscale_pass_count, std::uint32_t, Unsigned)                                        \
    X(26, fsr_input_width, std::uint32_t, Unsigned)                                               \
    X(26, fsr_input_height, std::uint32_t, Unsigned)                                              \
    X(26, fsr_output_width, std::uint32_t, Unsigned)                                              \
    X(26, fsr_output_height, std::uint32_t, Unsigned)                                             \
    X(26, fsr_history_reset_count, std::uint32_t, Unsigned)                                       \
    X(26, fsr_nri_dispatched, bool, Bool)                                                         \
    X(26, upscaler_guide_resample_count, std::uint32_t, Unsigned)                                 \
    X(26, mxao_temporal_pass_count, std::uint32_t, Unsigned)                                      \
    X(26, mxao_temporal_history_valid_count, std::uint32_t, Unsigned)                             \
    X(26, before_ui_anti_aliasing_count, std::uint32_t, Unsigned)                                 \
    X(26, before_ui_anti_aliasing_unavailable_count, std::uint32_t, Unsigned)                     \
    X(26, scene_before_ui_snapshot_count, std::uint32_t, Unsigned)                                \
    X(26, scene_before_ui_transfer_count, std::uint32_t, Unsigned)                                \
    X(26, native_ui_overlay_count, std::uint32_t, Unsigned)                                       \
    X(26, whole_target_ui_draw_count, std::uint32_t, Unsigned)                                    \
    X(26, screen_content_draw_count, std::uint32_t, Unsigned)                                     \
    X(26, own_picture_draw_count, std::uint32_t, Unsigned)                                        \
    X(26, picture_bar_rect_count, std::uint32_t, Unsigned)                                        \
    X(26, picture_overlay_draw_count, std::uint32_t, Unsigned)                                    \
    X(26, upscaler_guide_width, std::uint32_t, Unsigned)                                          \
    X(26, upscaler_guide_height, std::uint32_t, Unsigned)                                         \
    X(26, dlss_upscale_pass_count, std::uint32_t, Unsigned)                                       \
    X(26, dlss_input_width, std::uint32_t, Unsigned)                                              \
    X(26, dlss_input_height, std::uint32_t, Unsigned)                                             \
    X(26, dlss_output_width, std::uint32_t, Unsigned)                                             \
    X(26, dlss_output_height, std::uint32_t, Unsigned)                                            \
    X(26, dlss_history_reset_count, std::uint32_t, Unsigned)                                      \
    X(26, dlss_nri_dispatched, bool, Bool)                                                        \
    X(26, d3d12_ngx_frame_requested, bool, Bool)                                                  \
    X(26, d3d12_ngx_frame_contract_ready, bool, Bool)                                             \
    X(26, d3d12_ngx_frame_prepared, bool, Bool)                                                   \
    X(26, d3d12_ngx_frame_split_submitted, bool, Bool)                                            \
    X(26, d3d12_ngx_frame_queued, bool, Bool)                                                     \
    X(26, d3d12_ngx_output_acquired, bool, Bool)                                                  \
    X(26, upscaler_output_nri_owned, bool, Bool)                                                  \
    X(26, upscaler_barriers_nri_owned, bool, Bool)                                                \
    X(27, nri_scanout_count, std::uint32_t, Unsigned)                                             \
    X(27, nri_scanout_pipeline_owned, bool, Bool)                                                 \
    X(27, nri_scanout_descriptors_owned, bool, Bool)                                              \
    X(27, nri_scanout_scope_owned, bool, Bool)                                                    \
    X(27, linear_scanout_count, std::uint32_t, Unsigned)                                          \
    X(27, linear_scanout_srgb_encode_count, std::uint32_t, Unsigned)                              \
    X(27, nri_swapchain_acquire_count, std::uint32_t, Unsigned)                                   \
    X(27, nri_swapchain_present_count, std::uint32_t, Unsigned)                                   \
    X(27, nri_swapchain_image_count, std::uint32_t, Unsigned)                                     \
    X(27, nri_swapchain_owned, bool, Bool)                                                        \
    X(27, nri_swapchain_synchronization_owned, bool, Bool)                                        \
    X(27, nri_present_worker_bypassed, bool, Bool)                                                \
    X(28, presentation_apply_count, std::uint32_t, Unsigned)                                      \
    X(28, presentation_rollback_count, std::uint32_t, Unsigned)                                   \
    X(28, presentation_apply_failure_count, std::uint32_t, Unsigned)                              \
    X(28, presentation_settings_applied, bool, Bool)                                              \
    X(28, presentation_window_mode, std::uint8_t, Unsigned)                                       \
    X(28, presentation_requested_width, std::uint32_t, Unsigned)                                  \
    X(28, presentation_requested_height, std::uint32_t, Unsigned)                                 \
    X(28, presentation_swapchain_width, std::uint32_t, Unsigned)                                  \
    X(28, presentation_swapchain_height, std::uint32_t, Unsigned)                                 \
    X(28, presentation_vsync, bool, Bool)                                                         \
    X(29, internal_resolution_scale, float, Number)                                               \
    X(29, output_width, std::uint32_t, Unsigned)                                                  \
    X(29, output_height, std::uint32_t, Unsigned)                                                 \
    X(29, internal_target_width, std::uint32_t, Unsigned)                                         \
    X(29, internal_target_height, std::uint32_t, Unsigned)                                        \
    X(30, temporal_jitter_draw_count, std::uint32_t, Unsigned)                                    \
    X(30, rigid_motion_draw_count, std::uint32_t, Unsigned)                                       \
    X(30, exact_motion_draw_count, std::uint32_t, Unsigned)                                       \
    X(30, deformed_motion_draw_count, std::uint32_t, Unsigned)                                    \
    X(30, repeated_identity_motion_draw_count, std::uint32_t, Unsigned)                           \
    X(30, motion_provenance_draw_counts, WexorMotionProvenanceDrawCounts, Array)                  \
    X(30, temporal_match_reason_draw_counts, WexorTemporalMatchReasonDrawCounts, Array)           \
    X(30, grass_motion_blade_count, std::uint32_t, Unsigned)                                      \
    X(30, normal_guide_draw_count, std::uint32_t, Unsigned)                                       \
    X(30, typed_normal_guide_draw_count, std::uint32_t, Unsigned)                                 \
    X(30, ao_relief_candidate_draw_count, std::uint32_t, Unsigned)                                \
    X(30, ao_relief_texture_draw_count, std::uint32_t, Unsigned)                                  \
    X(30, ao_relief_applied_draw_count, std::uint32_t, Unsigned)                                  \
    X(31, first_submission_id, std::uint64_t, Unsigned)                                           \
    X(31, last_submission_id, std::uint64_t, Unsigned)                                            \
    X(31, last_render_target_namespace, std::uint64_t, Unsigned)                                  \
    X(31, last_color_physical_address, std::uint32_t, Unsigned)                                   \
    X(31, last_depth_physical_address, std::uint32_t, Unsigned)                                   \
    X(31, last_framebuffer_width, std::uint16_t, Unsigned)                                        \
    X(31, last_framebuffer_height, std::uint16_t, Unsigned)                                       \
    X(31, last_depth_range, float, Number)                                                        \
    X(31, last_near_plane, float, Number)                                                         \
    X(31, saw_depth_test, bool, Bool)                                                             \
    X(31, saw_depth_write, bool, Bool)

// The renderer's work in one frame. A fresh record is zero, false or empty everywhere except
// msaa_samples 1 and internal_resolution_scale 1.0.
struct WexorVulkanFrameDiagnostics {
// Group and kind are dropped, so X(24, msaa_samples, std::uint32_t, Unsigned) becomes
// "std::uint32_t msaa_samples{};". A group number has no effect on the struct; only the position
// of the row does. The braces give numbers 0, flags false, and strings and lists no content, and
// they zero every element of the two fixed arrays. The table has no column for a default, which is
// why the members that need another start value are set in the constructor. The helper is
// undefined straight after use so that its name doesn't leak into files that include this header.
#define WEXOR_VULKAN_DECLARE_FRAME_FIELD(group, name, type, kind) type name{};
    // The preprocessor splits arguments at commas that are not inside parentheses, and angle
    // brackets don't protect them. Writing std::array<std::uint32_t, 4> in a row would pass five
    // arguments instead of four, so the array types go in through aliases. Every row but the last
    // needs a backslash as its final character. A // comment inside the table would swallow the
    // rows after it, because lines are joined before comments are removed. Three rows are
    // std::uint8_t and need widening before they are streamed as numbers. The 64-bit masks can
    // exceed what a double holds exactly.
    WEXOR_VULKAN_FRAME_FIELDS(WEXOR_VULKAN_DECLARE_FRAME_FIELD)
#undef WEXOR_VULKAN_DECLARE_FRAME_FIELD

    WexorVulkanFrameDiagnostics() {
        // Runs after the member initialisers, so it replaces the 0 from the table expansion;
        // setting it earlier isn't possible, because members are initialised before the body
        // starts. One sample per pixel is how Vulkan expresses rendering without multisampling,
        // and 0 is not a valid sample count, so a frame that never touches the field still reports
        // a meaningful value. Having this constructor also means the struct is not an aggregate:
        // positional and designated brace lists don't compile, and fields are set by name after
        // construction.
        msaa_samples = 1;
        // A scale of 1.0 is neutral: 400 times 1.0 stays 400, while the table's 0 would turn every
        // size multiplied by it into 0 and make a division by it meaningless. To reset a record
        // for the next frame, assign a newly constructed one, which runs this body again and
        // restores both values. Clearing the bytes with memset would lose them and also corrupt
        // the string and vector members. Another field that needs a non-zero start belongs here,
        // with its name matching its table row, or the build fails.
        internal_resolution_scale = 1.0f;
    }
};

}  // namespace Frelk

// The "draw" event: one captured draw with the plan built from it, its lights, identities, geometry,
// fixed-function state, textures and raw registers.

#include <bit>
#include <cstring>
#include <span>

#include <nlohmann/json.hpp>

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/decoding/WexorPicaTextureState.h"
#include "runtime/pica/fragment/WexorPicaFragmentFeatureSet.h"
#include "runtime/pica/frontend/PicaSceneLightSnapshots.h"
#include "runtime/pica/plan/WexorPicaVulkanDrawPlan.h"
#include "runtime/pica/submission/WexorPicaDrawSubmission.h"
#include "runtime/pica/trace/WexorPicaSemanticTraceValues.h"
#include "runtime/pica/trace/WexorPicaSemanticTraceWriter.h"

namespace WexorNativeGame {

namespace {

using Frelk::RendererDuomar::PicaNativeLightBinding;

// Labels by value; any value outside a table is "unknown".
const char* Label(std::uint8_t value, std::span<const char* const> labels) {
    // Values count from 1, so 1 picks labels[0], and both 0 and anything past the table's end give
    // "unknown". With the two-entry kDomains, 2 gives "ui" and 3 gives "unknown". The lower bound
    // is tested first because value - 1 would otherwise index before the table for 0.
    return value >= 1 && value <= labels.size() ? labels[value - 1] : "unknown";
}

// Position carries the meaning in these three tables: an entry's index plus one is the value it
// names. Append new labels at the end, since inserting or reordering would silently rename values
// in the trace. The same word can stand for different values, as "ui" is 2 here but 4 in kLayers.
constexpr const char* kDomains[] = {"scene", "ui"};
constexpr const char* kLayers[] = {"opaque_world", "transparent_world", "atmosphere", "ui"};
constexpr const char* kProvenances[] = {"native_qmd_draw_pass", "native_control_flow", "native_ui_lifecycle"};

// Leading values a float attribute reads from each matching binding, at most six vertices per binding.
constexpr std::size_t kFirstFloatRecords = 6;

// Both ends are inclusive, and element i holds register first + i, so zeros are kept to preserve
// the positions. The loop counter is wider than the 16-bit bounds, so it cannot wrap even when
// last is 0xFFFF. A range that runs past the register file is cut short rather than padded.
nlohmann::json RegisterBlock(const WexorPicaDrawPacket& packet, std::uint16_t first, std::uint16_t last) {
    nlohmann::json values = nlohmann::json::array();
    for (std::uint32_t reg = first; reg <= last && reg < packet.registers.size(); ++reg) {
        values.push_back(packet.registers[reg]);
    }
    return values;
}

// Decodes a small sample of the attribute's data from the raw vertex bytes, as one inner array per
// vertex. An empty result can mean a format other than 3, no usable binding with the attribute's
// number, or too few bytes for even the first vertex.
nlohmann::json FirstFloatRecords(const WexorPicaVulkanVertexAttribute& attribute,
                                 const std::vector<WexorPicaVulkanVertexBinding>& bindings) {
    nlohmann::json records = nlohmann::json::array();
    if (attribute.format != 3) {
        return records;
    }
    for (const auto& binding : bindings) {
        // Bindings are matched by their number, not by their place in the list. A zero stride is
        // skipped because every step would read the same bytes again and yield copies of a single
        // vertex.
        if (binding.binding != attribute.binding || binding.stride == 0) {
            continue;
        }
        const std::vector<std::uint8_t>& bytes = binding.Bytes();
        const std::size_t needed = std::size_t{4} * attribute.componentCount;
        for (std::size_t r = 0; r < kFirstFloatRecords; ++r) {
            const std::size_t offset = r * binding.stride + attribute.offset;
            // The size is compared with offset first, since the unsigned subtraction would wrap if
            // offset lay past the end. With 48 bytes, stride 24, attribute offset 4 and three
            // components, vertex 1 starts at 28 and has 20 bytes left for the 12 it needs, while
            // vertex 2 would start at 52 and ends the loop. Later vertices lie further on, so
            // stopping is enough.
            if (bytes.size() < offset || bytes.size() - offset < needed) {
                break;
            }
            nlohmann::json record = nlohmann::json::array();
            for (std::size_t c = 0; c < attribute.componentCount; ++c) {
                std::uint32_t word = 0;
                const std::uint8_t* at = bytes.data() + offset + 4 * c;
                // Assembles the word from little-endian bytes, which makes the result independent
                // of the host's byte order and of alignment. Each byte is widened before its shift
                // so that the top one cannot overflow a signed int. Bytes 00 00 80 3F become
                // 0x3F800000, which bit_cast turns into 1.0.
                word = std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 |
                       std::uint32_t{at[3]} << 24;
                record.push_back(TraceFloat(std::bit_cast<float>(word)));
            }
            records.push_back(std::move(record));
        }
    }
    return records;
}

std::uint64_t HashBytes(const std::vector<std::uint8_t>& bytes) {
    return HashWexorPicaCanonicalBytes(std::span<const std::uint8_t>(bytes));
}

// Describes one bound texture with two ids: resource_content_id for the whole binding, and
// content_id, which prefers the base level's own identity and falls back to the resource id when
// there is none.
nlohmann::json TextureJson(const WexorPicaVulkanTextureBinding& texture) {
    const WexorPicaTextureState& state = texture.state;
    std::uint64_t resource_id = 0;
    // A supplied identity wins and saves hashing the bytes. Without one, the bytes are hashed only
    // if the texture has no copy references; with such references the id stays 0, so a 0 here
    // means that no identity was established, and the copy_references entries tell which copies
    // are involved.
    if (texture.contentIdentityValid) {
        resource_id = texture.contentIdentity;
    } else if (texture.copyReferences.empty()) {
        resource_id = HashBytes(texture.Bytes());
    }
    const std::uint64_t content_id = texture.baseLevelIdentityValid ? texture.baseLevelIdentity : resource_id;
    nlohmann::json copies = nlohmann::json::array();
    for (const auto& copy : texture.copyReferences) {
        copies.push_back({{"completion_id", copy.completion_id},
                          {"after_draw_submission_id", copy.after_draw_submission_id},
                          {"physical_address", copy.physical_address},
                          {"byte_count", copy.byte_count}});
    }
    // The bias is written both raw and divided by 256, so a raw 128 reads as 0.5; the cast to
    // double comes before the division to keep the fraction. content_hash_available depends on the
    // copy references alone, so it is false for a texture with copies even if a supplied identity
    // filled the ids.
    return {{"slot", texture.unit},
            {"physical_address", state.physical_address},
            {"width", state.width},
            {"height", state.height},
            {"format", static_cast<std::uint8_t>(state.format)},
            {"type", static_cast<std::uint8_t>(state.type)},
            {"wrap_s", state.wrap_s},
            {"wrap_t", state.wrap_t},
            {"min_linear", state.min_linear},
            {"mag_linear", state.mag_linear},
            {"mip_linear", state.mip_linear},
            {"lod_bias_raw", state.lod_bias_raw},
            {"lod_bias", static_cast<double>(state.lod_bias_raw) / 256.0},
            {"min_mip_level", state.min_mip_level},
            {"max_mip_level", state.max_mip_level},
            {"mip_level_count", WexorPicaTextureMipLevelCount(state)},
            {"byte_count", texture.Bytes().size()},
            {"content_hash_available", texture.copyReferences.empty()},
            {"content_id", TraceId(content_id)},
            {"resource_content_id", TraceId(resource_id)},
            {"copy_references", std::move(copies)}};
}

nlohmann::json GeometryJson(const WexorPicaVulkanDrawPlan& plan) {
    nlohmann::json bindings = nlohmann::json::array();
    for (const auto& binding : plan.vertexBindings) {
        // content_id is a hash taken from the bytes for each recorded draw, whereas
        // content_version is the identity the plan carries. The latter is null when not valid,
        // which keeps "no identity" distinct from an identity of 0. Both conditional branches are
        // wrapped in json because a number and a null have no common type otherwise.
        bindings.push_back({{"binding", binding.binding},
                            {"stride", binding.stride},
                            {"input_rate", binding.inputRate},
                            {"source_physical_address", binding.physicalAddress},
                            {"byte_count", binding.Bytes().size()},
                            {"content_id", TraceId(HashBytes(binding.Bytes()))},
                            {"content_version", binding.contentIdentityValid ? nlohmann::json(binding.contentIdentity)
                                                                             : nlohmann::json(nullptr)}});
    }
    nlohmann::json attributes = nlohmann::json::array();
    for (const auto& attribute : plan.vertexAttributes) {
        // The whole binding list is passed along, since FirstFloatRecords finds the attribute's
        // source by binding number. byte_offset is relative to the start of a vertex, so vertex r
        // of this attribute begins at r * stride + byte_offset in its binding.
        attributes.push_back({{"location", attribute.location},
                              {"binding", attribute.binding},
                              {"format", attribute.format},
                              {"component_count", attribute.componentCount},
                              {"byte_offset", attribute.offset},
                              {"first_float_records", FirstFloatRecords(attribute, plan.vertexBindings)}});
    }
    return {{"identity", TraceId(plan.geometryIdentity)},
            {"identity_available", plan.geometryIdentityAvailable},
            {"content_version", plan.geometryContentVersion},
            {"indexed", plan.indexed},
            {"indices_are_16_bit", plan.indicesAre16Bit},
            {"base_vertex", plan.baseVertex},
            {"vertex_count", plan.vertexCount},
            {"index_physical_address", plan.indexPhysicalAddress},
            {"index_byte_count", plan.IndexBytes().size()},
            {"vertex_bindings", std::move(bindings)},
            {"attributes", std::move(attributes)}};
}

nlohmann::json SelectedLightsJson(const PicaNativeLightBinding& binding) {
    nlohmann::json lights = nlohmann::json::array();
    for (const auto& light : binding.selectedLights) {
        lights.push_back({{"kind", light.kind},
                          {"source_identity", light.sourceIdentity},
                          {"position_world", TraceFloat3(light.positionWorld)},
                          {"radius", TraceFloat(light.radius)}});
    }
    return lights;
}

nlohmann::json PointLightsJson(const PicaNativeLightBinding& binding) {
    nlohmann::json lights = nlohmann::json::array();
    // The snapshot is optional. A missing one gives an empty array, the same output as a snapshot
    // that holds zero lights, so readers cannot tell the two apart.
    if (!binding.scenePointLights) {
        return lights;
    }
    const auto& snapshot = *binding.scenePointLights;
    // The snapshot's count says how many leading entries are in use, and it is capped by the
    // container's size so that a larger count cannot read past the end.
    const std::size_t count = std::min<std::size_t>(snapshot.count, snapshot.lights.size());
    for (std::size_t i = 0; i < count; ++i) {
        const auto& light = snapshot.lights[i];
        lights.push_back({{"source_identity", light.sourceIdentity},
                          {"group", light.group},
                          {"position_world", TraceFloat3(light.positionWorld)},
                          {"color", TraceFloat3(light.color)},
                          {"radius", TraceFloat(light.radius)}});
    }
    return lights;
}

// Works like PointLightsJson, with the same empty result for a missing snapshot and the same cap
// on count, but also folds snapshot-wide values into the individual lights.
nlohmann::json DirectionalLightsJson(const PicaNativeLightBinding& binding) {
    nlohmann::json lights = nlohmann::json::array();
    if (!binding.sceneDirectionalLights) {
        return lights;
    }
    const auto& snapshot = *binding.sceneDirectionalLights;
    const std::size_t count = std::min<std::size_t>(snapshot.count, snapshot.lights.size());
    for (std::size_t i = 0; i < count; ++i) {
        const auto& light = snapshot.lights[i];
        // The snapshot names its shadow caster by identity, not by index, so the caster is found
        // by comparison. Its shadow strength belongs to the snapshot and is written only on the
        // matching light; the others get 0.0. The continuity epoch is repeated on each light, and
        // is therefore absent when the list is empty.
        const bool caster = light.sourceIdentity == snapshot.shadowCasterIdentity;
        lights.push_back({{"source_identity", light.sourceIdentity},
                          {"direction_toward_source", TraceFloat3(light.directionTowardSource)},
                          {"color", TraceFloat3(light.color)},
                          {"sky_light", light.skyLight},
                          {"shadow_caster", caster},
                          {"shadow_strength", caster ? TraceFloat(snapshot.shadowStrength) : nlohmann::json(0.0)},
                          {"continuity_epoch", snapshot.continuityEpoch}});
    }
    return lights;
}

// The framebuffer, viewport, scissor and output-merger objects of the decoded state.
void AddFixedFunctionState(nlohmann::json& draw, const WexorPicaDecodedDrawState& state) {
    // Values are added by key, so draw must be an object (or null, which becomes one); an array
    // would make the json library throw. Enumerations are cast to their numbers, which leaves the
    // trace free of names that would have to be kept in step with the enums.
    draw["framebuffer"] = {{"color_physical_address", state.color_physical_address},
                           {"depth_physical_address", state.depth_physical_address},
                           {"width", state.width},
                           {"height", state.height},
                           {"color_format", static_cast<std::uint8_t>(state.color_format)},
                           {"depth_format", static_cast<std::uint8_t>(state.depth_format)},
                           {"flipped", state.flipped}};
    draw["viewport"] = {{"half_width", TraceFloat(state.half_width)},
                        {"half_height", TraceFloat(state.half_height)},
                        {"depth_range", TraceFloat(state.depth_range)},
                        {"near_plane", TraceFloat(state.near_plane)},
                        {"corner_x", state.corner_x},
                        {"corner_y", state.corner_y},
                        {"z_buffering", state.z_buffering}};
    draw["scissor"] = {{"mode", static_cast<std::uint8_t>(state.scissor_mode)},
                       {"x1", state.x1},
                       {"y1", state.y1},
                       {"x2", state.x2},
                       {"y2", state.y2}};
    draw["topology"] = state.topology;
    draw["cull_mode"] = state.cull_mode;
    draw["output_merger"] = {{"fragment_operation_mode", static_cast<std::uint8_t>(state.fragment_operation_mode)},
                             {"color_write_mask", state.color_write_mask},
                             {"logic_operation", state.logic_operation},
                             {"blend_enabled", state.blend_enabled},
                             {"blend_color_equation", state.blend_color_equation},
                             {"blend_alpha_equation", state.blend_alpha_equation},
                             {"blend_source_color", state.blend_source_color},
                             {"blend_destination_color", state.blend_destination_color},
                             {"depth_test_enabled", state.depth_test_enabled},
                             {"depth_write_enabled", state.depth_write_enabled},
                             {"depth_compare", state.depth_compare},
                             {"stencil_enabled", state.stencil_enabled}};
}

void AddRegisters(nlohmann::json& draw, const WexorPicaDrawPacket& packet) {
    // Each block is dense, so a value's register is the block's first register plus its index:
    // element 2 of "texture" is register 0x82. The full ranges hold 48, 62, 32 and 154 values.
    // Changing a start shifts the meaning of every index in that block for readers of the trace.
    draw["register_blocks"] = {{"texture", RegisterBlock(packet, 0x80, 0xAF)},
                               {"tev_fog", RegisterBlock(packet, 0xC0, 0xFD)},
                               {"output_merger", RegisterBlock(packet, 0x100, 0x11F)},
                               {"lighting", RegisterBlock(packet, 0x140, 0x1D9)}};
    nlohmann::json nonzero = nlohmann::json::array();
    for (std::uint32_t reg = 0; reg < packet.registers.size(); ++reg) {
        if (packet.registers[reg] != 0) {
            // The braces make a two-element array because the first item is a number, not a string
            // key. Register 0x80 holding 5 is written as [128, 5]. The list covers the whole
            // register file, including the ranges above, and a register that is not listed was
            // zero.
            nonzero.push_back({reg, packet.registers[reg]});
        }
    }
    draw["nonzero_registers"] = std::move(nonzero);
}

// Builds the object that RecordDraw then extends with its own keys. It reads only the plan, so
// what comes from the packet or from the caller is added there.
nlohmann::json PlanTagsJson(const WexorPicaVulkanDrawPlan& plan) {
    const auto& temporal = plan.temporalIdentity;
    const auto& identity = plan.canonicalIdentity;
    // A temporal instance counts as available only when instance, part and lifetime are all
    // nonzero; owner and slot may be zero. With instance 7, part 2 and lifetime 0 it is reported
    // unavailable, yet the five raw values are still written, so readers must check the flag
    // before using them.
    return {{"composition_domain", Label(plan.domain, kDomains)},
            {"composition_layer", Label(plan.layer, kLayers)},
            {"composition_provenance", Label(plan.provenance, kProvenances)},
            {"composition_source_pc", plan.sourcePc},
            {"composition_native_value", plan.nativeValue},
            {"native_projected_shadow", plan.nativeProjectedShadow},
            {"native_actor_geometry", plan.nativeActorGeometry},
            {"native_actor_identity", plan.nativeActorIdentity},
            {"temporal_instance",
             {{"available", temporal.instance != 0 && temporal.part != 0 && temporal.lifetime != 0},
              {"owner", temporal.owner},
              {"instance", temporal.instance},
              {"part", temporal.part},
              {"slot", temporal.slot},
              {"lifetime", temporal.lifetime}}},
            {"isolated_lighting", plan.isolatedLighting},
            {"selected_native_lights", SelectedLightsJson(plan.lightBinding)},
            {"scene_point_lights", PointLightsJson(plan.lightBinding)},
            {"scene_directional_lights", DirectionalLightsJson(plan.lightBinding)},
            {"identity",
             {{"schema_version", identity.schema_version},
              {"vertex_program", TraceId(identity.vertex_program)},
              {"fragment_program", TraceId(identity.fragment_program)},
              {"raster_state", TraceId(identity.raster_state)},
              {"pipeline", TraceId(identity.pipeline)},
              {"dynamic_state", TraceId(identity.dynamic_state)},
              {"full_register_state", TraceId(identity.full_register_state)}}}};
}

}  // namespace

// Writes the event for one draw, preceded by events for any generated sources this writer has not
// described yet. The three flags are the caller's decisions and are passed through as given; a
// suppressed draw is still recorded.
void WexorPicaSemanticTraceWriter::RecordDraw(std::uint64_t presentation_frame, std::uint32_t guest_frame,
                                              const WexorPicaDrawSubmission& submission,
                                              const WexorPicaVulkanDrawPlan& plan, bool suppressed,
                                              bool uses_common_background, bool opaque_target_initialization) {
    // Leaves before any hashing or json work, which keeps unselected draws cheap. It also comes
    // before the shader bookkeeping, so a source first used in an unselected frame stays
    // undescribed until a selected draw uses it.
    if (!Enabled() || !SelectedDrawFrame(presentation_frame)) {
        return;
    }
    const WexorPicaFragmentFeatureSet features = AnalyzeWexorPicaFragmentFeatures(submission.packet, plan.drawState);
    // Runs before the draw event is built, so a new source's description is submitted ahead of the
    // first draw that refers to it.
    RecordShaderSources(submission, plan);
    const auto* layout = TraceHookLayout(plan);

    // The plan's tags must come first because this assignment sets the whole object; the keys
    // below are then added to it.
    nlohmann::json draw = PlanTagsJson(plan);
    draw["event"] = "draw";
    draw["presentation_frame"] = presentation_frame;
    draw["guest_frame"] = guest_frame;
    draw["submission_id"] = submission.submission_id;
    draw["command_list_address"] = submission.packet.command_list_address;
    draw["command_list_offset_words"] = submission.packet.command_list_offset_words;
    draw["fragment_features"] = FragmentFeaturesJson(features);
    draw["legacy_shader_keys"] = {{"vertex", TraceId(plan.vertexShader.key)},
                                  {"fragment", TraceId(plan.fragmentShader.state_key)}};
    // These ids are hashes of the source text from the same function that RecordShaderSources
    // uses, which is what lets a draw be joined to its shader_source events through source_id.
    draw["generated_source_ids"] = {{"vertex", TraceId(TraceSourceId(plan.VertexSource()))},
                                    {"fragment", TraceId(TraceSourceId(plan.FragmentSource()))}};
    // The uniforms are dereferenced only when there is a layout, so a plan with a temporal program
    // must also carry uniforms. Without a layout the state is null, which differs from a layout
    // whose skeleton is inactive.
    draw["vertex_program_state"] =
        layout ? VertexProgramStateJson(*layout, plan.vertexShader.uniforms->b) : nlohmann::json(nullptr);
    draw["routing"] = {{"suppressed", suppressed},
                       {"uses_common_background", uses_common_background},
                       {"opaque_target_initialization", opaque_target_initialization}};
    draw["geometry"] = GeometryJson(plan);
    AddFixedFunctionState(draw, plan.drawState);
    nlohmann::json textures = nlohmann::json::array();
    for (const auto& texture : plan.textures) {
        textures.push_back(TextureJson(texture));
    }
    draw["textures"] = std::move(textures);
    AddRegisters(draw, submission.packet);
    // The object is moved away here, so nothing may be added to draw after this call.
    WriteEvent(std::move(draw));
}

}  // namespace WexorNativeGame

// The "shader_source" events: each generated vertex or fragment source is described once per writer,
// with what it was generated from; draw events name the sources by id only.

#include <algorithm>
#include <span>

#include <nlohmann/json.hpp>

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/plan/WexorPicaVulkanDrawPlan.h"
#include "frelk/interfaces/PicaVertexShaderHookLayout.h"
#include "runtime/pica/submission/WexorPicaDrawSubmission.h"
#include "runtime/pica/trace/WexorPicaSemanticTraceValues.h"
#include "runtime/pica/trace/WexorPicaSemanticTraceWriter.h"

namespace WexorNativeGame {

namespace {

using Frelk::RendererDuomar::PicaFragmentDepthOutput;
using Frelk::RendererDuomar::PicaFragmentOutputContract;
using Frelk::RendererDuomar::PicaVertexShaderHookLayout;

// Copies exactly count words and checks nothing, so the caller must guarantee that many; the span
// overload below does so.
nlohmann::json ShaderWords(const std::uint32_t* words, std::size_t count) {
    nlohmann::json array = nlohmann::json::array();
    for (std::size_t i = 0; i < count; ++i) {
        array.push_back(words[i]);
    }
    return array;
}

// The packet's words of one shader table, never more than the table holds.
nlohmann::json ShaderWords(std::span<const std::uint32_t> table, std::uint64_t count) {
    // The minimum is taken in 64 bits before narrowing, so a huge count cannot be cut to a small
    // one where size_t is 32 bits. A count of 600 over a table of 512 words gives 512.
    return ShaderWords(table.data(), static_cast<std::size_t>(std::min<std::uint64_t>(count, table.size())));
}

// Flattens the routes of all texture coordinates into one list of input registers. Which
// coordinate a register belongs to is not kept, and a register used by two routes appears twice.
// The route count is capped by the array's size.
nlohmann::json TextureInputs(const PicaVertexShaderHookLayout& layout) {
    nlohmann::json inputs = nlohmann::json::array();
    for (const auto& coordinates : layout.texture_coordinates) {
        const std::size_t count = std::min<std::size_t>(coordinates.route_count, coordinates.routes.size());
        for (std::size_t i = 0; i < count; ++i) {
            inputs.push_back(coordinates.routes[i].input_register);
        }
    }
    return inputs;
}

// Describes what the program is able to do, which does not change between draws and so goes into
// the once-only source event. VertexProgramStateJson gives the part that depends on a draw's
// uniforms. Register numbers are written even when "available" is false and should then be
// ignored.
nlohmann::json VertexProgramLayoutJson(const PicaVertexShaderHookLayout& layout) {
    const auto& transform = layout.transform;
    const auto& skeleton = layout.skeleton;
    return {{"schema_version", layout.tag},
            {"texture_inputs", TextureInputs(layout)},
            {"transform",
             {{"available", transform.Available()},
              {"operation", transform.operation},
              {"projection_first_uniform", transform.projection_first_uniform},
              {"view_first_uniform", transform.view_first_uniform},
              {"model_first_uniform", transform.model_first_uniform},
              {"position_input", transform.position_input},
              {"normal_input", transform.normal_input}}},
            {"skeleton",
             {{"available", skeleton.Available()},
              {"operation", skeleton.operation},
              {"enable_boolean_uniform", skeleton.enable_boolean_uniform},
              {"multiple_influence_boolean_uniform", skeleton.multiple_influence_boolean_uniform},
              {"palette_first_uniform", skeleton.palette_first_uniform},
              {"rows_per_matrix", skeleton.rows_per_matrix},
              {"bone_index_input", skeleton.bone_index_input},
              {"bone_weight_input", skeleton.bone_weight_input},
              {"maximum_influences", skeleton.maximum_influences}}}};
}

// The record's `valid` says the generator (or an analysis) filled it: the schema version of the trace.
nlohmann::json FragmentOutputContractJson(const PicaFragmentOutputContract& contract) {
    const std::uint32_t schema_version = contract.valid ? 1 : 0;
    const auto depth = static_cast<std::uint8_t>(contract.depth_output);
    // The limit of 31 is tested first because shifting a 32-bit mask by 32 or more is undefined.
    // The shift binds tighter than the &, so this tests one bit: with mask 5, location 2 is
    // present and location 1 is not.
    const bool located = contract.primary_location <= 31 && (contract.output_mask >> contract.primary_location & 1u);
    const bool valid = schema_version == 1 && contract.output_mask != 0 && located &&
                       contract.depth_output != PicaFragmentDepthOutput::NotAnalysed &&
                       !contract.location_out_of_range && !contract.duplicate_location;
    // "canonical_native" is narrower than "valid": it needs location 0 to be the sole color
    // output. Mask 3 with location 0 can be valid but is not canonical. The raw fields are written
    // in either case, so a rejected contract still shows which condition failed.
    return {{"schema_version", schema_version},
            {"valid", valid},
            {"canonical_native", valid && contract.primary_location == 0 && contract.output_mask == 1},
            {"color_location_mask", contract.output_mask},
            {"native_color_location", contract.primary_location},
            {"depth", depth},
            {"unsupported_color_location", contract.location_out_of_range},
            {"duplicate_color_location", contract.duplicate_location}};
}

}  // namespace

// Hashes the text's bytes without a terminator. Draw events and shader_source events both take
// their ids from here, so they match only as long as both keep using this function.
std::uint64_t TraceSourceId(const std::string& text) {
    return HashWexorPicaCanonicalBytes(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The result points into the plan's temporal program and is borrowed, so it must not outlive it.
// Null means the plan has no such program, and callers write a json null in that case.
const PicaVertexShaderHookLayout* TraceHookLayout(const WexorPicaVulkanDrawPlan& plan) {
    return plan.vertexShader.temporal_program ? &plan.vertexShader.temporal_program->hook_layout : nullptr;
}

nlohmann::json VertexProgramStateJson(const PicaVertexShaderHookLayout& layout, std::uint32_t boolean_mask) {
    const auto& skeleton = layout.skeleton;
    // Uniform numbers above 15 read as false, which also keeps the shift in range. With mask 5,
    // uniform 2 is set and uniform 1 is clear.
    const auto bit = [boolean_mask](std::uint8_t uniform) { return uniform <= 15 && (boolean_mask >> uniform & 1u); };
    const bool program_available = skeleton.Available();
    // Each step depends on the one before, so the multiple-influence bit counts only while the
    // skeleton is active. The influence count is 0 when inactive, 1 when active alone, and the
    // program's maximum, say 4, when both bits are set.
    const bool active = program_available && bit(skeleton.enable_boolean_uniform);
    const bool multiple = active && bit(skeleton.multiple_influence_boolean_uniform);
    const unsigned influence_count = multiple ? skeleton.maximum_influences : (active ? 1u : 0u);
    return {{"schema_version", layout.tag},
            {"transform", {{"available", layout.transform.Available()}, {"uses_skeleton", active}}},
            {"skeleton",
             {{"program_available", program_available},
              {"active", active},
              {"multiple_influences", multiple},
              {"influence_count", influence_count}}}};
}

// Both texts are hashed on each call, and the ids are checked against the writer's sets of
// described sources. Because the key is the text alone, the program id, state key and words in an
// event belong to the first draw that used that text; a later draw with the same text and another
// program id adds no event.
void WexorPicaSemanticTraceWriter::RecordShaderSources(const WexorPicaDrawSubmission& submission,
                                                       const WexorPicaVulkanDrawPlan& plan) {
    const std::string& vertex_source = plan.VertexSource();
    const std::string& fragment_source = plan.FragmentSource();
    const std::uint64_t vertex_id = TraceSourceId(vertex_source);
    const std::uint64_t fragment_id = TraceSourceId(fragment_source);
    // Ids go in before their events, so a dropped or failed event is never retried by a later draw.
    if (described_vertex_sources_.insert(vertex_id).second) {
        const PicaVertexShaderHookLayout* layout = TraceHookLayout(plan);
        const auto& shader = submission.packet.vertex_shader;
        WriteEvent({{"event", "shader_source"},
                    {"stage", "vertex"},
                    {"source_id", TraceId(vertex_id)},
                    {"canonical_program_id", TraceId(plan.canonicalIdentity.vertex_program)},
                    {"legacy_state_key", TraceId(plan.vertexShader.key)},
                    {"main_offset", plan.drawState.vertex_shader_main_offset},
                    {"program_words", ShaderWords(shader.program.Values(), shader.program_word_count)},
                    {"swizzle_words", ShaderWords(shader.swizzles.Values(), shader.swizzle_word_count)},
                    {"vertex_program_layout", layout ? VertexProgramLayoutJson(*layout) : nlohmann::json(nullptr)},
                    {"source", vertex_source}});
    }
    // Fragment ids have a set of their own, so a fragment source is described regardless of
    // whether its vertex source was already known.
    if (described_fragment_sources_.insert(fragment_id).second) {
        WriteEvent({{"event", "shader_source"},
                    {"stage", "fragment"},
                    {"source_id", TraceId(fragment_id)},
                    {"canonical_program_id", TraceId(plan.canonicalIdentity.fragment_program)},
                    {"legacy_state_key", TraceId(plan.fragmentShader.state_key)},
                    {"fragment_output_contract", FragmentOutputContractJson(plan.fragmentShader.output_contract)},
                    {"source", fragment_source}});
    }
}

}  // namespace WexorNativeGame

// The extended-diagnostics records of drained PICA work, as the run's diagnostics JSON lists them.

#include "runtime/pica/trace/WexorPicaDrainRecords.h"

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/pica/decoding/WexorPicaRegisters.h"
#include "runtime/pica/plan/WexorPicaVulkanDrawPlan.h"
#include "runtime/pica/submission/WexorPicaDrawSubmission.h"
#include "runtime/pica/submission/WexorPicaGpuWorkSubmission.h"

namespace WexorNativeGame {
namespace {

// Plain FNV-1a 64 (not the canonical id hash): the records name texture bytes the way outside tools hash
// them.
std::uint64_t Fnv1a64(std::span<const std::uint8_t> bytes) {
    // The product wraps modulo 2^64, which the hash depends on. An empty span returns this
    // starting value unchanged.
    std::uint64_t hash = 14695981039346656037ull;
    for (const std::uint8_t byte : bytes) {
        hash = (hash ^ byte) * 1099511628211ull;
    }
    return hash;
}

}  // namespace

// Merges three views of one draw: the decoded state, the raw register words of its packet and the
// Vulkan plan. The plan must belong to this draw, because its texture bindings are matched to the
// state's slots by number, and its vertex shader's uniforms must be set, as they are dereferenced
// without a test. The JSON object sorts its keys by name, so the order of the assignments does not
// show in the output.
nlohmann::json BuildWexorPicaDrawRecord(std::uint32_t guestFrame, const WexorPicaDrawSubmission& draw,
                                        const WexorPicaVulkanDrawPlan& plan, const WexorPicaDrawRecordFlags& flags) {
    const auto& state = draw.decoded_state;
    const auto& registers = draw.packet.registers;
    nlohmann::json record;
    record["frame"] = guestFrame;
    record["submission_id"] = draw.submission_id;
    record["command_list_address"] = draw.packet.command_list_address;
    record["command_list_offset_words"] = draw.packet.command_list_offset_words;
    record["topscreen_frontend_backdrop_suppressed"] = flags.suppressed;
    record["native_frontend_background_texture"] = flags.samplesBackdrop;
    record["native_frontend_target_initialization"] = flags.canvasInitialisation;
    record["vertex_count"] = state.vertex_count;
    record["vertex_offset"] = state.base_vertex;
    record["minimum_vertex_index"] = draw.minimum_vertex_index;
    record["maximum_vertex_index"] = draw.maximum_vertex_index;
    record["indexed"] = state.indexed;
    record["indices_are_16_bit"] = state.indices_are_16_bit;
    record["attribute_count"] = state.attribute_count;
    // The plan's own base vertex, kept beside the decoded `vertex_offset` so that a reader can
    // compare the two.
    record["vulkan_base_vertex"] = plan.baseVertex;
    // Just the number of bindings; their contents follow under `vertex_bindings`.
    record["vulkan_vertex_bindings"] = plan.vertexBindings.size();
    record["vertex_shader_key"] = plan.vertexShader.key;
    record["fragment_shader_key"] = plan.fragmentShader.state_key;
    record["vertex_shader_source"] = plan.VertexSource();
    record["fragment_shader_source"] = plan.FragmentSource();
    // Starts as an explicit array, as the other lists here do: a default-constructed value would
    // be written as null, not [], when nothing is pushed.
    nlohmann::json uniforms = nlohmann::json::array();
    for (const auto& vector : plan.vertexShader.uniforms->f) {
        uniforms.push_back({vector[0], vector[1], vector[2], vector[3]});
    }
    record["vertex_uniform_floats"] = std::move(uniforms);
    record["shader_output_mask"] = state.vertex_shader_output_mask;
    // Keeps the low three bits of the register word, so the record holds 0 to 7; a word of 0x15 is
    // listed as 5.
    record["shader_output_total"] = registers[WexorPicaRegister::kOutputMapTotal] & 7u;
    record["geometry_shader_enabled"] = state.uses_geometry_shader;
    // The low two bits of the raw word, listed whether or not the decoded state uses a geometry
    // shader.
    record["geometry_shader_mode"] = registers[WexorPicaRegister::kGeometryStageSelect] & 3u;
    nlohmann::json outputMaps = nlohmann::json::array();
    // The last register is inclusive, hence <=. The words go out undecoded, in register order.
    for (std::size_t reg = WexorPicaRegister::kOutputMapFirst; reg <= WexorPicaRegister::kOutputMapLast; ++reg) {
        outputMaps.push_back(registers[reg]);
    }
    record["shader_output_maps"] = std::move(outputMaps);
    // A braced list whose elements are all pairs starting with a string becomes a JSON object. An
    // element of another shape would turn the whole list into an array.
    record["framebuffer"] = {{"color_address", state.color_physical_address},
                             {"depth_address", state.depth_physical_address},
                             {"width", state.width},
                             {"height", state.height},
                             {"color_format", static_cast<unsigned>(state.color_format)},
                             {"depth_format", static_cast<unsigned>(state.depth_format)},
                             {"flipped", state.flipped}};
    record["viewport"] = {{"half_width", state.half_width},   {"half_height", state.half_height},
                          {"depth_range", state.depth_range}, {"near_plane", state.near_plane},
                          {"z_buffering", state.z_buffering}, {"corner_x", state.corner_x},
                          {"corner_y", state.corner_y}};
    // The casts write the mode as a plain number, as for the formats above.
    record["scissor"] = {{"mode", static_cast<unsigned>(state.scissor_mode)},
                         {"x1", state.x1},
                         {"y1", state.y1},
                         {"x2", state.x2},
                         {"y2", state.y2}};
    record["topology"] = state.topology;
    record["cull_mode"] = state.cull_mode;
    record["output_merger"] = {{"fragment_operation_mode", static_cast<unsigned>(state.fragment_operation_mode)},
                               {"color_write_mask", state.color_write_mask},
                               {"logic_operation", state.logic_operation},
                               {"blend_enabled", state.blend_enabled},
                               {"blend_color_equation", state.blend_color_equation},
                               {"blend_source_color", state.blend_source_color},
                               {"blend_destination_color", state.blend_destination_color},
                               {"depth_test_enabled", state.depth_test_enabled},
                               {"depth_write_enabled", state.depth_write_enabled},
                               {"depth_compare", state.depth_compare}};
    nlohmann::json textures = nlohmann::json::array();
    // Disabled slots are left out, so a position in the list is not a slot number: with slots 0
    // and 2 enabled, the second entry carries `slot` 2. Readers must go by that key.
    for (std::size_t slot = 0; slot < state.textures.size(); ++slot) {
        const auto& texture = state.textures[slot];
        if (!texture.enabled) {
            continue;
        }
        nlohmann::json entry = {{"slot", slot},
                                {"width", texture.width},
                                {"height", texture.height},
                                {"physical_address", texture.physical_address},
                                {"format", static_cast<unsigned>(texture.format)},
                                {"type", static_cast<unsigned>(texture.type)}};
        // Looks for the plan's binding of this slot and stops at the first match. Without one, the
        // entry keeps its decoded fields but has no `native_` keys, which tells an unbound texture
        // from one bound with zero bytes.
        for (const auto& binding : plan.textures) {
            if (binding.unit != slot) {
                continue;
            }
            const auto& bytes = binding.Bytes();
            entry["native_byte_count"] = bytes.size();
            // Covers the bytes alone, not address, size or format, so equal bytes at two addresses
            // get the same hash.
            entry["native_byte_hash"] = Fnv1a64(bytes);
            // A count of 0 beside a nonzero byte count means the texture data is entirely zero.
            // The cast makes the signed result of count_if an unsigned JSON number.
            entry["native_nonzero_bytes"] = static_cast<std::uint64_t>(
                std::count_if(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte != 0; }));
            break;
        }
        textures.push_back(std::move(entry));
    }
    record["textures"] = std::move(textures);
    nlohmann::json bindings = nlohmann::json::array();
    for (const auto& binding : plan.vertexBindings) {
        const auto& bytes = binding.Bytes();
        // Caps the copied bytes at 256 to bound the record's size. A 100-byte binding is listed
        // whole, a 4096-byte one by its first 256, while `byte_count` still gives the full size.
        const std::size_t prefix = std::min<std::size_t>(bytes.size(), 256);
        // Input rate 1 is Vulkan's per-instance rate. The prefix is written as an array of
        // numbers, one per byte.
        bindings.push_back({{"binding", binding.binding},
                            {"byte_stride", binding.stride},
                            {"per_instance", binding.inputRate == 1},
                            {"byte_count", bytes.size()},
                            {"prefix_bytes", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + prefix)}});
    }
    record["vertex_bindings"] = std::move(bindings);
    nlohmann::json defaults = nlohmann::json::array();
    // Bounded by the array's size as well as by the decoded count, so a larger count cannot index
    // past `attributes`.
    for (std::size_t attribute = 0; attribute < state.attribute_count && attribute < state.attributes.size();
         ++attribute) {
        // Lists just the attributes marked fixed, with the constant value the packet holds for
        // each.
        if (!state.attributes[attribute].fixed) {
            continue;
        }
        const auto& value = draw.packet.default_attributes[attribute];
        // The attribute index and the shader's input register can differ: attribute 3 mapped to
        // register 5 is listed with both numbers.
        defaults.push_back({{"attribute", attribute},
                            {"input_register", state.vertex_shader_input_map[attribute]},
                            {"value", {value[0], value[1], value[2], value[3]}}});
    }
    record["default_attributes"] = std::move(defaults);
    nlohmann::json stages = nlohmann::json::array();
    // Each stage's registers sit at the same offsets from its base, so base plus offset finds
    // every word. They are stored raw, and `base_register` identifies the stage.
    for (const std::size_t base : WexorPicaRegister::kTevStageBase) {
        stages.push_back({{"base_register", base},
                          {"sources", registers[base + WexorPicaRegister::kTevSource]},
                          {"modifiers", registers[base + WexorPicaRegister::kTevOperand]},
                          {"operations", registers[base + WexorPicaRegister::kTevCombiner]},
                          {"constant", registers[base + WexorPicaRegister::kTevConstant]},
                          {"scales", registers[base + WexorPicaRegister::kTevScale]}});
    }
    record["tev_stages"] = std::move(stages);
    record["combiner_buffer_color"] = registers[WexorPicaRegister::kTevBufferColor];
    return record;
}

// Lists the transfer's addresses as submitted next to their physical forms. The two flags come
// from the caller, since the submission itself does not supply them; `after_draw_submission_id`
// ties the record to a draw record's `submission_id`.
nlohmann::json BuildWexorPicaTransferRecord(const WexorPicaDisplayTransferSubmission& transfer, bool selectedForTop,
                                            bool suppressionActive) {
    return {{"input_address", transfer.transfer.input_address},
            {"output_address", transfer.transfer.output_address},
            {"input_physical_address", transfer.input_physical_address},
            {"output_physical_address", transfer.output_physical_address},
            {"input_size", transfer.transfer.input_size},
            {"output_size", transfer.transfer.output_size},
            {"flags", transfer.transfer.flags},
            {"texture_copy_bytes", transfer.transfer.texture_copy_bytes},
            {"after_draw_submission_id", transfer.after_draw_submission_id},
            {"signals_guest_interrupt", transfer.signal_interrupt},
            {"selected_for_top_at_submission", selectedForTop},
            {"topscreen_frontend_backdrop_suppression_active", suppressionActive}};
}

}  // namespace WexorNativeGame

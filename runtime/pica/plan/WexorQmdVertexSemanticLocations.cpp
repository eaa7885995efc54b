/*
 * Finds the shader input registers of a model's position and texture coordinate from the decoded
 * attribute list and input map, and packs both into one 16-bit value.
 */
#include "runtime/pica/plan/WexorQmdVertexSemanticLocations.h"

#include <algorithm>

namespace WexorNativeGame {

namespace {

constexpr std::uint16_t kNoLocations = 0xFFFF;
constexpr std::uint8_t kInputRegisterCount = 16;

}  // namespace

std::uint16_t ResolveWexorQmdVertexSemanticLocations(const WexorPicaDecodedDrawState& state) {
    const std::size_t count = std::min<std::size_t>(state.attribute_count, state.attributes.size());
    if (count == 0 || state.attributes[0].component_count < 3) {
        return kNoLocations;
    }
    const std::uint8_t position = state.vertex_shader_input_map[0];
    if (position >= kInputRegisterCount) {
        return kNoLocations;
    }
    // Component counts 3, 4, 2 with input map 0, 2, 3 give 0x0300. Only the first two-component
    // attribute is tried, so a register past 15 there leaves 0xFF.
    std::uint8_t texcoord = kWexorQmdVertexLocationNone;
    for (std::size_t i = 1; i < count; ++i) {
        if (state.attributes[i].component_count == 2) {
            const std::uint8_t location = state.vertex_shader_input_map[i];
            texcoord = location < kInputRegisterCount ? location : kWexorQmdVertexLocationNone;
            break;
        }
    }
    return static_cast<std::uint16_t>(position | (texcoord << 8));
}

}  // namespace WexorNativeGame

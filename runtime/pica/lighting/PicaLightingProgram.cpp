// The fragment-lighting program record: its GLSL struct and its packing from a decoded lighting state,
// in the same layout.

#include "runtime/pica/lighting/PicaLightingProgram.h"

namespace Frelk::RendererDuomar {

// Turns a decoded lighting state into the record the lighting shaders work from, and supplies the
// GLSL declaration whose members must keep the same order and sizes as the host struct.
// BuildPicaLightingProgram gathers the control bits, one word of flags per light slot and one
// vector per lookup input. The spotlight flag and the inputs' active marks also depend on which
// tables the layer configuration reads, so a feature switched on in the state can still be packed
// as off. Nothing is kept between calls.
std::string_view PicaLightingProgramGlslStruct() {
    return R"glsl(
struct PicaLightingProgram {
    uvec4 control;
    uvec4 lights[8];
    vec4 luts[7];
};
)glsl";
}

}  // namespace Frelk::RendererDuomar

namespace Frelk::Wexor {
namespace {

std::uint32_t Flag(bool on, unsigned bit) {
    return on ? 1u << bit : 0u;
}

// The multi-bit fields are shifted in without a mask, so bump mode and both texture units must
// stay within 0-3 or they spill into their neighbours. Bump mode 1 with renormalisation and the
// shadow factor gives 16 + 64 + 128 = 208.
std::uint32_t ControlBits(const PicaFragmentLightingState& state) {
    return Flag(state.clamp_highlights, 0) | Flag(state.shadow_primary, 1) | Flag(state.shadow_secondary, 2) |
           Flag(state.shadow_alpha, 3) | std::uint32_t{state.bump_mode} << 4 | Flag(state.bump_renormalize, 6) |
           Flag(state.shadow_factor, 7) | Flag(state.shadow_invert, 8) | std::uint32_t{state.bump_texture_unit} << 9 |
           std::uint32_t{state.shadow_texture_unit} << 11;
}

std::uint32_t LightFlags(const PicaFragmentLightingState& state, std::uint8_t id) {
    const PicaFragmentLight& light = state.lights[id];
    // Light 3 asks for table 8 + 3 = 11; under configuration 2, which reads no spotlight tables,
    // its spot flag stays clear.
    const bool spot =
        light.spot && IsPicaLightingLutSamplerSupported(
                          state.configuration, static_cast<std::uint8_t>(kPicaLightingSpotlightTableBase + id));
    return Flag(light.directional, 0) | Flag(light.two_sided_diffuse, 1) | Flag(light.geometric_factor_0, 2) |
           Flag(light.geometric_factor_1, 3) | Flag(light.shadow, 4) | Flag(spot, 5) |
           Flag(light.distance_attenuation, 6);
}

bool InputActive(const PicaFragmentLightingState& state, const PicaLightingLutSamplerInfo& info) {
    if (info.disable_bit < 0) return true;  // SP: switched per light
    return ((state.config1 >> info.disable_bit) & 1u) == 0 &&
           IsPicaLightingLutSamplerSupported(state.configuration, info.table);
}

}  // namespace

Frelk::RendererDuomar::PicaLightingProgram BuildPicaLightingProgram(const PicaFragmentLightingState& state) {
    Frelk::RendererDuomar::PicaLightingProgram program;
    program.control = {state.light_count, state.configuration, state.fresnel_selector, ControlBits(state)};
    for (std::size_t k = 0; k < program.lights.size(); ++k) {
        // The mask keeps the id within the eight hardware lights. Slots may repeat a light, and
        // each then carries the same word.
        const auto id = static_cast<std::uint8_t>(state.light_ids[k] & 7u);
        program.lights[k] = {id, LightFlags(state, id), 0, 0};
    }
    for (const PicaLightingLutSamplerInfo& info : kPicaLightingLutSamplers) {
        const auto s = static_cast<std::size_t>(info.sampler);
        const PicaFragmentLightingLutInput& input = state.luts[s];
        program.luts[s] = {static_cast<float>(input.input_selector), input.absolute_input ? 1.0f : 0.0f, input.scale,
                           InputActive(state, info) ? 1.0f : 0.0f};
    }
    return program;
}

}  // namespace Frelk::Wexor

// The packet forms of the fragment-lighting decode: enable and table use, the configuration check, the
// layout record and the per-draw uniforms.

#include "runtime/pica/lighting/WexorPicaFragmentLighting.h"

#include "runtime/guest/common/ErrorText.h"
#include "runtime/pica/lighting/PicaFragmentLightingState.h"

namespace WexorNativeGame {
namespace {

using Frelk::Wexor::PicaFragmentLightingState;

// Answers questions about the lighting of a draw packet by decoding its registers and reshaping
// the result. The enable test, the table test, the configuration check, the layout and the
// uniforms each start from Decode and keep no state here, so they can be called in any order. The
// layout carries the switches and selectors that shape the shader, while the uniform state carries
// colours, positions, directions and attenuation. The structural key is computed from the
// registers directly.
PicaFragmentLightingState Decode(const WexorPicaDrawPacket& packet) {
    return Frelk::Wexor::DecodePicaFragmentLighting(packet.registers);
}

// The fourth component is a fixed zero, so comparing two uniform states never depends on padding.
WexorPicaVec4 Padded(const std::array<float, 3>& value) {
    return {value[0], value[1], value[2], 0.0f};
}

}  // namespace

bool WexorPicaFragmentLightingEnabled(const WexorPicaDrawPacket& packet) {
    return Decode(packet).enabled;
}

bool WexorPicaFragmentLightingUsesLuts(const WexorPicaDrawPacket& packet) {
    return Frelk::Wexor::PicaFragmentLightingUsesLuts(Decode(packet));
}

bool WexorPicaFragmentLightingConfigurationSupported(const WexorPicaDrawPacket& packet, std::string* error,
                                                     WexorPicaShaderBuildPurpose purpose) {
    const PicaFragmentLightingState state = Decode(packet);
    // Disabled lighting passes before any field is looked at, so leftover register values cannot
    // refuse a draw that does not light.
    if (!state.enabled) return true;
    if (state.bump_mode > 2) return Fail(error, "PICA fragment-lighting bump mode is invalid");
    // Unit 3 is accepted while bump mapping is off, since the bump sample is then not used.
    if (state.bump_mode != 0 && state.bump_texture_unit > 2) {
        return Fail(error, "PICA fragment-lighting bump texture unit is invalid");
    }
    if (state.configuration == 7 || state.configuration > 8) {
        return Fail(error, "PICA fragment-lighting environment configuration is invalid");
    }
    // Builds that are not for a draw leave here, before the packet's table pointer is touched. So
    // does a draw that reads no table.
    if (purpose != WexorPicaShaderBuildPurpose::Draw || !Frelk::Wexor::PicaFragmentLightingUsesLuts(state)) {
        return true;
    }
    const auto& luts = packet.lighting_luts;
    // The null test must come first, as the other two read through the pointer. A hash of 0 counts
    // as no tables even when it is marked valid.
    if (luts == nullptr || !luts->content_hash_valid || luts->content_hash == 0) {
        return Fail(error, "PICA fragment-lighting LUT state is unavailable");
    }
    return true;
}

std::uint64_t ComputeWexorPicaFragmentLightingStructuralKey(const WexorPicaDrawPacket& packet) {
    return Frelk::Wexor::ComputePicaFragmentLightingStructuralKey(packet.registers);
}

Frelk::RendererDuomar::PicaFragmentLightingLayout BuildWexorPicaFragmentLightingLayout(
    const WexorPicaDrawPacket& packet) {
    Frelk::RendererDuomar::PicaFragmentLightingLayout layout;
    const PicaFragmentLightingState state = Decode(packet);
    // A disabled packet yields the default layout, so all disabled packets compare alike here
    // whatever their other registers hold.
    if (!state.enabled) return layout;
    layout.light_count = state.light_count;
    layout.light_ids = state.light_ids;
    // Lights are stored by hardware number, not by slot; light_ids maps a slot to its light. All
    // eight are copied, whatever the light count.
    for (std::size_t n = 0; n < state.lights.size(); ++n) {
        const auto& light = state.lights[n];
        // The initialiser is positional, so its order must follow the members of the layout's
        // light. The spot switch is copied as decoded, without the configuration test that
        // BuildPicaLightingProgram applies to its own spot flag.
        layout.lights[n] = {light.directional,
                            light.two_sided_diffuse,
                            light.geometric_factor_0,
                            light.geometric_factor_1,
                            light.shadow,
                            light.spot,
                            light.distance_attenuation};
    }
    for (std::size_t k = 0; k < state.luts.size(); ++k) {
        const auto& input = state.luts[k];
        layout.luts[k] = {input.input_selector, input.scale, input.absolute_input};
    }
    layout.configuration = state.configuration;
    layout.fresnel_selector = state.fresnel_selector;
    layout.bump_texture_unit = state.bump_texture_unit;
    layout.shadow_texture_unit = state.shadow_texture_unit;
    layout.bump_mode = state.bump_mode;
    layout.clamp_highlights = state.clamp_highlights;
    layout.bump_renormalize = state.bump_renormalize;
    layout.shadow_factor = state.shadow_factor;
    layout.shadow_primary = state.shadow_primary;
    layout.shadow_secondary = state.shadow_secondary;
    layout.shadow_alpha = state.shadow_alpha;
    layout.shadow_invert = state.shadow_invert;
    return layout;
}

WexorPicaFragmentLightingUniformState BuildWexorPicaFragmentLightingUniformState(const WexorPicaDrawPacket& packet) {
    const PicaFragmentLightingState state = Decode(packet);
    WexorPicaFragmentLightingUniformState uniforms;
    // There is no test for enabled lighting and no stop at the light count. The shader indexes
    // these arrays by hardware light number, so a single active slot may well refer to light 7.
    for (std::size_t n = 0; n < state.lights.size(); ++n) {
        const auto& light = state.lights[n];
        uniforms.specular0[n] = Padded(light.specular0);
        uniforms.specular1[n] = Padded(light.specular1);
        uniforms.diffuse[n] = Padded(light.diffuse);
        uniforms.ambient[n] = Padded(light.ambient);
        uniforms.position[n] = Padded(light.position);
        uniforms.spot_direction[n] = Padded(light.spot_direction);
        // Bias goes in x and scale in y, as the shader computes y * distance + x; swapping them
        // would still compile and give wrong attenuation.
        uniforms.attenuation[n] = {light.attenuation_bias, light.attenuation_scale, 0.0f, 0.0f};
    }
    uniforms.global_ambient = Padded(state.global_ambient);
    return uniforms;
}

}  // namespace WexorNativeGame

#pragma once

// A compact copy of a draw's fragment-lighting structure for draw plans and replays: the light count and
// permutation, each light's switches, the lookup inputs and the configuration fields, without colours,
// positions or any other per-draw value. A disabled state gives the disabled layout (version 1, every
// field zero except the seven scales 1, the seven absolute flags set and renormalisation on).

#include <array>
#include <cstdint>

namespace Frelk::RendererDuomar {

struct PicaFragmentLightingLayoutLight {
    bool directional = false;
    bool two_sided_diffuse = false;
    bool geometric_factor_0 = false;
    bool geometric_factor_1 = false;
    bool shadow = false;
    bool spot = false;
    bool distance_attenuation = false;

    bool operator==(const PicaFragmentLightingLayoutLight&) const = default;
};

struct PicaFragmentLightingLayoutLut {
    std::uint32_t input_selector = 0;
    float scale = 1.0f;
    bool absolute_input = true;

    bool operator==(const PicaFragmentLightingLayoutLut&) const = default;
};

struct PicaFragmentLightingLayout {
    std::uint32_t version = 1;
    std::uint8_t light_count = 0;
    std::array<std::uint8_t, 8> light_ids{};
    std::array<PicaFragmentLightingLayoutLight, 8> lights{};  // by hardware light number
    std::array<PicaFragmentLightingLayoutLut, 7> luts{};      // D0, D1, SP, FR, RB, RG, RR
    std::uint8_t configuration = 0;
    std::uint8_t fresnel_selector = 0;
    std::uint8_t bump_texture_unit = 0;
    std::uint8_t shadow_texture_unit = 0;
    std::uint8_t bump_mode = 0;
    bool clamp_highlights = false;
    bool bump_renormalize = true;
    bool shadow_factor = false;
    bool shadow_primary = false;
    bool shadow_secondary = false;
    bool shadow_alpha = false;
    bool shadow_invert = false;

    // Whether every selector, unit and count lies in the range the hardware defines, the version is 1 and
    // every lookup scale is finite. The per-light flags and the switches are not checked.
    bool Valid() const;
    bool operator==(const PicaFragmentLightingLayout&) const = default;
};
static_assert(sizeof(PicaFragmentLightingLayoutLight) == 7);

}  // namespace Frelk::RendererDuomar

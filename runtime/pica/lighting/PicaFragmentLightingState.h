#pragma once

// The PICA's per-fragment lighting registers decoded into one plain record, and the facts derived from
// them that shader generation and pipeline caching need: whether lighting needs the lookup-table texture,
// and a 64-bit key of the lighting state's structure.
//
// Decoding never fails: a register file of fewer than 768 words gives the default state, and every field
// is decoded as the hardware reads it, however unusual (the configuration checks live with the packet
// forms). All eight lights are decoded whatever the light count says.
//
// Each thread keeps its last decode (keyed by register 0x08F and the 154 words 0x140-0x1D9), so repeated
// decodes of one state cost a comparison and a copy; the cache is never shared between threads, which is
// what lets shader preparation threads decode without a lock.

#include <array>
#include <cstdint>
#include <span>

#include "runtime/pica/lighting/PicaLightingLut.h"

namespace Frelk::Wexor {

using PicaLightingColor = std::array<float, 3>;  // red, green, blue
using PicaLightingVector = std::array<float, 3>;

struct PicaFragmentLight {
    PicaLightingColor specular0{};
    PicaLightingColor specular1{};
    PicaLightingColor diffuse{};
    PicaLightingColor ambient{};
    PicaLightingVector position{};
    PicaLightingVector spot_direction{};
    float attenuation_bias = 0.0f;
    float attenuation_scale = 0.0f;
    bool directional = false;
    bool two_sided_diffuse = false;
    bool geometric_factor_0 = false;
    bool geometric_factor_1 = false;
    // Switched on per light by clear bits of configuration word 1.
    bool shadow = false;
    bool spot = false;
    bool distance_attenuation = false;

    bool operator==(const PicaFragmentLight&) const = default;
};

// How one lookup input is read: the value it looks up (0 N.H, 1 V.H, 2 N.V, 3 L.N, 4 -L.P, 5 cos phi),
// whether through the absolute value (unsigned index) or signed, and the factor on the result.
struct PicaFragmentLightingLutInput {
    bool absolute_input = true;
    std::uint8_t input_selector = 0;
    float scale = 1.0f;

    bool operator==(const PicaFragmentLightingLutInput&) const = default;
};

struct PicaFragmentLightingState {
    bool enabled = false;
    std::uint8_t light_count = 0;               // 1..8 when enabled, else 0
    std::array<std::uint8_t, 8> light_ids{};    // hardware light of each slot
    std::array<PicaFragmentLight, 8> lights{};  // by hardware light number
    PicaLightingColor global_ambient{};
    std::array<PicaFragmentLightingLutInput, kPicaLightingLutSamplerCount> luts{};
    std::uint8_t configuration = 0;
    std::uint8_t fresnel_selector = 0;  // bit 0: to the primary alpha, bit 1: to the secondary alpha
    std::uint8_t bump_texture_unit = 0;
    std::uint8_t shadow_texture_unit = 0;
    std::uint8_t bump_mode = 0;  // 0 none, 1 normal map, 2 tangent map
    bool clamp_highlights = false;
    bool bump_renormalize = true;
    bool shadow_factor = false;
    bool shadow_primary = false;
    bool shadow_secondary = false;
    bool shadow_alpha = false;
    bool shadow_invert = false;
    std::uint32_t config0 = 0;  // register 0x1C3 as written
    std::uint32_t config1 = 0;  // register 0x1C4 as written

    bool operator==(const PicaFragmentLightingState&) const = default;
};

// `registers` is the register file indexed by register number.
PicaFragmentLightingState DecodePicaFragmentLighting(std::span<const std::uint32_t> registers);

// Whether an enabled state reads any lookup table: D0, D1, FR, RR, RG or RB switched on and read by the
// configuration, or one of the first light_count slots' lights with distance attenuation, or with a spot
// whose table the configuration reads. False for a disabled state.
bool PicaFragmentLightingUsesLuts(const PicaFragmentLightingState& state);

// Hash of the registers that shape lighting code (enable, light count, both configuration words, the
// disable register, the lookup input words, the permutation and the eight light configuration words);
// colours, positions, directions, attenuation and the global ambient do not enter it. Any value may come
// out, 0 included. Fewer than 768 words give the seed.
std::uint64_t ComputePicaFragmentLightingStructuralKey(std::span<const std::uint32_t> registers);

}  // namespace Frelk::Wexor

// Decoding the fragment-lighting registers into one record, and the structural key and lookup-table need
// derived from it.

#include "runtime/pica/lighting/PicaFragmentLightingState.h"

#include <cstring>

#include "runtime/pica/decoding/WexorPicaSmallFloat.h"
#include "runtime/pica/lighting/PicaLightingRegisters.h"

namespace Frelk::Wexor {
namespace {

namespace reg = PicaLightingRegister;

// Both public functions that take registers check this length once, which is why the decoding
// below indexes the span without further bounds checks.
constexpr std::size_t kRegisterFileWords = 0x300;

// Count must stay below 32, since shifting 1u by 32 is undefined. Bits(0x12345, 8, 8) gives 0x23.
std::uint32_t Bits(std::uint32_t word, unsigned low, unsigned count) {
    return (word >> low) & ((1u << count) - 1u);
}

bool Bit(std::uint32_t word, unsigned bit) {
    return ((word >> bit) & 1u) != 0;
}

// B in bits 0-7, G in 10-17, R in 20-27, each over 255.
PicaLightingColor DecodeColor(std::uint32_t word) {
    // The result is ordered red, green, blue, the reverse of the bit order: 0x0FF00000 decodes to
    // {1, 0, 0}.
    return {static_cast<float>(Bits(word, 20, 8)) / 255.0f, static_cast<float>(Bits(word, 10, 8)) / 255.0f,
            static_cast<float>(Bits(word, 0, 8)) / 255.0f};
}

// A 13-bit two's complement component over 2047.
float DecodeSpotComponent(std::uint32_t bits) {
    // The mask drops everything above bit 12, so callers may pass a word still carrying its upper
    // half. 0x07FF gives 1.0, 0x1FFF gives 8191 - 8192 = -1 over 2047, and 0x1000 gives about
    // -2.0, so the range is not limited to -1..1.
    const auto field = static_cast<std::int32_t>(Bits(bits, 0, 13));
    return static_cast<float>(field >= 0x1000 ? field - 0x2000 : field) / 2047.0f;
}

// Indexed by a 3-bit field, so every code has an entry; codes 4 and 5 scale by 1.
constexpr float kScales[8] = {1.0f, 2.0f, 4.0f, 8.0f, 1.0f, 1.0f, 0.25f, 0.5f};

// n must be 0 to 7. Each light has its own block of registers, kLightStride words after the
// previous one, while config1 is shared and holds one bit per light for each feature.
PicaFragmentLight DecodeLight(std::span<const std::uint32_t> r, unsigned n) {
    const unsigned base = reg::kLightStride * n;
    const std::uint32_t config = r[reg::kLightConfig + base];
    const std::uint32_t config1 = r[reg::kConfig1];
    PicaFragmentLight light;
    light.specular0 = DecodeColor(r[reg::kLightSpecular0 + base]);
    light.specular1 = DecodeColor(r[reg::kLightSpecular1 + base]);
    light.diffuse = DecodeColor(r[reg::kLightDiffuse + base]);
    light.ambient = DecodeColor(r[reg::kLightAmbient + base]);
    const std::uint32_t xy = r[reg::kLightPositionXY + base];
    light.position = {WexorNativeGame::DecodeWexorPicaBinary16(xy), WexorNativeGame::DecodeWexorPicaBinary16(xy >> 16),
                      WexorNativeGame::DecodeWexorPicaBinary16(r[reg::kLightPositionZ + base])};
    const std::uint32_t spot_xy = r[reg::kLightSpotDirectionXY + base];
    light.spot_direction = {DecodeSpotComponent(spot_xy), DecodeSpotComponent(spot_xy >> 16),
                            DecodeSpotComponent(r[reg::kLightSpotDirectionZ + base])};
    light.attenuation_bias = WexorNativeGame::DecodeWexorPicaFloat20(r[reg::kLightAttenuationBias + base]);
    light.attenuation_scale = WexorNativeGame::DecodeWexorPicaFloat20(r[reg::kLightAttenuationScale + base]);
    light.directional = Bit(config, 0);
    light.two_sided_diffuse = Bit(config, 1);
    light.geometric_factor_0 = Bit(config, 2);
    light.geometric_factor_1 = Bit(config, 3);
    // These bits switch features off, hence the negations: a config1 of zero turns on shadow, spot
    // and distance attenuation for every light.
    light.shadow = !Bit(config1, reg::kConfig1ShadowDisabled + n);
    light.spot = !Bit(config1, reg::kConfig1SpotDisabled + n);
    light.distance_attenuation = !Bit(config1, reg::kConfig1DistanceAttenuationDisabled + n);
    return light;
}

void DecodeConfig0(std::uint32_t config0, PicaFragmentLightingState& state) {
    state.config0 = config0;
    state.configuration = static_cast<std::uint8_t>(Bits(config0, reg::kConfig0Configuration, 4));
    state.fresnel_selector = static_cast<std::uint8_t>(Bits(config0, reg::kConfig0FresnelSelector, 2));
    state.bump_texture_unit = static_cast<std::uint8_t>(Bits(config0, reg::kConfig0BumpTextureUnit, 2));
    state.shadow_texture_unit = static_cast<std::uint8_t>(Bits(config0, reg::kConfig0ShadowTextureUnit, 2));
    state.bump_mode = static_cast<std::uint8_t>(Bits(config0, reg::kConfig0BumpMode, 2));
    state.clamp_highlights = Bit(config0, reg::kConfig0ClampHighlights);
    // Also a disabling bit, unlike its neighbours: clear means the bump normal is renormalized.
    state.bump_renormalize = !Bit(config0, reg::kConfig0BumpRenormalizeDisabled);
    state.shadow_factor = Bit(config0, reg::kConfig0ShadowFactor);
    state.shadow_primary = Bit(config0, reg::kConfig0ShadowPrimary);
    state.shadow_secondary = Bit(config0, reg::kConfig0ShadowSecondary);
    state.shadow_alpha = Bit(config0, reg::kConfig0ShadowAlpha);
    state.shadow_invert = Bit(config0, reg::kConfig0ShadowInvert);
}

PicaFragmentLightingState Decode(std::span<const std::uint32_t> r) {
    PicaFragmentLightingState state;
    // Lighting counts as enabled only when the two registers agree, the enable bit set and the
    // disable bit clear.
    state.enabled = Bit(r[reg::kEnable], 0) && !Bit(r[reg::kDisable], 0);
    // The register stores the count less one, so 0 means one light and 7 means eight.
    state.light_count = state.enabled ? static_cast<std::uint8_t>(Bits(r[reg::kLightCount], 0, 3) + 1) : 0;
    for (unsigned k = 0; k < 8; ++k) {
        // Each slot takes the low three bits of its own nibble, so an id always indexes the eight
        // lights. 0x76543210 maps every slot to the light of the same number.
        state.light_ids[k] = static_cast<std::uint8_t>(Bits(r[reg::kPermutation], 4 * k, 3));
        state.lights[k] = DecodeLight(r, k);
    }
    state.global_ambient = DecodeColor(r[reg::kGlobalAmbient]);
    for (unsigned k = 0; k < kPicaLightingLutSamplerCount; ++k) {
        PicaFragmentLightingLutInput& input = state.luts[k];
        // The sampler's fields sit in nibble k of three registers. For k = 2 the absolute switch
        // is bit 9, where set means signed input, and the selector and scale are bits 8 to 10.
        input.absolute_input = !Bit(r[reg::kLutAbsoluteOff], 4 * k + 1);
        input.input_selector = static_cast<std::uint8_t>(Bits(r[reg::kLutSelector], 4 * k, 3));
        input.scale = kScales[Bits(r[reg::kLutScale], 4 * k, 3)];
    }
    DecodeConfig0(r[reg::kConfig0], state);
    state.config1 = r[reg::kConfig1];
    return state;
}

// The calling thread's last decode and the words it was made from.
struct DecodeCache {
    // Needed because a fresh cache would otherwise match an all-zero register file and return the
    // default record, in which the lights' shadow, spot and attenuation are off, whereas decoding
    // zeros turns them on.
    bool valid = false;
    std::uint32_t enable = 0;
    std::array<std::uint32_t, reg::kKeyedCount> keyed{};
    PicaFragmentLightingState state;
};
constinit thread_local DecodeCache t_decode_cache;

bool Supported(const PicaFragmentLightingState& state, unsigned table) {
    return IsPicaLightingLutSamplerSupported(state.configuration, static_cast<std::uint8_t>(table));
}

}  // namespace

PicaFragmentLightingState DecodePicaFragmentLighting(std::span<const std::uint32_t> registers) {
    if (registers.size() < kRegisterFileWords) return PicaFragmentLightingState{};
    DecodeCache& cache = t_decode_cache;
    const std::uint32_t* keyed = registers.data() + reg::kFirstKeyed;
    // The enable register lies outside the contiguous keyed block, so it is compared separately.
    // Any register that Decode reads must be covered by one of these two comparisons; otherwise a
    // change to it would return a stale state.
    if (cache.valid && cache.enable == registers[reg::kEnable] &&
        std::memcmp(cache.keyed.data(), keyed, sizeof(cache.keyed)) == 0) {
        return cache.state;
    }
    cache.state = Decode(registers);
    cache.enable = registers[reg::kEnable];
    std::memcpy(cache.keyed.data(), keyed, sizeof(cache.keyed));
    cache.valid = true;
    return cache.state;
}

bool PicaFragmentLightingUsesLuts(const PicaFragmentLightingState& state) {
    if (!state.enabled) return false;
    // D0, D1, FR, RR, RG, RB: switched on and read by the configuration.
    constexpr PicaLightingLutSampler kOrder[] = {PicaLightingLutSampler::D0, PicaLightingLutSampler::D1,
                                                 PicaLightingLutSampler::FR, PicaLightingLutSampler::RR,
                                                 PicaLightingLutSampler::RG, PicaLightingLutSampler::RB};
    for (PicaLightingLutSampler sampler : kOrder) {
        const PicaLightingLutSamplerInfo& info = kPicaLightingLutSamplers[static_cast<int>(sampler)];
        // A table counts only if its disable bit in config1 is clear and the current configuration
        // reads it; either alone is not enough.
        if (!Bit(state.config1, static_cast<unsigned>(info.disable_bit)) && Supported(state, info.table)) return true;
    }
    // The bound of 8 and the mask on the id keep the indexing in range even for a state that
    // Decode did not build.
    for (unsigned slot = 0; slot < state.light_count && slot < 8; ++slot) {
        const unsigned id = state.light_ids[slot] & 7u;
        const PicaFragmentLight& light = state.lights[id];
        // Attenuation needs no configuration check, whereas the spot test below does. Each light
        // has its own spotlight table, so light 3 asks about the base plus 3.
        if (light.distance_attenuation) return true;
        if (light.spot && Supported(state, kPicaLightingSpotlightTableBase + id)) return true;
    }
    return false;
}

std::uint64_t ComputePicaFragmentLightingStructuralKey(std::span<const std::uint32_t> registers) {
    constexpr std::uint64_t kMix = 0x9FFAAC085635BC91ull;
    constexpr std::uint64_t kPrime = 0x100000001B3ull;
    std::uint64_t h = 0x14650FB0739D0383ull;
    if (registers.size() < kRegisterFileWords) return h;
    // Both steps depend on the running value, so the order of the calls below is part of the key:
    // reordering them changes the keys. This one folds a whole word at once, while bytes folds
    // four bytes, lowest first; the products wrap modulo 2^64.
    const auto mix = [&h](std::uint32_t value) { h = (h ^ value) * kMix; };
    const auto bytes = [&h](std::uint32_t word) {
        for (unsigned k = 0; k < 4; ++k)
            h = (h ^ Bits(word, 8 * k, 8)) * kPrime;
    };
    // The masks keep only the bits that Decode uses, so stray upper bits in these registers do not
    // give one structure several keys. The words passed to bytes go in whole.
    mix(registers[reg::kEnable] & 1u);
    mix(registers[reg::kLightCount] & 7u);
    bytes(registers[reg::kConfig0]);
    bytes(registers[reg::kConfig1]);
    mix(registers[reg::kDisable] & 1u);
    for (std::uint16_t id : {reg::kLutAbsoluteOff, reg::kLutSelector, reg::kLutScale, reg::kPermutation})
        bytes(registers[id]);
    // All eight lights enter whatever the light count is, so a changed configuration word of a
    // light no slot uses still changes the key.
    for (unsigned n = 0; n < 8; ++n)
        bytes(registers[reg::kLightConfig + reg::kLightStride * n]);
    return h;
}

}  // namespace Frelk::Wexor

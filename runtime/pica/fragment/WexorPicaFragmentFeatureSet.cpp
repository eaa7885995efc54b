/*
 * Reduces a draw's registers and decoded texture state to one feature record, then derives the
 * refusal bits from that record. The order matters: the enabled units, the type of texture 0 and
 * the units read by lighting and combiners are gathered first, because the checks at the end
 * combine them. Nothing stops early, so a draw with several unsupported features reports all the
 * bits that apply, and the masks are complete even when a combiner stage is refused.
 */
#include "runtime/pica/fragment/WexorPicaFragmentFeatureSet.h"

#include "runtime/pica/decoding/WexorPicaRegisters.h"
#include "runtime/pica/lighting/PicaFragmentLightingState.h"
#include "runtime/pica/lighting/WexorPicaFragmentLighting.h"
#include "runtime/pica/proctex/WexorPicaProcTex.h"
#include "runtime/pica/shaders/PicaSurfaceColorResponse.h"

namespace WexorNativeGame {

namespace {

using namespace WexorPicaRegister;

constexpr std::uint32_t kUnsupportedLighting = 0x01;
constexpr std::uint32_t kUnsupportedProceduralTexture = 0x02;
constexpr std::uint32_t kUnsupportedCubeMap = 0x04;
constexpr std::uint32_t kUnsupportedShadowCubeMap = 0x10;
constexpr std::uint32_t kUnsupportedGas = 0x20;
constexpr std::uint32_t kUnsupportedFogMode = 0x40;
constexpr std::uint32_t kUnsupportedTextureOrCombiner = 0x80;

constexpr std::uint8_t kFogModeNone = 0;
constexpr std::uint8_t kFogModeFog = 5;
constexpr std::uint8_t kFogModeGas = 7;
constexpr std::uint32_t kFogFlipBit = 1u << 16;
constexpr std::uint32_t kProcTexEnableBit = 1u << 10;
constexpr std::uint8_t kProcTexUnitBit = 1u << 3;

// Source selectors 0-6 and 13-15; colour operand modifiers 0-5, 8, 9, 12, 13.
constexpr std::uint32_t kValidSources = 0xE07F;
constexpr std::uint32_t kValidColorModifiers = 0x333F;
constexpr std::uint32_t kSourceTexture0 = 3;
constexpr std::uint32_t kSourceProceduralTexture = 6;
constexpr std::uint32_t kCombinerDot3Rgba = 7;
constexpr std::uint32_t kLastPlainCombiner = 9;

std::uint32_t Nibble(std::uint32_t word, unsigned index) {
    return (word >> (4 * index)) & 0xF;
}

// Marks the texture units that the stage's six sources read; false when the stage cannot be expressed.
bool ScanTevStage(std::uint32_t source, std::uint32_t operand, std::uint32_t combiner, std::uint8_t& referenced) {
    bool valid = true;
    // Nibbles 0-2 are the colour sources and 4-6 the alpha sources; nibble 3 is skipped. All six
    // count even when the operation ignores some of them, so this mask can be wider than the
    // texture mask of a generated shader.
    for (const unsigned nibble : {0u, 1u, 2u, 4u, 5u, 6u}) {
        const std::uint32_t selector = Nibble(source, nibble);
        if (selector >= kSourceTexture0 && selector <= kSourceProceduralTexture) {
            // Selectors 3-6 become bits 0-3: selector 5 marks texture 2 as 0x04, selector 6 the
            // procedural unit as 0x08.
            referenced |= static_cast<std::uint8_t>(1u << (selector - kSourceTexture0));
        }
        valid = valid && ((kValidSources >> selector) & 1) != 0;
    }
    for (unsigned input = 0; input < 3; ++input) {
        valid = valid && ((kValidColorModifiers >> Nibble(operand, input)) & 1) != 0;
    }
    const std::uint32_t color_operation = combiner & 0xF;
    const std::uint32_t alpha_operation = (combiner >> 16) & 0xF;
    const bool plain_alpha = alpha_operation <= 5 || alpha_operation == 8 || alpha_operation == 9;
    // An alpha operation outside the plain set passes only beside colour operation 7, which yields
    // alpha as well. Colour 7 with alpha 12 is accepted, colour 6 with alpha 12 is refused.
    return valid && (plain_alpha ? color_operation <= kLastPlainCombiner : color_operation == kCombinerDot3Rgba);
}

std::uint8_t LightingTextureMask(const Frelk::Wexor::PicaFragmentLightingState& lighting) {
    std::uint8_t mask = 0;
    // Bump mapping counts for units 0-2 only, while a shadow unit of 3 below sets the bit that
    // stands for the procedural texture.
    if (lighting.enabled && lighting.bump_mode != 0 && lighting.bump_texture_unit <= 2) {
        mask |= static_cast<std::uint8_t>(1u << lighting.bump_texture_unit);
    }
    if (lighting.enabled && lighting.shadow_factor) {
        mask |= static_cast<std::uint8_t>(1u << lighting.shadow_texture_unit);
    }
    return mask;
}

// Reads both masks and the type from the record, so it must run after they are filled. A cube map
// that is bound but not read, or read but not enabled, costs nothing.
std::uint32_t Texture0Unsupported(const WexorPicaFragmentFeatureSet& features) {
    if ((features.referenced_texture_mask & 1) == 0 || (features.enabled_texture_mask & 1) == 0) {
        return 0;
    }
    switch (static_cast<WexorPicaTextureType>(features.texture0_type)) {
        case WexorPicaTextureType::CubeMap:
            return kUnsupportedCubeMap;
        case WexorPicaTextureType::ShadowCubeMap:
            return kUnsupportedShadowCubeMap;
        default:
            // Types 6 and 7 have no enumerator and land here, next to the supported types, which
            // give 0.
            return features.texture0_type > 5 ? kUnsupportedTextureOrCombiner : 0;
    }
}

std::uint32_t FogUnsupported(std::uint8_t fog_mode) {
    if (fog_mode == kFogModeGas) {
        return kUnsupportedGas;
    }
    return fog_mode == kFogModeNone || fog_mode == kFogModeFog ? 0 : kUnsupportedFogMode;
}

}  // namespace

WexorPicaFragmentFeatureSet AnalyzeWexorPicaFragmentFeatures(const WexorPicaDrawPacket& packet,
                                                             const WexorPicaDecodedDrawState& decoded) {
    const auto& registers = packet.registers;
    WexorPicaFragmentFeatureSet features;
    features.surface_color_response = Frelk::RendererDuomar::DecodePicaSurfaceColorResponse(registers);
    features.fragment_lighting = WexorPicaFragmentLightingEnabled(packet);
    features.fragment_lighting_layout = BuildWexorPicaFragmentLightingLayout(packet);

    const std::uint32_t fog_control = registers[kFogControl];
    features.procedural_texture_enabled = (registers[kTextureUnitConfig] & kProcTexEnableBit) != 0;
    features.fog_mode = static_cast<std::uint8_t>(fog_control & 7);
    features.fog = features.fog_mode == kFogModeFog;
    features.fog_flip = features.fog && (fog_control & kFogFlipBit) != 0;
    features.gas = features.fog_mode == kFogModeGas;
    features.texture0_type = static_cast<std::uint8_t>(decoded.textures[0].type);
    for (std::size_t unit = 0; unit < decoded.textures.size(); ++unit) {
        features.enabled_texture_mask |= static_cast<std::uint8_t>(decoded.textures[unit].enabled ? 1u << unit : 0);
    }

    features.referenced_texture_mask = LightingTextureMask(Frelk::Wexor::DecodePicaFragmentLighting(registers));
    bool combiners_valid = true;
    for (const std::uint16_t base : kTevStageBase) {
        // The &= does not short-circuit, unlike &&: later stages are still scanned after a refused
        // one, and their texture reads still reach the mask.
        combiners_valid &= ScanTevStage(registers[base + kTevSource], registers[base + kTevOperand],
                                        registers[base + kTevCombiner], features.referenced_texture_mask);
    }
    features.procedural_texture_referenced = (features.referenced_texture_mask & kProcTexUnitBit) != 0;

    std::uint32_t& unsupported = features.unsupported_feature_mask;
    if (features.fragment_lighting &&
        !WexorPicaFragmentLightingConfigurationSupported(packet, nullptr, WexorPicaShaderBuildPurpose::Draw)) {
        unsupported |= kUnsupportedLighting;
    }
    // A refused configuration left in the registers does not matter while the unit is off or
    // unread.
    if (features.procedural_texture_referenced && features.procedural_texture_enabled &&
        !WexorPicaProceduralTextureConfigurationSupported(packet)) {
        unsupported |= kUnsupportedProceduralTexture;
    }
    unsupported |= Texture0Unsupported(features);
    unsupported |= FogUnsupported(features.fog_mode);
    if (!combiners_valid) {
        unsupported |= kUnsupportedTextureOrCombiner;
    }
    return features;
}

}  // namespace WexorNativeGame

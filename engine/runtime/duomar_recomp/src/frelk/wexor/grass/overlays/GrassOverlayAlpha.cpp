/*
 * Works out which inputs the final alpha of a six-stage combiner depends on, and packs, decodes
 * and hashes the state that decides how an overlay covers grass. GrassOverlayRequiredAlphaInputs
 * walks the stages in order, carrying one InputSet for the previous result and two for the delayed
 * buffer, much as EvaluateGrassOverlayNativeCoverage carries numbers.
 * DecodeGrassOverlayPrimaryAlpha reduces shader uniforms to one input register and one scale in a
 * 64-bit word. GrassOverlayAlphaVersion folds the overlay's state and a texture hash into a
 * version number.
 */
#include "frelk/wexor/grass/overlays/GrassOverlayAlpha.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "frelk/wexor/grass/overlays/GrassOverlayStage.h"
#include "frelk/wexor/grass/textures/GrassPlacementRuleVersion.h"
#include "frelk/wexor/grass/textures/GrassTextureHashing.h"

namespace Frelk::Wexor {

namespace {

// 80 bytes ahead of the float registers plus 96 registers of 16 bytes: 80 + 96 * 16 = 1616, enough
// for registers 0 to 95.
constexpr std::size_t kPrimaryAlphaUniformBytes = 1616;
constexpr std::size_t kFloatRegisterBase = 80;

// The caller checks the block size first. Register 2, component 3 is read at byte 80 + 32 + 12 =
// 124. memcpy avoids an unaligned or wrongly typed float access.
float FloatComponent(std::span<const std::uint8_t> uniforms, std::uint8_t reg, std::uint8_t component) {
    float value = 0.0f;
    std::memcpy(&value, uniforms.data() + kFloatRegisterBase + 16u * reg + 4u * component, sizeof(value));
    return value;
}

// Flags are packed eight to a byte, lowest bit first: index 10 is bit 2 of byte 1.
bool BooleanUniform(std::span<const std::uint8_t> uniforms, std::uint8_t index) {
    return (uniforms[index / 8u] >> (index % 8u) & 1u) != 0;
}

// An input set of the stage walk: which inputs a value depends on, or unsupported.
struct InputSet {
    std::uint32_t bits = 0;  // the required-inputs bits without bit 0
    bool unsupported = false;
};

// One unsupported operand makes the result unsupported, but the bits of both are kept.
InputSet Union(InputSet a, InputSet b) {
    return {a.bits | b.bits, a.unsupported || b.unsupported};
}

// Has to agree with ArgumentValue: a source marked unsupported here yields NaN there. The walk
// follows alpha alone, so it has no set for a colour channel of the primary, previous or buffer
// value.
InputSet ArgumentSet(const GrassOverlayStage::Argument& argument, InputSet previous, InputSet bufferSeen) {
    using namespace GrassOverlayStage;
    const bool alphaChannel = argument.channel == kChannelAlpha;
    switch (argument.source) {
        case kSourcePrimary:
            return alphaChannel ? InputSet{kGrassOverlayInputsPrimaryAlpha, false} : InputSet{0, true};
        case kSourceTexture0: {
            // Operand channel 0 is alpha (bit 19), 1..3 red, green, blue (bits 16..18).
            const std::uint32_t bit = alphaChannel ? 3u : argument.channel - 1u;
            return {kGrassOverlayInputsTextureRed << bit, false};
        }
        case kSourceConstant:
            return {};
        case kSourcePrevious:
            return alphaChannel ? previous : InputSet{0, true};
        case kSourcePreviousBuffer:
            return alphaChannel ? bufferSeen : InputSet{0, true};
        default:
            return {0, true};
    }
}

class Fnv {
public:
    // Hashes the raw bytes, so the width of the type and the order of the calls shape the result.
    // Pass types without padding, whose bytes would be indeterminate.
    template <typename T>
    void Add(T value) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));  // the build's targets are little-endian
        hash_ = GrassFnvBytes(hash_, std::span<const std::uint8_t>(bytes, sizeof(T)));
    }
    std::uint64_t Value() const { return hash_; }

private:
    std::uint64_t hash_ = kGrassFnvOffsetBasis;
};

// The fixed generation settings a custom mask's rule is versioned with: a mask has no blades of its own,
// so changing the user's generation settings must not invalidate it.
GrassGenerationSettings MaskVersionGeneration() {
    GrassGenerationSettings generation;
    generation.InstancesPerSquareMeter = 8.0f;
    generation.MinimumSpacing = 8.0f;
    generation.Seed = 1;
    generation.IndividualRandomness = 1.0f;
    generation.ClusterStrength = 0.0f;
    generation.ClusterScale = 300.0f;
    generation.ClusterCoverage = 0.65f;
    generation.BladeHeightMin = 18.0f;
    generation.BladeHeightMax = 42.0f;
    generation.BladeWidthMin = 1.8f;
    generation.BladeWidthMax = 4.5f;
    return generation;
}

}  // namespace

// Bit 0 is the valid flag, bits 8 to 15 the register and bits 32 to 63 the float's bit pattern.
// Valid, register 3 and scale 1.0 pack to 0x3F80000000000301.
std::uint64_t PackGrassOverlayPrimaryAlpha(bool valid, std::uint8_t inputRegister, float scale) {
    return (valid ? 1u : 0u) | (std::uint64_t{inputRegister} << 8) |
           (std::uint64_t{std::bit_cast<std::uint32_t>(scale)} << 32);
}

std::uint64_t DefaultGrassOverlayPrimaryAlpha() {
    return PackGrassOverlayPrimaryAlpha(false, kGrassOverlayNoPrimaryRegister, 1.0f);
}

std::uint64_t DecodeGrassOverlayPrimaryAlpha(const RendererDuomar::PicaVertexShaderHookLayout& layout,
                                             std::span<const std::uint8_t> uniforms) {
    const RendererDuomar::PicaVertexSurfaceLayout& surface = layout.surface;
    if (!surface.Available() || uniforms.size() < kPrimaryAlphaUniformBytes) {
        return DefaultGrassOverlayPrimaryAlpha();
    }
    // With both flags set, a tint of 0.5, a matching row of 0.8 and an inner scale of 0.5 end as
    // 0.5 * 0.8 * 0.5 = 0.2.
    float scale = FloatComponent(uniforms, surface.tint_first_uniform, 3);
    const bool tinted = BooleanUniform(uniforms, surface.inner_boolean_uniform);
    if (BooleanUniform(uniforms, surface.tint_boolean_uniform)) {
        const float key = FloatComponent(uniforms, surface.light_selector.uniform, surface.light_selector.component);
        float keyed = 0.0f;
        for (const std::uint8_t row : surface.light_rows) {
            // The match is exact, and the value comes from the register after the row. Rows
            // sharing the key add up; if none matches, keyed stays 0 and a finite scale becomes 0.
            if (FloatComponent(uniforms, row, 3) == key) {
                keyed += FloatComponent(uniforms, static_cast<std::uint8_t>(row + 1), 3);
            }
        }
        scale *= keyed;
    } else if (tinted) {
        // With the inner flag alone the tint drops out, leaving just the inner scale applied
        // below.
        scale = 1.0f;
    }
    std::uint8_t inputRegister = kGrassOverlayNoPrimaryRegister;
    if (tinted) {
        scale *= FloatComponent(uniforms, surface.inner_scale.uniform, surface.inner_scale.component);
        inputRegister = surface.inner_input;
    }
    if (!std::isfinite(scale)) {
        return DefaultGrassOverlayPrimaryAlpha();
    }
    return PackGrassOverlayPrimaryAlpha(true, inputRegister, scale);
}

// The answer is conservative: an input counts even where it is multiplied by zero. A stage whose
// result never reaches the last one adds nothing, even if it is unsupported.
std::uint32_t GrassOverlayRequiredAlphaInputs(const GrassOverlayAlpha& overlay) {
    if (!overlay.translucent && !overlay.alphaTestEnabled) {
        return kGrassOverlayInputsSupported;
    }
    InputSet previous;
    InputSet bufferSeen;
    InputSet pending;  // the buffer colour is a constant
    for (int index = 0; index < 6; ++index) {
        const GrassOverlayStage::Stage stage = GrassOverlayStage::DecodeStage(overlay, index);
        InputSet result = ArgumentSet(stage.arguments[0], previous, bufferSeen);
        if (stage.readsL) {
            result = Union(result, ArgumentSet(stage.arguments[1], previous, bufferSeen));
        }
        if (stage.readsM) {
            result = Union(result, ArgumentSet(stage.arguments[2], previous, bufferSeen));
        }
        const std::uint8_t op = stage.alphaOperation;
        // These are the operations for which Combine returns NaN, so the two lists have to change
        // together.
        if (stage.colorOperation == 7 || op == 6 || op == 7 || op > 9) {
            result.unsupported = true;
        }
        // Shifting before the update delays the buffer: what stage 0 writes is first seen by stage
        // 2, not stage 1.
        bufferSeen = pending;
        if (GrassOverlayStage::BufferUpdatedBy(overlay, index)) {
            pending = result;
        }
        previous = result;
    }
    return (previous.unsupported ? 0u : kGrassOverlayInputsSupported) | previous.bits;
}

bool GrassOverlayCanCover(const GrassOverlayAlpha& overlay) {
    switch (overlay.rule.Mode) {
        case GrassMaskMode::Off:
            return false;
        case GrassMaskMode::Automatic:
            return overlay.supported;
        // A custom rule uses its own image, so supported does not matter. True is still no
        // promise: EvaluateGrassOverlayCoverage returns 0 without that image.
        default:
            return true;
    }
}

std::uint64_t GrassOverlayAlphaVersion(const GrassOverlayAlpha& overlay, std::uint64_t textureHash) {
    Fnv fnv;
    fnv.Add(std::uint64_t{2});  // format tag
    fnv.Add(static_cast<std::uint8_t>(overlay.supported));
    fnv.Add(static_cast<std::uint8_t>(overlay.rule.Mode));
    // The other modes do not read the rule or its strength, so editing an inactive rule leaves the
    // version unchanged.
    if (overlay.rule.Mode == GrassMaskMode::Custom) {
        fnv.Add(GrassPlacementRuleVersion(overlay.rule.Rule, MaskVersionGeneration()));
        fnv.Add(overlay.rule.Strength);
    }
    fnv.Add(textureHash);
    for (std::size_t stage = 0; stage < 6; ++stage) {
        for (const std::uint32_t word : overlay.tevStageWords[stage]) {
            fnv.Add(word);
        }
    }
    fnv.Add(overlay.tevStageWords[6][0]);
    for (const auto& colour : overlay.tevStageConstants) {
        for (const float channel : colour) {
            fnv.Add(channel);
        }
    }
    for (const std::uint8_t byte :
         {overlay.wrapS, overlay.wrapT, static_cast<std::uint8_t>(overlay.linearFilter),
          static_cast<std::uint8_t>(overlay.translucent), static_cast<std::uint8_t>(overlay.alphaTestEnabled),
          overlay.alphaTestFunction, overlay.alphaTestReference}) {
        fnv.Add(byte);
    }
    const std::uint64_t version = fnv.Value();
    // Hashes 0 and 1 both become 1, so 0 is never returned as a version.
    return version < 2 ? 1 : version;
}

}  // namespace Frelk::Wexor

// The GPU-free rules of a native PICA draw's texture phase: combiner material mask, relief unit, PBR
// material choice and the material word.
#include "frelk/backends/vulkan/draw/NativePicaDrawMaterialRules.h"

#include <cstring>

#include "runtime/pica/shaders/PicaTevProgram.h"

namespace Frelk {

namespace {

constexpr std::uint8_t kUnitMask = 0x7;
constexpr std::uint8_t kBaseColorSlot = 1;
constexpr std::uint8_t kMaterialInputSlot = 2;
constexpr std::size_t kShortFragmentBlock = 2224;
constexpr std::size_t kLitFragmentBlock = 2480;

// A slot counts only when its number can index the per-unit arrays, so both the no-unit marker and
// a number past the texture limit are turned away.
bool SlotNamesUnit(const NativePicaFragmentMaterialSlots& slots, std::size_t unit) {
    return slots.unit[unit] != kNativePicaNoUnit && slots.unit[unit] < RendererDuomar::kPicaDrawMaxTextures;
}

}  // namespace

NativePicaFragmentMaterialSlots NativePicaFragmentMaterialSlotsOf(const RendererDuomar::PicaDrawView& draw) {
    NativePicaFragmentMaterialSlots slots;
    const RendererDuomar::PicaShaderHookLayout& layout = draw.fragmentHookLayout;
    for (std::size_t unit = 0; unit < RendererDuomar::kPicaDrawMaxTextures; ++unit) {
        slots.unit[unit] = layout.material.slots[unit].unit;
        slots.kind[unit] = layout.material.slots[unit].kind;
    }
    // Capability is asked of the layout together with this draw's fragment source, so the answer
    // belongs to that pairing and must not be kept for another draw.
    slots.materialCapable = layout.MaterialCapableFor(draw.fragmentShaderSource);
    return slots;
}

std::uint8_t NativePicaTevMaterialMask(std::span<const std::uint8_t> fragmentUniformBytes) {
    // The static_assert below proves that the TEV program ends exactly where the lighting program
    // begins, so this one size test covers the whole copy. A shorter block gives mask 0, which
    // leads both choosers below to pick nothing.
    if (fragmentUniformBytes.size() < kPicaFragmentLightingProgramOffset) {
        return 0;
    }
    RendererDuomar::PicaTevProgram program;
    static_assert(sizeof(program) == kPicaFragmentLightingProgramOffset - kPicaFragmentTevProgramOffset);
    std::memcpy(&program, fragmentUniformBytes.data() + kPicaFragmentTevProgramOffset, sizeof(program));
    return RendererDuomar::PicaTevMaterialTextureMask(program) & kUnitMask;
}

std::uint8_t ChooseNativePicaReliefUnit(std::uint8_t mask, std::uint8_t shadowUnits,
                                        const NativePicaFragmentMaterialSlots& slots) {
    // Shadow units are removed before the search. With mask 0b110 and shadowUnits 0b010, usable is
    // 0b100 and the loop stops at unit 2. The zero test that follows is also what guarantees that
    // the loop ends.
    const std::uint8_t usable = mask & kUnitMask & static_cast<std::uint8_t>(~shadowUnits);
    if (usable == 0) {
        return kNativePicaNoUnit;
    }
    std::size_t lowest = 0;
    while (((usable >> lowest) & 1u) == 0) {
        ++lowest;
    }
    // Just the lowest usable unit is considered. If its slot is not a base colour, the answer is
    // no unit, even when a higher unit would qualify.
    const bool named = slots.unit[lowest] != kNativePicaNoUnit && slots.kind[lowest] == kBaseColorSlot;
    return named ? static_cast<std::uint8_t>(lowest) : kNativePicaNoUnit;
}

bool NativePicaFragmentProgramPbrCapable(const RendererDuomar::PicaDrawView& draw,
                                         const NativePicaFragmentMaterialSlots& slots) {
    if (!slots.materialCapable) {
        return false;
    }
    // Lit and unlit draws need different block lengths: 2300 bytes are enough for an unlit draw
    // but not for a lit one, which must also have a valid lighting layout.
    if (draw.fragmentFeatures.lightingEnabled) {
        return draw.fragmentFeatures.lightingLayout.Valid() && draw.fragmentUniformBytes.size() >= kLitFragmentBlock;
    }
    return draw.fragmentUniformBytes.size() >= kShortFragmentBlock;
}

NativePicaMaterialChoice ChooseNativePicaDrawMaterial(
    std::uint8_t mask, std::uint8_t shadowUnits, const NativePicaFragmentMaterialSlots& slots,
    const std::array<std::optional<std::uint64_t>, RendererDuomar::kPicaDrawMaxTextures>& unitHashes,
    const NativePicaMaterialLookup& lookup) {
    NativePicaMaterialChoice choice;
    for (std::size_t unit = 0; unit < RendererDuomar::kPicaDrawMaxTextures; ++unit) {
        const std::uint8_t bit = static_cast<std::uint8_t>(1u << unit);
        const std::uint8_t kind = slots.kind[unit];
        if (!SlotNamesUnit(slots, unit) || (kind != kBaseColorSlot && kind != kMaterialInputSlot) ||
            (mask & bit) == 0 || (shadowUnits & bit) != 0 || !unitHashes[unit]) {
            continue;
        }
        std::shared_ptr<const ::Wexor::Renderer::VavarePbrMaterial> material = lookup(*unitHashes[unit]);
        if (!material) {
            continue;
        }
        // A material without a target unit applies only if the combiners read this unit alone:
        // mask 0b001 accepts it on unit 0, mask 0b011 does not. Shadow units are still counted in
        // this mask, so one of them also blocks such a material.
        const bool applies =
            material->targetUnit == unit || (material->targetUnit == kNativePicaNoUnit && (mask & kUnitMask) == bit);
        if (!applies) {
            continue;
        }
        if (choice.material) {
            return {};  // two textures call for a material: neither is right
        }
        choice = {std::move(material), static_cast<std::uint8_t>(unit), kind};
    }
    return choice;
}

std::uint32_t NativePicaDrawMaterialWord(std::uint8_t materialUnit, bool fragmentLighting, bool lightingUsesMaterial,
                                         bool uvSeamsWanted) {
    // Each input has its own byte. Unit 2 with fragment lighting and seams, but no material
    // lighting, gives 0x01000102.
    return std::uint32_t{materialUnit} | (fragmentLighting ? 1u << 8 : 0u) | (lightingUsesMaterial ? 1u << 16 : 0u) |
           (uvSeamsWanted ? 1u << 24 : 0u);
}

std::string NativePicaSeamStatus(const NativePicaSeamFacts& facts) {
    // The tests run from the device limit down to the draw's own result, and the first that fails
    // names the status, so reordering them changes which reason is shown.
    if (!facts.primitiveIds) {
        return "Unavailable: GPU fragment primitive IDs are not supported";
    }
    // The negated comparison also catches a NaN strength, which a plain test for zero or less
    // would let through.
    if (!(facts.strength > 0.0f)) {
        return "Inactive: seam strength is zero";
    }
    if (facts.channelCount == 0) {
        return "Inactive: no seam channels selected";
    }
    if (!facts.channelMapsLoaded) {
        return "Inactive: selected channels have no loaded auxiliary maps";
    }
    if (facts.result != nullptr) {
        return facts.result->status;
    }
    return RendererDuomar::kPicaSeamsIncompatibleStatus;
}

}  // namespace Frelk

#pragma once
// The rules of the texture phase of a native PICA draw that need no GPU: which texture units feed the
// draw's final colour, which of them gives the ambient-occlusion pass its relief, which texture-pack PBR
// material (if any) replaces one of them, and the material word of the shader request. Pure, apart from
// the material lookup the caller passes in.
//
// The fragment program's material slots come from the material part of its hook layout; a generator that
// writes no material path leaves that part empty, and such a draw gets neither a relief unit nor a material.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "frelk/interfaces/PicaDrawView.h"
#include "frelk/wexor/shadows/PicaPbrSeamCache.h"
#include "frelk/wexor/texture_packs/VavareTexturePackRuntime.h"

namespace Frelk {

inline constexpr std::uint8_t kNativePicaNoUnit = 255;

// Per texture unit of the fragment program: the unit its material slot names (255 none) and the slot's
// kind (1 base colour, 2 another material input, 0 none); whether the program can take a material at all.
struct NativePicaFragmentMaterialSlots {
    std::array<std::uint8_t, RendererDuomar::kPicaDrawMaxTextures> unit{kNativePicaNoUnit, kNativePicaNoUnit,
                                                                        kNativePicaNoUnit};
    std::array<std::uint8_t, RendererDuomar::kPicaDrawMaxTextures> kind{};
    bool materialCapable = false;  // kind 10 layout, material-capable, enabled material boolean, markers consistent
};

NativePicaFragmentMaterialSlots NativePicaFragmentMaterialSlotsOf(const RendererDuomar::PicaDrawView& draw);

// Bytes of the fragment uniform block the texture phase reads.
inline constexpr std::size_t kPicaFragmentTevProgramOffset = 2112;
inline constexpr std::size_t kPicaFragmentLightingProgramOffset = 2224;
inline constexpr std::size_t kPicaFragmentLightingProgramEnd = 2480;

// The units 0 to 2 whose colour reaches the combiners' final colour (the TEV program at bytes 2112 to 2223
// of the fragment uniform block); 0 when the block is shorter.
std::uint8_t NativePicaTevMaterialMask(std::span<const std::uint8_t> fragmentUniformBytes);

// The relief unit of the AO pass: the lowest unit of the mask that holds no shadow texture, when its
// material slot names a unit with kind 1; else 255.
std::uint8_t ChooseNativePicaReliefUnit(std::uint8_t mask, std::uint8_t shadowUnits,
                                        const NativePicaFragmentMaterialSlots& slots);

// Whether the draw's fragment program can take a PBR material: its slots say so, and the fragment uniform
// block is long enough (2480 bytes with a valid lighting layout when fragment lighting is on, else 2224).
bool NativePicaFragmentProgramPbrCapable(const RendererDuomar::PicaDrawView& draw,
                                         const NativePicaFragmentMaterialSlots& slots);

using NativePicaMaterialLookup =
    std::function<std::shared_ptr<const ::Wexor::Renderer::VavarePbrMaterial>(std::uint64_t textureHash)>;

struct NativePicaMaterialChoice {
    std::shared_ptr<const ::Wexor::Renderer::VavarePbrMaterial> material;  // empty: none
    std::uint8_t unit = kNativePicaNoUnit;
    std::uint8_t slotKind = 0;
};

// Units 0, 1, 2 in turn: a unit whose slot names a unit below 3 with kind 1 or 2, in the mask, without a
// shadow texture and with a content hash asks the lookup; the material applies when it targets this unit or
// any unit (255) while this unit is the whole mask. The first applicable material is taken; a second one
// makes the choice ambiguous, and then none is used.
NativePicaMaterialChoice ChooseNativePicaDrawMaterial(
    std::uint8_t mask, std::uint8_t shadowUnits, const NativePicaFragmentMaterialSlots& slots,
    const std::array<std::optional<std::uint64_t>, RendererDuomar::kPicaDrawMaxTextures>& unitHashes,
    const NativePicaMaterialLookup& lookup);

// The material word of the shader request: material unit in bits 0 to 7 (255 none), fragment lighting
// in bit 8, lighting-uses-material in bit 16, UV seams wanted in bit 24.
std::uint32_t NativePicaDrawMaterialWord(std::uint8_t materialUnit, bool fragmentLighting, bool lightingUsesMaterial,
                                         bool uvSeamsWanted);

// What decides the seam status the material editor is told for a draw's material.
struct NativePicaSeamFacts {
    bool primitiveIds = false;  // the renderer supports GPU fragment primitive IDs
    float strength = 0.0f;
    std::uint32_t channelCount = 0;  // seam channels selected
    bool channelMapsLoaded = false;  // the selected channels have their auxiliary maps loaded
    const RendererDuomar::PicaPbrSeamResult* result = nullptr;  // the seam resolve's answer, when it ran
};

// The first that applies: no primitive IDs, zero strength, no channel, no loaded map, the resolve's own
// status, else the native geometry or shader contract is incompatible.
std::string NativePicaSeamStatus(const NativePicaSeamFacts& facts);

}  // namespace Frelk

// The texture phase of a native PICA draw (NativePicaDrawTextures.h).
#include "frelk/backends/vulkan/draw/NativePicaDrawTextures.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "frelk/backends/vulkan/PicaGuestStateRefusal.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanDiagnostics.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawContext.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawRecorder.h"
#include "frelk/backends/vulkan/NativePicaMaterialPreview.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureCache.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureSizes.h"
#include "frelk/wexor/settings/records/GraphicsSettings.h"
#include "frelk/wexor/shadows/PicaCompositionSchedule.h"
#include "frelk/wexor/shadows/PicaPbrUniforms.h"
#include "frelk/wexor/texture_packs/VavareTexturePackRuntime.h"

namespace Frelk {

using RendererDuomar::PicaCompositionPurpose;
using RendererDuomar::PicaTextureView;

namespace {

constexpr std::uint8_t kTextureType2d = 0;
constexpr std::uint8_t kTextureTypeProjection2d = 3;
constexpr std::uint8_t kSceneDomain = 1;
constexpr std::size_t kReliefFragmentBlock = 2224;

bool PbrSurfaceLighting(Wexor::SurfaceLightingMode mode) {
    return mode == Wexor::SurfaceLightingMode::PerPixelPBR || mode == Wexor::SurfaceLightingMode::NativePBR;
}

// Must run before texture.unit is used as an index, since the per-unit arrays have
// kPicaDrawMaxTextures entries. Plain 2D textures are accepted on each valid unit, shadow and
// projection types on unit 0 only; other combinations are refused with an exception.
void CheckTextureUnit(const PicaTextureView& texture) {
    if (texture.unit >= RendererDuomar::kPicaDrawMaxTextures) {
        throw PicaGuestStateRefusal("native PICA texture slot is invalid");
    }
    const bool unitZeroType =
        texture.unit == 0 && (texture.type == kPicaTextureTypeShadow2d || texture.type == kTextureTypeProjection2d);
    if (texture.type != kTextureType2d && !unitZeroType) {
        throw PicaGuestStateRefusal("native PICA texture type is unsupported by sampler2D");
    }
}

}  // namespace

// Fills the context in a fixed order: unit textures, lighting table, material, relief unit,
// material word. The later steps read what the earlier ones left, above all unitTextures and
// shadowUnits. A texture or lighting table that cannot be produced ends the draw with a refusal
// carrying the host's message.
void NativePicaDrawTextures::ResolveNativePicaDrawTextures(NativePicaDrawContext& context) {
    const RendererDuomar::PicaDrawView& draw = context.draw;
    const NativePicaDrawTexturesFrame frame = host_->DrawTexturesFrame();
    const TextureRecord* fallback = &host_->FallbackTexture();
    // Each slot gets a valid record up front, so units the draw leaves out still have something to
    // bind, and DrawsItsOwnPicture can recognise them by address.
    context.unitTextures.fill(fallback);
    for (const PicaTextureView& texture : draw.textures) {
        CheckTextureUnit(texture);
        // Done ahead of the look-up below, so that restored copy producers exist by the time a
        // texture is asked for.
        host_->MaterializeRestoredGpuTextureCopyProducers();
        // The look-up times are diagnostics' figures: with the sink off the clock is not read and they stay.
        const bool timed = diagnostics_->Enabled();
        const std::chrono::steady_clock::time_point start =
            timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
        std::string message;
        // The content identity is handed over only when the texture marks it valid; otherwise the
        // host gets a null pointer and has to do without it.
        TextureRecord* record =
            host_->GetOrCreateNativePicaTexture(texture, &message, frame.texturePackGeneration, draw.namespaceId,
                                                texture.contentIdentityValid ? &texture.contentIdentity : nullptr);
        if (timed) {
            const double elapsed =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            (texture.copyReferences.empty() ? counts_.decodedTextureLookupMs : counts_.copiedTextureLookupMs) +=
                elapsed;
        }
        if (record == nullptr) {
            throw PicaGuestStateRefusal(message);
        }
        context.unitTextures[texture.unit] = record;
        const bool shadow = texture.type == kPicaTextureTypeShadow2d;
        // Shadow textures are viewed as raw 32-bit integers, the others as normalised RGBA. The
        // view format is stored per unit beside the record, so the two must stay in step.
        context.unitViewFormats[texture.unit] = shadow ? VK_FORMAT_R32_UINT : VK_FORMAT_R8G8B8A8_UNORM;
        if (shadow) {
            // One bit per unit. CheckTextureUnit lets the shadow type through on unit 0 only, so
            // the bit set here is 1 << 0. The material and relief choices both receive this mask.
            context.shadowUnits |= static_cast<std::uint8_t>(1u << texture.unit);
        }
    }

    context.lightingTable = fallback;
    // A table with no entries is not looked up, and the fallback assigned above stays bound.
    if (draw.lightingLut.entryCount != 0) {
        std::string message;
        TextureRecord* table = host_->GetOrCreateNativePicaLightingLut(draw.lightingLut, &message);
        if (table == nullptr) {
            throw PicaGuestStateRefusal(message);
        }
        context.lightingTable = table;
    }

    context.materialMaps.fill(fallback);
    ResolveNativePicaDrawMaterial(context, frame);
    ChooseNativePicaDrawReliefUnit(context, frame);
    // Packed last because the unit, the material lighting flag and the seam flag are final only
    // after the material step.
    context.materialWord = NativePicaDrawMaterialWord(context.materialUnit, draw.fragmentFeatures.lightingEnabled,
                                                      context.lightingUsesMaterial, context.uvSeamsWanted);
}

void NativePicaDrawTextures::ResolveNativePicaDrawMaterial(NativePicaDrawContext& context,
                                                           const NativePicaDrawTexturesFrame& frame) {
    const RendererDuomar::PicaDrawView& draw = context.draw;
    const Wexor::SurfaceLightingMode mode = frame.settings->Effects.SurfaceLighting;
    // Without surface lighting, or in a mode that is not PBR, no material is asked for and the
    // maps stay on the fallback.
    if (!context.surfaceLighting || !PbrSurfaceLighting(mode)) {
        return;
    }
    const NativePicaFragmentMaterialSlots slots = NativePicaFragmentMaterialSlotsOf(draw);
    if (NativePicaFragmentProgramPbrCapable(draw, slots)) {
        // Pack materials are keyed by the texture's pack hash, the one the texture lookup answered with; a
        // unit whose texture has none asks for no material.
        std::array<std::optional<std::uint64_t>, RendererDuomar::kPicaDrawMaxTextures> hashes{};
        // A hash of zero means the texture has no pack replacement, so its entry stays empty.
        // Hashes sit at the unit's own index, which lets choice.unit find its hash again further
        // down.
        for (const PicaTextureView& texture : draw.textures) {
            const TextureRecord* record = context.unitTextures[texture.unit];
            if (record != nullptr && record->replacementHash != 0) {
                hashes[texture.unit] = record->replacementHash;
            }
        }
        const std::uint64_t generation = frame.texturePackGeneration;
        // The material editor's preview parameters of each hash asked, kept beside the material they go with.
        std::array<std::pair<std::uint64_t, std::optional<RendererDuomar::PicaPbrMaterialParameters>>,
                   RendererDuomar::kPicaDrawMaxTextures>
            previews{};
        std::size_t asked = 0;
        // The callback answers one hash at a time and may only queue the load, so a draw can go
        // without its material until a later look-up finds it. The preview parameters are caught
        // on the way, as the choice itself carries just the material.
        const NativePicaMaterialChoice choice = ChooseNativePicaDrawMaterial(
            NativePicaTevMaterialMask(draw.fragmentUniformBytes), context.shadowUnits, slots, hashes,
            [generation, &previews, &asked](std::uint64_t hash) {
                ::Wexor::Renderer::VavareMaterialResolveResult answer =
                    ::Wexor::Renderer::VavareTexturePackRuntime::Instance().ResolveMaterialOrQueue(hash, generation);
                // Keeps the write inside the array. A request beyond its capacity still gets its
                // material, only without preview parameters.
                if (asked < previews.size()) {
                    previews[asked++] = {hash, std::move(answer.previewParameters)};
                }
                return std::move(answer.material);
            });
        if (NativePicaMaterialBundle* bundle = host_->GetOrCreateNativePicaMaterial(choice.material);
            bundle != nullptr) {
            // Searches just the entries filled so far. The hash is the key, so two units with the
            // same texture share the first answer.
            const auto preview = std::find_if(previews.begin(), previews.begin() + asked,
                                              [&](const auto& entry) { return entry.first == hashes[choice.unit]; });
            context.material = PreviewedNativePicaMaterial(
                choice.material, preview != previews.begin() + asked ? preview->second : std::nullopt);
            context.materialBundle = bundle;
            context.materialUnit = choice.unit;
            // The mask and the bound maps are built together: bit n is set exactly when map n
            // comes from the bundle. Images 0 and 2 alone would add 1 + 4 = 5, and slot 1 would
            // stay on the fallback.
            for (std::size_t map = 0; map < kNativePicaMaterialMapCount; ++map) {
                if (bundle->material->Image(map)) {
                    context.materialMaps[map] = &bundle->textures[map];
                    context.materialMapMask |= static_cast<std::uint8_t>(1u << map);
                }
            }
            context.materialSlotKind = choice.slotKind;
            // Called after the material, the map mask and the slot kind are stored, because the
            // block is built from the first two and the seam decision reads the third.
            BuildNativePicaDrawPbrBlock(context);
            // The lighting's material sources come with the PBR lighting layer.
        }
    }
    // Stands outside the capability test, so a program that cannot take PBR loses its surface
    // lighting just like one whose material was not available. PerPixelPBR keeps its lighting in
    // both cases.
    if (mode == Wexor::SurfaceLightingMode::NativePBR && !context.material) {
        context.surfaceLighting = false;  // native shading keeps no surface lighting without a material
    }
}

// Builds the PBR uniforms from the chosen material, its map mask and the lighting program in the
// fragment uniforms. A fragment block too short to hold the whole program leaves the program bytes
// at zero, with no partial copy.
void NativePicaDrawTextures::BuildNativePicaDrawPbrBlock(NativePicaDrawContext& context) {
    const std::span<const std::uint8_t> fragment = context.draw.fragmentUniformBytes;
    std::array<std::uint8_t, kPicaFragmentLightingProgramEnd - kPicaFragmentLightingProgramOffset> program{};
    if (fragment.size() >= kPicaFragmentLightingProgramEnd) {
        std::memcpy(program.data(), fragment.data() + kPicaFragmentLightingProgramOffset, program.size());
    }
    const std::optional<RendererDuomar::PicaPbrUniforms> pbr =
        RendererDuomar::BuildPicaPbrUniforms({context.material.get(), context.materialMapMask, program});
    if (!pbr) {
        return;  // no block: the maps are bound without one, and no seams are wanted
    }
    context.pbrUniforms = pbr->block;
    context.seamStrength = pbr->seamStrength;
    context.seamChannelCount = pbr->seamChannelCount;
    context.seamOverride = pbr->seamOverride;
    context.seamMapsLoaded = pbr->seamMapsLoaded;
    // Seams need every condition at once: geometry shader support, a positive strength, at least
    // one channel, loaded seam maps and slot kind 1. One failing condition clears the flag.
    context.uvSeamsWanted = host_->DrawTexturesFrame().geometryShaders && pbr->seamStrength > 0.0f &&
                            pbr->seamChannelCount != 0 && pbr->seamMapsLoaded && context.materialSlotKind == 1;
}

void NativePicaDrawTextures::ChooseNativePicaDrawReliefUnit(NativePicaDrawContext& context,
                                                            const NativePicaDrawTexturesFrame& frame) {
    const RendererDuomar::PicaDrawView& draw = context.draw;
    const Wexor::AmbientOcclusionSettings& ao = frame.settings->Effects.AO;
    // Relief is limited to scene draws that write depth, outside dependency flushes, with both
    // ambient occlusion and its relief switched on. The size test comes before the fragment bytes
    // are read for the material mask.
    const bool applies = draw.domain == kSceneDomain &&
                         schedule_.Purpose() != PicaCompositionPurpose::DependencyFlush && draw.depthWriteEnabled &&
                         ao.Mode != Wexor::AmbientOcclusionMode::Off && ao.TextureRelief != Wexor::AoReliefLevel::Off &&
                         draw.fragmentUniformBytes.size() >= kReliefFragmentBlock;
    if (!applies) {
        return;
    }
    context.reliefUnit = ChooseNativePicaReliefUnit(NativePicaTevMaterialMask(draw.fragmentUniformBytes),
                                                    context.shadowUnits, NativePicaFragmentMaterialSlotsOf(draw));
    // Records a draw that qualified even when no unit was found, so the figures tell the two
    // outcomes apart. Draws that returned above are not counted.
    diagnostics_->RecordAoReliefDraw(context.reliefUnit != kNativePicaNoUnit);
}

}  // namespace Frelk

#pragma once
// The per-frame statistics of a scene frame and the 35 keys under which the diagnostics report them.
// Every figure the frame computes is here; the "other" domain, the two shadow-caster counters and the
// decoded native states are computed but have no key.
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace Frelk::Wexor {

struct PicaSceneFrameStats {
    std::uint32_t drawCount = 0;  // capped at 4294967295
    std::uint8_t temporalSampleValid = 0;
    std::uint32_t syntheticTemporalSample = 0;
    std::uint8_t temporalSampleMultiplier = 0;
    std::uint8_t temporalSampleOrdinal = 0;
    std::uint32_t sceneDomainDraws = 0;
    std::uint32_t uiDomainDraws = 0;
    std::uint32_t otherDomainDraws = 0;
    std::uint32_t unknownDomainDraws = 0;
    std::uint32_t opaqueWorldLayerDraws = 0;
    std::uint32_t transparentWorldLayerDraws = 0;
    std::uint32_t atmosphereLayerDraws = 0;
    std::uint32_t uiLayerDraws = 0;
    std::uint32_t unknownLayerDraws = 0;
    std::uint32_t nativeModelPassProvenanceDraws = 0;
    std::uint32_t nativeControlFlowProvenanceDraws = 0;
    std::uint32_t nativeUiLifecycleProvenanceDraws = 0;
    std::uint32_t unknownProvenanceDraws = 0;
    std::uint32_t resolvedRasterStates = 0;
    std::uint32_t resolvedRenderTargetStates = 0;
    std::uint32_t resolvedRenderTargetGpuResources = 0;
    std::uint32_t resolvedMaterialStates = 0;
    // The frame's twelve counters.
    std::uint32_t shadowCasters = 0;
    std::uint32_t shadowCastersWithLitReceivers = 0;
    std::uint32_t nativeLightingStates = 0;
    std::uint32_t nativeFragmentLightingStates = 0;
    std::uint32_t nativeFragmentLightingEnabledDraws = 0;
    std::uint32_t nativeFogStates = 0;
    std::uint32_t nativeTransformStates = 0;
    std::uint32_t previousNativeTransformStates = 0;
    std::uint32_t nativeSkeletonStates = 0;
    std::uint32_t previousNativeSkeletonStates = 0;
    std::uint32_t rejectedDraws = 0;
    std::uint32_t boundTextures = 0;
    std::uint64_t shaderCatalogEntries = 0;
    std::uint64_t vertexLayoutCatalogEntries = 0;  // layouts created since the last reset
    std::uint64_t canonicalPipelineEntries = 0;
    std::uint64_t canonicalFullRegisterStateEntries = 0;
    std::uint64_t nativeStatesDecoded = 0;  // draws whose native states were decoded, not found, since the last reset
};

inline constexpr std::size_t kPicaSceneFrameStatsKeyCount = 35;

// The reported figures in diagnostics order, each under its key.
std::array<std::pair<std::string_view, std::uint64_t>, kPicaSceneFrameStatsKeyCount> PicaSceneFrameStatsEntries(
    const PicaSceneFrameStats& stats);

}  // namespace Frelk::Wexor

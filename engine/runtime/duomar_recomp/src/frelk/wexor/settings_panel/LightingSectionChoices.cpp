/*
 * Maps stored lighting settings to entries of the fixed choice lists, and lighting modes to what
 * the panel offers. Settings where a near value will do go through RoundedUpChoice; the others
 * need an exact match and otherwise take a fixed fallback entry. None of these functions changes
 * the stored settings.
 */
#include "frelk/wexor/settings_panel/LightingSectionChoices.h"

namespace Frelk::Wexor {

// Expects the values in ascending order. With choices 4, 8 and 16, a stored 5 gives index 1 and a
// stored 20 the last index, 2. An empty list gives 0, which is then no valid index.
std::size_t RoundedUpChoice(std::span<const LookupChoice> choices, std::uint32_t stored) {
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (stored <= choices[i].value) {
            return i;
        }
    }
    return choices.empty() ? 0 : choices.size() - 1;
}

std::size_t ExactChoiceOr(std::span<const LookupChoice> choices, std::uint32_t stored, std::size_t fallback) {
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (stored == choices[i].value) {
            return i;
        }
    }
    return fallback;
}

std::size_t RadialCandidatesEntry(std::uint32_t stored) {
    return RoundedUpChoice(kRadialCandidateChoices, stored);
}

std::size_t SectorsEntry(std::uint32_t stored) {
    return RoundedUpChoice(kSectorChoices, stored);
}

std::size_t ShadowAtlasBudgetEntry(std::uint32_t stored) {
    return ExactChoiceOr(kShadowAtlasBudgetChoices, stored, 0);
}

std::size_t ContactShadowLengthEntry(std::uint32_t stored) {
    return RoundedUpChoice(kContactShadowLengthChoices, stored);
}

// A value that is not in the list falls back to the second entry, so the list needs at least two.
std::size_t PointShadowFaceEntry(std::uint32_t stored) {
    return ExactChoiceOr(kPointShadowFaceChoices, stored, 1);
}

bool IsModernLighting(SurfaceLightingMode mode) {
    return mode == SurfaceLightingMode::PerPixel || mode == SurfaceLightingMode::PerPixelPBR;
}

SurfaceLightingMode NativeLightingChoice(const GraphicsCapabilities& capabilities) {
    return capabilities.Has(GraphicsCapability::ModernSurfaceLighting) ? SurfaceLightingMode::NativePBR
                                                                       : SurfaceLightingMode::Native;
}

// Works on a copy, so the caller's capabilities stay as they are. It can only withdraw directional
// shadows, and the reason set here is the text the panel shows.
GraphicsCapabilities ShadowCapabilities(const GraphicsSettings& settings, const GraphicsCapabilities& capabilities) {
    GraphicsCapabilities copy = capabilities;
    if (!IsModernLighting(settings.Effects.SurfaceLighting)) {
        copy.Set(GraphicsCapability::DirectionalShadows, false, kShadowsNeedModernLighting);
    }
    return copy;
}

}  // namespace Frelk::Wexor

#pragma once
// The lookup lists and lighting-model rules of the lighting and shadow sections of the Graphics page:
// which entry a stored value shows as (values between or past the entries map to a neighbour, never
// out of the table), which side of the lighting model a value is on, the value "Native" stands for,
// and the capability table the shadow controls validate against. Pure; never fails.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "frelk/wexor/settings/records/GraphicsCapabilities.h"
#include "frelk/wexor/settings/records/GraphicsSettings.h"

namespace Frelk::Wexor {

struct LookupChoice {
    const char* label;
    std::uint32_t value;
};

inline constexpr std::array<LookupChoice, 5> kRadialCandidateChoices{
    {{"8", 8}, {"16", 16}, {"20", 20}, {"24", 24}, {"32", 32}}};
inline constexpr std::array<LookupChoice, 3> kSectorChoices{{{"32", 32}, {"64", 64}, {"128", 128}}};
inline constexpr std::array<LookupChoice, 2> kShadowAtlasBudgetChoices{
    {{"2048 (32 MiB)", 2048}, {"4096 (128 MiB)", 4096}}};
inline constexpr std::array<LookupChoice, 3> kContactShadowLengthChoices{{{"Short", 0}, {"Normal", 1}, {"Long", 2}}};
inline constexpr std::array<LookupChoice, 3> kPointShadowFaceChoices{
    {{"256 (1.5 MiB per light)", 256}, {"512 (6.1 MiB per light)", 512}, {"1024 (24 MiB per light)", 1024}}};

// The entry a stored value shows as: the first entry at or above it, the last past them all.
std::size_t RoundedUpChoice(std::span<const LookupChoice> choices, std::uint32_t stored);
// The entry of exactly this value, else the fallback entry.
std::size_t ExactChoiceOr(std::span<const LookupChoice> choices, std::uint32_t stored, std::size_t fallback);

std::size_t RadialCandidatesEntry(std::uint32_t stored);
std::size_t SectorsEntry(std::uint32_t stored);
std::size_t ShadowAtlasBudgetEntry(std::uint32_t stored);
std::size_t ContactShadowLengthEntry(std::uint32_t stored);
std::size_t PointShadowFaceEntry(std::uint32_t stored);

// PerPixel and PerPixelPBR are Modern; Native, NativePBR (and values past the table) are not.
bool IsModernLighting(SurfaceLightingMode mode);
// What the "Native" entry stores: NativePBR where modern surface lighting exists, else Native.
SurfaceLightingMode NativeLightingChoice(const GraphicsCapabilities& capabilities);

inline constexpr const char* kShadowsNeedModernLighting = "Choose the Modern lighting model in Lighting & GI.";
// The capabilities the shadow controls validate against: directional shadows unavailable while the
// lighting is not Modern.
GraphicsCapabilities ShadowCapabilities(const GraphicsSettings& settings, const GraphicsCapabilities& capabilities);

}  // namespace Frelk::Wexor

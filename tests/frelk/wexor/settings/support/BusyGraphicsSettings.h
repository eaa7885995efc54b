#pragma once
// A graphics settings record with something unusual in every corner: values outside the enumeration
// tables, extreme integers and hashes, a NaN and an infinity, twin fields set, the MXAO debug view,
// and 256 source and 256 mask rules with rectangles. busy.json, written by the fixture generator
// (tests/fixtures/settings), is the document this record must write; change the two together.
#include <cstdint>

#include "frelk/wexor/settings/records/GraphicsSettings.h"

namespace Frelk::Wexor::Testing {

inline constexpr std::uint64_t kSourceHashStep = 0x9E3779B97F4A7C15ull;
inline constexpr std::uint64_t kMaskHashStep = 0xC2B2AE3D27D4EB4Full;

// Rule `index` of the busy grass block, its hash `index * hashStep`.
GrassPlacementRule BusyGrassRule(std::uint32_t index, std::uint64_t hashStep);
GraphicsSettings BusyGraphicsSettings();

}  // namespace Frelk::Wexor::Testing

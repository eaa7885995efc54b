#pragma once
// Seeded random graphics settings for property tests and the validation benchmark: every field the
// field visitor reaches takes a value drawn to hit the rules' edges (NaN, infinities, bounds, ties,
// stray enumeration bytes, repeated rule ids and mask targets), and the rule lists are filled to
// the sizes asked for. The same seed always gives the same record.
#include <cstddef>
#include <cstdint>
#include <random>

#include "frelk/wexor/settings/records/GraphicsCapabilities.h"
#include "frelk/wexor/settings/records/GraphicsSettings.h"

namespace Frelk::Wexor::Testing {

// Each list (grass sources, grass masks, reflection materials) gets a length in [minimum, maximum],
// each rule's rectangle list a length in [rectMinimum, rectMaximum].
struct RuleListSizes {
    std::size_t minimum = 0;
    std::size_t maximum = 0;
    std::size_t rectMinimum = 0;
    std::size_t rectMaximum = 0;
};

GraphicsSettings RandomGraphicsSettings(std::uint32_t seed, const RuleListSizes& sizes);

// Every capability available with probability 3/4; reasons are short texts or empty.
GraphicsCapabilities RandomGraphicsCapabilities(std::mt19937& random);

}  // namespace Frelk::Wexor::Testing

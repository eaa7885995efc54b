#pragma once
// The stable visibility value of a blade seed: the same blade keeps the same value in every frame, on
// every thread, so thinning by a threshold removes blades one by one instead of flickering. Placement
// sets order each cluster by it and selection thins by it. Pure and thread-safe.
#include <cstdint>

namespace Frelk::Wexor {

// [0, 1); seed 0 gives 0.
float GrassStableVisibilityValue(std::uint32_t seed);

}  // namespace Frelk::Wexor

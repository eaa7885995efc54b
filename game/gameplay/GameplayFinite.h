#pragma once

// What every gameplay function counts as finite. Gameplay values come from single-precision guest data, so
// anything beyond the float range counts as not finite, NaN included (every comparison with NaN is false).

#include <cmath>

namespace wexor::gameplay {

inline bool IsGameplayFinite(double value) {
    return std::fabs(value) <= 3.4028235e38;
}

}  // namespace wexor::gameplay

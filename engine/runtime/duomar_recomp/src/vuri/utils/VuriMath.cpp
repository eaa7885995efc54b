// Clamping and hash combining.

#include "vuri/utils/VuriMath.h"

namespace Vuri::Math {

// The upper bound is tested last, so it wins if min exceeds max. NaN fails both comparisons and
// comes back unchanged.
float clamp(float value, float min, float max) {
    if (value < min) {
        value = min;
    }
    if (value > max) {
        value = max;
    }
    return value;
}

std::size_t HashCombine(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x517CC1B727220A95ULL + (seed << 6) + (seed >> 2));
}

}  // namespace Vuri::Math

#pragma once

// Conversions of the timing code's doubles to integers. Phases and logical frames are finite in every state
// the code produces, but elapsed times and restored states are only bounded by being finite, so every
// conversion saturates and NaN becomes 0 instead of leaving the behaviour undefined.

#include <cmath>
#include <cstdint>
#include <limits>

namespace WexorNativeGame::timing {

// Whole units in a non-negative amount, counting one that lies within 1e-9 below a whole number as whole.
inline std::uint64_t WholeUnits64(double value) {
    const double whole = std::floor(value + 1e-9);
    if (!(whole > 0.0)) {
        return 0;
    }
    if (whole >= 18446744073709551616.0) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(whole);
}

inline std::uint32_t WholeUnits32(double value) {
    const std::uint64_t whole = WholeUnits64(value);
    return whole > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                             : static_cast<std::uint32_t>(whole);
}

// Rounded to the nearest integer, halves away from zero.
inline std::int64_t RoundToInt64(double value) {
    const double rounded = std::round(value);
    if (std::isnan(rounded)) {
        return 0;
    }
    if (rounded >= 9223372036854775808.0) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (rounded < -9223372036854775808.0) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(rounded);
}

}  // namespace WexorNativeGame::timing

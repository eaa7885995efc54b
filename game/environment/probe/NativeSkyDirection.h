#pragma once

// Where the game puts its sun and moon for a time of day. In time-of-day scenes the game writes the two
// environment lights as whole bytes (-120 sin t, 120 cos t, 20 cos t) and its negation, with
// t = (s16)(clock - 0x8000) * pi / 32768; recognising that pair lets the probe use the exact direction
// instead of the rounded bytes.

#include <array>
#include <cstdint>

namespace WexorNativeGame {

// The unrounded direction of the first light for `clock`, in double precision.
std::array<double, 3> NativeSkyDirection(std::uint16_t clock);

// Whether `first` is within one unit of the truncated sky direction and `second` is exactly its negation,
// per component (both in the game's units of 1/127).
bool NativeSkyDirectionsMatch(std::uint16_t clock, const std::array<float, 3>& first,
                              const std::array<float, 3>& second);

}  // namespace WexorNativeGame

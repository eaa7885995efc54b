/*
 * Computes the sun and moon axis for a clock value and tests a pair of light directions against
 * it.
 */
#include "game/environment/probe/NativeSkyDirection.h"

#include <cmath>
#include <numbers>

namespace WexorNativeGame {

std::array<double, 3> NativeSkyDirection(std::uint16_t clock) {
    // Two's complement wrap of the half-day shift.
    const auto angle = static_cast<std::int16_t>(static_cast<std::uint16_t>(clock - 0x8000));
    // Clock 0xC000 gives angle 16384, so t is pi / 2 and the direction is about (-120, 0, 0).
    const double t = static_cast<double>(angle) * std::numbers::pi / 32768.0;
    return {-120.0 * std::sin(t), 120.0 * std::cos(t), 20.0 * std::cos(t)};
}

bool NativeSkyDirectionsMatch(std::uint16_t clock, const std::array<float, 3>& first,
                              const std::array<float, 3>& second) {
    const std::array<double, 3> sky = NativeSkyDirection(clock);
    for (std::size_t c = 0; c < 3; ++c) {
        // One failing component rejects the pair; a zero passes the negation test because -0.0
        // equals 0.0.
        if (std::fabs(static_cast<double>(first[c]) - std::trunc(sky[c])) > 1.0 || second[c] != -first[c]) {
            return false;
        }
    }
    return true;
}

}  // namespace WexorNativeGame

/*
 * Holds one c-stick sample whose relative flag decides whether new input adds to it or replaces
 * it, and whether reading empties it.
 */
#include "game/input/model/AxisInputAccumulator.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace DuomarRecomp::Input {
namespace {

std::int16_t SaturatingAdd(std::int16_t a, std::int16_t b) {
    // Summed in 32 bits so the clamp sees the true value: 32000 + 1000 is 33000 and becomes 32767.
    const std::int32_t sum = static_cast<std::int32_t>(a) + b;
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(sum, std::numeric_limits<std::int16_t>::min(),
                                                              std::numeric_limits<std::int16_t>::max()));
}

}  // namespace

void AxisInputAccumulator::Observe(const AxisInputSample& sample) {
    if (!sample.relative) {
        held_ = sample;
        return;
    }
    if (!held_.relative) {
        // Starts from zero, or the old stick deflection would be added to the mouse movement.
        held_ = {0, 0, true};
    }
    held_.x = SaturatingAdd(held_.x, sample.x);
    held_.y = SaturatingAdd(held_.y, sample.y);
    if (sample.x != 0 || sample.y != 0) {
        ++relativeObserved_;
    }
}

AxisInputSample AxisInputAccumulator::Consume() {
    const AxisInputSample value = held_;
    if (held_.relative) {
        if (held_.x != 0 || held_.y != 0) {
            ++relativeConsumed_;
        }
        held_.x = 0;
        held_.y = 0;
    }
    return value;
}

}  // namespace DuomarRecomp::Input

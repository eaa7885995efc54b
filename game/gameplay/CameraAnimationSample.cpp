/*
 * Builds one camera sample in layers. The defaults fill every field first, then each animation
 * record overwrites the fields its type selects, using only channels marked valid, so a later
 * record wins over an earlier one. Initialisation has to come first, because it would erase
 * anything already applied. A separate helper gives a whole frame number the fractional part of
 * the logical clock.
 */
#include "game/gameplay/CameraAnimationSample.h"

#include <bit>
#include <cmath>

namespace wexor::gameplay {

namespace {

const float kDegreesPerRadian = std::bit_cast<float>(kCameraDegreesPerRadianBits);
const float kUnitsPerRadian = std::bit_cast<float>(kCameraUnitsPerRadianBits);
const float kPositionScale = std::bit_cast<float>(kCameraPositionScaleBits);

// Each axis is decided on its own: an invalid channel keeps the value left by the defaults or an
// earlier record.
void ApplyPositions(const std::array<CameraAnimationChannelSample, 3>& channels, std::array<float, 3>& positions) {
    for (std::size_t i = 0; i < 3; ++i) {
        if (channels[i].valid != 0) {
            positions[i] = channels[i].value * kPositionScale;
        }
    }
}

}  // namespace

void InitializeCameraAnimationSample(const CameraAnimationDefaultsWire& defaults, CameraAnimationSample* sample) {
    // Default positions are copied unscaled, unlike record channels, which are multiplied by 40.
    sample->position_a = defaults.position_a;
    sample->position_b = defaults.position_b;
    sample->scalar = defaults.scalar;
    sample->angle_a_degrees = defaults.angle_a * kDegreesPerRadian;
    sample->angle_b_units = defaults.angle_b * kUnitsPerRadian;
}

std::uint8_t CameraAnimationRecordChannelCount(std::uint8_t type) {
    switch (type) {
        case 1:
        case 2:
            return 3;
        case 3:
        case 7:
        case 8:
            return 1;
        default:
            // A count of 0 matches the types that applying a record ignores.
            return 0;
    }
}

void ApplyCameraAnimationRecord(std::uint8_t type, const std::array<CameraAnimationChannelSample, 3>& channels,
                                CameraAnimationSample* sample) {
    const CameraAnimationChannelSample& first = channels[0];
    switch (type) {
        case 1:
            ApplyPositions(channels, sample->position_b);
            break;
        case 2:
            ApplyPositions(channels, sample->position_a);
            break;
        case 3:
            if (first.valid != 0) {
                sample->angle_b_units = first.value * kUnitsPerRadian;
            }
            break;
        case 7:
            if (first.valid != 0) {
                sample->angle_a_degrees = first.value * kDegreesPerRadian;
            }
            break;
        case 8:
            if (first.valid != 0) {
                sample->scalar = first.value;
            }
            break;
        default:
            break;
    }
}

float ResolveCameraAnimationContinuousFrame(std::int32_t frame, const TimeContext& time) {
    // Frame 10 at logical time 7.25 gives 10.25. Subtracting in double keeps the fraction precise
    // when the logical frame is large.
    const double current = time.current_logical_frame;
    return static_cast<float>(static_cast<double>(frame) + (current - std::floor(current)));
}

}  // namespace wexor::gameplay

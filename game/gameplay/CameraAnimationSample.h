#pragma once

// One sample of a cutscene camera animation: the defaults record's values with each animation record's
// channels applied on top. Positions are kept in the game's units (the channels' values × 40), angle A in
// degrees and angle B in binary-angle units (65536 per turn), converted with the game's own single-
// precision constants. Reading the records from guest memory is the replacements' business.

#include <array>
#include <cstdint>

#include "game/gameplay/TimeContext.h"

namespace wexor::gameplay {

// The 72-byte defaults record.
struct CameraAnimationDefaultsWire {
    std::uint32_t frame_limit = 0;      // +12
    std::array<float, 3> position_b{};  // +0x18
    std::array<float, 3> position_a{};  // +0x24
    float angle_b = 0.0f;               // +0x30, radians
    float angle_a = 0.0f;               // +0x3C, radians
    float scalar = 0.0f;                // +0x44
};

struct CameraAnimationChannelSample {
    float value = 0.0f;
    std::uint8_t valid = 0;
};

// In the order the camera's fields take them.
struct CameraAnimationSample {
    std::array<float, 3> position_a{};
    std::array<float, 3> position_b{};
    float scalar = 0.0f;
    float angle_a_degrees = 0.0f;
    float angle_b_units = 0.0f;
};

// The game's constants by bit pattern: degrees per radian, binary-angle units per radian, units per value.
inline constexpr std::uint32_t kCameraDegreesPerRadianBits = 0x42652EE1;  // 57.29578
inline constexpr std::uint32_t kCameraUnitsPerRadianBits = 0x4622F983;    // 10430.378
inline constexpr std::uint32_t kCameraPositionScaleBits = 0x42200000;     // 40

void InitializeCameraAnimationSample(const CameraAnimationDefaultsWire& defaults, CameraAnimationSample* sample);

// How many channels a record of `type` has: 3 for positions (1, 2), 1 for angles and the scalar (3, 7, 8),
// 0 for every other type.
std::uint8_t CameraAnimationRecordChannelCount(std::uint8_t type);

// Applies the valid channels of a record of `type`: 1 position set B, 2 position set A (× 40), 3 angle B,
// 7 angle A, 8 the scalar.
void ApplyCameraAnimationRecord(std::uint8_t type, const std::array<CameraAnimationChannelSample, 3>& channels,
                                CameraAnimationSample* sample);

// frame + frac(current_logical_frame), in single precision.
float ResolveCameraAnimationContinuousFrame(std::int32_t frame, const TimeContext& time);

}  // namespace wexor::gameplay

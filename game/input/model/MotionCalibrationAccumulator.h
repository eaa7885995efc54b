#pragma once

// Measuring a controller's motion calibration while it lies still: the mean gyroscope reading is its bias
// and the mean accelerometer reading its neutral gravity. A sample that shows movement (a turn above
// 8 degrees per second, or gravity outside 0.8 g to 1.2 g) restarts the collection, so the mean is taken
// over one still stretch. Each sensor counts only samples with a new timestamp (or none, 0), so polling
// faster than the sensor reports does not weigh one reading twice.

#include <array>
#include <cstdint>

#include "game/input/model/InputFrames.h"

namespace DuomarRecomp::Input {

inline constexpr std::uint32_t kMotionCalibrationSamples = 60;

struct MotionCalibrationAccumulator {
    std::array<double, 3> gyroscope_sum{};
    std::array<double, 3> accelerometer_sum{};
    std::uint32_t gyroscope_samples = 0;
    std::uint32_t accelerometer_samples = 0;
    std::uint64_t last_gyroscope_timestamp = 0;
    std::uint64_t last_accelerometer_timestamp = 0;
    bool rejected = false;  // the last sample showed movement and restarted the collection

    void Reset() { *this = MotionCalibrationAccumulator{}; }
    // Adds the sample's valid sensors; true once enough samples are collected. A sample without a valid
    // sensor changes nothing; a moving one clears both sums and counts (not the timestamps).
    bool Observe(const MotionObservation& sample);
    // The smaller count when both sensors have samples, else the larger: a controller with one sensor
    // still completes.
    std::uint32_t SamplesCollected() const;
    // The means as floats, each valid only with samples; an empty gyroscope reads (0, 0, 0) and an empty
    // accelerometer (0, -1, 0). Timestamps 0.
    MotionObservation Mean() const;
};

}  // namespace DuomarRecomp::Input

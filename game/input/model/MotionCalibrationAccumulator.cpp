#include "game/input/model/MotionCalibrationAccumulator.h"

#include <algorithm>
#include <cmath>

namespace DuomarRecomp::Input {
namespace {

// The squared length in single precision, as the sensors report, so that readings of exactly 8 degrees
// per second, 0.8 g and 1.2 g pass the inclusive bounds; NaN when a component is not finite (so every
// range test fails).
float SquaredLength(const std::array<float, 3>& v) {
    if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) {
        return std::nanf("");
    }
    return v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
}

// Adds the reading when its timestamp is new: later than the last one, or 0 (a sensor without
// timestamps) in the unsigned arithmetic in which 0 - 1 is the largest value.
void Add(const std::array<float, 3>& reading, std::uint64_t timestamp, std::array<double, 3>& sum, std::uint32_t& count,
         std::uint64_t& last) {
    if (timestamp - 1 < last) {
        return;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        sum[i] += static_cast<double>(reading[i]);
    }
    ++count;
    last = timestamp;
}

std::array<float, 3> MeanOf(const std::array<double, 3>& sum, std::uint32_t count) {
    return {static_cast<float>(sum[0] / count), static_cast<float>(sum[1] / count), static_cast<float>(sum[2] / count)};
}

}  // namespace

bool MotionCalibrationAccumulator::Observe(const MotionObservation& sample) {
    if (!sample.gyroscope_valid && !sample.accelerometer_valid) {
        return false;
    }
    const bool gyroscopeStill = !sample.gyroscope_valid || SquaredLength(sample.gyroscope) <= 64.0f;
    const float gravity = SquaredLength(sample.accelerometer);
    const bool accelerometerStill = !sample.accelerometer_valid || (gravity >= 0.64f && gravity <= 1.44f);
    if (!gyroscopeStill || !accelerometerStill) {
        gyroscope_sum = {};
        accelerometer_sum = {};
        gyroscope_samples = 0;
        accelerometer_samples = 0;
        rejected = true;
        return false;
    }
    rejected = false;
    if (sample.gyroscope_valid) {
        Add(sample.gyroscope, sample.gyroscope_timestamp, gyroscope_sum, gyroscope_samples, last_gyroscope_timestamp);
    }
    if (sample.accelerometer_valid) {
        Add(sample.accelerometer, sample.accelerometer_timestamp, accelerometer_sum, accelerometer_samples,
            last_accelerometer_timestamp);
    }
    return SamplesCollected() >= kMotionCalibrationSamples;
}

std::uint32_t MotionCalibrationAccumulator::SamplesCollected() const {
    if (gyroscope_samples != 0 && accelerometer_samples != 0) {
        return std::min(gyroscope_samples, accelerometer_samples);
    }
    return std::max(gyroscope_samples, accelerometer_samples);
}

MotionObservation MotionCalibrationAccumulator::Mean() const {
    MotionObservation mean;
    if (gyroscope_samples != 0) {
        mean.gyroscope = MeanOf(gyroscope_sum, gyroscope_samples);
        mean.gyroscope_valid = true;
    }
    if (accelerometer_samples != 0) {
        mean.accelerometer = MeanOf(accelerometer_sum, accelerometer_samples);
        mean.accelerometer_valid = true;
    }
    return mean;
}

}  // namespace DuomarRecomp::Input

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace AudioCore {

// One DSP audio frame: 160 sample frames at the console's output rate.
inline constexpr std::size_t kSamplesPerFrame = 160;

// One stereo sample frame: left, then right.
using StereoFrame16 = std::array<std::int16_t, 2>;

// A whole audio frame of stereo 16-bit sample frames.
using StereoBuffer16 = std::array<StereoFrame16, kSamplesPerFrame>;

// A whole audio frame of one intermediate mix: four 32-bit channels per sample frame.
using QuadFrame32 = std::array<std::int32_t, 4>;
using QuadBuffer32 = std::array<QuadFrame32, kSamplesPerFrame>;

}  // namespace AudioCore

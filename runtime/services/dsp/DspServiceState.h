#pragma once

// The fixed parts of the DSP service: the audio pipe's start-up reply and the audio frame clock.

#include <array>
#include <cstdint>

namespace WexorNativeGame {

// One audio frame every this many system ticks.
inline constexpr std::uint64_t kDspAudioFramePeriodTicks = 0x140000;
inline constexpr std::uint32_t kDspAudioPipeChannel = 2;
inline constexpr std::uint32_t kDspPipeChannelCount = 8;
inline constexpr std::uint32_t kDspInterruptTypeCount = 3;

// The audio pipe's answer to its start-up message: a count of 15, then the DSP-side addresses of the
// shared structures, as 16 little-endian 16-bit values.
std::array<std::uint8_t, 32> DspAudioPipeStartupReply();

// The audio frame clock: frames fall due every period from `next_frame_tick` on.
struct DspAudioFrameClock {
    bool running = false;
    std::uint64_t next_frame_tick = 0;  // 0: no clock
    std::uint32_t pending_frames = 0;

    // Counts the frames due by `system_ticks` (saturating) and moves the next tick past them.
    void Advance(std::uint64_t system_ticks);
};

}  // namespace WexorNativeGame

// The fixed parts of the DSP service (DspServiceState.h): the audio pipe's start-up reply and the audio
// frame clock.

#include "runtime/services/dsp/DspServiceState.h"

#include <limits>

namespace WexorNativeGame {

// Builds the fixed start-up reply, low byte first whatever the host's byte order, and separately
// advances the audio frame clock.
std::array<std::uint8_t, 32> DspAudioPipeStartupReply() {
    static constexpr std::array<std::uint16_t, 16> kValues = {
        0x000F, 0xBFFF, 0x9E92, 0x8680, 0xA792, 0x9430, 0x8400, 0x8540,
        0x9492, 0x8710, 0x8410, 0xA912, 0xAA12, 0xAAD2, 0xAC52, 0xAC5C,
    };
    std::array<std::uint8_t, 32> bytes{};
    for (std::size_t i = 0; i < kValues.size(); ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(kValues[i]);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(kValues[i] >> 8);
    }
    return bytes;
}

void DspAudioFrameClock::Advance(std::uint64_t system_ticks) {
    if (!running || next_frame_tick == 0 || system_ticks < next_frame_tick) {
        return;
    }
    // The extra one counts the frame due at next_frame_tick itself. With that tick at 0x140000 and
    // system_ticks at 0x3C0000, 0x280000 / 0x140000 + 1 gives 3 frames, and the next tick becomes
    // 0x500000. It moves by all counted frames even when pending_frames saturates.
    const std::uint64_t frames = (system_ticks - next_frame_tick) / kDspAudioFramePeriodTicks + 1;
    const std::uint64_t total = static_cast<std::uint64_t>(pending_frames) + frames;
    pending_frames = total > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                                       : static_cast<std::uint32_t>(total);
    next_frame_tick += frames * kDspAudioFramePeriodTicks;
}

}  // namespace WexorNativeGame

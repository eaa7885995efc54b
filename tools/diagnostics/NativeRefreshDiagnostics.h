#pragma once

// Diagnostics the per-refresh services feed: the continuity of the mixed PCM stream and the guest input
// each refresh receives. This build keeps no such record, so both observers accept what they are given
// and keep nothing.

#include <cstdint>
#include <span>

#include "game/input/model/InputFrames.h"

namespace WexorNativeGame {

class NativePcmContinuityDiagnostics {
public:
    // `frame`: the run-wide ordinal of the DSP frame; `samples`: its interleaved stereo values.
    void ObserveFrame(std::uint64_t frame, std::span<const std::int16_t> samples);
};

class NativeA32InputDiagnostics {
public:
    void Observe(const NativeA32InputFrame& frame);
};

}  // namespace WexorNativeGame

#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/services/dsp/AudioTypes.h"
#include "runtime/services/dsp/DecodedSampleQueue.h"

// Resamplers from a voice's decoded frames into its 160-frame output block. Both carry the last two
// consumed input frames across calls, so a buffer split over several calls (or several buffers in a
// row) resamples as one continuous stream.
namespace AudioCore::AudioInterp {

struct State {
    StereoFrame16 xn1{};                    // latest input frame already consumed
    StereoFrame16 xn2{};                    // the frame before xn1
    std::uint64_t fractional_position = 0;  // 40.24 fixed point, counted from xn2

    friend bool operator==(const State&, const State&) = default;
};

// Nearest-below: each output frame repeats the input frame at the integer position.
void None(State& state, DecodedSampleQueue& queue, float rate, StereoBuffer16& output, std::size_t& position);

// Linear interpolation between the two input frames around the position.
void Linear(State& state, DecodedSampleQueue& queue, float rate, StereoBuffer16& output, std::size_t& position);

}  // namespace AudioCore::AudioInterp

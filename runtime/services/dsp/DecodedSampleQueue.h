#pragma once

#include <cstddef>
#include <stdexcept>
#include <vector>

#include "runtime/services/dsp/AudioTypes.h"

namespace AudioCore {

// The decoded frames of one sample buffer and the position up to which they have been consumed.
// Consuming only moves the cursor; the frames themselves never move.
struct DecodedSampleQueue {
    std::vector<StereoFrame16> samples;
    std::size_t cursor = 0;

    std::size_t Remaining() const noexcept { return samples.size() - cursor; }
    bool Exhausted() const noexcept { return cursor >= samples.size(); }
    const StereoFrame16& Front(std::size_t offset) const { return samples[cursor + offset]; }

    // Throws std::out_of_range when fewer than count frames remain; the cursor then stays.
    void Advance(std::size_t count) {
        if (count > Remaining()) {
            throw std::out_of_range("decoded audio sample cursor");
        }
        cursor += count;
    }

    // Replaces the content with new frames, read from the first one.
    void Assign(std::vector<StereoFrame16> frames) {
        samples = std::move(frames);
        cursor = 0;
    }

    // The frames to decode a new buffer into, in place of the current content, read from the first one.
    // The storage is reused; the caller replaces every frame.
    std::vector<StereoFrame16>& Refill() noexcept {
        cursor = 0;
        return samples;
    }

    void Clear() noexcept {
        samples.clear();
        cursor = 0;
    }
};

}  // namespace AudioCore

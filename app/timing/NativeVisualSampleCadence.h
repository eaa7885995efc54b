#pragma once

// Turns "a new guest frame arrived" or "the same one is shown again" into an interpolation alpha when
// presentation runs at a fixed multiple (2 or 3) of the guest frame rate: with 3, a guest frame is shown
// at 0, 1/3 and 2/3, then held at 2/3 until the next one. Without a fixed multiple it passes the caller's
// alpha through, limited to [0, 1]. It never fails.

#include <cstdint>

namespace WexorNativeGame {

struct NativeVisualSampleCadenceStats {
    std::uint64_t new_source_frames = 0;
    std::uint64_t repeated_samples = 0;
    std::uint64_t clamped_repeated_samples = 0;  // repeats held at the last ordinal
    std::uint8_t last_sample_ordinal = 0;        // repeated samples shown of the current guest frame
};

class NativeVisualSampleCadence {
public:
    explicit NativeVisualSampleCadence(unsigned char multiplier = 0);

    // Multipliers other than 2 and 3 mean no fixed cadence (0). A change of the multiplier forgets the
    // current guest frame; the same multiplier changes nothing.
    void Configure(unsigned char multiplier);
    // Forgets the current guest frame; statistics stay.
    void Reset();
    float Resolve(bool new_source_frame, float alpha);

    unsigned FixedSampleMultiplier() const { return multiplier_; }
    NativeVisualSampleCadenceStats Stats() const { return stats_; }

private:
    std::uint8_t multiplier_ = 0;
    bool has_source_ = false;
    NativeVisualSampleCadenceStats stats_;
};

}  // namespace WexorNativeGame

// The visual sample cadence: interpolation alphas at a fixed multiple of the guest frame rate.

#include "app/timing/NativeVisualSampleCadence.h"

#include "game/timing/NativeFrameRateContract.h"

namespace WexorNativeGame {

namespace {

// Everything but 2 and 3, including 1, becomes 0, so Resolve never divides by 0.
std::uint8_t FixedMultiplier(unsigned char multiplier) {
    return multiplier == 2 || multiplier == 3 ? multiplier : 0;
}

}  // namespace

NativeVisualSampleCadence::NativeVisualSampleCadence(unsigned char multiplier)
    : multiplier_(FixedMultiplier(multiplier)) {}

void NativeVisualSampleCadence::Configure(unsigned char multiplier) {
    const std::uint8_t fixed = FixedMultiplier(multiplier);
    // Compares the reduced values: going from 0 to 5 is no change and keeps the current guest
    // frame.
    if (fixed != multiplier_) {
        multiplier_ = fixed;
        Reset();
    }
}

void NativeVisualSampleCadence::Reset() {
    has_source_ = false;
    stats_.last_sample_ordinal = 0;
}

float NativeVisualSampleCadence::Resolve(bool new_source_frame, float alpha) {
    if (new_source_frame) {
        has_source_ = true;
        stats_.last_sample_ordinal = 0;
        ++stats_.new_source_frames;
        return 0.0f;
    }
    if (multiplier_ == 0) {
        // Without a fixed cadence a repeat touches neither the ordinal nor the repeat counters.
        return ResolveDelayedVisualSampleAlpha(false, alpha).first;
    }
    // A repeat before the first guest frame, or after Reset, has nothing to advance from and is
    // not counted.
    if (!has_source_) {
        return 0.0f;
    }
    ++stats_.repeated_samples;
    const unsigned ordinal = stats_.last_sample_ordinal;
    // With 3, the ordinal goes 0 to 1 (1/3), then 1 to 2 (2/3); 2 + 1 < 3 then fails and 2/3 is
    // held, so the alpha never reaches 1.
    if (ordinal + 1 < multiplier_) {
        stats_.last_sample_ordinal = static_cast<std::uint8_t>(ordinal + 1);
        return static_cast<float>(ordinal + 1) / static_cast<float>(multiplier_);
    }
    ++stats_.clamped_repeated_samples;
    return static_cast<float>(ordinal) / static_cast<float>(multiplier_);
}

}  // namespace WexorNativeGame

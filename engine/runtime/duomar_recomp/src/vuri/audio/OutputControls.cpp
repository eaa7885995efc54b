// Process-wide output volume and mute, applied to each block of samples.

#include "vuri/audio/OutputControls.h"

#include <algorithm>
#include <cmath>

namespace Solvane {

std::atomic<float> OutputVolume{1.0f};
std::atomic<bool> OutputMuted{false};

// Scales in place. Mute wins over volume, and a volume that is not finite leaves the samples
// unchanged. The gain stays within 0 to 1, so results fit 16 bits; fractions are cut toward zero,
// so 1001 at 0.5 becomes 500.
void ApplyOutputControls(std::span<std::int16_t> samples) {
    float gain = 0.0f;
    if (!OutputMuted.load()) {
        const float volume = OutputVolume.load();
        if (!std::isfinite(volume)) {
            return;
        }
        gain = std::clamp(volume, 0.0f, 1.0f);
        if (gain == 1.0f) {
            return;
        }
    }
    for (std::int16_t& sample : samples) {
        sample = static_cast<std::int16_t>(gain * static_cast<float>(sample));
    }
}

}  // namespace Solvane

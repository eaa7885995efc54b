/*
 * Turns a value that moves in small steps into linear ramps, each starting from the current
 * output, and passes jumps, breaks and non-finite inputs straight through.
 */
#include "runtime/pica/frontend/PicaSteppedSignal.h"

#include <cmath>

namespace Frelk::RendererDuomar {

void PicaSteppedSignal::Snap(float input) {
    target = input;
    from = input;
    value = input;
    steps = 1;
    step = 1;
    held = 0;
    valid = std::isfinite(input);
}

float PicaSteppedSignal::Update(float input, float stepSize, bool continuous) {
    if (!std::isfinite(input) || !continuous || !valid) {
        Snap(input);
        return input;
    }
    ++held;
    if (input == target) {
        if (step >= steps) {
            return value;
        }
        ++step;
        value = from + (static_cast<float>(step) / static_cast<float>(steps)) * (input - from);
        return value;
    }
    if (stepSize > 0.0f && std::fabs(input - target) <= 3.0f * stepSize) {
        // The ramp starts where the output is now, so a change in mid-ramp never jumps.
        from = value;
        // A target held for 4 updates gives steps = 4: from a settled 10, an input of 11 yields
        // 10.25 now, then 10.5, 10.75 and 11 on three unchanged updates.
        steps = held > kMaximumFrames ? kMaximumFrames : held;
        held = 0;
        target = input;
        step = 1;
        value = from + (1.0f / static_cast<float>(steps)) * (input - from);
        return value;
    }
    Snap(input);
    return input;
}

}  // namespace Frelk::RendererDuomar

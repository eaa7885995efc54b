#pragma once

// One smoothed scalar of the scene's directional lights. The game stores its light directions and
// colours as whole bytes and moves them one unit at a time; used raw, the enhanced lighting would step
// visibly at each move. A small change therefore ramps over as many updates as the previous value was
// held (at most `kMaximumFrames`), while a larger jump, a break in continuity or a non-finite input
// snaps at once.

#include <cstdint>

namespace Frelk::RendererDuomar {

struct PicaSteppedSignal {
    static constexpr std::uint32_t kMaximumFrames = 30;

    float target = 0.0f;  // last input
    float from = 0.0f;    // value at the start of the current ramp
    float value = 0.0f;   // current output
    std::uint32_t steps = 1;
    std::uint32_t step = 1;  // step == steps: the ramp is finished
    std::uint32_t held = 0;  // updates since the target last changed
    bool valid = false;      // holds a finite value

    // The smoothed value for `input`. A change of at most three `stepSize` units is small; a stepSize of
    // 0 or less makes every change a jump.
    float Update(float input, float stepSize, bool continuous);
    // Holds `input` with no ramp, as after a snap.
    void Snap(float input);
};

}  // namespace Frelk::RendererDuomar

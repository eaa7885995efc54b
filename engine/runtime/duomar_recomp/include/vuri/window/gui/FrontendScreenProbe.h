#pragma once
// The front end's screen probe as the input polling reads it: whether a probe layout is requested, whether
// the guest runs its dual-screen mode under it, and the mapping of a window point onto the console's lower
// screen through the probe's layout. This build has no screen probe: none is ever requested and no point
// lands on the lower screen.
#include <atomic>
#include <cstdint>

namespace SolvaneFrontend {

// True while the guest runs its dual-screen mode under the screen probe (default false).
extern std::atomic<bool> ProbeGuestDualActive;
// Set once the probe's guest bridge has been bound, and set for the rest of the run (default false).
extern std::atomic<bool> ProbeGuestBridgeBound;

bool ScreenProbeRequested();

struct ScreenProbeTouchPoint {
    std::uint16_t x = 0;  // 0..319
    std::uint16_t y = 0;  // 0..239
    bool found = false;   // the point lies on the lower screen
};

ScreenProbeTouchPoint ScreenProbeTouch(float windowWidth, float windowHeight, float x, float y);

}  // namespace SolvaneFrontend

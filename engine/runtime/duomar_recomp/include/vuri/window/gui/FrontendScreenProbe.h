#pragma once
// The front end's screen probe as the input polling reads it: whether a probe layout is requested, whether
// the guest runs its dual-screen mode under it, and the mapping of a window point onto the console's lower
// screen through the probe's layout, and the screen the front end's scan-out draws. This build has no screen
// probe: none is ever requested, its layout is empty and no point lands on the lower screen.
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

// Which screen the front end's scan-out draws on the calling thread: 0 the top screen, 1 the bottom one.
// Whoever presents the bottom screen sets it for that presentation only.
extern thread_local int ProbeScanoutScreen;

struct ScreenProbeRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// Where the probe places the game's screen and the bottom screen in a window of the given size.
struct ScreenProbeScreenLayout {
    ScreenProbeRect gameScreen;
    ScreenProbeRect bottomScreen;
};

ScreenProbeScreenLayout ScreenProbeLayout(float width, float height);

}  // namespace SolvaneFrontend

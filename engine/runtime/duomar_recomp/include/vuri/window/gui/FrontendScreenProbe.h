#pragma once
// Where the console's two screens go inside a window, and the front end's screen probe as the renderer and
// the input poll read it.
//
// The console has a 400x240 top screen and a 320x240 touch screen. The layout functions place both in a
// window: the top screen alone, the two stacked or side by side, or split across the two panes of a
// dual-screen device on either side of its separator. A point in the window maps back onto touch-screen
// pixels through the touch screen's rectangle.
//
// The screen probe is a diagnostic mode switched on by SOLVANE_SCREEN_PROBE ("duo", "stacked" or
// "side-by-side"); the game's side of it lives with the front end's settings. The renderer and the
// presentation worker ask for the layout from their own threads, so the flags are atomic, the environment is
// read on every call and the dual-screen device description has its own mutex.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace SolvaneFrontend {

// True while the guest runs its dual-screen mode under the screen probe (default false).
extern std::atomic<bool> ProbeGuestDualActive;
// Set once the probe's guest bridge has been bound, and set for the rest of the run (default false).
extern std::atomic<bool> ProbeGuestBridgeBound;

// Window units, y grows downwards. All four zero means the screen is absent.
struct ScreenProbeRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};
using ScreenRect = ScreenProbeRect;

// The result of every layout function: the top screen and the touch screen (a zero rectangle when absent).
// All zero means there is no layout.
struct ScreenProbeScreenLayout {
    ScreenProbeRect gameScreen;    // the top screen
    ScreenProbeRect bottomScreen;  // the touch screen
};
using GameScreenLayout = ScreenProbeScreenLayout;

// Any other non-zero value lays out like SideBySide.
enum class ScreenArrangement : std::int32_t { Single = 0, Stacked = 1, SideBySide = 2 };
// Also the game's own screen-presentation modes.
enum class GamePresentation : std::int32_t { Single = 0, Dual = 1 };

inline constexpr float kTopScreenAspect = 5.0f / 3.0f;
inline constexpr float kTouchScreenAspect = 4.0f / 3.0f;

struct ScreenProbeTouchPoint {
    std::uint16_t x = 0;  // 0..319
    std::uint16_t y = 0;  // 0..239
    bool found = false;   // the point lies on the touch screen
};

// x, y, width, height and the far edges finite, width and height above 0.
bool ValidScreenRect(const ScreenRect& rect);
// Zero unless width, height and aspect are finite and positive and the gap finite and not negative. Both
// screens get the same height; nothing is rounded.
GameScreenLayout LayoutGameScreens(float width, float height, ScreenArrangement arrangement, float topAspect,
                                   float gap);
// The largest rectangle of that aspect centred in `rect` (zero for a bad aspect or an empty rectangle).
ScreenRect FitScreen(const ScreenRect& rect, float aspect);
// Single: the whole pane as the top screen. Dual: the two sides of a separator that spans the pane across
// (top above) or down (top left), each fitted to its screen's aspect; any other separator gives zero.
GameScreenLayout LayoutDividedGameScreens(const ScreenRect& pane, const ScreenRect& separator,
                                          GamePresentation presentation);
// A point in [T.x, T.x + T.width) x [T.y, T.y + T.height) of the touch screen T as touch-screen pixels.
ScreenProbeTouchPoint MapToTouchScreen(const ScreenRect& touchScreen, float x, float y);

// A dual-screen device: its bounds, the pane the game may use and the separator between the two halves,
// all in device units.
struct DuoGameDisplay {
    std::mutex mutex;
    bool spanned = false;
    bool dualBlocked = true;
    ScreenRect bounds;
    ScreenRect pane;
    ScreenRect separator;
    std::vector<ScreenRect> blockedTouchRegions;  // touches inside are ignored
    std::int32_t mode = 0;                        // 1: dual whenever possible; anything else never dual
    bool pendingRequest = false;                  // cleared by every Requested call

    // The caller holds `mutex`. Device layout mapped into a window of the given size.
    GameScreenLayout LayoutLocked(float width, float height, bool dualWanted) const;
    // Whether dual presentation should be requested from the game now.
    bool Requested(bool gameAllowsDual);
    ScreenProbeTouchPoint Touch(float width, float height, bool dualActive, float x, float y);

private:
    bool DualPossibleLocked() const;
};

extern constinit DuoGameDisplay DuoDisplay;

bool ScreenProbeRequested();
inline bool ScreenProbeEnabled() {
    return ScreenProbeRequested();
}
ScreenProbeScreenLayout ScreenProbeLayout(float width, float height);
ScreenProbeTouchPoint ScreenProbeTouch(float windowWidth, float windowHeight, float x, float y);

// Which screen the front end's scan-out draws on the calling thread: 0 the top screen, 1 the bottom one.
// Whoever presents the bottom screen sets it for that presentation only.
extern thread_local int ProbeScanoutScreen;

}  // namespace SolvaneFrontend

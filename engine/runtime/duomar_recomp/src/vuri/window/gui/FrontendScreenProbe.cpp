/*
 * Decides where the game's two screens go in a window and turns window positions into touch-screen
 * pixels. An environment variable picks the mode: in duo mode the layout comes from DuoDisplay's
 * pane and separator, otherwise from the window's size and an arrangement. Drawing and touch use
 * the same layout functions, so a touch lands on what is shown. DuoDisplay's state is guarded by
 * its mutex, and the guest's state is passed in two atomics.
 */
#include "vuri/window/gui/FrontendScreenProbe.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace SolvaneFrontend {

std::atomic<bool> ProbeGuestDualActive{false};
std::atomic<bool> ProbeGuestBridgeBound{false};
thread_local int ProbeScanoutScreen = 0;
constinit DuoGameDisplay DuoDisplay;

namespace {

constexpr float kTouchWidthPixels = 320.0f;
constexpr float kTouchHeightPixels = 240.0f;

bool Positive(float value) {
    return std::isfinite(value) && value > 0.0f;
}

// Width alone is enough here, as an absent screen is left as an empty rectangle.
bool Present(const ScreenRect& rect) {
    return rect.width > 0.0f;
}

enum class ProbeMode { Off, Duo, Stacked, SideBySide };

// Read on every call: the renderer's threads ask without any setup of their own.
ProbeMode CurrentProbeMode() {
    const char* value = std::getenv("SOLVANE_SCREEN_PROBE");
    if (value == nullptr) {
        return ProbeMode::Off;
    }
    const std::string_view mode(value);
    if (mode == "duo") {
        return ProbeMode::Duo;
    }
    if (mode == "stacked") {
        return ProbeMode::Stacked;
    }
    if (mode == "side-by-side") {
        return ProbeMode::SideBySide;
    }
    return ProbeMode::Off;
}

// True when a bridge is bound and dual is not active. With no bridge bound the answer is false,
// and the probe modes are free to show two screens.
bool GuestHoldsSingle() {
    return ProbeGuestBridgeBound.load() && !ProbeGuestDualActive.load();
}

// Moves a rectangle from the display's coordinates to the window's. With bounds starting at 0 and
// 1000 wide, a window 500 wide gives sx = 0.5, so x = 600 becomes 300.
ScreenRect ToWindow(const ScreenRect& rect, const ScreenRect& bounds, float sx, float sy) {
    return {(rect.x - bounds.x) * sx, (rect.y - bounds.y) * sy, rect.width * sx, rect.height * sy};
}

// Right and bottom edges are left out, so a point on a shared edge belongs to one rectangle.
bool Inside(const ScreenRect& rect, float x, float y) {
    return x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
}

}  // namespace

// The sums are tested too, since two finite floats can add up to infinity.
bool ValidScreenRect(const ScreenRect& rect) {
    return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) && std::isfinite(rect.height) &&
           std::isfinite(rect.x + rect.width) && std::isfinite(rect.y + rect.height) && rect.width > 0.0f &&
           rect.height > 0.0f;
}

// Invalid sizes, aspect or gap give an empty layout. In the two-screen arrangements both screens
// share one height s, and the group is centred in the window.
GameScreenLayout LayoutGameScreens(float width, float height, ScreenArrangement arrangement, float topAspect,
                                   float gap) {
    if (!Positive(width) || !Positive(height) || !Positive(topAspect) || !std::isfinite(gap) || gap < 0.0f) {
        return {};
    }
    const float a = topAspect;
    GameScreenLayout layout;
    if (arrangement == ScreenArrangement::Single) {
        // A window of 1000 by 480 with an aspect of 5/3 gives w = min(800, 1000) = 800 and h =
        // 480, with 100 free on each side.
        const float w = std::min(height * a, width);
        const float h = w / a;
        layout.gameScreen = {(width - w) / 2.0f, (height - h) / 2.0f, w, h};
        return layout;
    }
    if (arrangement == ScreenArrangement::Stacked) {
        // Capping the gap at the height keeps the space left for the screens from going negative.
        const float g = std::min(height, gap);
        // The wider screen limits s by the width, the two heights plus gap by the height: 490 high
        // with a gap of 10 allows at most 240.
        const float s = std::min(width / std::max(a, kTouchScreenAspect), (height - g) / 2.0f);
        const float y0 = (height - 2.0f * s - g) / 2.0f;
        layout.gameScreen = {(width - a * s) / 2.0f, y0, a * s, s};
        layout.bottomScreen = {(width - kTouchScreenAspect * s) / 2.0f, y0 + s + g, kTouchScreenAspect * s, s};
        return layout;
    }
    const float g = std::min(width, gap);
    const float s = std::min((width - g) / (a + kTouchScreenAspect), height);
    const float x0 = (width - (a + kTouchScreenAspect) * s - g) / 2.0f;
    layout.gameScreen = {x0, (height - s) / 2.0f, a * s, s};
    layout.bottomScreen = {x0 + a * s + g, (height - s) / 2.0f, kTouchScreenAspect * s, s};
    return layout;
}

// Largest rectangle of the aspect that fits, centred: 900 by 480 at 1.5 gives 720 by 480, moved in
// by 90.
ScreenRect FitScreen(const ScreenRect& rect, float aspect) {
    if (!Positive(aspect) || !(rect.width > 0.0f) || !(rect.height > 0.0f)) {
        return {};
    }
    const float w = std::min(rect.height * aspect, rect.width);
    const float h = w / aspect;
    return {rect.x + (rect.width - w) / 2.0f, rect.y + (rect.height - h) / 2.0f, w, h};
}

// Here a is the pane and b the separator that divides it. Single returns the whole pane without
// fitting an aspect; Dual needs a separator that crosses the pane, else the result is empty.
GameScreenLayout LayoutDividedGameScreens(const ScreenRect& a, const ScreenRect& b, GamePresentation presentation) {
    if (!ValidScreenRect(a)) {
        return {};
    }
    if (presentation == GamePresentation::Single) {
        return {a, {}};
    }
    if (presentation != GamePresentation::Dual || !ValidScreenRect(b)) {
        return {};
    }
    const float right = a.x + a.width;
    const float bottom = a.y + a.height;
    // A separator across the full width, give or take half a unit, puts the screens above and
    // below it. In a pane 800 by 1000, one at y = 480 and 40 high leaves 480 on each side.
    if (b.x <= a.x + 0.5f && b.x + b.width >= right - 0.5f && b.y > a.y && b.y + b.height < bottom) {
        return {FitScreen({a.x, a.y, a.width, b.y - a.y}, kTopScreenAspect),
                FitScreen({a.x, b.y + b.height, a.width, bottom - b.y - b.height}, kTouchScreenAspect)};
    }
    if (b.y <= a.y + 0.5f && b.y + b.height >= bottom - 0.5f && b.x > a.x && b.x + b.width < right) {
        return {FitScreen({a.x, a.y, b.x - a.x, a.height}, kTopScreenAspect),
                FitScreen({b.x + b.width, a.y, right - b.x - b.width, a.height}, kTouchScreenAspect)};
    }
    return {};
}

ScreenProbeTouchPoint MapToTouchScreen(const ScreenRect& t, float x, float y) {
    if (!std::isfinite(x) || !std::isfinite(y) || !(t.width > 0.0f) || !(t.height > 0.0f) || !Inside(t, x, y)) {
        return {};
    }
    // Over a width of 640, an offset of 639.5 gives 319.75, cut to 319. The cap covers rounding
    // that reaches 320 just inside the edge.
    const float tx = std::min(std::trunc((x - t.x) / t.width * kTouchWidthPixels), kTouchWidthPixels - 1.0f);
    const float ty = std::min(std::trunc((y - t.y) / t.height * kTouchHeightPixels), kTouchHeightPixels - 1.0f);
    return {static_cast<std::uint16_t>(tx), static_cast<std::uint16_t>(ty), true};
}

// The caller must hold the mutex, as for LayoutLocked; the public methods lock and then call
// these, so locking here again would deadlock.
bool DuoGameDisplay::DualPossibleLocked() const {
    if (!spanned || dualBlocked) {
        return false;
    }
    const GameScreenLayout dual = LayoutDividedGameScreens(pane, separator, GamePresentation::Dual);
    return dual.gameScreen.width > 0.0f && dual.bottomScreen.width > 0.0f;
}

GameScreenLayout DuoGameDisplay::LayoutLocked(float width, float height, bool dualWanted) const {
    if (!ValidScreenRect(bounds) || !Positive(width) || !Positive(height)) {
        return {};
    }
    // Falls back to Single when dual is wanted but the pane cannot be divided.
    const GamePresentation presentation =
        dualWanted && DualPossibleLocked() ? GamePresentation::Dual : GamePresentation::Single;
    const GameScreenLayout device = LayoutDividedGameScreens(pane, separator, presentation);
    const float sx = width / bounds.width;
    const float sy = height / bounds.height;
    GameScreenLayout layout;
    layout.gameScreen = ToWindow(device.gameScreen, bounds, sx, sy);
    if (Present(device.bottomScreen)) {
        layout.bottomScreen = ToWindow(device.bottomScreen, bounds, sx, sy);
    }
    return layout;
}

// Clears pendingRequest whatever the answer is.
bool DuoGameDisplay::Requested(bool gameAllowsDual) {
    std::lock_guard lock(mutex);
    pendingRequest = false;
    return mode == 1 && DualPossibleLocked() && gameAllowsDual;
}

ScreenProbeTouchPoint DuoGameDisplay::Touch(float width, float height, bool dualActive, float x, float y) {
    std::lock_guard lock(mutex);
    if (!spanned || dualBlocked || !DualPossibleLocked() || !dualActive || !ValidScreenRect(bounds)) {
        return {};
    }
    const float sx = width / bounds.width;
    const float sy = height / bounds.height;
    // Blocked regions are scaled like the screens and win over them, so a touch inside one does
    // not reach the game.
    for (const ScreenRect& region : blockedTouchRegions) {
        if (!(region.width > 0.0f) || !(region.height > 0.0f)) {
            continue;
        }
        if (Inside(ToWindow(region, bounds, sx, sy), x, y)) {
            return {};
        }
    }
    return MapToTouchScreen(LayoutLocked(width, height, true).bottomScreen, x, y);
}

// Duo answers before the guest is asked; the other two modes give way while the guest holds a
// single screen.
bool ScreenProbeRequested() {
    const ProbeMode mode = CurrentProbeMode();
    if (mode == ProbeMode::Duo) {
        return true;
    }
    if (GuestHoldsSingle()) {
        return false;
    }
    return mode == ProbeMode::Stacked || mode == ProbeMode::SideBySide;
}

ScreenProbeScreenLayout ScreenProbeLayout(float width, float height) {
    const ProbeMode mode = CurrentProbeMode();
    if (mode == ProbeMode::Duo) {
        const bool dual = ProbeGuestDualActive.load();
        std::lock_guard lock(DuoDisplay.mutex);
        return DuoDisplay.LayoutLocked(width, height, dual);
    }
    ScreenArrangement arrangement = ScreenArrangement::Single;
    if (!GuestHoldsSingle()) {
        if (mode == ProbeMode::Stacked) {
            arrangement = ScreenArrangement::Stacked;
        } else if (mode == ProbeMode::SideBySide) {
            arrangement = ScreenArrangement::SideBySide;
        }
    }
    // The gap is 1.5% of the shorter side: 10.8 pixels at 1280 by 720.
    return LayoutGameScreens(width, height, arrangement, kTopScreenAspect, 0.015f * std::min(width, height));
}

// A single-screen layout has no bottom screen, so its touches map to nothing.
ScreenProbeTouchPoint ScreenProbeTouch(float windowWidth, float windowHeight, float x, float y) {
    if (CurrentProbeMode() == ProbeMode::Duo) {
        return DuoDisplay.Touch(windowWidth, windowHeight, ProbeGuestDualActive.load(), x, y);
    }
    return MapToTouchScreen(ScreenProbeLayout(windowWidth, windowHeight).bottomScreen, x, y);
}

}  // namespace SolvaneFrontend

#pragma once

// The decisions the hooks of the game's pause drawing consult: whether the game's touch coordinates are
// hidden, whether the native route draws the pause page, how long the page waits after a child screen
// of the pause menu closed, whether the System page is redrawn, and which touch buttons the game may
// draw. The touch-coordinate and the draw decisions keep one child latch each, in their own records: it
// is set while a child screen runs and cleared outside the play scene. Every state record belongs to its
// caller and starts zeroed; a missing record gives false and changes nothing. Only the reader touches
// guest memory.

#include <cstdint>
#include <string>

#include "game/topscreen/pause/TopScreenPauseDrawInputs.h"

namespace WexorNativeGame {

class NativeA32Memory;

struct TopScreenPauseDrawRoutingState {
    std::uint8_t child_latch = 0;
    std::uint8_t page_seen = 0;     // the page was drawn while the child screen ran
    std::uint16_t target_hold = 0;  // updates left before the native route may draw again
    std::uint8_t blocked = 0;       // set by the caller while the wide items runtime holds the page
};

struct TopScreenTouchCoordinateRouteState {
    std::uint8_t child_latch = 0;
};

struct TopScreenPausePageRedrawInputs {
    TopScreenPauseDrawInputs draw;
    std::int16_t redraw_gate = 0;     // half at 0x0058799C
    std::uint32_t redraw_owner = 0;   // word at 0x005093F8
    bool system_page_active = false;  // the System page runtime has a draw in progress (the caller's)
};

struct TopScreenPausePageRedrawState {
    std::int16_t redraw_hold = 0;  // updates left
};

// True while the route is active, in the title demo or the Game Over screen, or with page owner c open
// in mode one.
bool ResolveTopScreenTouchCoordinateSuppression(const TopScreenPauseDrawInputs& inputs, bool routeActive,
                                                bool ownerCOpen, bool modeOne,
                                                TopScreenTouchCoordinateRouteState* state);

// True when the native route draws the pause page: a page is open, no child screen latched, neither the
// title demo, the Game Over screen nor the alternate viewport, not blocked and no target hold pending.
bool ResolveTopScreenPauseDrawAction(const TopScreenPauseDrawInputs& inputs, TopScreenPauseDrawRoutingState* state);

// Follows the main-screen target command (1024; others change nothing): the hold of 180 updates is
// re-armed while a child screen runs after its page was seen, so it counts from the child's close, and
// ends at once in the alternate viewport.
void ObserveTopScreenPauseTargetCommand(const TopScreenPauseDrawInputs& inputs, std::uint32_t command,
                                        TopScreenPauseDrawRoutingState* state);

// The draw inputs, then the redraw gate and the redraw owner. "missing TopScreen pause page-redraw
// output", the draw inputs' own message, or "cannot read TopScreen pause page-redraw state"; the output
// is written only when every read succeeded.
bool ReadTopScreenPausePageRedrawInputs(NativeA32Memory& memory, bool systemPageActive,
                                        TopScreenPausePageRedrawInputs* out, std::string* error);

// Whether the System page is redrawn now. A closed gate (below 1), or a Game Over phase in the play
// scene, re-arms a hold of 90 updates.
bool ResolveTopScreenPausePageRedraw(const TopScreenPausePageRedrawInputs& inputs,
                                     TopScreenPausePageRedrawState* state);

// The game's touch buttons 12 to 19 are not drawn; the page variant hides every button while a pause
// page is open.
bool SuppressTopScreenTouchButtonDraw(std::uint32_t button);
bool SuppressTopScreenTouchButtonPageDraw(std::uint32_t button, const TopScreenPauseDrawInputs& inputs);

}  // namespace WexorNativeGame

#pragma once

// The pause-menu decisions over one pause sample: whether the pause pages stay routed to the top screen
// and which composition target the game's composition call then uses, the four scene predicates, which
// transaction START closes, whether B opens the System page, and the item pages' description box with
// its hold on SELECT, its eligibility and its place. Pure functions of their inputs and the caller's own
// state record (which starts zeroed); none of them touches guest memory but the reader.

#include <cstdint>

#include "game/topscreen/pause/TopScreenPauseDrawInputs.h"

namespace WexorNativeGame {

class NativeA32Memory;

struct TopScreenPauseRouteState {
    std::uint32_t previous_pause_state = 0;
    std::uint8_t release_latch = 0;  // 0 idle, 1 waiting for the substate to leave 2, 2 for it to come back
    std::uint16_t release_hold = 0;  // updates left
};

struct TopScreenPauseSystemOpenState {
    std::uint8_t open_window = 0;  // updates left in which a B press is still honoured
};

// Transaction 1..4 (0: none) and the guest function that performs it; also the START close plan.
struct TopScreenPauseSystemOpenPlan {
    std::uint32_t transaction = 0;
    std::uint32_t entry_pc = 0;

    friend bool operator==(const TopScreenPauseSystemOpenPlan&, const TopScreenPauseSystemOpenPlan&) = default;
};

// Keeps the pause pages on the top screen for up to 900 updates after the game leaves the pause menu.
// False without a state.
bool ResolveTopScreenPauseRouteActive(const TopScreenPauseDrawInputs& inputs, TopScreenPauseRouteState* state);

// The main-screen (1024) and second-screen (1025) composition targets.
inline constexpr std::uint32_t kTopScreenMainTargetCommand = 1024;
inline constexpr std::uint32_t kTopScreenSecondTargetCommand = 1025;

// With the route active the two screen targets swap; every other command, and every command while the
// route is inactive, is returned unchanged.
std::uint32_t ResolveTopScreenPauseRoutedCommand(std::uint32_t command, bool routeActive);

// The title demo: a play scene with pause state 1 or 2 and the demo marker 0xFFF3.
bool IsTopScreenTitleDemoRuntime(const TopScreenPauseDrawInputs& inputs);
// The Game Over screen shows: no child screen, the play scene in substate 2, a phase of 3 to 6.
bool IsTopScreenGameOverPresentation(const TopScreenPauseDrawInputs& inputs);
// The scene that uses the fifth viewport.
bool UseTopScreenSceneFiveViewport(const TopScreenPauseDrawInputs& inputs);
// Pause state 4 with both alternate-viewport bytes set.
bool UseTopScreenAlternatePauseViewport(const TopScreenPauseDrawInputs& inputs);

// With START newly pressed on an open page: the first open page owner in the order b, a, c, d.
TopScreenPauseSystemOpenPlan ResolveTopScreenPauseStartClose(const TopScreenPauseDrawInputs& inputs, bool startPressed);

// A B press on an open page is honoured on its update and the four after it, as soon as the page's
// owner word reaches one of the values that let the System page open.
TopScreenPauseSystemOpenPlan ResolveTopScreenPauseBSystemOpen(const TopScreenPauseDrawInputs& inputs, bool bPressed,
                                                              TopScreenPauseSystemOpenState& state);

struct TopScreenItemDescriptionInputs {
    std::uint32_t pause_owner_b = 0;       // 0x0050672C
    std::uint32_t pause_owner_a = 0;       // 0x00504484
    std::uint32_t pause_owner_d = 0;       // 0x0050A530
    std::uint32_t touch_button_state = 0;  // 0x0050AF68
    std::uint32_t page_cursor_b = 0;       // 0x00506774, compared as signed
    std::uint32_t page_cursor_a = 0;       // 0x0050448C
};

// False on a missing output or any failed read; `*out` is written only when every read succeeded.
bool ReadTopScreenItemDescriptionInputs(NativeA32Memory& memory, TopScreenItemDescriptionInputs* out);
// True when SELECT toggled `shown` (the caller plays the description sound). Leaving the item pages, or
// a page owner d opening, hides the box.
bool UpdateTopScreenItemDescription(const TopScreenItemDescriptionInputs& inputs, bool selectPressed, bool& shown);
// Whether SELECT belongs to the description box rather than to the game.
bool TopScreenItemDescriptionOwnsSelect(const TopScreenItemDescriptionInputs& inputs);
// Whether a requested box may be drawn: an items page (owner b or a is 2) without page owner d.
bool TopScreenItemDescriptionDrawEligible(const TopScreenItemDescriptionInputs& inputs, bool requested);
// The box's vertical offset: 300 when the cursor sits in the page's lower rows, else 0.
std::uint32_t ResolveTopScreenItemDescriptionOffset(const TopScreenItemDescriptionInputs& inputs);

}  // namespace WexorNativeGame

/*
 * Turns one sample of the pause state into routing decisions: which composition target is used,
 * which guest transaction closes a page or opens the System page, and how the item description box
 * behaves. ResolveTopScreenPauseRouteActive yields the flag that
 * ResolveTopScreenPauseRoutedCommand takes. The route and B-press resolvers count updates in the
 * caller's state, so they need one call per update; the other decisions depend on their arguments
 * alone. For the description box, a sample is read first, then the toggle, eligibility and offset
 * are derived from it.
 */
#include "game/topscreen/pause/TopScreenPauseRouting.h"

#include <array>

#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

constexpr std::uint16_t kReleaseHoldUpdates = 900;
constexpr std::uint8_t kSystemOpenWindow = 5;

// Transactions 1..4 and their guest entry points.
constexpr std::array<std::uint32_t, 4> kTransactionEntryPcs = {0x002EB628, 0x002F8AF4, 0x002F0618, 0x002E9920};

// Needs a transaction from 1 to 4, which is not checked: the table index is transaction - 1, so 3
// gives 0x002F0618 and 0 would index outside the table.
TopScreenPauseSystemOpenPlan Plan(std::uint32_t transaction) {
    return {transaction, kTransactionEntryPcs[transaction - 1]};
}

}  // namespace

bool IsTopScreenTitleDemoRuntime(const TopScreenPauseDrawInputs& inputs) {
    return inputs.scene_present && inputs.scene_state == 3 && (inputs.pause_state == 1 || inputs.pause_state == 2) &&
           inputs.pause_marker == 0xFFF3;
}

bool IsTopScreenGameOverPresentation(const TopScreenPauseDrawInputs& inputs) {
    return !inputs.child_screen_active && inputs.scene_present && inputs.scene_state == 3 &&
           inputs.scene_substate == 2 && inputs.scene_phase >= 3 && inputs.scene_phase <= 6;
}

bool UseTopScreenSceneFiveViewport(const TopScreenPauseDrawInputs& inputs) {
    return inputs.scene_state == 5 && inputs.scene_present;
}

bool UseTopScreenAlternatePauseViewport(const TopScreenPauseDrawInputs& inputs) {
    return inputs.scene_present && inputs.pause_state == 4 && inputs.alternate_gate && inputs.alternate_open;
}

// The swap is its own inverse: 1024 becomes 1025, and routing that again gives 1024, so a command
// must pass through here once.
std::uint32_t ResolveTopScreenPauseRoutedCommand(std::uint32_t command, bool routeActive) {
    if (!routeActive) {
        return command;
    }
    if (command == kTopScreenMainTargetCommand) {
        return kTopScreenSecondTargetCommand;
    }
    if (command == kTopScreenSecondTargetCommand) {
        return kTopScreenMainTargetCommand;
    }
    return command;
}

bool ResolveTopScreenPauseRouteActive(const TopScreenPauseDrawInputs& inputs, TopScreenPauseRouteState* state) {
    if (state == nullptr) {
        return false;
    }
    const std::uint32_t previous = state->previous_pause_state;
    // Arms on the change to 0 from state 1, 2 or 4; a change from 3 does not arm. The previous
    // state has to be stored after this test, or the change would never be seen.
    if (inputs.pause_state == 0 && (previous == 1 || previous == 2 || previous == 4)) {
        state->release_latch = 1;
        state->release_hold = kReleaseHoldUpdates;
    }
    state->previous_pause_state = inputs.pause_state;
    if (state->release_latch != 0) {
        bool released = false;
        if (inputs.scene_present) {
            // The substate may still be 2 when the pause ends, so it must first be seen leaving 2
            // before a return to 2 counts as the release. Without a scene the latch stands still
            // while the hold keeps running.
            if (state->release_latch == 1 && inputs.scene_substate != 2) {
                state->release_latch = 2;
            } else if (state->release_latch == 2 && inputs.scene_substate == 2) {
                state->release_latch = 0;
                state->release_hold = 0;
                released = true;
            }
        }
        if (!released) {
            // The arming update already counts: 900 drops to 899 and returns true, and the update
            // that reaches 0 clears the latch and falls through to the viewport tests. The outer
            // check keeps a zero hold from wrapping to 65535.
            if (state->release_hold > 0) {
                --state->release_hold;
                if (state->release_hold > 0) {
                    return true;
                }
            }
            state->release_latch = 0;
        }
    }
    return UseTopScreenSceneFiveViewport(inputs) || UseTopScreenAlternatePauseViewport(inputs);
}

TopScreenPauseSystemOpenPlan ResolveTopScreenPauseStartClose(const TopScreenPauseDrawInputs& inputs,
                                                             bool startPressed) {
    if (!startPressed || !inputs.any_page_open) {
        return {};
    }
    // With several owners set the first match wins: a and d both nonzero give transaction 2. Here
    // any nonzero value will do, unlike for the B press.
    if (inputs.pause_owner_b != 0) {
        return Plan(1);
    }
    if (inputs.pause_owner_a != 0) {
        return Plan(2);
    }
    if (inputs.pause_owner_c != 0) {
        return Plan(3);
    }
    if (inputs.pause_owner_d != 0) {
        return Plan(4);
    }
    return {};
}

TopScreenPauseSystemOpenPlan ResolveTopScreenPauseBSystemOpen(const TopScreenPauseDrawInputs& inputs, bool bPressed,
                                                              TopScreenPauseSystemOpenState& state) {
    const bool pageOpen = inputs.pause_owner_a != 0 || inputs.pause_owner_b != 0 || inputs.pause_owner_c != 0;
    // A press restarts the window at 5 and this update uses one, leaving 4. If owner b is 2 at the
    // press and turns 3 two updates later, the plan comes then; a sixth update would be too late.
    const std::uint8_t window = bPressed && pageOpen ? kSystemOpenWindow : state.open_window;
    if (window == 0) {
        return {};
    }
    state.open_window = static_cast<std::uint8_t>(window - 1);
    TopScreenPauseSystemOpenPlan plan;
    // A nonzero owner b hides a and c even when its value does not qualify: b = 2 with a = 3 gives
    // no plan.
    if (inputs.pause_owner_b != 0) {
        if (inputs.pause_owner_b == 3 || inputs.pause_owner_b == 14) {
            plan = Plan(1);
        }
    } else if (inputs.pause_owner_a != 0) {
        if (inputs.pause_owner_a == 10 || inputs.pause_owner_a == 3) {
            plan = Plan(2);
        }
    } else if (inputs.pause_owner_c == 3 || inputs.pause_owner_c == 8 || inputs.pause_owner_c == 10) {
        plan = Plan(3);
    }
    // Closes the window so that one press yields at most one plan.
    if (plan.transaction != 0) {
        state.open_window = 0;
    }
    return plan;
}

bool ReadTopScreenItemDescriptionInputs(NativeA32Memory& memory, TopScreenItemDescriptionInputs* out) {
    if (out == nullptr) {
        return false;
    }
    TopScreenItemDescriptionInputs inputs;
    if (!memory.Read32(0x0050672C, &inputs.pause_owner_b) || !memory.Read32(0x00504484, &inputs.pause_owner_a) ||
        !memory.Read32(0x0050A530, &inputs.pause_owner_d) || !memory.Read32(0x0050AF68, &inputs.touch_button_state) ||
        !memory.Read32(0x00506774, &inputs.page_cursor_b) || !memory.Read32(0x0050448C, &inputs.page_cursor_a)) {
        return false;
    }
    *out = inputs;
    return true;
}

bool UpdateTopScreenItemDescription(const TopScreenItemDescriptionInputs& inputs, bool selectPressed, bool& shown) {
    // The value 2 in either owner marks an items page. The reset runs before the toggle, so SELECT
    // starts from a hidden box after a page change seen here, and off the items pages it returns
    // false and changes nothing more.
    const bool eligible = inputs.pause_owner_b == 2 || inputs.pause_owner_a == 2;
    if (!eligible || inputs.pause_owner_d != 0) {
        shown = false;
    }
    if (selectPressed && eligible) {
        shown = !shown;
        return true;
    }
    return false;
}

bool TopScreenItemDescriptionOwnsSelect(const TopScreenItemDescriptionInputs& inputs) {
    return inputs.touch_button_state != 2;
}

// Tests the page again on the given sample, so a box still requested from an earlier update is not
// drawn once the page has changed.
bool TopScreenItemDescriptionDrawEligible(const TopScreenItemDescriptionInputs& inputs, bool requested) {
    return requested && inputs.pause_owner_d == 0 && (inputs.pause_owner_b == 2 || inputs.pause_owner_a == 2);
}

std::uint32_t ResolveTopScreenItemDescriptionOffset(const TopScreenItemDescriptionInputs& inputs) {
    constexpr std::uint32_t kLowerRowsOffset = 300;
    if (inputs.pause_owner_b != 0) {
        // Compared as signed, so 0xFFFFFFFF is -1 and gives 0 rather than 300; cursor 1 gives 0
        // and cursor 2 gives 300. Owner b takes precedence when both are set.
        return static_cast<std::int32_t>(inputs.page_cursor_b) > 1 ? kLowerRowsOffset : 0;
    }
    if (inputs.pause_owner_a != 0) {
        // Both ends are included: 19 and 25 give 300, 18 and 26 give 0.
        return inputs.page_cursor_a >= 19 && inputs.page_cursor_a <= 25 ? kLowerRowsOffset : 0;
    }
    return 0;
}

}  // namespace WexorNativeGame

#pragma once

// The Game Over screen's handling of the game's 2D renderers: the screen keeps the game's renderers for 60
// updates, then fades the terminal renderer out over 24 updates, and from then on hides it and skips the
// game's own renderer update, after claiming each visible renderer's free owner slot (reconcile). The same
// route hides the terminal renderer in scene state 7.
//
// Each operation checks every location it writes before writing any; a write failing after that check is
// reported, not undone.

#include <cstdint>
#include <string>

namespace WexorNativeGame {

class NativeA32Memory;

// Offsets inside the renderer controller record.
inline constexpr std::uint32_t kTopScreenControllerOwnerSlots = 0x6F8;  // 256 words
inline constexpr std::uint32_t kTopScreenControllerTerminal = 0x6FC;
inline constexpr std::uint32_t kTopScreenControllerRendererSlots = 0xAF8;  // 256 words
inline constexpr std::uint32_t kTopScreenControllerSlotCount = 256;
// The word holding the controller whose terminal renderer the Game Over fade acts on.
inline constexpr std::uint32_t kTopScreenGameOverControllerWord = 0x005C588C;

struct TopScreenRendererVisibilityInputs {
    std::uint32_t controller = 0;  // guest address of the renderer controller record
    bool scene_present = false;
    std::uint8_t scene_state = 0;
    std::uint32_t scene_word = 0;  // word at scene + 0x104
    std::uint16_t scene_phase = 0;
    bool title_states = false;  // present scene, scene state 3 and pause state 1 or 2
    bool touch_latch = false;   // the touch-coordinate route's child latch
    bool child_screen_active = false;
    std::int16_t redraw_gate = 0;  // half at 0x0058799C
};

// The Game Over fade: `fade_step` counts to 24 once the screen held for `hold_updates` (60).
struct TopScreenRendererVisibilityRouteState {
    std::int32_t fade_step = 0;
    std::int32_t hold_updates = 0;
    bool owner_conflict = false;
};

struct TopScreenRendererVisibilityAction {
    bool skip_renderer_update = false;  // the caller must skip the game's own renderer update
};

inline constexpr std::int32_t kTopScreenRendererHoldUpdates = 60;
inline constexpr std::int32_t kTopScreenRendererFadeSteps = 24;

// One update of the route; the action is cleared first.
bool ResolveTopScreenRendererVisibilityRoute(NativeA32Memory& memory, const TopScreenRendererVisibilityInputs& inputs,
                                             TopScreenRendererVisibilityRouteState* state,
                                             TopScreenRendererVisibilityAction* action, std::string* error);

// With `reconcile`, each visible renderer whose owner slot is free (or its own) gets written into that
// slot, and one whose slot holds another renderer sets `*conflict`; then the terminal renderer is hidden.
bool ReconcileAndHideTopScreenRenderer(NativeA32Memory& memory, std::uint32_t controller, bool reconcile,
                                       bool* conflict, std::string* error);

// Fade step `step` of the Game Over controller's terminal renderer: its byte channels and the four float
// channels of its colour blocks get 1 - step / 24. Nothing happens without a controller or terminal.
bool ApplyTopScreenRendererFade(NativeA32Memory& memory, std::int32_t step, std::string* error);

}  // namespace WexorNativeGame

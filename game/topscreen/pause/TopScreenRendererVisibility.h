#pragma once

// The Game Over screen's handling of the game's 2D renderers: the screen keeps the game's renderers for 60
// updates, then fades the terminal renderer out over 24 updates, and from then on hides it and skips the
// game's own renderer update, after claiming each visible renderer's free owner slot (reconcile). The same
// route hides the terminal renderer in scene state 7.
//
// Each operation checks every location it writes before writing any; a write failing after that check is
// reported, not undone. Reconcile-and-hide and the fade are templates over the memory (its IsWritable,
// Read8, Read32, Write8 and Write32) so that a failing write can be injected; the guest memory's
// overloads are what the route calls.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "game/topscreen/pause/TopScreenRendererRecord.h"
#include "runtime/guest/common/ErrorText.h"

namespace WexorNativeGame {

class NativeA32Memory;

// Offsets inside the renderer controller record.
inline constexpr std::uint32_t kTopScreenControllerOwnerSlots = 0x6F8;  // 256 words
inline constexpr std::uint32_t kTopScreenControllerTerminal = 0x6FC;
inline constexpr std::uint32_t kTopScreenControllerRendererSlots = 0xAF8;  // 256 words
inline constexpr std::uint32_t kTopScreenControllerSlotCount = 256;
// The word holding the controller whose terminal renderer the Game Over fade acts on.
inline constexpr std::uint32_t kTopScreenGameOverControllerWord = 0x005C588C;
// Offsets inside a renderer record: the byte channels and the colour block pointers of the fade, and the
// four float channels inside a colour block.
inline constexpr std::array<std::uint32_t, 5> kTopScreenRendererByteChannels = {0xA0, 0xA1, 0xA2, 0xA3, 0xAF};
inline constexpr std::array<std::uint32_t, 2> kTopScreenRendererColorBlocks = {0x64, 0x68};
inline constexpr std::uint32_t kTopScreenColorBlockChannels = 0xF0;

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
template <typename Memory>
bool ReconcileAndHideTopScreenRenderer(Memory& memory, std::uint32_t controller, bool reconcile, bool* conflict,
                                       std::string* error) {
    if (controller == 0) {
        return Fail(error, "missing TopScreen renderer controller state");
    }
    // (owner slot address, renderer) pairs to write once everything was checked.
    std::array<std::pair<std::uint32_t, std::uint32_t>, kTopScreenControllerSlotCount> pending;
    std::size_t pendingCount = 0;
    bool found = false;
    for (std::uint32_t slot = 0; reconcile && slot < kTopScreenControllerSlotCount; ++slot) {
        std::uint32_t renderer = 0;
        if (!memory.Read32(controller + kTopScreenControllerRendererSlots + 4 * slot, &renderer)) {
            return Fail(error, "cannot read TopScreen renderer table");
        }
        if (renderer == 0) {
            continue;
        }
        std::uint8_t visibility = 0;
        if (!memory.Read8(renderer + kTopScreenRendererVisibilityOffset, &visibility)) {
            return Fail(error, "cannot read TopScreen renderer visibility");
        }
        if (visibility != 1) {
            continue;
        }
        const std::uint32_t ownerSlot = controller + kTopScreenControllerOwnerSlots + 4 * slot;
        std::uint32_t owner = 0;
        if (!memory.Read32(ownerSlot, &owner) || !memory.IsWritable(ownerSlot, 4)) {
            return Fail(error, "cannot preflight TopScreen renderer owner table");
        }
        if (owner == 0 || owner == renderer) {
            pending[pendingCount++] = {ownerSlot, renderer};
        } else {
            found = true;
        }
    }
    std::uint32_t terminal = 0;
    if (!memory.Read32(controller + kTopScreenControllerTerminal, &terminal)) {
        return Fail(error, "cannot read TopScreen terminal renderer");
    }
    if (terminal != 0 && !memory.IsWritable(terminal + kTopScreenRendererVisibilityOffset, 1)) {
        return Fail(error, "cannot preflight TopScreen terminal renderer");
    }
    for (std::size_t index = 0; index < pendingCount; ++index) {
        if (!memory.Write32(pending[index].first, pending[index].second)) {
            return Fail(error, "cannot reconcile TopScreen renderer owner");
        }
    }
    if (terminal != 0 && !memory.Write8(terminal + kTopScreenRendererVisibilityOffset, 0)) {
        return Fail(error, "cannot hide TopScreen terminal renderer");
    }
    if (conflict != nullptr) {
        *conflict = found;
    }
    return true;
}

// Fade step `step` of the Game Over controller's terminal renderer: its byte channels and the four float
// channels of its colour blocks get 1 - step / 24. Nothing happens without a controller or terminal.
template <typename Memory>
bool ApplyTopScreenRendererFade(Memory& memory, std::int32_t step, std::string* error) {
    std::uint32_t controller = 0;
    std::uint32_t terminal = 0;
    if (!memory.Read32(kTopScreenGameOverControllerWord, &controller) || controller == 0 ||
        !memory.Read32(controller + kTopScreenControllerTerminal, &terminal) || terminal == 0) {
        return true;
    }
    for (const std::uint32_t channel : kTopScreenRendererByteChannels) {
        if (!memory.IsWritable(terminal + channel, 1)) {
            return Fail(error, "cannot preflight TopScreen renderer byte fade");
        }
    }
    std::array<std::uint32_t, 2> blocks{};
    for (std::size_t index = 0; index < blocks.size(); ++index) {
        if (!memory.Read32(terminal + kTopScreenRendererColorBlocks[index], &blocks[index])) {
            return Fail(error, "cannot read TopScreen renderer color blocks");
        }
        if (blocks[index] != 0 && !memory.IsWritable(blocks[index] + kTopScreenColorBlockChannels, 16)) {
            return Fail(error, "cannot preflight TopScreen renderer float fade");
        }
    }
    const float fade = 1.0f - static_cast<float>(step) / static_cast<float>(kTopScreenRendererFadeSteps);
    // Truncated, as the game scales its own channels; a step past the end gives 0, not a wrapped byte.
    const auto byte = fade <= 0.0f ? std::uint8_t{0} : static_cast<std::uint8_t>(fade * 255.0f);
    for (const std::uint32_t channel : kTopScreenRendererByteChannels) {
        if (!memory.Write8(terminal + channel, byte)) {
            return Fail(error, "cannot write TopScreen renderer byte fade");
        }
    }
    for (const std::uint32_t block : blocks) {
        for (std::uint32_t channel = 0; block != 0 && channel < 4; ++channel) {
            if (!memory.Write32(block + kTopScreenColorBlockChannels + 4 * channel,
                                std::bit_cast<std::uint32_t>(fade))) {
                return Fail(error, "cannot write TopScreen renderer float fade");
            }
        }
    }
    return true;
}

bool ReconcileAndHideTopScreenRenderer(NativeA32Memory& memory, std::uint32_t controller, bool reconcile,
                                       bool* conflict, std::string* error);
bool ApplyTopScreenRendererFade(NativeA32Memory& memory, std::int32_t step, std::string* error);

}  // namespace WexorNativeGame

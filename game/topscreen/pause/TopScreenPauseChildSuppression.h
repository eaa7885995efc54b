#pragma once

// Setting the pause child words aside while a native draw runs the game's page drawing, and putting them
// back afterwards: the four page owner words, the child mode 0x005043F4 and the touch-button word
// 0x0050AF68. A suppression set selects which of the six words are set aside; the selected words read 0
// during the draw, except the child mode of the System page draw, which reads 1.
//
// Both operations check every word before they write any. Unlike the other pause operations, a
// suppression whose write fails after that check puts back what it already changed, so a failed begin
// never leaves the pause pages looking closed.
//
// The operations are templates over the memory (its IsWritable, Read32 and Write32) so that a failing
// write can be injected; the guest memory's overloads are what the runtimes call.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/guest/common/ErrorText.h"

namespace WexorNativeGame {

class NativeA32Memory;

// Which pause child words a suppression sets aside.
enum class TopScreenPauseChildSuppressionSet : std::uint8_t { PageDraw = 0, GameOver = 1, PageRedraw = 2, System = 3 };

// The guest words of the pause child state, in the order of their saved values and mask bits.
inline constexpr std::array<std::uint32_t, 6> kTopScreenPauseChildWords = {0x00504484, 0x0050672C, 0x00506CE8,
                                                                           0x0050A530, 0x005043F4, 0x0050AF68};
inline constexpr std::size_t kTopScreenPauseChildModeIndex = 4;

// The saved words of kTopScreenPauseChildWords and the mask of those that were set aside (bit k: word k).
struct TopScreenPauseChildState {
    std::array<std::uint32_t, 6> saved{};
    std::uint8_t mask = 0;
};

// Page draw: the page owners and the touch-button word; Game Over: all six; page redraw: the touch-button
// word; System: the child mode and the touch-button word. Any other value selects nothing.
constexpr std::uint8_t TopScreenPauseChildSuppressionMask(TopScreenPauseChildSuppressionSet set) {
    switch (set) {
        case TopScreenPauseChildSuppressionSet::PageDraw:
            return 0x2F;
        case TopScreenPauseChildSuppressionSet::GameOver:
            return 0x3F;
        case TopScreenPauseChildSuppressionSet::PageRedraw:
            return 0x20;
        case TopScreenPauseChildSuppressionSet::System:
            return 0x30;
    }
    return 0;
}

// Writes the saved values of the selected words back, after checking that every one is writable.
template <typename Memory>
bool EndTopScreenPauseChildSuppression(Memory& memory, const TopScreenPauseChildState& state, std::string* error) {
    for (std::size_t index = 0; index < kTopScreenPauseChildWords.size(); ++index) {
        if ((state.mask & (1u << index)) != 0 && !memory.IsWritable(kTopScreenPauseChildWords[index], 4)) {
            return Fail(error, "cannot preflight pause child restore");
        }
    }
    for (std::size_t index = 0; index < kTopScreenPauseChildWords.size(); ++index) {
        if ((state.mask & (1u << index)) != 0 &&
            !memory.Write32(kTopScreenPauseChildWords[index], state.saved[index])) {
            return Fail(error, "cannot restore pause child state");
        }
    }
    return true;
}

// Saves all six words and writes the selected ones; `state` is written only on success.
template <typename Memory>
bool BeginTopScreenPauseChildSuppression(Memory& memory, TopScreenPauseChildSuppressionSet set,
                                         TopScreenPauseChildState* state, std::string* error) {
    if (state == nullptr) {
        return Fail(error, "missing pause child-state output");
    }
    TopScreenPauseChildState begun;
    begun.mask = TopScreenPauseChildSuppressionMask(set);
    for (std::size_t index = 0; index < kTopScreenPauseChildWords.size(); ++index) {
        const std::uint32_t address = kTopScreenPauseChildWords[index];
        const bool selected = (begun.mask & (1u << index)) != 0;
        if (!memory.Read32(address, &begun.saved[index]) || (selected && !memory.IsWritable(address, 4))) {
            return Fail(error, "cannot preflight pause child state");
        }
    }
    TopScreenPauseChildState changed = begun;
    changed.mask = 0;
    for (std::size_t index = 0; index < kTopScreenPauseChildWords.size(); ++index) {
        if ((begun.mask & (1u << index)) == 0) {
            continue;
        }
        const bool systemMode =
            set == TopScreenPauseChildSuppressionSet::System && index == kTopScreenPauseChildModeIndex;
        if (!memory.Write32(kTopScreenPauseChildWords[index], systemMode ? 1u : 0u)) {
            EndTopScreenPauseChildSuppression(memory, changed, nullptr);
            return Fail(error, "cannot suppress pause child state");
        }
        changed.mask = static_cast<std::uint8_t>(changed.mask | (1u << index));
    }
    *state = begun;
    return true;
}

bool BeginTopScreenPauseChildSuppression(NativeA32Memory& memory, TopScreenPauseChildSuppressionSet set,
                                         TopScreenPauseChildState* state, std::string* error);
bool EndTopScreenPauseChildSuppression(NativeA32Memory& memory, const TopScreenPauseChildState& state,
                                       std::string* error);

}  // namespace WexorNativeGame

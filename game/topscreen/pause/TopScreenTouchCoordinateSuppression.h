#pragma once

// While the pause pages are routed to the top screen, the game's touch-coordinate words must look as if
// the touch screen were untouched, or the game would act on a stale touch of its second screen.
//
// A template over the memory (its IsWritable and Write16) so that a failing write can be injected; the
// guest memory's overload is what the hooks call.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/guest/common/ErrorText.h"

namespace WexorNativeGame {

class NativeA32Memory;

// The game's six touch-coordinate half-words and the no-touch value each is given, in writing order.
inline constexpr std::array<std::uint32_t, 6> kTopScreenTouchCoordinateWords = {0x0050BB3A, 0x0050BB3C, 0x0050BB3E,
                                                                                0x0050BB40, 0x0050BB42, 0x0050BB48};
inline constexpr std::array<std::uint16_t, 6> kTopScreenNoTouchValues = {0x7FFF, 0x7FFF, 0, 0, 0, 0};

// Checks all six words writable, then writes the no-touch values; a write failing after the check is
// reported, not undone.
template <typename Memory>
bool ApplyTopScreenTouchCoordinateSuppression(Memory& memory, std::string* error) {
    for (const std::uint32_t address : kTopScreenTouchCoordinateWords) {
        if (!memory.IsWritable(address, 2)) {
            return Fail(error, "cannot preflight TopScreen touch-coordinate state");
        }
    }
    for (std::size_t index = 0; index < kTopScreenTouchCoordinateWords.size(); ++index) {
        if (!memory.Write16(kTopScreenTouchCoordinateWords[index], kTopScreenNoTouchValues[index])) {
            return Fail(error, "cannot suppress TopScreen touch-coordinate state");
        }
    }
    return true;
}

bool ApplyTopScreenTouchCoordinateSuppression(NativeA32Memory& memory, std::string* error);

}  // namespace WexorNativeGame

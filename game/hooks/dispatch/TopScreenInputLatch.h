#pragma once

// The single-screen input latch: what the block-entry policy turns into the single-screen input frame at
// the game's input update boundary. Its producer fills the flag word and the value bytes; the latch
// reads them, clears the one-shot half of the flag word (bits 32 to 63) and counts itself and the two
// edges. The offsets in the comments are those of the record's documented layout, which the frame's
// byte mapping refers to.

#include <array>
#include <cstdint>

#include "game/topscreen/TopScreenExtendedInputFrame.h"

namespace WexorNativeGame {

struct TopScreenInputLatch {
    std::uint64_t latchCount = 0;         // byte 0
    std::uint64_t edgeACount = 0;         // byte 8: latches that saw flag bit 47
    std::uint64_t edgeBCount = 0;         // byte 16: latches that saw flag bit 46
    std::uint64_t flags = 0;              // byte 24; bits 32 to 63 are one-shot
    std::uint32_t value = 0;              // byte 34
    std::array<std::uint8_t, 8> bytes{};  // bytes 40 to 47
};

// One latch: the frame built from the flag word and the value bytes as they were, then the one-shot
// flags cleared and the counters advanced (each edge by at most 1).
TopScreenExtendedInputFrame LatchTopScreenInput(TopScreenInputLatch& latch);

}  // namespace WexorNativeGame

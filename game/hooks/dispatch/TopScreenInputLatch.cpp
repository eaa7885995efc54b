/*
 * Copies the latch record into a sixteen-byte input frame, turning single flag bits into 0 or 1
 * and the value word into four bytes.
 */
#include "game/hooks/dispatch/TopScreenInputLatch.h"

namespace WexorNativeGame {

namespace {

std::uint8_t FlagBit(std::uint64_t flags, unsigned bit) {
    return static_cast<std::uint8_t>((flags >> bit) & 1u);
}

}  // namespace

TopScreenExtendedInputFrame LatchTopScreenInput(TopScreenInputLatch& latch) {
    // The copy is taken before the one-shot bits are cleared, because the frame below still reads
    // them.
    const std::uint64_t flags = latch.flags;
    latch.flags = flags & 0xFFFFFFFFull;
    ++latch.latchCount;
    latch.edgeACount += FlagBit(flags, 47);
    latch.edgeBCount += FlagBit(flags, 46);

    TopScreenExtendedInputFrame frame;
    frame.flags[0] = FlagBit(flags, 47);
    frame.flags[1] = FlagBit(flags, 46);
    for (unsigned index = 0; index < 4; ++index) {
        // Lowest byte first: 0x11223344 fills entries 2 to 5 with 0x44, 0x33, 0x22, 0x11.
        frame.flags[2 + index] = static_cast<std::uint8_t>(latch.value >> (8 * index));
    }
    frame.flags[6] = FlagBit(flags, 42);
    frame.flags[7] = FlagBit(flags, 43);
    for (unsigned index = 0; index < 4; ++index) {
        frame.flags[8 + index] = latch.bytes[index];
    }
    frame.flags[12] = FlagBit(flags, 37);
    frame.flags[13] = FlagBit(flags, 36);
    frame.flags[14] = latch.bytes[6];
    frame.flags[15] = FlagBit(flags, 38);
    return frame;
}

}  // namespace WexorNativeGame

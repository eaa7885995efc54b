// The scene environment time read from a play state: the guard against a missing or wrapping play
// state, failed reads, and the flags transcribed from the guest bytes.

#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/presentation/SceneEnvironmentTimeCapture.h"

namespace {

using WexorNativeGame::CaptureSceneEnvironmentTime;
using WexorNativeGame::NativeA32Memory;
using WexorNativeGame::SceneEnvironmentTime;

constexpr std::uint32_t kPlayState = 0x08000000;
// The furthest byte read is at offset 0x3237, and 0xFFFFCDC8 + 0x3237 is exactly 0xFFFFFFFF. One
// address higher, the sum wraps to 0.
constexpr std::uint32_t kHighestPlayState = 0xFFFFCDC8;  // its last field is the address space's last byte

// The defaults describe a play state whose time is known: flowByte 0 together with kindByte 0xFF.
// Each case changes just what it is about.
struct Guest {
    bool globals = true;
    std::uint8_t flowByte = 0;
    std::uint8_t kindByte = 0xFF;
    std::uint16_t timeOfDay = 0x4000;
    std::uint32_t stateWord = 0;
};

// The size is 64 bits wide, and the region at 0xFFFFC000 with size 0x4000 ends at 2^32, one past
// the largest 32-bit address.
void MapWritable(NativeA32Memory& memory, std::uint32_t base, std::uint64_t size) {
    ASSERT_TRUE(memory.MapRegion({"region", base, size, true, false, {}}));
}

void WritePlayState(NativeA32Memory& memory, std::uint32_t context, const Guest& guest) {
    ASSERT_TRUE(memory.Write8(context + 0x31B0, guest.flowByte));
    ASSERT_TRUE(memory.Write8(context + 0x3237, guest.kindByte));
}

// Both play states are written whichever one the test reads, so a refused context is not explained
// by missing setup. The same reference is returned so the call can stand as an argument of the
// capture. EXPECT is used here because gtest's ASSERT macros need a function returning void.
NativeA32Memory& Prepared(NativeA32Memory& memory, const Guest& guest) {
    MapWritable(memory, kPlayState, 0x4000);
    MapWritable(memory, 0xFFFFC000, 0x4000);
    WritePlayState(memory, kPlayState, guest);
    WritePlayState(memory, kHighestPlayState, guest);
    // Without this region the time of day at 0x588F00 and the state word at 0x587968 cannot be
    // read, although the play state itself is intact.
    if (guest.globals) {
        MapWritable(memory, 0x587000, 0x2000);
        EXPECT_TRUE(memory.Write16(0x588F00, guest.timeOfDay));
        EXPECT_TRUE(memory.Write32(0x587968, guest.stateWord));
    }
    return memory;
}

TEST(CaptureSceneEnvironmentTime, GivesNothingForAMissingOrWrappingPlayStateOrAFailedRead) {
    struct Case {
        const char* name;
        std::uint32_t context;
        bool globals;
        bool captured;
    };
    // The context 0x30000000 does not wrap, so it is refused through the failed read, while
    // kHighestPlayState and the address after it mark both sides of the wrap limit.
    const std::vector<Case> cases = {
        {"no play state", 0, true, false},
        {"an ordinary play state", kPlayState, true, true},
        {"the highest play state whose fields fit", kHighestPlayState, true, true},
        {"one past it: the last field would wrap", kHighestPlayState + 1, true, false},
        {"the last address", 0xFFFFFFFF, true, false},
        {"a play state in unmapped memory", 0x30000000, true, false},
        {"the game globals unmapped", kPlayState, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeA32Memory memory;
        Guest guest;
        guest.globals = c.globals;
        const std::optional<SceneEnvironmentTime> time =
            CaptureSceneEnvironmentTime(c.context, Prepared(memory, guest));
        ASSERT_EQ(time.has_value(), c.captured);
        if (time) {
            EXPECT_EQ(time->playState, c.context);
            EXPECT_EQ(time->timeOfDay, 0x4000);
            EXPECT_TRUE(time->known);
        }
    }
}

TEST(CaptureSceneEnvironmentTime, TranscribesTheFlagsFromTheGuestBytes) {
    struct Case {
        const char* name;
        std::uint8_t flowByte;
        std::uint8_t kindByte;
        std::uint32_t stateWord;
        bool known;
        bool stateWordSet;
    };
    // Known needs both bytes at their expected values, and the state word has no influence on it.
    // Its test value 0x10000 has a zero low half, so a read of just the low 16 bits would miss it.
    const std::vector<Case> cases = {
        {"time applies", 0, 0xFF, 0, true, false},
        {"first byte set", 1, 0xFF, 0, false, false},
        {"second byte not 0xFF", 0, 0xFE, 0, false, false},
        {"state word set", 0, 0xFF, 0x10000, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeA32Memory memory;
        Guest guest;
        guest.flowByte = c.flowByte;
        guest.kindByte = c.kindByte;
        guest.stateWord = c.stateWord;
        // This differs from the default 0x4000 and has the top bit set, so a signed 16-bit reading
        // would give -16384 instead of 49152. The time is expected even in the cases where known
        // is false.
        guest.timeOfDay = 0xC000;
        const std::optional<SceneEnvironmentTime> time =
            CaptureSceneEnvironmentTime(kPlayState, Prepared(memory, guest));
        ASSERT_TRUE(time.has_value());
        EXPECT_EQ(time->known, c.known);
        EXPECT_EQ(time->stateWordSet, c.stateWordSet);
        EXPECT_EQ(time->timeOfDay, 0xC000);
    }
}

}  // namespace

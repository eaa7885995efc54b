// The guest-call protocol the single-screen runtimes share: the caller's stack reserve, a call started from
// saved registers, the recognition of its return at the hook, and the final resume.
#include "game/topscreen/runtimes/TopScreenGuestCall.h"

#include <array>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "runtime/guest/memory/NativeA32Memory.h"

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::ExecutionResultKind;
using wexor::recomp::a32::FallbackReason;
using wexor::recomp::a32::GuestState;
using WexorNativeGame::NativeA32Memory;

constexpr std::uint32_t kHook = 0x0041E988;
constexpr std::uint32_t kFunction = 0x0035B164;

// Gives nearly every register its own value, so one that is lost, swapped or not restored shows up
// in a whole-state comparison. The status, thread pointer and VFP words are set for the same
// reason.
GuestState SavedRegisters() {
    GuestState state{};
    for (std::uint32_t index = 0; index < 16; ++index) {
        state.r[index] = 0x1000 + index;
    }
    state.r[13] = 0x00102000;
    state.cpsr = 0x6000001F;
    state.thread_pointer = 0x1FF82000;
    state.vfp[0] = 0x3F800000;
    state.vfp[1] = 0x40000000;
    return state;
}

// The reserve is the block just below SP, from sp - reserve up to sp. With SP 0x00100020 and 32
// bytes it starts exactly at 0x00100000 and passes; 0x0010009C with 160 starts at 0x000FFFFC and
// fails. SP may equal the region's end, and for SP 24 the subtraction would wrap.
TEST(TopScreenGuestCallTest, CallerStackNeedsTheWholeReserveWritable) {
    NativeA32Memory memory;
    ASSERT_TRUE(memory.MapRegion({"stack", 0x00100000, 0x2000, true, false, {}}));
    ASSERT_TRUE(memory.MapRegion({"code", 0x00200000, 0x1000, false, true, {}}));
    struct Case {
        std::uint32_t sp;
        std::uint32_t reserve;
        bool valid;
    };
    const Case cases[] = {
        {0x00102000, 32, true},   // reserve inside the stack
        {0x00100020, 32, true},   // reserve ends exactly at the region's start
        {0x00100010, 32, false},  // reserve reaches below the stack region
        {24, 32, false},          // SP below the reserve itself
        {32, 32, false},          // reserve at address 0, unmapped
        {0x00200080, 32, false},  // read-only memory below SP
        {0x00102000, 160, true},  // the item description's larger reserve
        {0x001000A0, 160, true}, {0x0010009C, 160, false},
    };
    for (const Case& c : cases) {
        GuestState guest{};
        guest.r[13] = c.sp;
        EXPECT_EQ(WexorNativeGame::TopScreenCallerStackValid(memory, guest, c.reserve), c.valid)
            << std::hex << c.sp << " reserve " << std::dec << c.reserve;
    }
}

TEST(TopScreenGuestCallTest, CallStartsFromTheSavedRegistersAndReturnsToTheHook) {
    const GuestState saved = SavedRegisters();
    GuestState guest = saved;
    // The guest is already 32 bytes lower and has changed registers, as after an earlier call in a
    // chain. The new call must start from saved, or the stack would sink by another 32 each time.
    guest.r[0] = 0xDEAD;  // what a previous callee left behind
    guest.r[5] = 0xBEEF;
    guest.r[13] -= 32;
    const std::array<std::uint32_t, 2> arguments = {0x005043E0, 3};
    // Starts as a fallback with a reason, so the check that the reason is None proves the old
    // result was replaced whole.
    ExecutionResult result = ExecutionResult::Make(ExecutionResultKind::Fallback, 1, 2, FallbackReason::NoBlock);

    WexorNativeGame::StartTopScreenGuestCall(guest, saved, 32, kHook, kFunction, arguments, &result);

    GuestState expected = saved;
    expected.r[0] = 0x005043E0;
    expected.r[1] = 3;
    expected.r[13] = saved.r[13] - 32;
    expected.r[14] = kHook;
    expected.r[15] = kFunction;
    EXPECT_EQ(std::memcmp(&guest, &expected, sizeof(GuestState)), 0);
    EXPECT_EQ(result, ExecutionResult::Make(ExecutionResultKind::Branch, kFunction, kHook));
    EXPECT_EQ(static_cast<std::uint8_t>(result.kind), 1);
    EXPECT_EQ(result.reason, FallbackReason::None);

    // The callee returns with the stack it was given, on the same thread.
    GuestState returned = guest;
    returned.r[15] = kHook;
    returned.r[0] = 1;
    EXPECT_TRUE(WexorNativeGame::IsTopScreenGuestCallReturn(returned, saved, 32));
    // Reaching the hook address is not enough. An SP that is 4 bytes off, or another thread
    // pointer, means that some other code arrived there, and it must not be taken for the return.
    returned.r[13] += 4;
    EXPECT_FALSE(WexorNativeGame::IsTopScreenGuestCallReturn(returned, saved, 32));
    returned.r[13] -= 4;
    returned.thread_pointer += 0x200;
    EXPECT_FALSE(WexorNativeGame::IsTopScreenGuestCallReturn(returned, saved, 32));
}

// The fifth argument, 50, must be dropped: r4 has to keep its saved value. The guest starts
// zeroed, so the registers and VFP words checked here can only have come from saved.
TEST(TopScreenGuestCallTest, FourArgumentsAtMostAndNullResultsAreLeftAlone) {
    const GuestState saved = SavedRegisters();
    GuestState guest{};
    const std::array<std::uint32_t, 5> arguments = {10, 20, 30, 40, 50};
    WexorNativeGame::StartTopScreenGuestCall(guest, saved, 160, 0x00419830, 0x002FEABC, arguments, nullptr);
    EXPECT_EQ(guest.r[0], 10u);
    EXPECT_EQ(guest.r[3], 40u);
    EXPECT_EQ(guest.r[4], saved.r[4]);
    EXPECT_EQ(guest.r[13], saved.r[13] - 160);
    EXPECT_EQ(guest.vfp[0], saved.vfp[0]);
}

// A redirect changes only the link register and the program counter, so r0 stays 0x77 and no stack
// is reserved. Resume is the opposite: it puts back the whole saved state and sets only the
// program counter.
TEST(TopScreenGuestCallTest, RedirectKeepsTheRegistersAndResumeRestoresThem) {
    const GuestState saved = SavedRegisters();
    GuestState guest = saved;
    guest.r[0] = 0x77;
    ExecutionResult result;
    WexorNativeGame::RedirectTopScreenGuestCall(guest, 0x0030055C, 0x004228D4, &result);
    EXPECT_EQ(guest.r[0], 0x77u);
    EXPECT_EQ(guest.r[13], saved.r[13]);
    EXPECT_EQ(guest.r[14], 0x0030055Cu);
    EXPECT_EQ(guest.r[15], 0x004228D4u);
    EXPECT_EQ(result, ExecutionResult::Make(ExecutionResultKind::Branch, 0x004228D4, 0x0030055C));

    // The marker in r0 and the redirected link register must both be gone afterwards, so nothing a
    // callee left behind reaches the resumed code.
    WexorNativeGame::ResumeTopScreenGuestCall(guest, saved, 0x00300560, 0x0030055C, &result);
    GuestState expected = saved;
    expected.r[15] = 0x00300560;
    EXPECT_EQ(std::memcmp(&guest, &expected, sizeof(GuestState)), 0);
    EXPECT_EQ(result, ExecutionResult::Make(ExecutionResultKind::Branch, 0x00300560, 0x0030055C));
}

}  // namespace

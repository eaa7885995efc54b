// The System page runtime's five phases at its hook, driven as the guest would: each redirected call
// returns to the hook with the stack it was given. Checks the calls and their registers, the child words
// set aside only around the page draw, the resume after the replaced call, and the failures.
#include "game/topscreen/pause/TopScreenSystemPageRuntime.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "runtime/guest/memory/NativeA32Memory.h"

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::ExecutionResultKind;
using wexor::recomp::a32::GuestState;
using WexorNativeGame::NativeA32Memory;
using WexorNativeGame::TopScreenSystemPageRuntime;

constexpr std::uint32_t kHook = 0x0030055C;
constexpr std::uint32_t kSp = 0x0FFFFF00;

struct Rig {
    NativeA32Memory memory;
    TopScreenSystemPageRuntime runtime{memory};
    GuestState guest{};

    explicit Rig(bool childWordsWritable = true) {
        EXPECT_TRUE(memory.MapRegion({"stack", 0x0FF00000, 0x100000, true, false, {}}));
        EXPECT_TRUE(memory.MapRegion({"pause", 0x00504000, 0x7000, childWordsWritable, false, {}}));
        for (std::uint32_t index = 0; index < 16; ++index) {
            guest.r[index] = 0x100 + index;
        }
        guest.r[13] = kSp;
        guest.r[14] = 0x00300999;
        guest.r[15] = kHook;
        guest.thread_pointer = 0x1FF82000;
        guest.vfp[0] = 0x3F800000;
        if (childWordsWritable) {
            EXPECT_TRUE(memory.Write32(0x005043F4, 7));
            EXPECT_TRUE(memory.Write32(0x0050AF68, 9));
            EXPECT_TRUE(memory.Write32(0x00504484, 5));
        }
    }

    // The called function returns to the hook: SP as it was given, r0 its result, r1 and r2 clobbered.
    void Return(std::uint32_t result) {
        guest.r[15] = guest.r[14];
        guest.r[0] = result;
        guest.r[1] = 0xBAD1;
        guest.r[2] = 0xBAD2;
    }
    std::uint32_t Word(std::uint32_t address) {
        std::uint32_t value = 0xEEEEEEEE;
        memory.Read32(address, &value);
        return value;
    }
};

void ExpectThrowsText(const std::function<void()>& action, const std::string& text) {
    try {
        action();
        ADD_FAILURE() << "no exception, expected " << text;
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), text);
    }
}

TEST(TopScreenSystemPageRuntimeTest, FivePhasesDrawThePageWithTheChildWordsSetAsideAroundThePageDraw) {
    Rig rig;
    const GuestState atHook = rig.guest;
    rig.runtime.Prepare(true);
    ExecutionResult result;
    std::uint32_t handled = 0;

    // Phase 0: the game's own call, registers unchanged, SP not lowered.
    ASSERT_TRUE(rig.runtime.Execute(rig.guest, &result, &handled));
    EXPECT_EQ(handled, 1u);
    EXPECT_EQ(result, ExecutionResult::Make(ExecutionResultKind::Branch, 0x004228D4, kHook));
    EXPECT_EQ(rig.guest.r[15], 0x004228D4u);
    EXPECT_EQ(rig.guest.r[14], kHook);
    EXPECT_EQ(rig.guest.r[13], kSp);
    EXPECT_EQ(rig.guest.r[0], atHook.r[0]);
    EXPECT_TRUE(rig.runtime.Busy());
    ExpectThrowsText([&] { rig.runtime.Prepare(true); }, "TopScreen System draw crossed a target boundary");

    // Phase 1: the viewport call from the saved registers.
    rig.Return(0x77);
    ASSERT_TRUE(rig.runtime.Execute(rig.guest, &result, &handled));
    EXPECT_EQ(result.pc, 0x002FEABCu);
    EXPECT_EQ((std::array<std::uint32_t, 4>{rig.guest.r[0], rig.guest.r[1], rig.guest.r[2], rig.guest.r[3]}),
              (std::array<std::uint32_t, 4>{0, 0, 480, 400}));
    EXPECT_EQ(rig.guest.r[13], kSp - 32);
    EXPECT_EQ(rig.guest.r[14], kHook);
    EXPECT_EQ(rig.Word(0x005043F4), 7u);

    // Phase 2: the page draw with r0 to r3 as the page routine left them, set 3 in force.
    rig.Return(0);
    ASSERT_TRUE(rig.runtime.Execute(rig.guest, &result, &handled));
    EXPECT_EQ(result.pc, 0x0041EC50u);
    EXPECT_EQ(rig.guest.r[0], 0x77u);
    EXPECT_EQ(rig.guest.r[1], 0xBAD1u);
    EXPECT_EQ(rig.guest.r[13], kSp - 32);
    EXPECT_TRUE(rig.runtime.SuppressionActive());
    EXPECT_EQ(rig.Word(0x005043F4), 1u);
    EXPECT_EQ(rig.Word(0x0050AF68), 0u);
    EXPECT_EQ(rig.Word(0x00504484), 5u) << "set 3 leaves the page owners alone";

    // Phase 3: the old values come back, not zeroes; then the viewport again.
    rig.Return(0);
    ASSERT_TRUE(rig.runtime.Execute(rig.guest, &result, &handled));
    EXPECT_EQ(result.pc, 0x002FEABCu);
    EXPECT_FALSE(rig.runtime.SuppressionActive());
    EXPECT_EQ(rig.Word(0x005043F4), 7u);
    EXPECT_EQ(rig.Word(0x0050AF68), 9u);

    // Phase 4: back at the hook's successor as if the replaced call returned 0x77.
    rig.Return(0);
    handled = 0;
    ASSERT_TRUE(rig.runtime.Execute(rig.guest, &result, &handled));
    EXPECT_EQ(handled, 1u);
    EXPECT_EQ(result, ExecutionResult::Make(ExecutionResultKind::Branch, 0x00300560, kHook));
    GuestState expected = atHook;
    expected.r[0] = 0x77;
    expected.r[1] = 0xBAD1;
    expected.r[2] = 0xBAD2;
    expected.r[14] = 0x00300560;
    expected.r[15] = 0x00300560;
    EXPECT_EQ(std::memcmp(&rig.guest, &expected, sizeof(GuestState)), 0);
    EXPECT_FALSE(rig.runtime.Busy());
    rig.runtime.Prepare(false);
    EXPECT_FALSE(rig.runtime.Execute(rig.guest, &result, &handled)) << "not prepared: the game's block runs";
}

TEST(TopScreenSystemPageRuntimeTest, FailuresThrowAndNeverLeaveTheChildWordsSetAside) {
    {
        Rig rig;
        rig.runtime.Prepare(true);
        rig.guest.r[13] = 24;
        const GuestState before = rig.guest;
        ExpectThrowsText([&] { rig.runtime.Execute(rig.guest, nullptr, nullptr); },
                         "TopScreen System has no valid caller stack");
        EXPECT_EQ(std::memcmp(&rig.guest, &before, sizeof(GuestState)), 0);
        EXPECT_EQ(rig.runtime.Phase(), 0);
    }
    {
        // Cancel inside the page draw puts the old words back.
        Rig rig;
        rig.runtime.Prepare(true);
        for (int phase = 0; phase < 3; ++phase) {
            ASSERT_TRUE(rig.runtime.Execute(rig.guest, nullptr, nullptr));
            rig.Return(0);
        }
        ASSERT_TRUE(rig.runtime.SuppressionActive());
        rig.runtime.Cancel();
        EXPECT_EQ(rig.Word(0x005043F4), 7u);
        EXPECT_EQ(rig.Word(0x0050AF68), 9u);
        EXPECT_EQ(rig.runtime.Phase(), 0);
        EXPECT_FALSE(rig.runtime.Prepared());
    }
    {
        // The child words cannot be set aside: the runtime cancels itself before it throws.
        Rig rig(false);
        rig.runtime.Prepare(true);
        for (int phase = 0; phase < 2; ++phase) {
            ASSERT_TRUE(rig.runtime.Execute(rig.guest, nullptr, nullptr));
            rig.Return(0);
        }
        ExpectThrowsText([&] { rig.runtime.Execute(rig.guest, nullptr, nullptr); },
                         "TopScreen System cannot prepare its draw state");
        EXPECT_EQ(rig.runtime.Phase(), 0);
        EXPECT_FALSE(rig.runtime.SuppressionActive());
    }
}

}  // namespace

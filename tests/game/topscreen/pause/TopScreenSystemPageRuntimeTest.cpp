// The System page runtime's five phases at its hook, driven through the guest-call driver: each
// redirected call returns to the hook as a callee would. Checks the calls and their registers, the child words
// set aside only around the page draw, the resume after the replaced call, and the failures.
#include "game/topscreen/pause/TopScreenSystemPageRuntime.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "tests/game/support/GuestRoutineDriver.h"

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::ExecutionResultKind;
using wexor::recomp::a32::GuestState;
using WexorNativeGame::NativeA32Memory;
using WexorNativeGame::TopScreenSystemPageRuntime;
using WexorTestSupport::GuestRoutineDriver;
using GuestCall = GuestRoutineDriver::GuestCall;
using GuestCallRun = GuestRoutineDriver::GuestCallRun;
using GuestCallScript = GuestRoutineDriver::GuestCallScript;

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
    GuestRoutineDriver driver(rig.memory);
    GuestCallScript script;
    script.watchWords = {0x005043F4, 0x0050AF68, 0x00504484};
    script.result = [](std::size_t call) { return call == 0 ? 0x77u : 0u; };
    GuestState afterReplacedCall{};
    script.onReturn = [&](std::size_t call, GuestState& guest) {
        if (call == 0) {
            afterReplacedCall = guest;
        }
        // Phases 1 to 4 follow the calls: a new target decision now crosses the draw.
        EXPECT_TRUE(rig.runtime.Busy());
        ExpectThrowsText([&] { rig.runtime.Prepare(true); }, "TopScreen System draw crossed a target boundary");
        EXPECT_EQ(rig.runtime.SuppressionActive(), call == 2) << call;
    };
    const GuestCallRun run =
        driver.RunGuestCalls([&](GuestState& guest, ExecutionResult* result,
                                 std::uint32_t* handled) { return rig.runtime.Execute(guest, result, handled); },
                             kHook, rig.guest, script);

    const auto callee = [](std::uint32_t reg) { return GuestRoutineDriver::CalleeValue(0, reg); };
    const std::array<std::uint32_t, 2> hookS = {0x3F800000, 0};
    const std::array<std::uint32_t, 2> calleeS = {callee(0x40), callee(0x41)};
    const std::vector<std::uint32_t> kept = {7, 9, 5};
    EXPECT_EQ(run.calls,
              (std::vector<GuestCall>{
                  // Phase 0: the game's own call, registers unchanged, SP not lowered.
                  {0x004228D4, {0x100, 0x101, 0x102, 0x103}, hookS, kSp, kHook, {}, kept},
                  // Phase 1: the viewport call from the registers the replaced call left.
                  {0x002FEABC, {0, 0, 480, 400}, calleeS, kSp - 32, kHook, {}, kept},
                  // Phase 2: the page draw with r0 to r3 as the replaced call left them, set 3 in force; it
                  // leaves the page owners alone.
                  {0x0041EC50, {0x77, callee(1), callee(2), callee(3)}, calleeS, kSp - 32, kHook, {}, {1, 0, 5}},
                  // Phase 3: the old values came back, not zeroes; then the viewport again.
                  {0x002FEABC, {0, 0, 480, 400}, calleeS, kSp - 32, kHook, {}, kept},
              }));
    EXPECT_TRUE(run.faults.empty()) << run.faults.front();
    // Phase 4: back at the hook's successor as if the replaced call returned 0x77.
    EXPECT_TRUE(run.resumed);
    EXPECT_EQ(run.resumePc, 0x00300560u);
    GuestState expected = afterReplacedCall;
    expected.r[14] = 0x00300560;
    expected.r[15] = 0x00300560;
    EXPECT_EQ(GuestRoutineDriver::RegisterDifferences(rig.guest, expected), "");
    EXPECT_EQ(rig.guest.r[4], atHook.r[4]);
    EXPECT_EQ(rig.Word(0x005043F4), 7u);
    EXPECT_EQ(rig.Word(0x0050AF68), 9u);
    EXPECT_FALSE(rig.runtime.Busy());
    EXPECT_FALSE(rig.runtime.SuppressionActive());

    rig.runtime.Prepare(false);
    ExecutionResult result;
    std::uint32_t handled = 0;
    EXPECT_FALSE(rig.runtime.Execute(rig.guest, &result, &handled)) << "not prepared: the game's block runs";
    EXPECT_EQ(handled, 0u);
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

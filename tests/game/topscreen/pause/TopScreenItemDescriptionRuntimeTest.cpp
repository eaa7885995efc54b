// The item description runtime at its hook, driven through the guest-call driver: the 32 matrix words below the
// caller's stack pointer, the seven calls with their offset, the registers given back at the end, and the
// due flag consumed without drawing while the description is hidden.
#include "game/topscreen/pause/TopScreenItemDescriptionRuntime.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "tests/game/support/GuestRoutineDriver.h"

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::ExecutionResultKind;
using wexor::recomp::a32::GuestState;
using WexorNativeGame::NativeA32Memory;
using WexorNativeGame::TopScreenItemDescriptionRuntime;
using WexorTestSupport::GuestRoutineDriver;

constexpr std::uint32_t kHook = 0x00419830;
// Lies 0x100 bytes below the top of the stack region that Rig maps, so the 160 bytes under it,
// down to 0x0FFFFE60, are all mapped.
constexpr std::uint32_t kSp = 0x0FFFFF00;

// A guest stopped at the hook with the items page open. The runtime is built from memory, so
// memory must stay declared before it. The flags shown and due are left for each test to set.
struct Rig {
    NativeA32Memory memory;
    TopScreenItemDescriptionRuntime runtime{memory};
    GuestState guest{};

    Rig() {
        EXPECT_TRUE(memory.MapRegion({"stack", 0x0FF00000, 0x100000, true, false, {}}));
        EXPECT_TRUE(memory.MapRegion({"pause", 0x00504000, 0x7000, true, false, {}}));
        EXPECT_TRUE(memory.Write32(0x0050672C, 2));  // the items page (owner b) is open
        for (std::uint32_t index = 0; index < 16; ++index) {
            // Every register gets a different value, so one that is lost or swapped shows up when
            // the state is compared with its copy. SP and PC are replaced afterwards.
            guest.r[index] = 0x200 + index;
        }
        guest.r[13] = kSp;
        guest.r[15] = kHook;
        guest.thread_pointer = 0x1FF82000;
    }
};

TEST(TopScreenItemDescriptionRuntimeTest, WritesTheMatricesAndRunsTheSevenCallsAtEitherOffset) {
    // The projection matrix at s - 128 and the identity at s - 64, row by row.
    const std::vector<std::uint32_t> matrices = {
        0x00000000, 0xBC088889, 0x00000000, 0x3F800000, 0xBBA3D70A, 0x80000000, 0x80000000, 0x3F800000,
        0x00000000, 0x00000000, 0x3F000000, 0xBF000000, 0x00000000, 0x00000000, 0x00000000, 0x3F800000,
        0x3F800000, 0,          0,          0,          0,          0x3F800000, 0,          0,
        0,          0,          0x3F800000, 0,          0,          0,          0,          0x3F800000,
    };
    // The cursor word picks the offset, 0 for cursor 1 and 300 for cursor 2, and it shows up as
    // the first argument of the fifth call. Each case gets its own Rig, so redraws starts afresh.
    for (const auto [cursor, offset] : {std::pair{1u, 0u}, std::pair{2u, 300u}}) {
        SCOPED_TRACE(offset);
        Rig rig;
        ASSERT_TRUE(rig.memory.Write32(0x00506774, cursor));
        rig.runtime.shown = true;
        rig.runtime.due = true;
        // Copied before the run because the driver works on rig.guest directly and the runtime
        // changes its registers between calls.
        const GuestState atHook = rig.guest;
        GuestRoutineDriver driver(rig.memory);
        GuestRoutineDriver::GuestCallScript script;
        // 40 words are 160 bytes: 8 words from s - 160, then 16 for each matrix from s - 128 and s
        // - 64.
        script.stackWords = 40;  // the whole reserve: 32 bytes of call stack, then the two matrices
        const GuestRoutineDriver::GuestCallRun run =
            driver.RunGuestCalls([&](GuestState& guest, ExecutionResult* result,
                                     std::uint32_t* handled) { return rig.runtime.Execute(guest, result, handled); },
                                 kHook, rig.guest, script);

        constexpr std::uint32_t s = kSp;
        // Each row is a function address followed by its four arguments. The second call takes
        // both matrices, the third only the identity. The last call repeats the fifth with 0 as
        // its first argument in both cases, so the 300 does not remain in force.
        const std::vector<std::array<std::uint32_t, 5>> expected = {
            {0x0032471C, 0x005C58D8, 0, 0, 0},      {0x003246EC, 0x005C58D8, s - 128, s - 64, 0},
            {0x003246BC, 0x005C58D8, s - 64, 0, 0}, {0x002F9C74, 0x005C58D8, 0, 0, 0},
            {0x002FEABC, offset, 0, 480, 400},      {0x0042CBCC, 0x005C1878, 0, 0, 0},
            {0x002FEABC, 0, 0, 480, 400},
        };
        // Has to stop the test on a mismatch, since the loop indexes run.calls by the size of
        // expected.
        ASSERT_EQ(run.calls.size(), expected.size());
        for (std::size_t index = 0; index < expected.size(); ++index) {
            SCOPED_TRACE(index);
            const GuestRoutineDriver::GuestCall& call = run.calls[index];
            EXPECT_EQ(call.function, expected[index][0]);
            EXPECT_EQ(call.args, (std::array<std::uint32_t, 4>{expected[index][1], expected[index][2],
                                                               expected[index][3], expected[index][4]}));
            EXPECT_EQ(call.sp, s - 160);
            EXPECT_EQ(call.lr, kHook);
            EXPECT_EQ(std::vector<std::uint32_t>(call.stack.begin() + 8, call.stack.end()), matrices)
                << "the matrices stay in place for every call";
        }
        // The streamed message is evaluated only when the check fails, and then faults has an
        // entry, so front() is not called on an empty list.
        EXPECT_TRUE(run.faults.empty()) << run.faults.front();
        EXPECT_FALSE(run.resumed);
        EXPECT_EQ(GuestRoutineDriver::RegisterDifferences(rig.guest, atHook), "") << "the hook's registers come back";
        EXPECT_FALSE(rig.runtime.Busy());
        // Counts finished drawings, not guest calls: seven calls make one redraw.
        EXPECT_EQ(rig.runtime.redraws, 1u);
    }
}

TEST(TopScreenItemDescriptionRuntimeTest, HiddenDescriptionsConsumeDueAndBadStacksThrowBeforeWriting) {
    {
        Rig rig;
        rig.runtime.due = true;  // shown stays off
        const GuestState before = rig.guest;
        // Null result and handled are enough here, as this path returns false without handing out
        // a guest call.
        EXPECT_FALSE(rig.runtime.Execute(rig.guest, nullptr, nullptr));
        EXPECT_FALSE(rig.runtime.due);
        EXPECT_EQ(rig.runtime.redraws, 0u);
        EXPECT_EQ(std::memcmp(&rig.guest, &before, sizeof(GuestState)), 0);
        EXPECT_FALSE(rig.runtime.Execute(rig.guest, nullptr, nullptr)) << "nothing due";
    }
    // SP below the reserve, and SP with only 24 mapped bytes below it.
    for (const std::uint32_t sp : {24u, 0x0FF00000u + 24u}) {
        SCOPED_TRACE(sp);
        Rig rig;
        rig.runtime.shown = true;
        rig.runtime.due = true;
        rig.guest.r[13] = sp;
        const GuestState before = rig.guest;
        try {
            rig.runtime.Execute(rig.guest, nullptr, nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            // The text is compared as well as the type, so a runtime_error from some other step
            // does not pass for the stack check.
            EXPECT_EQ(std::string(error.what()), "TopScreen item description has no valid caller stack");
        }
        std::uint32_t word = 1;
        rig.memory.Read32(0x0FF00000 + 4, &word);
        EXPECT_EQ(word, 0u) << "nothing written";
        EXPECT_EQ(GuestRoutineDriver::RegisterDifferences(rig.guest, before), "");
        // A throw must not leave the runtime in the middle of a drawing that no later call would
        // finish.
        EXPECT_FALSE(rig.runtime.Busy());
    }
    {
        NativeA32Memory empty;
        TopScreenItemDescriptionRuntime runtime(empty);
        runtime.due = true;
        runtime.shown = true;
        // SP is 0 here, which would fail the stack check too. The message expected below therefore
        // also fixes the order: the pause pages are read before the stack is looked at.
        GuestState guest{};
        try {
            runtime.Execute(guest, nullptr, nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "TopScreen item description cannot read the native pause pages");
        }
    }
}

}  // namespace

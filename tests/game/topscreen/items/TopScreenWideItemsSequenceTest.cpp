// The wide items runtime's guest call sequences, driven through the guest-call driver: the caller-stack
// check, the temporary writes of range and model calls seen by the callee and undone after it, skipped
// range calls, the draw-entry bound, the undo on a failure, Reset in the middle of a sequence, the UI
// sound call, and the page projection hook.
#include "game/topscreen/items/TopScreenWideItemsRuntime.h"

#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "tests/game/support/GuestRoutineDriver.h"

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using WexorNativeGame::NativeA32Memory;
using WexorNativeGame::TopScreenWideItemsRuntime;
using WexorTestSupport::GuestRoutineDriver;
using Sequence = TopScreenWideItemsRuntime::Sequence;

constexpr std::uint32_t kHook = 0x0041EE74;
constexpr std::uint32_t kSp = 0x0FFFFF00;
constexpr std::uint32_t kModel = 0x00601000;
constexpr std::uint32_t kMesh = 0x00602000;
constexpr std::uint32_t kTable = 0x00603000;
// The draw and plain entries lie in no region mapped by the rig. They serve as branch targets for
// the driver to record, not as memory to read.
constexpr std::uint32_t kDraw = 0x00380000;
constexpr std::uint32_t kIndices = 0x00610000;
constexpr std::uint32_t kPlain = 0x00300000;

std::uint32_t Bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

struct Rig {
    NativeA32Memory memory;
    TopScreenWideItemsRuntime runtime{memory};
    GuestState guest{};

    Rig() {
        EXPECT_TRUE(memory.MapRegion({"stack", 0x0FF00000, 0x100000, true, false, {}}));
        EXPECT_TRUE(memory.MapRegion({"models", 0x00600000, 0x20000, true, false, {}}));
        EXPECT_TRUE(memory.MapRegion({"pause", 0x00504000, 0x7000, true, false, {}}));
        // Every register starts with its own value, so a register that is lost, swapped or not
        // given back shows up in the comparison with the state at the hook.
        for (std::uint32_t index = 0; index < 16; ++index) {
            guest.r[index] = 0x200 + index;
        }
        guest.vfp[0] = 0x11111111;
        guest.vfp[1] = 0x22222222;
        guest.r[13] = kSp;
        guest.thread_pointer = 0x1FF82000;
        // A model with its draw entry, a 2 × 3 matrix [2 1 . 10; 0.5 3 . 20] and a mesh of ten quads on
        // stream 1 with the range index format.
        Put(kModel, kTable);
        // The mesh pointer follows the table pointer. The matrix starts at offset 12 in rows of
        // four words, so the two translation words are at 24 and 40.
        Put(kModel + 4, kMesh);
        Put(kModel + 12, Bits(2.0f));
        Put(kModel + 16, Bits(1.0f));
        Put(kModel + 24, Bits(10.0f));
        Put(kModel + 28, Bits(0.5f));
        Put(kModel + 32, Bits(3.0f));
        Put(kModel + 40, Bits(20.0f));
        // Ten quads of six indices each. Range calls are checked against this count and replace it
        // for the time of the draw.
        Put(kModel + 372, 60);
        // The draw entry is the fourth word of the table that the model's first word points to, so
        // a test can change the entry without touching the model.
        Put(kTable + 12, kDraw);
        Put(kMesh + 292, 1);
        Put(kMesh + 296, 2);
        // The index pointers form an array from offset 424 with one word per stream; stream 1 has
        // its pointer at 424 + 4 = 428.
        Put(kMesh + 428, kIndices);
    }
    void Put(std::uint32_t address, std::uint32_t value) { EXPECT_TRUE(memory.Write32(address, value)); }
    std::uint32_t Get(std::uint32_t address) {
        std::uint32_t value = 0xEEEEEEEE;
        EXPECT_TRUE(memory.Read32(address, &value));
        return value;
    }
    // Runs `sequence` from the hook as a draw entry would: begun on the first arrival, stepped on each.
    GuestRoutineDriver::GuestCallRun Run(Sequence& sequence, const std::vector<TopScreenWideItemsRuntime::Call>& calls,
                                         const GuestRoutineDriver::GuestCallScript& script = {}) {
        GuestRoutineDriver driver(memory);
        return driver.RunGuestCalls(
            [&](GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
                // The hook is reached again after each guest call. Beginning on an idle sequence
                // alone keeps the saved registers and the position in the call list intact on
                // those later arrivals.
                if (sequence.Idle()) {
                    // The 32 is the stack reserve: callees run with the stack pointer that far
                    // below the caller's.
                    runtime.Begin(sequence, kHook, state, 32);
                    sequence.calls = calls;
                }
                return runtime.Step(sequence, state, result, blocks);
            },
            kHook, guest, script);
    }
};

TopScreenWideItemsRuntime::Call Range(std::uint32_t first, std::uint32_t count, float dx = 0, float dy = 0) {
    TopScreenWideItemsRuntime::Call call;
    // No function address is set, because a range call takes its target from the model's draw
    // entry.
    call.model = kModel;
    call.first = first;
    call.count = count;
    call.dx = dx;
    call.dy = dy;
    call.range = true;
    return call;
}

TopScreenWideItemsRuntime::Call Plain(std::uint32_t r0) {
    TopScreenWideItemsRuntime::Call call;
    // Without a model there is no matrix or index state to edit, so such a call shows what memory
    // looks like between range calls.
    call.pc = kPlain;
    call.r = {r0, 0, 0, 0};
    return call;
}

TEST(TopScreenWideItemsSequenceTest, ACallerStackBelowTheReserveOrNotWritableThrowsBeforeAnythingIsAppended) {
    // With 16 the reserve of 32 would carry the stack pointer below zero. The second value is
    // large enough but lies in no mapped region. Both must fail before the sequence holds anything
    // to undo.
    for (const std::uint32_t sp : {16u, 0x00700000u}) {
        Rig rig;
        rig.guest.r[13] = sp;
        Sequence sequence;
        try {
            rig.runtime.Begin(sequence, kHook, rig.guest, 32);
            ADD_FAILURE() << "no throw";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "SingleScreen Items has no valid caller stack");
        }
        EXPECT_TRUE(sequence.Idle());
        EXPECT_TRUE(sequence.calls.empty());
    }
}

TEST(TopScreenWideItemsSequenceTest, ARangeCallDrawsItsQuadsWithTheOffsetMatrixAndEverythingIsUndoneAfter) {
    Rig rig;
    const GuestState atHook = rig.guest;
    Sequence sequence;
    GuestRoutineDriver::GuestCallScript script;
    // These words are read at the moment of each call, so they show the edits as the callee sees
    // them, which memory after the run no longer would.
    script.watchWords = {kModel + 372, kMesh + 428, kModel + 24, kModel + 40, kModel + 12};
    const auto run = rig.Run(sequence, {Range(2, 3, 4.0f, -2.0f), Plain(7)}, script);
    ASSERT_TRUE(run.faults.empty()) << run.faults.front();
    ASSERT_EQ(run.calls.size(), 2u);
    EXPECT_EQ(run.calls[0].function, kDraw);
    EXPECT_EQ(run.calls[0].args[0], kModel);
    // The callee's stack pointer sits below the 32 reserved bytes, which keeps the caller's own
    // stack out of the call's way.
    EXPECT_EQ(run.calls[0].sp, kSp - 32);
    // 18 indices from quad 2 on; m03 = 10 + 4·2 − 2·1, m13 = 20 + 4·0.5 − 2·3.
    EXPECT_EQ(run.calls[0].watched,
              (std::vector<std::uint32_t>{18, kIndices + 24, Bits(16.0f), Bits(16.0f), Bits(2.0f)}));
    EXPECT_EQ(run.calls[1].function, kPlain);
    EXPECT_EQ(run.calls[1].watched, (std::vector<std::uint32_t>{60, kIndices, Bits(10.0f), Bits(20.0f), Bits(2.0f)}))
        << "the range call's edits are undone before the next call";
    EXPECT_TRUE(run.resumed);
    EXPECT_EQ(run.resumePc, kHook + 4);
    // Everything but the program counter has to match the state at the hook, the stack pointer and
    // link register included, since the game goes on as if no call had been made.
    GuestState expected = atHook;
    expected.r[15] = kHook + 4;
    EXPECT_EQ(GuestRoutineDriver::RegisterDifferences(rig.guest, expected), "");
    EXPECT_TRUE(sequence.Idle());
}

TEST(TopScreenWideItemsSequenceTest, SkippedRangesAndWholeMeshDrawsFollowTheStreamAndIndexFormat) {
    struct Case {
        std::uint32_t stream, format, first, count;
        bool drawn;
        std::uint32_t indexCountDuringCall;
    };
    for (const Case& c : std::vector<Case>{
             {1, 2, 8, 3, false, 0},  // (8 + 3)·6 = 66 > 60: past the mesh
             {1, 2, 7, 3, true, 18},  // exactly to the end
             {0, 2, 0, 2, true, 12},
             {2, 2, 0, 2, true, 60},           // another stream: first 0 draws the whole mesh
             {1, 1, 0, 2, true, 60},           // another index format: the same
             {2, 2, 1, 2, false, 0},           // ... and any other first is skipped
             {1, 2, 0xFFFFFFFF, 2, false, 0},  // the range test does not wrap
         }) {
        SCOPED_TRACE(testing::Message() << c.stream << " " << c.format << " " << c.first);
        Rig rig;
        rig.Put(kMesh + 292, c.stream);
        rig.Put(kMesh + 296, c.format);
        // The pointer goes into the slot of the stream under test: offset 424, 428 or 432 for
        // streams 0, 1 and 2.
        rig.Put(kMesh + 424 + 4 * c.stream, kIndices);
        Sequence sequence;
        GuestRoutineDriver::GuestCallScript script;
        script.watchWords = {kModel + 372};
        const auto run = rig.Run(sequence, {Range(c.first, c.count), Plain(9)}, script);
        ASSERT_TRUE(run.faults.empty()) << run.faults.front();
        // A skipped range must not end the step without a branch. The sequence moves on to the
        // plain call, which is then the first one recorded.
        ASSERT_EQ(run.calls.size(), c.drawn ? 2u : 1u) << "a skipped call lets the next one run in the same step";
        if (c.drawn) {
            EXPECT_EQ(run.calls[0].watched[0], c.indexCountDuringCall);
        }
        EXPECT_EQ(run.calls.back().function, kPlain);
        // The count and the pointer are back in every case, whether the range was narrowed, drawn
        // whole or skipped.
        EXPECT_EQ(rig.Get(kModel + 372), 60u);
        EXPECT_EQ(rig.Get(kMesh + 424 + 4 * c.stream), kIndices);
    }
}

TEST(TopScreenWideItemsSequenceTest, ASequenceWithNoCallsOrOnlySkippedCallsResumesAtOnce) {
    // A resume address of zero means the instruction after the hook; a nonzero one is used as it
    // is.
    for (const std::uint32_t resumePc : {0u, 0x0042DF3Cu}) {
        for (const bool skipped : {false, true}) {
            Rig rig;
            const GuestState atHook = rig.guest;
            Sequence sequence;
            GuestRoutineDriver driver(rig.memory);
            const auto run = driver.RunGuestCalls(
                [&](GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
                    // The sequence is begun without an idle check because the hook is reached once
                    // here: no guest call is made that could come back to it.
                    rig.runtime.Begin(sequence, kHook, state, 32);
                    sequence.resumePc = resumePc;
                    if (skipped) {
                        // Quad 20 lies past the ten in the mesh, (20 + 1) · 6 = 126 against 60, so
                        // the queued call is dropped when its turn comes.
                        rig.runtime.AppendRange(sequence, kModel, 20, 1, 0, 0);
                    }
                    return rig.runtime.Step(sequence, state, result, blocks);
                },
                kHook, rig.guest);
            ASSERT_TRUE(run.faults.empty()) << run.faults.front();
            EXPECT_TRUE(run.calls.empty());
            EXPECT_EQ(run.resumePc, resumePc != 0 ? resumePc : kHook + 4);
            // The registers must come back even if no call was made, since beginning and stepping
            // a sequence go through the same save and resume.
            GuestState expected = atHook;
            expected.r[15] = run.resumePc;
            EXPECT_EQ(GuestRoutineDriver::RegisterDifferences(rig.guest, expected), "");
        }
    }
}

TEST(TopScreenWideItemsSequenceTest, AFailingCallUndoesItsWritesAndGivesTheRegistersBack) {
    struct Case {
        std::uint32_t draw;
        const char* message;
    };
    // The three entries are null, not word aligned, and aligned but at an address that is refused.
    // The entry used elsewhere, 0x00380000, passes.
    for (const Case& c : std::vector<Case>{{0, "SingleScreen Items model has no native draw entry"},
                                           {0x00380002, "SingleScreen Items model has no native draw entry"},
                                           {0x005C7000, "SingleScreen Items model has no native draw entry"}}) {
        Rig rig;
        rig.Put(kTable + 12, c.draw);
        const GuestState atHook = rig.guest;
        Sequence sequence;
        try {
            // The plain call runs first, so the failure comes on the second arrival, when the
            // registers already belong to a running sequence and have to be given back.
            rig.Run(sequence, {Plain(1), Range(0, 2, 3.0f, 3.0f)});
            ADD_FAILURE() << "no throw";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        EXPECT_TRUE(sequence.Idle());
        EXPECT_EQ(rig.Get(kModel + 372), 60u);
        EXPECT_EQ(rig.Get(kMesh + 428), kIndices);
        GuestState expected = atHook;
        // After a failure the program counter is at the hook itself, not behind it, so the state
        // is the one from before the sequence began.
        expected.r[15] = kHook;
        EXPECT_EQ(GuestRoutineDriver::RegisterDifferences(rig.guest, expected), "");
    }
    // A model whose matrix cannot be read.
    Rig rig;
    Sequence sequence;
    TopScreenWideItemsRuntime::Call unmapped;
    unmapped.pc = kPlain;
    // The call has a function of its own and is no range, but naming a model makes the runtime
    // read that model's matrix, and this address is not mapped.
    unmapped.model = 0x00700000;
    try {
        rig.Run(sequence, {unmapped});
        ADD_FAILURE() << "no throw";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "SingleScreen Items cannot read native draw state");
    }
}

TEST(TopScreenWideItemsSequenceTest, ANinthTemporaryWriteThrowsAndTheEightAreUndone) {
    Rig rig;
    Sequence sequence;
    rig.runtime.Begin(sequence, kHook, rig.guest, 32);
    // Each word gets its own value before the temporary write, so an undo that mixes up addresses
    // or values is noticed. Eight saved writes is the limit.
    for (std::uint32_t index = 0; index < 8; ++index) {
        rig.Put(0x00608000 + 4 * index, index);
        rig.runtime.SaveWrite(sequence, 0x00608000 + 4 * index, 0xAA);
    }
    try {
        rig.runtime.SaveWrite(sequence, 0x00608020, 0xAA);
        ADD_FAILURE() << "no throw";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "SingleScreen Items exhausted temporary draw state");
    }
    EXPECT_EQ(rig.Get(0x00608020), 0u) << "the ninth wrote nothing";
    // Undoing also empties the list. The next save therefore fails on its unmapped address and not
    // with the message about exhausted state, which shows that the slots are free again.
    EXPECT_TRUE(rig.runtime.Restore(sequence));
    for (std::uint32_t index = 0; index < 8; ++index) {
        EXPECT_EQ(rig.Get(0x00608000 + 4 * index), index);
    }
    try {
        rig.runtime.SaveWrite(sequence, 0x00700000, 1);
        ADD_FAILURE() << "no throw";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "SingleScreen Items cannot read native draw state");
    }
}

TEST(TopScreenWideItemsSequenceTest, ResetDuringARunningSequenceLeavesMemoryAsBeforeThePendingCall) {
    Rig rig;
    // This is the runtime's own draw sequence. Reset and Busy look at the runtime's state, so a
    // local sequence as in the other tests would go unnoticed by them.
    Sequence& sequence = rig.runtime.itemsDraw;
    rig.runtime.Begin(sequence, kHook, rig.guest, 32);
    rig.runtime.AppendRange(sequence, kModel, 1, 2, 5.0f, 5.0f);
    ExecutionResult result;
    std::uint32_t blocks = 0;
    // Stepping by hand, without the driver, stops with the draw call pending and its edits still
    // in memory. The offset of (5, 5) has moved m03 to 10 + 5·2 + 5·1 = 25.
    ASSERT_TRUE(rig.runtime.Step(sequence, rig.guest, &result, &blocks));
    ASSERT_EQ(rig.guest.r[15], kDraw);
    ASSERT_NE(rig.Get(kModel + 24), Bits(10.0f)) << "the call's matrix edit is in place";
    EXPECT_TRUE(rig.runtime.Busy());
    rig.runtime.shortcuts.cursor = 2;
    rig.runtime.legendSlot = 4;
    rig.runtime.viewModelZoom = 2.0f;
    rig.runtime.Reset();
    EXPECT_FALSE(rig.runtime.Busy());
    EXPECT_EQ(rig.Get(kModel + 372), 60u);
    EXPECT_EQ(rig.Get(kMesh + 428), kIndices);
    EXPECT_EQ(rig.Get(kModel + 24), Bits(10.0f));
    EXPECT_EQ(rig.Get(kModel + 40), Bits(20.0f));
    // For the cursor and the legend slot -1 means none, and the neutral zoom is 1, so zero would
    // be a wrong reset value for all three.
    EXPECT_EQ(rig.runtime.shortcuts.cursor, -1);
    EXPECT_EQ(rig.runtime.legendSlot, -1);
    EXPECT_EQ(rig.runtime.viewModelZoom, 1.0f);
}

TEST(TopScreenWideItemsSequenceTest, AUiSoundCallCarriesItsArgumentsOnTheStackAndNothingIsAppendedForNothing) {
    Rig rig;
    Sequence sequence;
    rig.runtime.Begin(sequence, kHook, rig.guest, 32);
    // Sound 0, model 0 and a count of 0 each mean that there is nothing to do. They are dropped
    // when appended and so take no place in the call list.
    rig.runtime.AppendUiSound(sequence, 0);
    rig.runtime.AppendRange(sequence, 0, 0, 4, 0, 0);
    rig.runtime.AppendRange(sequence, kModel, 0, 0, 0, 0);
    EXPECT_TRUE(sequence.calls.empty());
    GuestRoutineDriver driver(rig.memory);
    GuestRoutineDriver::GuestCallScript script;
    script.stackWords = 2;
    const auto run = driver.RunGuestCalls(
        [&](GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
            // The sound is queued on the first arrival alone. When the call returns to the hook
            // the list and position have moved on, and without this test the sound could be queued
            // again.
            if (sequence.calls.empty() && sequence.next == 0) {
                rig.runtime.AppendUiSound(sequence, 0x0100048E);
            }
            return rig.runtime.Step(sequence, state, result, blocks);
        },
        kHook, rig.guest, script);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].function, 0x0037547Cu);
    EXPECT_EQ(run.calls[0].args, (std::array<std::uint32_t, 4>{0x0100048E, 0, 4, 0x0054AC20}));
    // The function takes six arguments: four in registers and two on the stack. The first stack
    // word repeats r3 and the second is the address four bytes after it.
    EXPECT_EQ(run.calls[0].stack, (std::vector<std::uint32_t>{0x0054AC20, 0x0054AC24}));
    // The link register is the hook's own address. That is how the sequence gets control back
    // after each call and can undo its edits or start the next one.
    EXPECT_EQ(run.calls[0].lr, kHook);
}

TEST(TopScreenWideItemsSequenceTest, ThePageProjectionHookWritesTheWideProjectionOnlyForAnOpenWidePage) {
    Rig rig;
    constexpr std::uint32_t kRecord = 0x00605000;
    rig.guest.r[1] = kRecord;
    // All three flags start as true, so the call below has to clear them; with flags that were
    // false from the start the check would prove nothing.
    rig.runtime.pageProjected = rig.runtime.itemsPageActive = rig.runtime.pageObserved = true;
    EXPECT_FALSE(rig.runtime.ExecutePageProjection(rig.guest, false));
    EXPECT_FALSE(rig.runtime.pageProjected || rig.runtime.itemsPageActive || rig.runtime.pageObserved);

    EXPECT_FALSE(rig.runtime.ExecutePageProjection(rig.guest, true));
    // With the wide layout on, the page counts as observed even while none is open. Projected and
    // active need an open page.
    EXPECT_TRUE(rig.runtime.pageObserved);
    EXPECT_FALSE(rig.runtime.pageProjected);
    EXPECT_EQ(rig.Get(kRecord + 16), 0u) << "no page open: nothing written";

    // A nonzero page word stands for an open page. The projection then goes into the record that
    // r1 points to, and the hook returns false here too, as it did without writing.
    rig.Put(0x0050672C, 2);
    EXPECT_FALSE(rig.runtime.ExecutePageProjection(rig.guest, true));
    EXPECT_EQ(rig.Get(kRecord + 16), Bits(-0.005f));
    EXPECT_EQ(rig.Get(kRecord + 28), Bits(0.8f));
    EXPECT_TRUE(rig.runtime.pageObserved && rig.runtime.pageProjected && rig.runtime.itemsPageActive);
    // The two earlier calls wrote no projection and are not counted.
    EXPECT_EQ(rig.runtime.statistics.pageProjections, 1u);

    // The page word is still readable and says open, so the failure comes from writing to the
    // record.
    rig.guest.r[1] = 0x00700000;
    try {
        rig.runtime.ExecutePageProjection(rig.guest, true);
        ADD_FAILURE() << "no throw";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "TopScreen cannot write the wide page projection");
    }
    // With no memory mapped the page word is the first thing to fail. The message names the page
    // state and not the projection, although the record address is bad as well.
    NativeA32Memory empty;
    TopScreenWideItemsRuntime unmapped(empty);
    try {
        unmapped.ExecutePageProjection(rig.guest, true);
        ADD_FAILURE() << "no throw";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "TopScreen cannot read the wide page state");
    }
}

}  // namespace

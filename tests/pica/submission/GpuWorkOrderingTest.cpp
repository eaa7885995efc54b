// GPU work ordered against draws: completions, display transfers, texture copies and memory fills take
// their ids from one counter and name the draws they follow or precede; transfers from rendered colour
// buffers become GPU work, the rest stays with the caller.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "runtime/pica/frontend/WexorNativePicaFrontend.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "tests/pica/submission/support/SubmissionDraws.h"
#include "tests/pica/support/PicaCaptureMemoryFixture.h"
#include "tests/pica/support/PicaCommandListBuilder.h"

namespace {

using namespace WexorNativeGame;
using Fixture = wexor::test::PicaCaptureMemoryFixture;
using Queue = WexorNativePicaSubmissionQueue;
using wexor::test::ColorTargetDraw;
using wexor::test::ConnectGuestWriteObservation;
using wexor::test::GspDisplayTransfer;
using wexor::test::GspMemoryFill;
using wexor::test::GspTextureCopy;
using wexor::test::PicaCommandListBuilder;
using wexor::test::PicaRegisterStateBuilder;
using wexor::test::SubmitList;

// The command lists lie 0x8000 bytes above the colour buffer at the start of video memory.
constexpr std::uint32_t kList = Fixture::kVramPhysical + 0x8000;
constexpr std::uint32_t kVertices = Fixture::kHeapPhysical + 0x5000;
constexpr std::uint32_t kTargetA = Fixture::kVramPhysical;  // the colour buffer the draws render
constexpr std::uint32_t kTargetAGuest = Fixture::kVramGuest;
constexpr std::uint32_t kUnmappedGuest = 0x08000000;
constexpr std::uint32_t kDrawArrays = 0x22E;
constexpr std::uint32_t kInterruptRequest = 0x010;

// Physical form of a heap offset, as the queued work records it. HeapGuest gives the guest address
// of the same byte, as the commands take it.
std::uint32_t Heap(std::uint32_t offset) {
    return Fixture::kHeapPhysical + offset;
}
std::uint32_t HeapGuest(std::uint32_t offset) {
    return Fixture::kHeapGuest + offset;
}

// Cull mode 3 cannot be decoded, so the draw is counted as skipped and takes no submission id.
PicaRegisterStateBuilder UndecodableDraw() {
    PicaRegisterStateBuilder b = ColorTargetDraw(kVertices, kTargetA);
    b.SetCullMode(3);
    return b;
}

// The out-flags of one GSP command, in the order the front end takes them.
struct Flags {
    // All three start true, so a false in a result shows that the front end wrote the flag and did
    // not just leave it alone.
    bool transfer_deferred = true;
    bool fill_deferred = true;
    bool transfer_handled = true;

    bool operator==(const Flags&) const = default;
};

struct ScriptResult {
    Flags fill;
    Flags transfer;
    Flags copy;
    Flags foreign_transfer;
};

// The guest's script: a list whose only draw is skipped and which raises its interrupt; a list drawing into
// A and a skipped draw; two fills; a transfer from A; a texture copy from A into three output lines; a list
// with a skipped draw and an interrupt; a transfer from bytes no draw rendered.
ScriptResult RunScript(WexorNativePicaFrontend& frontend) {
    // The order of the commands fixes every id the tests expect, so adding or moving one here
    // changes the expected values in both tests that run the script.
    ScriptResult result;
    const auto command = [&](const WexorGspCommandPacket& packet, Flags& flags) {
        std::string error;
        EXPECT_TRUE(frontend.SubmitGspCommand(packet, {}, &error, &flags.transfer_deferred, &flags.fill_deferred,
                                              &flags.transfer_handled))
            << error;
    };
    const auto list = [&](std::initializer_list<PicaRegisterStateBuilder> draws, bool interrupt) {
        PicaCommandListBuilder words;
        for (const PicaRegisterStateBuilder& draw : draws) {
            draw.AppendTo(words);
            words.Write(kDrawArrays, 1);
        }
        if (interrupt) {
            // The request is written after the list's draws, so the interrupt has to wait for
            // those that were accepted.
            words.Write(kInterruptRequest, 0x78);  // matches the low byte of the compare register
        }
        std::string error;
        EXPECT_TRUE(SubmitList(frontend, words, kList, &error)) << error;
    };

    // No draw has been accepted yet, so this interrupt follows draw 0, meaning none.
    list({UndecodableDraw()}, true);
    list({ColorTargetDraw(kVertices, kTargetA), UndecodableDraw()}, false);
    // One command starts both fill units, and they share a single completion.
    command(GspMemoryFill(HeapGuest(0x100), 0x11223344, HeapGuest(0x200), HeapGuest(0x300), 0x55667788,
                          HeapGuest(0x340), 0x0001, 0x0201),
            result.fill);
    command(GspDisplayTransfer(kTargetAGuest, HeapGuest(0x8000), 0x00080008, 0x00080008, 0), result.transfer);
    // The output dimension word holds a width of 2 and a gap of 1, both in units of 16 bytes. Each
    // line is 0x20 bytes with 0x10 skipped after it, and the 0x60 bytes make three lines starting
    // 0x30 apart.
    command(GspTextureCopy(kTargetAGuest, HeapGuest(0x9000), 0x60, 0, 0x00010002, 0), result.copy);
    list({UndecodableDraw()}, true);
    // The source was filled but never drawn to, so the transfer is left to the caller even on a
    // deferring queue.
    command(GspDisplayTransfer(HeapGuest(0x100), HeapGuest(0xA000), 0x00080008, 0x00080008, 0),
            result.foreign_transfer);
    return result;
}

// With deferral on, the ids run 1 for the first interrupt, 2 for the fills, 3 for the transfer, 4
// for the copy and 5 for the last interrupt. The foreign transfer takes none.
TEST(PicaGpuWorkOrdering, AScriptThroughTheFrontEndGetsIdsOrderAndFlags) {
    Fixture fixture;
    Queue queue(fixture.View(), true);
    // Has to come before the script: a texture copy from a rendered buffer is refused when guest
    // writes are not observed.
    ConnectGuestWriteObservation(fixture, queue);
    WexorNativePicaFrontend frontend(&queue);
    const ScriptResult flags = RunScript(frontend);

    EXPECT_EQ(flags.fill, (Flags{false, true, false}));
    EXPECT_EQ(flags.transfer, (Flags{true, false, false}));
    EXPECT_EQ(flags.copy, (Flags{true, false, false}));
    EXPECT_EQ(flags.foreign_transfer, (Flags{false, false, false}));
    // The lists' interrupts went to the queue as completions, so the front end must hold none that
    // could be delivered early or twice.
    EXPECT_TRUE(frontend.PendingInterrupts().empty());

    const WexorPicaSubmissionBatch batch = queue.TakePendingBatch();
    ASSERT_EQ(batch.draws.size(), 1u);
    // The skipped draw in the first list used no id, so the first accepted draw is still number 1.
    EXPECT_EQ(batch.draws[0].submission_id, 1u);
    EXPECT_EQ(queue.SkipCounts().undecodable_states, 3u);

    // The first interrupt came before any accepted draw: it is due at once.
    const std::vector<WexorPicaCompletionSubmission> completions = {
        {1, 0, WexorPicaInterruptId::CommandList},
        {5, 1, WexorPicaInterruptId::CommandList},
    };
    EXPECT_EQ(batch.completions, completions);
    // The first unit has completion id 0 and no interrupt, because the second unit carries the
    // completion for both. Both name draw 2, the next id to be given out, as the draw they must
    // precede.
    const std::vector<WexorPicaMemoryFillSubmission> fills = {
        {0, 2, Heap(0x100), Heap(0x200), 0x11223344, 0x0001, std::nullopt},
        {2, 2, Heap(0x300), Heap(0x340), 0x55667788, 0x0201, WexorPicaInterruptId::MemoryFill0},
    };
    EXPECT_EQ(batch.memory_fills, fills);
    // The submission keeps the command with its guest addresses beside the resolved physical ones.
    // The last field is the copy's byte size, which is 0 for a display transfer.
    const WexorPicaDisplayTransfer transfer{kTargetAGuest, HeapGuest(0x8000), 0x00080008, 0x00080008, 0, 0};
    const WexorPicaDisplayTransfer copy{kTargetAGuest, HeapGuest(0x9000), 0, 0x00010002, 0, 0x60};
    const std::vector<WexorPicaDisplayTransferSubmission> transfers = {
        {3, 1, kTargetA, Heap(0x8000), transfer, true},
        {4, 1, kTargetA, Heap(0x9000), copy, true},
    };
    EXPECT_EQ(batch.display_transfers, transfers);

    // The copy's three output lines, 0x10 apart, belong to it until the guest writes them.
    std::vector<Queue::CopyReference> live;
    // The batch has already been taken, so these references outlive the queued work they came
    // from.
    queue.CollectLiveCopyReferences(live);
    const std::vector<Queue::CopyReference> lines = {
        {4, 1, Heap(0x9000), 0x20}, {4, 1, Heap(0x9030), 0x20}, {4, 1, Heap(0x9060), 0x20}};
    EXPECT_EQ(live, lines);
    const std::uint8_t store[] = {1};
    // A one-byte store splits the second line, 0x9030 to 0x904F: 0x10 bytes stay live before it
    // and 0x0F after it, starting at 0x9041. The other two lines are untouched.
    ASSERT_TRUE(fixture.WriteGuest(HeapGuest(0x9040), store));
    live.clear();
    queue.CollectLiveCopyReferences(live);
    const std::vector<Queue::CopyReference> after_write = {
        {4, 1, Heap(0x9000), 0x20}, {4, 1, Heap(0x9030), 0x10}, {4, 1, Heap(0x9041), 0x0F}, {4, 1, Heap(0x9060), 0x20}};
    EXPECT_EQ(live, after_write);
}

// The same script on a queue built with deferral off. Draws and interrupts are still queued, while
// fills and transfers go back to the caller.
TEST(PicaGpuWorkOrdering, WithoutDeferralTheCallerKeepsTransfersAndFills) {
    Fixture fixture;
    Queue queue(fixture.View(), false);
    ConnectGuestWriteObservation(fixture, queue);
    WexorNativePicaFrontend frontend(&queue);
    const ScriptResult flags = RunScript(frontend);

    for (const Flags& command : {flags.fill, flags.transfer, flags.copy, flags.foreign_transfer}) {
        EXPECT_EQ(command, (Flags{false, false, false}));
    }
    const WexorPicaSubmissionBatch batch = queue.TakePendingBatch();
    EXPECT_EQ(batch.draws.size(), 1u);
    // Work left to the caller takes no id, so the second interrupt gets 2 here where the deferring
    // queue gave it 5. It still follows draw 1.
    const std::vector<WexorPicaCompletionSubmission> completions = {
        {1, 0, WexorPicaInterruptId::CommandList},
        {2, 1, WexorPicaInterruptId::CommandList},
    };
    EXPECT_EQ(batch.completions, completions);
    EXPECT_TRUE(batch.memory_fills.empty());
    EXPECT_TRUE(batch.display_transfers.empty());
    std::vector<Queue::CopyReference> live;
    queue.CollectLiveCopyReferences(live);
    EXPECT_TRUE(live.empty());

    // A copy the caller could not perform is refused whoever would perform it.
    std::string error;
    EXPECT_FALSE(
        frontend.SubmitGspCommand(GspTextureCopy(HeapGuest(0x100), kUnmappedGuest, 0x20, 0, 0, 0), {}, &error));
    EXPECT_EQ(error, "PICA raw copy contains an unmapped range");
}

// The two fill units of one command, on a queue that accepted no draw yet (so the fills precede draw 1).
TEST(PicaGpuWorkOrdering, MemoryFillUnitsAndTheirInterrupts) {
    struct Unit {
        std::uint32_t start;
        std::uint32_t end;
        std::uint16_t control;
    };
    // A completion id of 0 marks a fill that does not complete the command by itself; its
    // interrupt is then empty.
    struct Queued {
        std::uint64_t completion_id;
        std::uint32_t start_physical;
        std::optional<WexorPicaInterruptId> interrupt;
    };
    struct Case {
        const char* name;
        Unit unit0;
        Unit unit1;
        std::vector<Queued> queued;
        std::string error;  // empty: succeeds
    };
    // Bit 0 of the control word starts a unit: 0x0201 has it, 0x0200 does not.
    constexpr std::uint16_t kStart = 0x0001;
    constexpr auto kFill0 = WexorPicaInterruptId::MemoryFill0;
    constexpr auto kFill1 = WexorPicaInterruptId::MemoryFill1;
    const Unit a{HeapGuest(0x100), HeapGuest(0x180), kStart};
    const Unit b{HeapGuest(0x400), HeapGuest(0x440), 0x0201};
    const Unit idle{0, 0, 0};
    // The cases expect the last running unit to carry completion 1. Its interrupt is MemoryFill1
    // only when unit 1 runs alone. A unit outside every region leaves the whole command to the
    // caller without an error, whereas a started unit whose end is not above its start is an
    // error. In both situations the other, valid unit is not queued either.
    const Case cases[] = {
        {"both units", a, b, {{0, Heap(0x100), std::nullopt}, {1, Heap(0x400), kFill0}}, ""},
        {"unit 0 only", a, idle, {{1, Heap(0x100), kFill0}}, ""},
        {"unit 1 only", idle, b, {{1, Heap(0x400), kFill1}}, ""},
        // A second unit with an address but no start bit never runs, so the first raises its own interrupt.
        {"unit 1 without its start bit", a, {b.start, b.end, 0x0200}, {{1, Heap(0x100), kFill0}}, ""},
        {"unit 0 without its start bit", {a.start, a.end, 0}, b, {{1, Heap(0x400), kFill1}}, ""},
        {"unit 0 outside every region", {kUnmappedGuest, kUnmappedGuest + 0x10, kStart}, b, {}, ""},
        {"unit 1 outside every region", a, {kUnmappedGuest, kUnmappedGuest + 0x10, kStart}, {}, ""},
        {"unit 1 running backwards", a, {b.end, b.start, kStart}, {}, "PICA memory fill range is invalid"},
        {"an empty unit 0", {a.start, a.start, kStart}, b, {}, "PICA memory fill range is invalid"},
        {"neither unit starts", {a.start, a.end, 0}, {b.start, b.end, 0}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        Queue queue(fixture.View(), true);
        // The units get different fill values, so a fill that took its value from the wrong unit
        // is noticed.
        const WexorPicaMemoryFillCommand units[2] = {{c.unit0.start, c.unit0.end, 0xAB, c.unit0.control},
                                                     {c.unit1.start, c.unit1.end, 0xCD, c.unit1.control}};
        // Starts true, so the cases that queue nothing also check that the flag is cleared,
        // including those that fail.
        bool deferred = true;
        std::string error;
        EXPECT_EQ(queue.SubmitMemoryFill(units[0], &deferred, &error), c.error.empty());
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(deferred, !c.queued.empty());
        const std::span<const WexorPicaMemoryFillSubmission> fills = queue.PendingMemoryFills();
        ASSERT_EQ(fills.size(), c.queued.size());
        for (std::size_t i = 0; i < fills.size(); ++i) {
            EXPECT_EQ(fills[i].completion_id, c.queued[i].completion_id) << i;
            // No draw was accepted, so the fills precede the first id a draw can get.
            EXPECT_EQ(fills[i].before_draw_submission_id, 1u) << i;
            EXPECT_EQ(fills[i].start_physical_address, c.queued[i].start_physical) << i;
            // The physical start tells the units apart, since every fill expected from unit 0
            // starts at heap offset 0x100.
            const WexorPicaMemoryFillCommand& unit = units[c.queued[i].start_physical == Heap(0x100) ? 0 : 1];
            // Lengths are compared because one side holds physical and the other guest addresses.
            // Unit a covers 0x80 bytes and unit b 0x40.
            EXPECT_EQ(fills[i].end_physical_address - fills[i].start_physical_address,
                      unit.end_address - unit.start_address)
                << i;
            EXPECT_EQ(fills[i].value, unit.value) << i;
            EXPECT_EQ(fills[i].interrupt, c.queued[i].interrupt) << i;
        }
    }
}

// Transfers from a rendered colour buffer that cannot become GPU work; each queues nothing and takes no id.
TEST(PicaGpuWorkOrdering, TransfersFromARenderedBufferThatAreRefused) {
    struct Case {
        const char* name;
        WexorGspCommandPacket command;
        bool observed;
        bool escape_destination;
        std::string error;
    };
    // The copy past its region starts 0x10 bytes before the end of video memory and asks for 0x20.
    // In the last case a line is 0x10 bytes, so 0x1000010 bytes make 0x100001 lines, which is 2^20
    // + 1.
    const Case cases[] = {
        {"output outside physical memory", GspDisplayTransfer(kTargetAGuest, kUnmappedGuest, 0x00080008, 0x00080008, 0),
         true, false, "PICA display transfer output is outside physical memory"},
        {"texture copy without observation", GspTextureCopy(kTargetAGuest, HeapGuest(0x100), 0x20, 0, 0, 0), false,
         false, "GPU-backed raw PICA texture copy requires guest write observation"},
        {"texture copy over an escaped pointer", GspTextureCopy(kTargetAGuest, HeapGuest(0x100), 0x20, 0, 0, 0), true,
         true, "raw PICA texture copy destination cannot be observed: an escaped writable pointer overlaps it"},
        {"texture copy reading past its region",
         GspTextureCopy(kTargetAGuest + Fixture::kVramSize - 0x10, HeapGuest(0x100), 0x20, 0, 0, 0), true, false,
         "PICA raw copy contains an unmapped range"},
        {"texture copy of 2^20 + 1 lines", GspTextureCopy(kTargetAGuest, HeapGuest(0), 0x1000010, 0x00010001, 0, 0),
         true, false, "PICA texture copy has too many lines"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        Queue queue(fixture.View(), true);
        if (c.observed) {
            ConnectGuestWriteObservation(fixture, queue);
        }
        if (c.escape_destination) {
            // Called for its side effect: once a raw writable pointer over the destination has
            // been handed out, stores through it could go unobserved.
            ASSERT_NE(fixture.Memory().GetWritePointer(HeapGuest(0x100), 0x20), nullptr);
        }
        WexorNativePicaFrontend frontend(&queue);
        // The source must count as a rendered colour buffer before the command arrives. Without
        // this draw the transfer would be left to the caller and these refusals would not be
        // reached.
        queue.SubmitDrawPacket(ColorTargetDraw(kVertices, kTargetA).Packet(), nullptr);

        std::string error;
        bool deferred = true;
        EXPECT_FALSE(frontend.SubmitGspCommand(c.command, {}, &error, &deferred));
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(deferred);
        EXPECT_TRUE(queue.PendingDisplayTransfers().empty());
        std::vector<Queue::CopyReference> live;
        // A refused copy must not leave output lines registered as its own, or later captures
        // could wait for work that was never queued.
        queue.CollectLiveCopyReferences(live);
        EXPECT_TRUE(live.empty());
        // The next completion still takes id 1.
        ASSERT_TRUE(queue.SubmitInterruptAfterGpuWork(WexorPicaInterruptId::CommandList, nullptr));
        EXPECT_EQ(queue.PendingCompletions()[0].completion_id, 1u);
    }
}

}  // namespace

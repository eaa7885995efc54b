// gsp::Gpu through the real PICA front end, with a recording sink behind it to see what was submitted.

#include <cstring>
#include <optional>
#include <span>

#include <gtest/gtest.h>

#include "tests/pica/support/RecordingPacketSink.h"
#include "runtime/pica/frontend/WexorPicaCommandListCompositionProvider.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/pica/frontend/WexorNativePicaFrontend.h"
#include "tests/services/support/ServicesHarness.h"

namespace {

using namespace WexorNativeGame;
using services_harness::ServicesHarness;

// The tests read and write this block by raw offset. Bytes 0 to 3 are ring start, ring count,
// overflow and flags, words 4 and 8 count missed top and bottom vertical blanks, and 52 ring ids
// run from 0x0C up to 0x40. Framebuffer updates for the top screen start at 0x200. The block is
// readable only once RegisterRelayQueue has mapped it.
constexpr std::uint32_t kGspBlock = 0x10002000;  // where the test maps GSP shared memory
// The header word holds, from the low byte up, the slot index, the pending count, the status and
// the error byte. Fifteen command slots of 32 bytes follow from 0x820.
constexpr std::uint32_t kQueue = kGspBlock + 0x800;
constexpr std::uint32_t kVram = 0x1F000000;  // writable fixture region, 64 KiB
constexpr std::uint32_t kData = 0x00103000;  // writable fixture scratch

// Each test gets a fresh host with an open gsp::Gpu session and a guest event that the service
// does not know yet. Tests that need interrupts or the command queue call RegisterRelayQueue
// first; then they write commands or header bytes into guest memory, call Trigger or a signal
// method, and check the ring, the event count, guest memory and the sink.
class GspServiceTest : public ::testing::Test {
protected:
    GspServiceTest()
        : frontend_(&sink_), harness_([this](NativeA32DmrHostConfig& config) { config.pica_frontend = &frontend_; }) {}

    void SetUp() override {
        gsp_ = harness_.GetServiceHandle(harness_.ConnectSrv(), "gsp::Gpu", 8);
        event_handle_ = Services().CreateHandle("event:guest");
    }

    NativeA32DmrHostServices& Services() { return harness_.Services(); }
    NativeA32Memory& Memory() { return harness_.Memory(); }

    NativeA32HostResult Gsp(const std::vector<std::uint32_t>& words) { return harness_.Request(gsp_, words); }

    bool LastHandled() { return harness_.Services().SvcEvents().back().handled; }
    // Reads the newest event only, so it has to follow the request under test before another call
    // adds its own event.
    const std::string& LastName() { return harness_.Services().SvcEvents().back().name; }

    // RegisterInterruptRelayQueue, then map the block the reply names.
    void RegisterRelayQueue() {
        // The low half of the header, 0x42, announces one plain word (the 1) and two translated
        // words: the descriptor 0 and the event handle it passes.
        ASSERT_EQ(Gsp({0x00130042, 1, 0, event_handle_}).Action(), NativeA32HostAction::Continue);
        const std::vector<std::uint32_t> reply = harness_.CommandBuffer(5);
        ASSERT_EQ(reply[0], 0x00130082u);
        // Registration succeeds with this non-zero result, so a check for 0 here would reject a
        // good reply. The shared memory handle is the last of the five words, behind the thread
        // index in reply[2] and its descriptor.
        ASSERT_EQ(reply[1], 0x2A07u);
        ASSERT_EQ(reply[2], 0u);
        // MapMemoryBlock with read and write permission (3) for this process. A fatal assertion
        // leaves only this helper, not the test that called it, so a failure here also shows up as
        // failed reads and writes of the block later on.
        ASSERT_EQ(harness_.Svc(0x1F, {reply[4], kGspBlock, 3, 0x10000000}).Action(), NativeA32HostAction::Continue);
    }

    // Gives the live object rather than a copy, because tests reset available_count through it
    // between cases.
    NativeA32DmrHostServices::KernelObject& Event() { return *Services().LookupHandle(event_handle_)->object; }

    std::uint8_t Byte(std::uint32_t address) {
        std::uint8_t value = 0;
        // ASSERT_TRUE can return only from a void function, so the readers report a failed access
        // with EXPECT_TRUE and carry on, while the void writers below can use ASSERT_TRUE.
        EXPECT_TRUE(Memory().Read8(address, &value));
        return value;
    }
    std::uint32_t Word(std::uint32_t address) {
        std::uint32_t value = 0;
        EXPECT_TRUE(Memory().Read32(address, &value));
        return value;
    }
    void Put(std::uint32_t address, std::uint32_t value) { ASSERT_TRUE(Memory().Write32(address, value)); }
    void Put8(std::uint32_t address, std::uint8_t value) { ASSERT_TRUE(Memory().Write8(address, value)); }

    // Interrupt ids in the ring of relay thread 0, in queue order.
    std::vector<std::uint8_t> Ring() {
        std::vector<std::uint8_t> ids;
        const std::uint8_t start = Byte(kGspBlock);
        const std::uint8_t count = Byte(kGspBlock + 1);
        // The position wraps at 52 while the base offset stays outside the modulo. With start 50
        // and count 4 the ids come from slots 50, 51, 0 and 1, which are block offsets 0x3E, 0x3F,
        // 0x0C and 0x0D.
        for (std::uint32_t i = 0; i < count; ++i) {
            ids.push_back(Byte(kGspBlock + 0x0C + (start + i) % 52));
        }
        return ids;
    }

    // Writes commands into the slots from `index` and a header with that many pending.
    void QueueCommands(const std::vector<std::array<std::uint32_t, 8>>& commands, std::uint8_t index = 0) {
        for (std::size_t k = 0; k < commands.size(); ++k) {
            for (std::size_t i = 0; i < 8; ++i) {
                // Slots wrap after 14: with index 14 the first command goes to 0x9E0 and the
                // second to 0x820. A command given with fewer than eight words is padded with
                // zeros by the array, so stale words of an earlier command do not survive in its
                // slot.
                Put(kGspBlock + 0x820 + 32 * ((index + k) % 15) + 4 * static_cast<std::uint32_t>(i), commands[k][i]);
            }
        }
        // Writing the whole word also clears the status and error bytes, either of which would
        // keep the service from processing anything. Three commands from index 14 give 0x030E.
        Put(kQueue, index | (static_cast<std::uint32_t>(commands.size()) << 8));
    }

    NativeA32HostResult Trigger() { return Gsp({0x000C0000}); }

    // The order of these three members matters: the front end keeps a pointer to the sink and the
    // host configuration one to the front end. Members are built in this order and destroyed in
    // reverse, so the harness goes first.
    wexor::test::RecordingPacketSink sink_;
    WexorNativePicaFrontend frontend_;
    ServicesHarness harness_;
    std::uint32_t gsp_ = 0;
    std::uint32_t event_handle_ = 0;
};

// SetUp has created the event, but no request has handed it to the service. A signal then has no
// ring and no event to reach, and reports that with false.
TEST_F(GspServiceTest, InterruptsBeforeRegistrationAreDroppedAndWriteNothing) {
    EXPECT_FALSE(Services().SignalVBlank(Memory()));
    EXPECT_FALSE(Services().QueueGspInterrupt(Memory(), 4));
    EXPECT_EQ(Event().available_count, 0);
    EXPECT_FALSE(Memory().IsMapped(kGspBlock, 1));
}

TEST_F(GspServiceTest, SecondRelayRegistrationIsUnservedAndKeepsTheFirst) {
    RegisterRelayQueue();
    // Counted before the second event is created, so the expected growth is exactly one handle.
    const std::size_t handles = Services().Handles().size();
    const std::uint32_t other_event = Services().CreateHandle("event:guest");
    EXPECT_EQ(Gsp({0x00130042, 1, 0, other_event}).Action(), NativeA32HostAction::Fault);
    EXPECT_EQ(Services().Handles().size(), handles + 1);  // only the new event; no second block handle
    // The refused request must not have replaced the event: the interrupt has to count on the
    // first one and leave the other at 0.
    ASSERT_TRUE(Services().QueueGspInterrupt(Memory(), 4));
    EXPECT_EQ(Event().available_count, 1);
    EXPECT_EQ(Services().LookupHandle(other_event)->object->available_count, 0);
}

TEST_F(GspServiceTest, RelayRegistrationRefusesNonEventHandles) {
    const std::uint32_t not_event = Services().CreateHandle("mutex:guest");
    EXPECT_EQ(Gsp({0x00130042, 1, 0, not_event}).Action(), NativeA32HostAction::Fault);
    // A refused registration leaves no half-made state behind: interrupts are still turned away as
    // if nobody had asked.
    EXPECT_FALSE(Services().QueueGspInterrupt(Memory(), 4));
}

TEST_F(GspServiceTest, InterruptRingRules) {
    RegisterRelayQueue();
    struct Case {
        const char* name;
        std::uint8_t start, count, flags;
        std::uint8_t id;
        std::uint8_t expected_count;
        std::uint32_t expected_missed_top, expected_missed_bottom;
        std::uint8_t expected_overflow;
        bool signalled;
    };
    // Vertical blanks (ids 2 and 3) are queued only while fewer than 32 ids wait, other ids up to
    // all 52 slots. A vertical blank beyond its limit adds to its screen's missed count, and
    // another id beyond 52 sets the overflow byte instead. In the first row the new id lands in
    // slot (50 + 3) % 52 = 1.
    const Case cases[] = {
        {"queued, ring wraps", 50, 3, 0, 4, 4, 0, 0, 0, true},
        {"vblank suppressed", 0, 0, 1, 2, 0, 0, 0, 0, false},
        {"other ids ignore the vblank mask", 0, 0, 1, 5, 1, 0, 0, 0, true},
        {"32nd vblank still queued", 0, 31, 0, 2, 32, 0, 0, 0, true},
        {"33rd top vblank missed", 0, 32, 0, 2, 32, 1, 0, 0, false},
        {"33rd bottom vblank missed", 0, 32, 0, 3, 32, 0, 1, 0, false},
        {"52nd other interrupt queued", 0, 51, 0, 6, 52, 0, 0, 0, true},
        {"53rd other interrupt overflows", 0, 52, 0, 6, 52, 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 0x40 bytes are the header and the whole ring (0x0C + 52), so no id or missed count
        // carries over from the case before. The event count needs its own reset because it lives
        // in the host, not in guest memory.
        Memory().Fill(kGspBlock, 0x40, 0);
        Event().available_count = 0;
        Put8(kGspBlock, c.start);
        Put8(kGspBlock + 1, c.count);
        Put8(kGspBlock + 3, c.flags);
        // True even for the rows where the id is dropped or masked: the result tells that a relay
        // queue took the call, not that the id was stored.
        EXPECT_TRUE(Services().QueueGspInterrupt(Memory(), c.id));
        EXPECT_EQ(Byte(kGspBlock + 1), c.expected_count);
        EXPECT_EQ(Word(kGspBlock + 4), c.expected_missed_top);
        EXPECT_EQ(Word(kGspBlock + 8), c.expected_missed_bottom);
        EXPECT_EQ(Byte(kGspBlock + 2), c.expected_overflow);
        EXPECT_EQ(Event().available_count, c.signalled ? 1 : 0);
        // Only a stored id signals the event, so its slot is checked just for those rows. The
        // expected slot uses the count from before the call.
        if (c.signalled) {
            EXPECT_EQ(Byte(kGspBlock + 0x0C + (c.start + c.count) % 52), c.id);
        }
    }
}

TEST_F(GspServiceTest, SuppressedVBlankStillSucceeds) {
    RegisterRelayQueue();
    Put8(kGspBlock + 3, 1);
    // Both screens' interrupts are masked by flag bit 0, yet the call succeeds. Callers can't take
    // true as proof that something was queued.
    EXPECT_TRUE(Services().SignalVBlank(Memory()));
    EXPECT_TRUE(Ring().empty());
    EXPECT_EQ(Event().available_count, 0);
    Put8(kGspBlock + 3, 0);
    EXPECT_TRUE(Services().SignalVBlank(Memory()));
    EXPECT_EQ(Ring(), (std::vector<std::uint8_t>{2, 3}));
}

TEST_F(GspServiceTest, PicaInterruptsQueueEveryValidIdAndRefuseOthers) {
    RegisterRelayQueue();
    for (const int id : {0, 1, 2, 3, 4, 5, 6, 7, 0xFF}) {
        SCOPED_TRACE(id);
        // Ids 0 to 6 are the valid ones; 7 is the first past the end and 0xFF the largest a byte
        // can hold.
        const bool valid = id <= 6;
        // Emptying the ring takes only the count. The start byte stays as it is and the next id is
        // written at that position.
        Put8(kGspBlock + 1, 0);
        Event().available_count = 0;
        EXPECT_EQ(Services().SignalPicaInterrupt(Memory(), static_cast<WexorPicaInterruptId>(id)), valid);
        EXPECT_EQ(Ring(),
                  valid ? std::vector<std::uint8_t>{static_cast<std::uint8_t>(id)} : std::vector<std::uint8_t>{});
        EXPECT_EQ(Event().available_count, valid ? 1 : 0);
    }

    // A vertical blank applies its screen's pending framebuffer update first; a refused one queues nothing.
    Put8(kGspBlock + 1, 0);
    Put8(kGspBlock + 0x200 + 1, 1);  // top screen: entry 0 pending, all zero (stride 0)
    EXPECT_FALSE(Services().SignalPicaInterrupt(Memory(), WexorPicaInterruptId::VBlankTop));
    EXPECT_TRUE(Ring().empty());
    // The bottom screen has no update pending, so its vertical blank goes through although the top
    // screen's bad entry was refused just before.
    EXPECT_TRUE(Services().SignalPicaInterrupt(Memory(), static_cast<WexorPicaInterruptId>(3)));
    EXPECT_EQ(Ring(), (std::vector<std::uint8_t>{3}));
}

TEST_F(GspServiceTest, InterruptWakesAThreadWaitingOnTheEvent) {
    RegisterRelayQueue();
    // The wait call takes its handles from an array in guest memory, so the single handle is
    // stored there first.
    Put(kData + 0x200, event_handle_);
    // WaitSynchronizationN on one handle. The first and last arguments are the two halves of the
    // timeout, all ones for an endless wait, so only a signal can end it.
    ASSERT_EQ(harness_.Svc(0x25, {0xFFFFFFFF, kData + 0x200, 1, 0, 0xFFFFFFFF}).Action(), NativeA32HostAction::Wait);
    // A non-zero r0 beforehand makes the later check meaningful: the 0 found there must have been
    // written by the wake-up.
    ASSERT_NE(harness_.State().r[0], 0u);
    EXPECT_TRUE(Services().SignalVBlank(Memory()));
    EXPECT_EQ(harness_.State().r[0], 0u);
    // The one-shot event was taken by the woken thread: the second vertical blank signals it anew.
    EXPECT_EQ(Event().available_count, 1);
    EXPECT_EQ(Ring(), (std::vector<std::uint8_t>{2, 3}));
}

TEST_F(GspServiceTest, SetBufferSwapFormats) {
    struct Case {
        std::uint32_t screen, active, stride, format, shown;
        bool accepted;
    };
    // Only the low three bits choose the format, and of these 4 passes while 5 and 7 are refused.
    // The last three rows put 2 into screen, active and shown in turn, each of which takes just 0
    // or 1.
    const Case cases[] = {
        {0, 1, 0x1E0, 0x0C, 1, true},  // low bits 4 (RGBA4) with extra high bits
        {1, 0, 0x1E0, 4, 0, true},    {0, 0, 0x1E0, 5, 0, false}, {0, 0, 0x1E0, 7, 0, false},
        {0, 0, 0, 0, 0, false},  // zero stride
        {2, 0, 0x1E0, 0, 0, false},   {0, 2, 0x1E0, 0, 0, false}, {0, 0, 0x1E0, 0, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "screen " << c.screen << " format " << c.format);
        const NativeA32HostResult result =
            Gsp({0x00050200, c.screen, c.active, 0x18000000, 0x18100000, c.stride, c.format, c.shown});
        EXPECT_EQ(result.Action(), c.accepted ? NativeA32HostAction::Continue : NativeA32HostAction::Fault);
        if (c.accepted) {
            EXPECT_EQ(harness_.CommandBuffer(2), (std::vector<std::uint32_t>{0x00050040, 0}));
            EXPECT_EQ(LastName(), "SendSyncRequest:gsp::Gpu:SetBufferSwap:screen=" + std::to_string(c.screen) +
                                      ":shown=" + std::to_string(c.shown));
            // The format is stored as sent, high bits included: the first row reads back 0x0C, not
            // the 4 that was checked.
            EXPECT_EQ(Services().Framebuffer(c.screen),
                      (NativeA32DmrGspFramebuffer{0x18000000, 0x18100000, c.stride, c.format, c.shown}));
        }
    }
    // The refused request for screen 2 must not have created an entry for it.
    EXPECT_FALSE(Services().Framebuffer(2));
}

TEST_F(GspServiceTest, FramebufferUpdateAppliedOnVBlankOnlyWhenValid) {
    RegisterRelayQueue();
    const std::uint32_t top = kGspBlock + 0x200;
    // Entry 1 of the top screen: active slot 0, left, right, stride, format 5 (invalid), shown 0.
    const std::uint32_t entry = top + 4 + 28;
    // Fills the entry, then selects it with the index byte (1) and marks it pending. The entry
    // sits at block offset 0x220: a 4-byte header and one 28-byte entry come before it. Applying
    // an update clears the pending byte, so each use has to set it again.
    const auto write_entry = [&](std::uint32_t format) {
        const std::uint32_t words[6] = {0, 0x18000000, 0x18046500, 0x2D0, format, 0};
        for (int i = 0; i < 6; ++i)
            Put(entry + 4 * i, words[i]);
        Put8(top, 1);
        Put8(top + 1, 1);
    };
    write_entry(5);
    EXPECT_FALSE(Services().SignalVBlank(Memory()));
    EXPECT_EQ(Byte(top + 1), 1);  // still pending
    // The bottom screen's id 3 is missing too: one refused update stops the whole vertical blank
    // before either interrupt is queued.
    EXPECT_TRUE(Ring().empty());
    EXPECT_FALSE(Services().TopFramebuffer());

    write_entry(0x0C);
    EXPECT_TRUE(Services().SignalVBlank(Memory()));
    EXPECT_EQ(Byte(top + 1), 0);
    EXPECT_EQ(Services().TopFramebuffer(), (NativeA32DmrGspFramebuffer{0x18000000, 0x18046500, 0x2D0, 0x0C, 0}));
    EXPECT_EQ(Ring(), (std::vector<std::uint8_t>{2, 3}));

    // Applied directly and not through SignalVBlank, so the result is that of the index check
    // alone.
    Put8(top, 2);  // an index past the two entries
    Put8(top + 1, 1);
    EXPECT_FALSE(Services().ApplyGspFramebufferUpdate(Memory(), 0));
}

// A buffer runs with a start address and its start bit (bit 0 of its half of the control word); one with an
// address but no start bit does not hold back the other's interrupt.
TEST_F(GspServiceTest, MemoryFillsRaiseTheirInterrupts) {
    RegisterRelayQueue();
    struct Case {
        const char* name;
        bool buffer0, buffer1, deferred;
        std::uint32_t controls;  // buffer 0 in the low half, buffer 1 in the high half
        std::vector<std::uint8_t> interrupts;
    };
    // When both buffers run, only interrupt 0 is raised; interrupt 1 comes only when buffer 1 runs
    // alone. In 0x02010001 both halves have their start bit. 0x02000001 leaves 0x0200 for buffer 1
    // and so stops it, and 0x02010000 leaves 0 for buffer 0.
    const Case cases[] = {
        {"buffer 0 only", true, false, false, 0x02010001, {0}},
        {"buffer 1 only", false, true, false, 0x02010001, {1}},
        {"both buffers", true, true, false, 0x02010001, {0}},
        {"both buffers, interrupts from the GPU path", true, true, true, 0x02010001, {}},
        {"buffer 1 addressed without its start bit", true, true, false, 0x02000001, {0}},
        {"buffer 0 addressed without its start bit", true, true, false, 0x02010000, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 0xEE background shows which words a fill has touched and where it ended.
        Memory().Fill(kVram, 0x40, 0xEE);
        Put8(kGspBlock + 1, 0);
        sink_.set_memory_fill_deferred = c.deferred;
        const std::uint32_t start0 = c.buffer0 ? kVram : 0;
        const std::uint32_t start1 = c.buffer1 ? kVram + 0x20 : 0;
        // The deferred flag is left out on purpose: a deferred fill still writes guest memory here
        // and only its interrupt is held back. Display transfers differ, as deferring them skips
        // the copy as well.
        const bool runs0 = c.buffer0 && (c.controls & 1) != 0;
        const bool runs1 = c.buffer1 && (c.controls & 0x10000) != 0;
        // Buffer 0: 16-bit pattern; buffer 1: 32-bit pattern (control bit 9).
        QueueCommands({{2, start0, 0xAABB, kVram + 8, start1, 0x11223344, kVram + 0x28, c.controls}});
        ASSERT_EQ(Trigger().Action(), NativeA32HostAction::Continue) << LastName();
        EXPECT_EQ(Ring(), c.interrupts);
        EXPECT_EQ(Word(kVram), runs0 ? 0xAABBAABBu : 0xEEEEEEEEu);
        EXPECT_EQ(Word(kVram + 4), runs0 ? 0xAABBAABBu : 0xEEEEEEEEu);
        // The end address is exclusive. A fill from kVram to kVram + 8 writes two words and leaves
        // this third one alone; the same holds for buffer 1 at 0x28.
        EXPECT_EQ(Word(kVram + 8), 0xEEEEEEEEu);
        EXPECT_EQ(Word(kVram + 0x20), runs1 ? 0x11223344u : 0xEEEEEEEEu);
        EXPECT_EQ(Word(kVram + 0x28), 0xEEEEEEEEu);
        const auto fills = sink_.All<wexor::test::RecordingPacketSink::MemoryFillPair>();
        ASSERT_FALSE(fills.empty());
        // The sink collects over all cases, so the last pair belongs to this one. It carries the
        // start addresses as queued, even for a buffer that did not run.
        EXPECT_EQ(fills.back().first.start_address, start0);
        EXPECT_EQ(fills.back().second.start_address, start1);
    }
}

TEST_F(GspServiceTest, QueueHeaderLimits) {
    RegisterRelayQueue();
    struct Case {
        std::uint32_t header;
        bool served;
    };
    const Case cases[] = {
        {0x00000F00u | 15u, false},  // index 15
        {0x00001000u, false},        // count 16
        {0x00000005u, true},         // count 0: nothing processed, written back unchanged
        {0xAB000003u, true},         // error byte set: nothing processed
        {0x00010203u, true},         // status set: nothing processed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.header);
        Put(kQueue, c.header);
        EXPECT_EQ(Trigger().Action(), c.served ? NativeA32HostAction::Continue : NativeA32HostAction::Fault);
        // The header must read back the same in every row, whether the trigger was refused or had
        // nothing to do.
        EXPECT_EQ(Word(kQueue), c.header);
        if (c.served) {
            // The event's detail is the number of commands processed.
            EXPECT_EQ(Services().SvcEvents().back().detail, 0u);
        }
    }
    EXPECT_TRUE(sink_.records.empty());
}

TEST_F(GspServiceTest, CommandListGoesThroughTheFrontEnd) {
    RegisterRelayQueue();
    // One write of the interrupt-request register matching a byte of its compare value raises interrupt 5.
    Put(kData, 0x78);
    // Each entry of a command list is a value followed by its header. This header names register
    // 0x10 and enables all four bytes, and the list size of 8 covers just this pair.
    Put(kData + 4, 0x000F0010);
    // The commands land in slots 14, 0 and 1. The second has bit 16 set, which ends processing
    // after it and sets the status byte, so the header becomes 0x00010101: index (14 + 2) % 15 =
    // 1, one command left, status 1. The third must stay unprocessed.
    QueueCommands({{1, kData, 8, 0, 0, 0, 0, 0}, {0x00010001, kData, 8, 0, 0, 0, 0, 0}, {1, kData, 8}}, 14);
    ASSERT_EQ(Trigger().Action(), NativeA32HostAction::Continue) << LastName();
    // The second command carries the stop flag: two processed, one left, index wrapped past 14.
    EXPECT_EQ(Word(kQueue), 1u | (1u << 8) | (1u << 16));
    EXPECT_EQ(Services().SvcEvents().back().detail, 2u);
    EXPECT_EQ(frontend_.PendingGspCommands().size(), 2u);
    EXPECT_EQ(Ring(), (std::vector<std::uint8_t>{5, 5}));
}

TEST_F(GspServiceTest, OversizedCommandListFailsTheTrigger) {
    RegisterRelayQueue();
    // The list size is a multiple of 4, so it is refused for its length and not its alignment. The
    // DMA goes first to show what a failure in the middle of the queue leaves behind.
    QueueCommands({{0, kData, kData + 0x100, 4, 0, 0, 0, 0}, {1, kData, 0x1000004, 0, 0, 0, 0, 0}});
    Put(kData, 0x12345678);
    EXPECT_EQ(Trigger().Action(), NativeA32HostAction::Fault);
    EXPECT_NE(LastName().find(":TriggerCmdReqQueue:GSP submit command-list size is invalid"), std::string::npos)
        << LastName();
    // The DMA before it stays done; the header is not written back.
    EXPECT_EQ(Word(kData + 0x100), 0x12345678u);
    // Index 0 and count 2 as queued: although one command was done, a failed trigger does not move
    // the queue on.
    EXPECT_EQ(Word(kQueue), 0x0200u);
    ASSERT_EQ(frontend_.PendingGspCommands().size(), 1u);  // the DMA only
    EXPECT_EQ(frontend_.PendingGspCommands()[0].words[0], 0u);
}

TEST_F(GspServiceTest, DmaAndTransfersCompleteLocally) {
    RegisterRelayQueue();
    // Each word repeats its own offset in all four bytes, so a copied word tells where it came
    // from: 0x20202020 was read at offset 0x20.
    for (std::uint32_t i = 0; i < 0x40; i += 4)
        Put(kData + i, 0x01010101u * i);
    // DMA 0x10 bytes, then a texture copy of 0x20 bytes in two 16-byte lines with a 16-byte input gap.
    QueueCommands({{0, kData, kVram, 0x10, 0, 0, 0, 0}, {4, kData, kVram + 0x100, 0x20, 0x00010001, 0, 0, 0}});
    ASSERT_EQ(Trigger().Action(), NativeA32HostAction::Continue) << LastName();
    // Ids follow the order of the commands: 6 for the DMA, then 4 for the texture copy.
    EXPECT_EQ(Ring(), (std::vector<std::uint8_t>{6, 4}));
    EXPECT_EQ(Word(kVram + 0xC), 0x0C0C0C0Cu);
    EXPECT_EQ(Word(kVram + 0x100), 0u);
    EXPECT_EQ(Word(kVram + 0x110), 0x20202020u);  // second line taken after the gap
    // The texture copy reaches the sink as a display transfer; the DMA does not.
    EXPECT_EQ(sink_.All<WexorPicaDisplayTransfer>().size(), 1u);

    // Deferred to the GPU path: nothing copied, no interrupt here.
    sink_.set_display_transfer_deferred = true;
    Put8(kGspBlock + 1, 0);
    QueueCommands({{4, kData, kVram + 0x200, 0x10, 0, 0, 0, 0}});
    ASSERT_EQ(Trigger().Action(), NativeA32HostAction::Continue) << LastName();
    EXPECT_TRUE(Ring().empty());
    EXPECT_EQ(Word(kVram + 0x200), 0u);

    // Already produced: only the interrupt is left.
    sink_.set_display_transfer_deferred = false;
    sink_.set_guest_memory_handled = true;
    // The ring needs no reset here, since the deferred transfer before it queued nothing.
    QueueCommands({{4, kData, kVram + 0x200, 0x10, 0, 0, 0, 0}});
    ASSERT_EQ(Trigger().Action(), NativeA32HostAction::Continue) << LastName();
    EXPECT_EQ(Ring(), (std::vector<std::uint8_t>{4}));
    EXPECT_EQ(Word(kVram + 0x200), 0u);
}

TEST_F(GspServiceTest, DisplayTransfersCompleteLocallyUnlessTheGpuPathTakesThem) {
    RegisterRelayQueue();
    // A 2x2 RGBA8 image, linear in and kept linear: the output is a copy of the input.
    const std::uint32_t pixels[4] = {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00};
    for (std::uint32_t i = 0; i < 4; ++i)
        Put(kData + 4 * i, pixels[i]);
    // The command words are taken from this same record, so comparing it with what the sink
    // received checks that each field kept its place.
    const WexorPicaDisplayTransfer transfer{kData, kVram, 0x00020002, 0x00020002, 0x22, 0};
    struct Case {
        const char* name;
        bool deferred, produced;
        bool copied_here;
        std::vector<std::uint8_t> interrupts;
    };
    const Case cases[] = {
        {"performed on guest memory", false, false, true, {4}},
        {"left to the GPU path, which raises the interrupt", true, false, false, {}},
        {"already produced: only the interrupt", false, true, false, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Memory().Fill(kVram, 0x20, 0xEE);
        Put8(kGspBlock + 1, 0);
        // Both switches are set in every case because the sink keeps them from one case to the
        // next.
        sink_.set_display_transfer_deferred = c.deferred;
        sink_.set_guest_memory_handled = c.produced;
        QueueCommands({{3, transfer.input_address, transfer.output_address, transfer.input_size, transfer.output_size,
                        transfer.flags, 0, 0}});
        ASSERT_EQ(Trigger().Action(), NativeA32HostAction::Continue) << LastName();
        EXPECT_EQ(Ring(), c.interrupts);
        for (std::uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(Word(kVram + 4 * i), c.copied_here ? pixels[i] : 0xEEEEEEEEu) << i;
        }
        const auto submitted = sink_.All<WexorPicaDisplayTransfer>();
        ASSERT_FALSE(submitted.empty());
        EXPECT_EQ(submitted.back(), transfer);
    }
}

TEST_F(GspServiceTest, DmaFromUnmappedMemoryFailsTheCommand) {
    RegisterRelayQueue();
    // The source address is outside the fixture's mapped memory while the target is valid, so the
    // fault comes from the source range.
    QueueCommands({{0, 0x00900000, kVram, 0x10, 0, 0, 0, 0}});
    EXPECT_EQ(Trigger().Action(), NativeA32HostAction::Fault);
    EXPECT_NE(LastName().find("GSP DMA range is not mapped"), std::string::npos) << LastName();
    EXPECT_TRUE(Ring().empty());
}

TEST_F(GspServiceTest, HardwareRegisterWritesReachTheSink) {
    // The first two words are plain register values. The next two are values for the masked write,
    // and the last two are their masks.
    const std::uint32_t words[] = {0xAAAAAAAA, 0xBBBBBBBB, 0x11111111, 0x22222222, 0xFFFF0000, 0x0000FFFF};
    for (std::uint32_t i = 0; i < 6; ++i)
        Put(kData + 4 * i, words[i]);
    // A static buffer descriptor: size from bit 14, buffer index from bit 10 and type 2 in the low
    // bits. The masked write wants its values in buffer 0 and its masks in buffer 1.
    const std::uint32_t buffer0 = (8u << 14) | 2u;
    const std::uint32_t buffer1 = (8u << 14) | (1u << 10) | 2u;
    ASSERT_EQ(Gsp({0x00010082, 0x1000, 8, buffer0, kData}).Action(), NativeA32HostAction::Continue) << LastName();
    EXPECT_EQ(LastName(), "SendSyncRequest:gsp::Gpu:WriteHWRegs:base=0x1000:size=0x8");
    EXPECT_EQ(harness_.CommandBuffer(2), (std::vector<std::uint32_t>{0x00010040, 0}));
    ASSERT_EQ(Gsp({0x00020084, 0x1000, 8, buffer0, kData + 8, buffer1, kData + 16}).Action(),
              NativeA32HostAction::Continue)
        << LastName();
    EXPECT_EQ(harness_.CommandBuffer(2), (std::vector<std::uint32_t>{0x00020040, 0}));
    // The masked write replaces only the bits set in the mask: 0xAAAAAAAA with 0x11111111 under
    // 0xFFFF0000 becomes 0x1111AAAA. The next register takes the low half instead.
    EXPECT_EQ(frontend_.ReadHardwareRegister(0x1000), 0x1111AAAAu);
    EXPECT_EQ(frontend_.ReadHardwareRegister(0x1004), 0xBBBB2222u);
    const auto writes = sink_.All<WexorPicaHardwareRegisterWrite>();
    // Each request covers two registers, and each register arrives at the sink as its own write
    // with its full address, not the offset the guest sent.
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[0].address, 0x1EB01000u);

    // Descriptor too small for the size, size not a multiple of 4, wrong buffer index, front-end refusal.
    EXPECT_EQ(Gsp({0x00010082, 0x1000, 8, (4u << 14) | 2u, kData}).Action(), NativeA32HostAction::Fault);
    EXPECT_EQ(Gsp({0x00010082, 0x1000, 6, buffer0, kData}).Action(), NativeA32HostAction::Fault);
    EXPECT_EQ(Gsp({0x00020084, 0x1000, 8, buffer0, kData, buffer0, kData + 8}).Action(), NativeA32HostAction::Fault);
    // Size and descriptor agree at 0x84, a multiple of 4, so the service's own checks pass and the
    // front end's limit is what refuses it. Its message then ends up in the event name.
    EXPECT_EQ(Gsp({0x00010082, 0x1000, 0x84, (0x84u << 14) | 2u, kData}).Action(), NativeA32HostAction::Fault);
    EXPECT_EQ(LastName(), "SendSyncRequest:gsp::Gpu:WriteHWRegs:PICA hardware register write exceeds 0x80 bytes");
}

TEST_F(GspServiceTest, SmallRequests) {
    struct Case {
        std::vector<std::uint32_t> request;
        bool served;
        std::vector<std::uint32_t> reply;
        std::string name;
    };
    // All rows share one session and one host, so state builds up from row to row. 0xFFFF8001 is
    // the pseudo handle of the current process, which the cache and right requests require;
    // 0xFFFF8000, the current thread, is refused. An unknown command is logged with the bare
    // service name.
    const std::vector<Case> cases = {
        {{0x000B0040, 0}, true, {0x000B0040, 0}, ":SetLcdForceBlack:off"},
        {{0x001E0080, 3, 7}, true, {0x001E0040, 0}, ":SetInternalPriorities:normal=3:rights=7"},
        {{0x00080082, kData, 0x100, 0, 0xFFFF8001}, true, {0x00080040, 0}, ":FlushDataCache"},
        {{0x00090082, 0, 0, 0, 0xFFFF8001}, true, {0x00090040, 0}, ":InvalidateDataCache"},
        {{0x00080082, 0x00900000, 0x100, 0, 0xFFFF8001}, false, {}, ":FlushDataCache"},
        {{0x00080082, kData, 0x100, 0, 0xFFFF8000}, false, {}, ":FlushDataCache"},
        {{0x00160042, 0, 0, 0xFFFF8001}, true, {0x00160040, 0}, ":AcquireRight"},
        {{0x00160042, 0, 0, 0xFFFF8000}, false, {}, ":AcquireRight"},
        {{0x000C0000}, false, {}, ":TriggerCmdReqQueue"},  // no relay queue yet
        {{0x00990000}, false, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.request[0]);
        const NativeA32HostResult result = Gsp(c.request);
        EXPECT_EQ(result.Action(), c.served ? NativeA32HostAction::Continue : NativeA32HostAction::Fault);
        EXPECT_EQ(LastName(), "SendSyncRequest:gsp::Gpu" + c.name);
        if (c.served) {
            EXPECT_EQ(harness_.CommandBuffer(c.reply.size()), c.reply);
            EXPECT_EQ(harness_.State().r[0], 0u);
        }
    }
    EXPECT_FALSE(Services().LcdForceBlack());
    EXPECT_EQ(Services().GspPriority(), 3u);
    EXPECT_EQ(Services().GspPriorityWithRights(), 7u);

    // The right belongs to the first session that took it.
    const std::uint32_t other = harness_.GetServiceHandle(harness_.ConnectSrv(), "gsp::Gpu", 8);
    // The table above already gave the right to gsp_, so this session is refused, while gsp_ may
    // ask again and still succeeds.
    EXPECT_EQ(harness_.Request(other, {0x00160042, 0, 0, 0xFFFF8001}).Action(), NativeA32HostAction::Fault);
    EXPECT_EQ(Gsp({0x00160042, 0, 0, 0xFFFF8001}).Action(), NativeA32HostAction::Continue);
}

// Spans recorded per command list; hands them out once, or refuses when asked to.
class FakeCompositionProvider final : public WexorPicaCommandListCompositionProvider {
public:
    bool TakeCommandListCompositionSpans(std::uint32_t address, std::uint32_t size,
                                         std::vector<WexorPicaCommandListCompositionSpan>& spans,
                                         std::string* error) override {
        // Noted before the refusal check, so refused requests are counted in the list as well.
        asked.emplace_back(address, size);
        if (refuse) {
            if (error) *error = "spans refused";
            return false;
        }
        // A success hands back an empty list, which is a valid answer and lets the command list go
        // on.
        spans.clear();
        return true;
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> asked;
    bool refuse = false;
};

TEST(GspServiceConfigured, CompositionProfileAndVerboseTrace) {
    wexor::test::RecordingPacketSink sink;
    WexorNativePicaFrontend frontend(&sink);
    FakeCompositionProvider provider;
    // The host gets a pointer to this byte, so it must outlive the harness, as must the sink,
    // front end and provider declared around it.
    std::uint8_t domain = static_cast<std::uint8_t>(WexorPicaCompositionDomain::Ui);
    ServicesHarness harness([&](NativeA32DmrHostConfig& config) {
        config.pica_frontend = &frontend;
        config.composition_domain = &domain;
        config.composition_provider = &provider;
        config.verbose_gsp_events = true;
        config.collect_service_profile = true;
    });
    const std::uint32_t gsp = harness.GetServiceHandle(harness.ConnectSrv(), "gsp::Gpu", 8);
    const std::uint32_t event = harness.Services().CreateHandle("event:guest");
    ASSERT_EQ(harness.Request(gsp, {0x00130042, 1, 0, event}).Action(), NativeA32HostAction::Continue);
    ASSERT_EQ(harness.Svc(0x1F, {harness.CommandBuffer(5)[4], kGspBlock, 3, 0x10000000}).Action(),
              NativeA32HostAction::Continue);
    NativeA32Memory& memory = harness.Memory();
    const auto put = [&](std::uint32_t address, std::uint32_t value) { ASSERT_TRUE(memory.Write32(address, value)); };
    put(kData, 0x78);
    put(kData + 4, 0x000F0010);
    const std::uint32_t command[8] = {1, kData, 8, 0, 0, 0, 0, 0};
    for (std::uint32_t i = 0; i < 8; ++i)
        put(kGspBlock + 0x820 + 4 * i, command[i]);
    put(kQueue, 0x0100);

    ASSERT_EQ(harness.Request(gsp, {0x000C0000}).Action(), NativeA32HostAction::Continue);
    // The verbose name traces the whole queue step: the header before, each command with its
    // words, and the header after, where 0x0100 (one pending at index 0) has become 0x0001 (none
    // pending, index 1).
    EXPECT_EQ(harness.Services().SvcEvents().back().name,
              "SendSyncRequest:gsp::Gpu:TriggerCmdReqQueue:queue_before=0x00000100:command=0,control=0x00000001,id=1,"
              "p0=0x00103000,p1=0x00000008,p2=0x00000000,p3=0x00000000,p4=0x00000000,p5=0x00000000,p6=0x00000000"
              ":queue_after=0x00000001");
    EXPECT_EQ(frontend.CommandListCompositionDomain(), WexorPicaCompositionDomain::Ui);
    // The provider is asked once per command list, with the address and size from the command.
    EXPECT_EQ(provider.asked, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{kData, 8}}));
    const NativeA32DmrHostServices::RuntimeProfileCounters profile = harness.Services().RuntimeProfile();
    EXPECT_EQ(profile.gsp_trigger_command_queue_calls, 1u);
    EXPECT_EQ(profile.gsp_command_packets, 1u);
    EXPECT_EQ(profile.gsp_command_list_bytes, 8u);

    // A refusal of the spans fails the command before anything is submitted.
    provider.refuse = true;
    // Putting index 0 and count 1 back queues the command still lying in slot 0 a second time.
    put(kQueue, 0x0100);
    const std::size_t submitted = frontend.PendingGspCommands().size();
    EXPECT_EQ(harness.Request(gsp, {0x000C0000}).Action(), NativeA32HostAction::Fault);
    EXPECT_EQ(frontend.PendingGspCommands().size(), submitted);
    // Failed triggers are counted too.
    EXPECT_EQ(harness.Services().RuntimeProfile().gsp_trigger_command_queue_calls, 2u);
    const std::string& name = harness.Services().SvcEvents().back().name;
    // 14 is the length of ":spans refused"; the provider's own message closes the event name.
    EXPECT_EQ(name.substr(name.size() - 14), ":spans refused");
}

TEST(GspServiceWithoutFrontEnd, PassThroughsFail) {
    ServicesHarness harness;
    std::string error;
    EXPECT_FALSE(harness.Services().HasPicaBackend());
    EXPECT_FALSE(harness.Services().WritePicaHardwareRegisters(0, {1}, {}, &error));
    EXPECT_EQ(error, "no PICA backend is configured");
    NativeA32DmrPicaSubmissionResult result;
    EXPECT_FALSE(harness.Services().SubmitPicaGspCommand({}, {}, &result, &error));
    EXPECT_EQ(error, "no PICA backend is configured");

    WexorNativePicaFrontend frontend;
    ServicesHarness with_frontend([&](NativeA32DmrHostConfig& config) { config.pica_frontend = &frontend; });
    // With a front end present the call gets past the backend check, and the missing result
    // pointer is what it reports.
    EXPECT_FALSE(with_frontend.Services().SubmitPicaGspCommand({}, {}, nullptr, &error));
    EXPECT_EQ(error, "PICA submission result is null");
    EXPECT_FALSE(with_frontend.Services().TakePicaPendingInterrupts(nullptr, &error));
    EXPECT_EQ(error, "PICA interrupt destination is null");
}

}  // namespace

// dsp::DSP: component loading, interrupt events, the audio pipe and its frame clock.

#include <gtest/gtest.h>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/services/dsp/DspServiceState.h"
#include "tests/services/support/ServicesHarness.h"

namespace {

using namespace WexorNativeGame;
using services_harness::ServicesHarness;

// Sends raw command words to dsp::DSP through a service harness and checks the reply words, the
// event log and the service state. Data for the service is first written to guest memory at kData,
// and pipe replies come back at kOutput. A start message on channel 2 queues a reply, signals the
// event registered for type 2, channel 2, and starts a frame clock driven by emulated ticks.
// Frames that fall due are taken as a count and signalled by a separate call. Requests that cannot
// be served end in Fault, not in an error reply.
constexpr std::uint32_t kData = 0x00103100;    // writable fixture scratch
constexpr std::uint32_t kOutput = 0x00103800;  // where ReadPipeIfPossible delivers

const std::vector<std::uint8_t> kStartupReply = {
    0x0F, 0x00, 0xFF, 0xBF, 0x92, 0x9E, 0x80, 0x86, 0x92, 0xA7, 0x30, 0x94, 0x00, 0x84, 0x40, 0x85,
    0x92, 0x94, 0x10, 0x87, 0x10, 0x84, 0x12, 0xA9, 0x12, 0xAA, 0xD2, 0xAA, 0x52, 0xAC, 0x5C, 0xAC,
};

class DspServiceTest : public ::testing::Test {
protected:
    // The handle is obtained through the service manager, as a guest would do it; 8 is the length
    // of the service name. Later requests depend on this handle.
    void SetUp() override { dsp_ = harness_.GetServiceHandle(harness_.ConnectSrv(), "dsp::DSP", 8); }

    NativeA32DmrHostServices& Services() { return harness_.Services(); }
    NativeA32Memory& Memory() { return harness_.Memory(); }
    NativeA32HostResult Dsp(const std::vector<std::uint32_t>& words) { return harness_.Request(dsp_, words); }
    // Returns the newest log entry, so it has to be read before another request adds its own. The
    // log must not be empty.
    const NativeA32DmrSvcEvent& Last() { return Services().SvcEvents().back(); }

    // Creates a guest event and registers it for the given interrupt type and channel. The handle
    // is returned so that a test can watch the event's count.
    std::uint32_t RegisterEvent(std::uint32_t type, std::uint32_t channel) {
        const std::uint32_t handle = Services().CreateHandle("event:guest");
        EXPECT_EQ(Dsp({0x00150082, type, channel, 0, handle}).Action(), NativeA32HostAction::Continue);
        return handle;
    }
    std::int64_t Available(std::uint32_t handle) { return Services().LookupHandle(handle)->object->available_count; }

    NativeA32HostResult WritePipe(std::uint32_t channel, std::vector<std::uint8_t> bytes) {
        EXPECT_TRUE(Memory().WriteBytes(kData, bytes));
        const auto size = static_cast<std::uint32_t>(bytes.size());
        // The low header bits count the words that follow: 0x82 stands for two plain words and two
        // translated ones, here a descriptor with the size from bit 14 up and then the address.
        return Dsp({0x000D0082, channel, size, (size << 14) | 2u, kData});
    }

    // Returns the bytes delivered, or nothing when the request was not served.
    std::optional<std::vector<std::uint8_t>> ReadPipe(std::uint32_t channel, std::uint32_t size,
                                                      std::uint32_t slot_size = 0x100) {
        // The receiving buffer is described 0x100 bytes into the command buffer, not in the
        // request. The service takes the capacity and the address from that descriptor, so both
        // are written before the request is sent.
        const std::uint32_t statics = harness_.CommandBufferAddress() + 0x100;
        EXPECT_TRUE(Memory().Write32(statics, (slot_size << 14) | 2u));
        EXPECT_TRUE(Memory().Write32(statics + 4, kOutput));
        // Overwrites what an earlier read delivered, so old bytes cannot pass for a new reply.
        EXPECT_TRUE(Memory().Fill(kOutput, 0x40, 0xEE));
        if (Dsp({0x00100082, channel, 1, size}).Action() != NativeA32HostAction::Continue) {
            return std::nullopt;
        }
        const std::vector<std::uint32_t> reply = harness_.CommandBuffer(5);
        EXPECT_EQ(reply[0], 0x00100082u);
        EXPECT_EQ(reply[1], 0u);
        // The reply's descriptor carries the number of bytes delivered, not the capacity of the
        // buffer.
        EXPECT_EQ(reply[3], (reply[2] << 14) | 2u);
        EXPECT_EQ(reply[4], kOutput);
        std::vector<std::uint8_t> bytes(reply[2]);
        EXPECT_TRUE(Memory().ReadBytes(kOutput, bytes));
        return bytes;
    }

    ServicesHarness harness_;
    std::uint32_t dsp_ = 0;
};

TEST_F(DspServiceTest, StartupReplyIsReadOnce) {
    const std::array<std::uint8_t, 32> reply = DspAudioPipeStartupReply();
    EXPECT_EQ(std::vector<std::uint8_t>(reply.begin(), reply.end()), kStartupReply);
    const std::uint32_t event = RegisterEvent(2, 2);
    // The first byte, 0, is the start message. It queues the 32-byte reply and signals the event
    // at once, before any audio frame is due.
    ASSERT_EQ(WritePipe(2, {0, 0, 0, 0}).Action(), NativeA32HostAction::Continue);
    EXPECT_EQ(harness_.CommandBuffer(2), (std::vector<std::uint32_t>{0x000D0040, 0}));
    EXPECT_EQ(Available(event), 1);

    // More than is queued: nothing returned, the queue intact.
    EXPECT_EQ(ReadPipe(2, 40), std::vector<std::uint8_t>{});
    EXPECT_EQ(Last().name, "SendSyncRequest:dsp::DSP:ReadPipeIfPossible:channel=2:peer=1:requested=40:returned=0");
    EXPECT_EQ(ReadPipe(2, 32), kStartupReply);
    EXPECT_EQ(Last().detail, 32u);
    EXPECT_EQ(ReadPipe(2, 32), std::vector<std::uint8_t>{});
    // Other channels hold nothing; only the low 16 bits of the size count.
    EXPECT_EQ(ReadPipe(3, 0x10000), std::vector<std::uint8_t>{});
}

TEST_F(DspServiceTest, ReadIntoTooSmallSlotLeavesTheQueue) {
    ASSERT_EQ(WritePipe(2, {2, 0, 0, 0}).Action(), NativeA32HostAction::Continue);
    // A 32-byte reply does not fit 16 bytes, so the request faults and the helper returns nothing.
    // An empty vector would count as true here and fail the check. The next read shows that no
    // bytes were dropped.
    EXPECT_FALSE(ReadPipe(2, 32, 16));
    EXPECT_EQ(ReadPipe(2, 32), kStartupReply);
}

TEST_F(DspServiceTest, PipeMessages) {
    struct Case {
        const char* name;
        std::uint32_t channel;
        std::vector<std::uint8_t> bytes;
        bool served;
        bool running;
        std::size_t queued;
    };
    // Messages 0 and 3 both queue a reply, but only 0 starts the clock. A write to channel 1 is
    // accepted without effect, while channel 8, an unknown message and a message of two bytes
    // fault.
    const Case cases[] = {
        {"start without a clock", 2, {3, 0, 0, 0}, true, false, 32},
        {"stop", 2, {1, 0, 0, 0}, true, false, 0},
        {"start", 2, {0, 0, 0, 0}, true, true, 32},
        {"unknown message", 2, {4, 0, 0, 0}, false, false, 0},
        {"too short", 2, {0, 0}, false, false, 0},
        {"other channel", 1, {0, 0, 0, 0}, true, false, 0},
        {"channel 8", 8, {0, 0, 0, 0}, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case keeps a clock or a queue from one message out of the next.
        ServicesHarness harness;
        const std::uint32_t dsp = harness.GetServiceHandle(harness.ConnectSrv(), "dsp::DSP", 8);
        const std::uint32_t event = harness.Services().CreateHandle("event:guest");
        ASSERT_EQ(harness.Request(dsp, {0x00150082, 2, 2, 0, event}).Action(), NativeA32HostAction::Continue);
        ASSERT_TRUE(harness.Memory().WriteBytes(kData, c.bytes));
        const auto size = static_cast<std::uint32_t>(c.bytes.size());
        EXPECT_EQ(harness.Request(dsp, {0x000D0082, c.channel, size, (size << 14) | 2u, kData}).Action(),
                  c.served ? NativeA32HostAction::Continue : NativeA32HostAction::Fault);
        harness.Services().AdvanceSystemTicks(10 * kDspAudioFramePeriodTicks);
        EXPECT_EQ(harness.Services().TakePendingDspAudioFrames(), c.running ? 10u : 0u);
        // The event is registered in every case, so a false result here comes from the clock not
        // running.
        EXPECT_EQ(harness.Services().SignalDspAudioFrame(), c.running);
        // Queuing the reply signals the event, and a running clock signals it again through the
        // call above. The count still stays at 1, because signals do not add up.
        EXPECT_EQ(harness.Services().LookupHandle(event)->object->available_count, c.queued != 0 || c.running ? 1 : 0);
    }
}

TEST_F(DspServiceTest, FrameClockOverThreePeriods) {
    // Before the start-up message no frame is ever due.
    Services().AdvanceSystemTicks(5 * kDspAudioFramePeriodTicks);
    EXPECT_EQ(Services().TakePendingDspAudioFrames(), 0u);
    // The clock starts from the current tick.
    ASSERT_EQ(WritePipe(2, {0, 0, 0, 0}).Action(), NativeA32HostAction::Continue);
    // One tick short of a period gives nothing. The following 2 periods and 1 tick bring the total
    // to exactly 3 periods, so a frame is due on the boundary itself. Taking the count sets it
    // back to 0 but leaves the next due tick alone.
    Services().AdvanceSystemTicks(kDspAudioFramePeriodTicks - 1);
    EXPECT_EQ(Services().TakePendingDspAudioFrames(), 0u);
    Services().AdvanceSystemTicks(2 * kDspAudioFramePeriodTicks + 1);
    EXPECT_EQ(Services().TakePendingDspAudioFrames(), 3u);
    EXPECT_EQ(Services().TakePendingDspAudioFrames(), 0u);
    Services().AdvanceSystemTicks(kDspAudioFramePeriodTicks - 1);
    EXPECT_EQ(Services().TakePendingDspAudioFrames(), 0u);
    Services().AdvanceSystemTicks(1);
    EXPECT_EQ(Services().TakePendingDspAudioFrames(), 1u);
    // Frames accumulate until taken.
    Services().AdvanceSystemTicks(kDspAudioFramePeriodTicks);
    Services().AdvanceSystemTicks(kDspAudioFramePeriodTicks);
    EXPECT_EQ(Services().TakePendingDspAudioFrames(), 2u);

    // Without an event for type 2, channel 2 the frame cannot be signalled.
    EXPECT_FALSE(Services().SignalDspAudioFrame());
    const std::uint32_t event = RegisterEvent(2, 2);
    EXPECT_TRUE(Services().SignalDspAudioFrame());
    EXPECT_EQ(Available(event), 1);
}

TEST(DspFrameClock, SaturatesThePendingCount) {
    // The clock is running, its next frame is due at one period, and the count is 16 below the
    // limit.
    DspAudioFrameClock clock{true, kDspAudioFramePeriodTicks, 0xFFFFFFF0u};
    // The argument is an absolute tick. Frames at periods 1 to 0x100 fall due, 256 in all, which
    // would wrap the 32-bit count to 0xF0. The count stops at its maximum, but the next due tick
    // still moves on to period 0x101.
    clock.Advance(kDspAudioFramePeriodTicks * 0x100);
    EXPECT_EQ(clock.pending_frames, 0xFFFFFFFFu);
    EXPECT_EQ(clock.next_frame_tick, kDspAudioFramePeriodTicks * 0x101);
}

TEST_F(DspServiceTest, ConvertProcessAddressFromDspDram) {
    NativeA32MemoryRegionConfig dram;
    dram.name = "dsp_ram";
    dram.base_address = 0x1FF40000;
    dram.size = 0x40000;
    dram.writable = true;
    ASSERT_TRUE(Memory().MapRegion(dram));
    // DSP addresses count 16-bit words, so the offset is doubled: 0x8000 * 2 = 0x10000, added to
    // 0x1FF40000 gives 0x1FF50000.
    ASSERT_EQ(Dsp({0x000C0040, 0x8000}).Action(), NativeA32HostAction::Continue);
    EXPECT_EQ(harness_.CommandBuffer(3), (std::vector<std::uint32_t>{0x000C0080, 0, 0x1FF50000}));
    EXPECT_EQ(Last().name, "SendSyncRequest:dsp::DSP:ConvertProcessAddressFromDspDram:dsp=0x8000:arm=0x1ff50000");
    // 0x20000 * 2 = 0x40000 is the first offset beyond the region, so the request faults.
    EXPECT_EQ(Dsp({0x000C0040, 0x20000}).Action(), NativeA32HostAction::Fault);
}

TEST_F(DspServiceTest, UnmappedDspDramIsUnserved) {
    // The same address as in the mapped case faults here because no DSP memory region has been
    // added.
    EXPECT_EQ(Dsp({0x000C0040, 0x8000}).Action(), NativeA32HostAction::Fault);
}

TEST_F(DspServiceTest, LoadComponentKeepsTheBytes) {
    ASSERT_TRUE(Memory().WriteBytes(kData, std::vector<std::uint8_t>{'D', 'S', 'P', '1', 9, 8, 7, 6}));
    // A mapped buffer descriptor holds the size from bit 4 up and its type and access in the low
    // bits. The size has to agree with the separate size word.
    const std::uint32_t descriptor = (8u << 4) | 0xA;
    ASSERT_EQ(Dsp({0x001100C2, 8, 0x1FF, 0xF0F0, descriptor, kData}).Action(), NativeA32HostAction::Continue);
    EXPECT_EQ(harness_.CommandBuffer(5), (std::vector<std::uint32_t>{0x00110082, 0, 1, descriptor, kData}));
    EXPECT_EQ(Last().name, "SendSyncRequest:dsp::DSP:LoadComponent:size=0x8:program_mask=0x1ff:data_mask=0xf0f0");
    EXPECT_EQ(Services().DspComponent(), (std::vector<std::uint8_t>{'D', 'S', 'P', '1', 9, 8, 7, 6}));
    EXPECT_EQ(Services().DspProgramMask(), 0x1FF);
    EXPECT_EQ(Services().DspDataMask(), 0xF0F0);
    // Descriptor size differing from the size word, descriptor bits missing, unmapped buffer.
    EXPECT_EQ(Dsp({0x001100C2, 4, 0, 0, descriptor, kData}).Action(), NativeA32HostAction::Fault);
    EXPECT_EQ(Dsp({0x001100C2, 8, 0, 0, (8u << 4) | 0x2, kData}).Action(), NativeA32HostAction::Fault);
    EXPECT_EQ(Dsp({0x001100C2, 8, 0, 0, descriptor, 0x00900000}).Action(), NativeA32HostAction::Fault);
    // The three rejected requests leave the earlier component in place, still 8 bytes long.
    EXPECT_EQ(Services().DspComponent().size(), 8u);
}

TEST_F(DspServiceTest, InterruptEventsAndSemaphores) {
    const std::uint32_t mutex = Services().CreateHandle("mutex:guest");
    // The handle is valid but names a mutex, and only an event can be registered.
    EXPECT_EQ(Dsp({0x00150082, 2, 2, 0, mutex}).Action(), NativeA32HostAction::Fault);
    // Handle 0 is accepted when clearing, so these two faults come from the type and the channel.
    // Types end at 2 and channels at 7.
    EXPECT_EQ(Dsp({0x00150082, 3, 0, 0, 0}).Action(), NativeA32HostAction::Fault);
    EXPECT_EQ(Dsp({0x00150082, 0, 8, 0, 0}).Action(), NativeA32HostAction::Fault);
    const std::uint32_t event = RegisterEvent(0, 7);
    EXPECT_EQ(Last().detail, 7u);
    EXPECT_FALSE(Services().SignalDspInterrupt(0, 8));
    // Registration is kept per type and channel pair: an event for type 0, channel 7 does not
    // serve type 1.
    EXPECT_FALSE(Services().SignalDspInterrupt(1, 7));
    EXPECT_TRUE(Services().SignalDspInterrupt(0, 7));
    EXPECT_EQ(Available(event), 1);
    ASSERT_EQ(Dsp({0x00150082, 0, 7, 0, 0}).Action(), NativeA32HostAction::Continue);  // handle 0 clears
    EXPECT_FALSE(Services().SignalDspInterrupt(0, 7));

    ASSERT_EQ(Dsp({0x00160000}).Action(), NativeA32HostAction::Continue);
    // The reply is kept because the next request writes over the command buffer.
    const std::vector<std::uint32_t> first = harness_.CommandBuffer(4);
    EXPECT_EQ(first[0], 0x00160042u);
    ASSERT_EQ(Dsp({0x00160000}).Action(), NativeA32HostAction::Continue);
    const std::uint32_t second = harness_.CommandBuffer(4)[3];
    // Each request opens a new handle to one shared event object, so the handles differ while the
    // objects are equal.
    EXPECT_NE(first[3], second);
    EXPECT_EQ(Services().LookupHandle(first[3])->object, Services().LookupHandle(second)->object);
    EXPECT_EQ(Services().LookupHandle(second)->object->type, "event:dsp_semaphore");
    EXPECT_EQ(Services().LookupHandle(second)->object->reset_type, 1u);

    // Mask and value keep their low 16 bits: 0x12345 becomes 0x2345. Both are read back after the
    // second request, which shows that setting the value does not disturb the mask.
    ASSERT_EQ(Dsp({0x00170040, 0x12345}).Action(), NativeA32HostAction::Continue);
    EXPECT_EQ(Last().name, "SendSyncRequest:dsp::DSP:SetSemaphoreMask:mask=0x2345");
    ASSERT_EQ(Dsp({0x00070040, 0xABCD}).Action(), NativeA32HostAction::Continue);
    EXPECT_EQ(Last().name, "SendSyncRequest:dsp::DSP:SetSemaphore:value=0xabcd");
    EXPECT_EQ(Services().DspSemaphoreMask(), 0x2345);
    EXPECT_EQ(Services().DspSemaphoreValue(), 0xABCD);

    ASSERT_EQ(Dsp({0x001F0000}).Action(), NativeA32HostAction::Continue);
    EXPECT_EQ(harness_.CommandBuffer(3), (std::vector<std::uint32_t>{0x001F0080, 0, 0}));
    EXPECT_EQ(Last().name, "SendSyncRequest:dsp::DSP:GetHeadphoneStatus:disconnected");
    EXPECT_EQ(Dsp({0x00990000}).Action(), NativeA32HostAction::Fault);
}

}  // namespace

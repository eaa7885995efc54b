// hid:USER and ir:rst: handles, sensor switches and the sampling that signals their events.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "tests/services/support/GuestThreadControl.h"
#include "tests/services/support/ServicesHarness.h"

namespace {

using services_harness::ServicesHarness;
using WexorNativeGame::NativeA32DmrHostServices;
using WexorNativeGame::NativeA32HidAdvanceStatus;
using WexorNativeGame::NativeA32HostAction;
using WexorNativeGame::NativeA32HostResult;

// Sends real service requests and supervisor calls through a harness, then checks the reply words,
// the handle objects, the event log and the mapped blocks. The fixture opens both sessions first,
// so its tests start with service handles but no mapped block. A sampling test has to keep an
// order: ask for the handles, map the block, then advance, because an advance before the mapping
// answers NotReady. Ticks are moved by hand, which makes the sample counts exact. The gyroscope
// reply test builds its own harness, since its values must be in the configuration from the start.
constexpr std::uint32_t kHidBlockAddress = 0x10000000;
// Lies 0x2000 above the HID block, whose size is 4096 bytes, so the two mappings cannot overlap.
constexpr std::uint32_t kIrstBlockAddress = 0x10002000;
// Equal to kHidBlockAddress in number but unrelated to it: this is the fourth argument of the map
// call, the address is the second.
constexpr std::uint32_t kMapOtherPermissions = 0x10000000;

class HidServiceTest : public ::testing::Test {
protected:
    // One srv session serves both lookups. The last argument is the length of the name, 8 for
    // "hid:USER" and 6 for "ir:rst", and must change with it.
    void SetUp() override {
        const std::uint32_t srv = harness.ConnectSrv();
        hid = harness.GetServiceHandle(srv, "hid:USER", 8);
        irst = harness.GetServiceHandle(srv, "ir:rst", 6);
    }

    NativeA32DmrHostServices& Services() { return harness.Services(); }

    std::string TypeOf(std::uint32_t handle) { return Services().LookupHandleType(handle).value_or("<none>"); }

    // Returns -1 for an unknown handle or one without an object, which keeps a missing event apart
    // from an unsignalled one, whose count is 0.
    std::int64_t Available(std::uint32_t handle) {
        const NativeA32DmrHostServices::HandleRecord* record = Services().LookupHandle(handle);
        return record != nullptr && record->object ? record->object->available_count : -1;
    }

    // GetIPCHandles: returns the six handles.
    std::vector<std::uint32_t> GetIpcHandles() {
        const NativeA32HostResult result = harness.Request(hid, {0x000A0000});
        EXPECT_EQ(result.Action(), NativeA32HostAction::Continue) << result.error;
        // Nine words are the header, the result, the handle descriptor and six handles. The
        // header's low bits say the same: 0x47 is one normal word (1 << 6) plus seven translated
        // ones.
        const std::vector<std::uint32_t> reply = harness.CommandBuffer(9);
        EXPECT_EQ(reply[0], 0x000A0047u);
        EXPECT_EQ(reply[1], 0u);
        // The descriptor holds the handle count less one from bit 26 up: 5 << 26 is 0x14000000,
        // six handles.
        EXPECT_EQ(reply[2], 0x14000000u);
        return std::vector<std::uint32_t>(reply.begin() + 3, reply.end());
    }

    void Map(std::uint32_t handle, std::uint32_t address) {
        // Permission 1 maps the block read-only for the guest. A failed assertion leaves this
        // helper but not the test that called it, so later checks still run.
        const NativeA32HostResult result = harness.Svc(0x1F, {handle, address, 1, kMapOtherPermissions});
        ASSERT_EQ(result.Action(), NativeA32HostAction::Continue) << result.error;
    }

    std::uint32_t Word(std::uint32_t address) {
        std::uint32_t value = 0;
        EXPECT_TRUE(harness.Memory().Read32(address, &value));
        return value;
    }

    ServicesHarness harness;
    std::uint32_t hid = 0;
    std::uint32_t irst = 0;
};

TEST_F(HidServiceTest, GetIpcHandlesNamesOneBlockAndFiveEvents) {
    const std::vector<std::uint32_t> first = GetIpcHandles();
    // The order is part of the contract, because a guest tells the events apart by their position
    // in the reply.
    const std::vector<std::string> types = {"shared_memory:hid",       "event:hid_pad_touch_1", "event:hid_pad_touch_2",
                                            "event:hid_accelerometer", "event:hid_gyroscope",   "event:hid_debug_pad"};
    for (std::size_t i = 0; i < types.size(); ++i) {
        EXPECT_EQ(TypeOf(first[i]), types[i]) << i;
        EXPECT_EQ(Available(first[i]), 0) << i;
    }
    EXPECT_EQ(Services().LookupHandle(first[0])->object->file_size, 4096u);
    EXPECT_EQ(Services().SvcEvents().back().name, "SendSyncRequest:hid:USER:GetIPCHandles");

    // A second call names the same objects through new handles.
    const std::vector<std::uint32_t> second = GetIpcHandles();
    for (std::size_t i = 0; i < types.size(); ++i) {
        EXPECT_NE(second[i], first[i]);
        // Comparing object pointers matters: a signal raised on the shared object is then seen
        // through the old handle and the new one.
        EXPECT_EQ(Services().LookupHandle(second[i])->object, Services().LookupHandle(first[i])->object);
    }
}

TEST_F(HidServiceTest, SamplingWaitsForTheMappedBlockThenSignalsThePadEvents) {
    // The circle pad is pushed down past its dead zone, so the state word joins a direction bit to
    // the buttons: 0x5 | 0x80000000 = 0x80000005.
    const DuomarRecomp::Input::HidState input{.buttons = 0x5, .circle_pad_x = 0, .circle_pad_y = -100};
    EXPECT_EQ(Services().AdvanceHidToCurrentTick(harness.Memory(), input).status, NativeA32HidAdvanceStatus::NotReady);
    const std::vector<std::uint32_t> handles = GetIpcHandles();
    // Holding the handles is not enough; sampling starts when the guest has mapped the block.
    EXPECT_EQ(Services().AdvanceHidToCurrentTick(harness.Memory(), input).status, NativeA32HidAdvanceStatus::NotReady);
    EXPECT_FALSE(Services().HidRuntimeProfile().shared_memory_mapped);

    Map(handles[0], kHidBlockAddress);
    const WexorNativeGame::NativeA32HidAdvanceResult result =
        Services().AdvanceHidToCurrentTick(harness.Memory(), input);
    EXPECT_EQ(result.status, NativeA32HidAdvanceStatus::Written);
    EXPECT_EQ(result.pad_samples, 1u);
    EXPECT_TRUE(result.events_signaled);
    EXPECT_EQ(Available(handles[1]), 1);
    EXPECT_EQ(Available(handles[2]), 1);
    EXPECT_EQ(Available(handles[3]), 0);  // accelerometer off
    EXPECT_EQ(Available(handles[4]), 0);  // gyroscope off
    EXPECT_EQ(Available(handles[5]), 0);  // the debug pad is never signalled
    // Written although the guest mapped the block read-only.
    EXPECT_EQ(Word(kHidBlockAddress + 0x1C), 0x80000005u);
    EXPECT_EQ(Services().HidRuntimeProfile().event_batches_signaled, 1u);
    EXPECT_TRUE(Services().HidRuntimeProfile().shared_memory_mapped);

    // Nothing is due again at the same tick: no write, no signal.
    Services().LookupHandle(handles[1])->object->available_count = 0;
    EXPECT_EQ(Services().AdvanceHidToCurrentTick(harness.Memory(), input).status,
              NativeA32HidAdvanceStatus::NothingDue);
    // The count was cleared by hand just before, so a second signal at the same tick would show up
    // here as 1.
    EXPECT_EQ(Available(handles[1]), 0);
    EXPECT_EQ(Services().HidRuntimeProfile().event_batches_signaled, 1u);
}

TEST_F(HidServiceTest, FivePeriodsWriteFiveSamplesAndSignalOnce) {
    const std::vector<std::uint32_t> handles = GetIpcHandles();
    Map(handles[0], kHidBlockAddress);
    // The first advance writes one sample at tick 0 and sets the schedule that the burst below is
    // measured from.
    ASSERT_EQ(Services().AdvanceHidToCurrentTick(harness.Memory(), {}).pad_samples, 1u);
    Services().AdvanceSystemTicks(5 * WexorNativeGame::kHidPadPeriodTicks);
    const WexorNativeGame::NativeA32HidAdvanceResult burst = Services().AdvanceHidToCurrentTick(harness.Memory(), {});
    EXPECT_EQ(burst.status, NativeA32HidAdvanceStatus::Written);
    EXPECT_EQ(burst.pad_samples, 5u);
    // Signals go out once per advance and not once per sample: two advances make two batches,
    // although 1 + 5 = 6 samples were written.
    EXPECT_EQ(Services().HidRuntimeProfile().event_batches_signaled, 2u);
    EXPECT_EQ(Services().HidRuntimeProfile().samples_written, 6u);
    EXPECT_EQ(Services().HidRuntimeProfile().last_sample_tick, 5 * WexorNativeGame::kHidPadPeriodTicks);
}

TEST_F(HidServiceTest, ASignalledBatchWakesAThreadWaitingOnThePadEvent) {
    const std::vector<std::uint32_t> handles = GetIpcHandles();
    Map(handles[0], kHidBlockAddress);
    // The wait call takes the address of a handle list, so the handle has to be placed in guest
    // memory first.
    const std::uint32_t handle_array = services_harness::kScratchAddress + 0x300;
    ASSERT_TRUE(harness.Memory().Write32(handle_array, handles[1]));
    ASSERT_EQ(services_harness::SvcAndBlock(harness, 0x25, {0, handle_array, 1, 0}, 0).Action(),
              NativeA32HostAction::Wait);
    // Confirms the thread is parked before the advance, so that the change to ready can only come
    // from the signal.
    ASSERT_EQ(harness.Process().ThreadStatus(0), services_harness::kWaiting);

    ASSERT_EQ(Services().AdvanceHidToCurrentTick(harness.Memory(), {}).status, NativeA32HidAdvanceStatus::Written);
    EXPECT_EQ(harness.Process().ThreadStatus(0), services_harness::kReady);
    EXPECT_EQ(Available(handles[1]), 0);  // the one-shot event went to the waiter
    // Nobody waited on the second pad event, so its signal stays available for a later wait.
    EXPECT_EQ(Available(handles[2]), 1);
}

TEST_F(HidServiceTest, SensorSwitchesCountAndRefuseDisablingBelowZero) {
    // The field count is the enable count expected after the step; it is compared only for steps
    // that are served.
    struct Step {
        std::uint32_t header;
        const char* suffix;
        bool served;
        std::uint32_t count;
    };
    // The steps share one service state, so their order matters. The accelerometer goes refused,
    // 1, 2, 1 and ends enabled; the gyroscope goes refused, 1, 0 and ends disabled.
    const Step steps[] = {
        {0x00120000, ":DisableAccelerometer", false, 0}, {0x00110000, ":EnableAccelerometer", true, 1},
        {0x00110000, ":EnableAccelerometer", true, 2},   {0x00120000, ":DisableAccelerometer", true, 1},
        {0x00140000, ":DisableGyroscopeLow", false, 0},  {0x00130000, ":EnableGyroscopeLow", true, 1},
        {0x00140000, ":DisableGyroscopeLow", true, 0},
    };
    for (const Step& step : steps) {
        const NativeA32HostResult result = harness.Request(hid, {step.header});
        const WexorNativeGame::NativeA32DmrSvcEvent& event = Services().SvcEvents().back();
        EXPECT_EQ(event.name, std::string("SendSyncRequest:hid:USER") + step.suffix);
        EXPECT_EQ(event.handled, step.served) << step.suffix;
        if (step.served) {
            EXPECT_EQ(result.Action(), NativeA32HostAction::Continue);
            EXPECT_EQ(event.detail, step.count);
            // The reply keeps the command number and announces one normal word, the result:
            // 0x00110000 is answered with 0x00110040.
            EXPECT_EQ(harness.CommandBuffer(2), (std::vector<std::uint32_t>{(step.header & 0xFFFF0000u) | 0x40, 0}));
        } else {
            // Disabling at zero faults the request instead of returning an error word, and the
            // event log records it as not handled.
            EXPECT_EQ(result.Action(), NativeA32HostAction::Fault);
        }
    }
    EXPECT_TRUE(Services().HidAccelerometerEnabled());
    EXPECT_FALSE(Services().HidGyroscopeEnabled());
}

TEST(HidServiceConfigTest, GyroscopeCoefficientAndCalibrationReplies) {
    ServicesHarness harness([](WexorNativeGame::NativeA32DmrHostConfig& config) {
        config.gyroscope_coefficient = 14.375f;
        // The calibration is a raw byte array of three 16-bit values per axis, so the axes start
        // at bytes 0, 6 and 12 and fill 18 bytes.
        for (std::size_t axis = 0; axis < 3; ++axis) {
            const std::int16_t values[3] = {0, 6700, -6700};
            std::memcpy(config.gyroscope_calibration.data() + 6 * axis, values, 6);
        }
    });
    const std::uint32_t hid = harness.GetServiceHandle(harness.ConnectSrv(), "hid:USER", 8);

    ASSERT_EQ(harness.Request(hid, {0x00150000}).Action(), NativeA32HostAction::Continue);
    EXPECT_EQ(harness.CommandBuffer(3), (std::vector<std::uint32_t>{0x00150080, 0, 0x41660000}));  // 14.375f
    EXPECT_EQ(harness.Services().SvcEvents().back().detail, 0x41660000u);

    ASSERT_EQ(harness.Request(hid, {0x00160000}).Action(), NativeA32HostAction::Continue);
    // The 18 calibration bytes need five words. With the result that makes six normal words, 6 <<
    // 6 = 0x180 in the header, and seven words in all.
    const std::vector<std::uint32_t> reply = harness.CommandBuffer(7);
    EXPECT_EQ(reply[0], 0x00160180u);
    EXPECT_EQ(reply[1], 0u);
    // 0, 6700 (0x1A2C), -6700 (0xE5D4) per axis, little-endian from word 2 on.
    EXPECT_EQ(reply[2], 0x1A2C0000u);
    EXPECT_EQ(reply[3], 0x0000E5D4u);
    EXPECT_EQ(reply[4], 0xE5D41A2Cu);
    EXPECT_EQ(reply[5], 0x1A2C0000u);
    // Bytes 16 and 17 fill the lower half of the last word; the upper half lies past the
    // calibration and is masked out.
    EXPECT_EQ(reply[6] & 0xFFFF, 0xE5D4u);

    EXPECT_EQ(harness.Request(hid, {0x00170000}).Action(), NativeA32HostAction::Fault);
    EXPECT_FALSE(harness.Services().SvcEvents().back().handled);
}

TEST_F(HidServiceTest, IrstHandsOutFreshBlocksAndSamplesEachOnce) {
    // Having no block to write to counts as success, so a caller may sample before any guest has
    // asked for one.
    EXPECT_TRUE(Services().WriteIrstSample(harness.Memory(), 1, 2, 3));  // no block yet

    ASSERT_EQ(harness.Request(irst, {0x00010000}).Action(), NativeA32HostAction::Continue);
    const std::vector<std::uint32_t> reply = harness.CommandBuffer(5);
    EXPECT_EQ(reply[0], 0x00010043u);
    EXPECT_EQ(reply[1], 0u);
    // 1 << 26 announces two handles, the block and its event.
    EXPECT_EQ(reply[2], 0x04000000u);
    EXPECT_EQ(TypeOf(reply[3]), "shared_memory:ir:rst");
    EXPECT_EQ(TypeOf(reply[4]), "event:ir:rst");
    EXPECT_EQ(Services().SvcEvents().back().name, "SendSyncRequest:ir:rst");

    ASSERT_EQ(harness.Request(irst, {0x00010000}).Action(), NativeA32HostAction::Continue);
    // Unlike hid:USER, a repeated request creates a new block object, so samples must go to the
    // one that is mapped.
    EXPECT_NE(Services().LookupHandle(harness.CommandBuffer(5)[3])->object, Services().LookupHandle(reply[3])->object);

    ASSERT_EQ(harness.Request(irst, {0x00020080, 0, 0}).Action(), NativeA32HostAction::Continue);
    EXPECT_EQ(harness.CommandBuffer(2), (std::vector<std::uint32_t>{0x00020040, 0}));
    ASSERT_EQ(harness.Request(irst, {0x00030000}).Action(), NativeA32HostAction::Continue);
    EXPECT_EQ(harness.CommandBuffer(2), (std::vector<std::uint32_t>{0x00030040, 0}));
    EXPECT_EQ(harness.Request(irst, {0x00040000}).Action(), NativeA32HostAction::Fault);

    // A second handle to the mapped block does not make it take two samples.
    Map(reply[3], kIrstBlockAddress);
    Services().CreateHandle(Services().LookupHandle(reply[3])->object);
    ASSERT_TRUE(Services().WriteIrstSample(harness.Memory(), -5, 7, 0x4));
    // The ring index moves from 0 to 1 for one sample. Handling the block once per handle would
    // leave 2 here.
    EXPECT_EQ(Word(kIrstBlockAddress + 0x10), 1u);
    EXPECT_EQ(Word(kIrstBlockAddress + 0x28), 0x4u);
    // Both axes share one word, x in the low half and y in the high half: -5 is 0xFFFB and 7 is
    // 0x0007.
    EXPECT_EQ(Word(kIrstBlockAddress + 0x34), 0x0007FFFBu);
}

}  // namespace

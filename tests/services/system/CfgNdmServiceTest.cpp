// "cfg:u" configuration blocks and region, and the "ndm:u" scheduler requests.

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "tests/services/support/ServicesHarness.h"

namespace {

using namespace WexorNativeGame;
using services_harness::kScratchAddress;
using services_harness::ServicesHarness;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Checks the replies of "cfg:u" and "ndm:u" against settings the tests choose themselves.
// ConsoleConfiguration puts known values into the host config before the services are built, and
// the cfg tests expect those values back in guest memory or in the reply words. The ndm test keeps
// one harness throughout, because it follows the scheduler flags from request to request. In both
// services a refusal must fault and change neither the output buffer nor the flags.
constexpr std::uint32_t kOutput = kScratchAddress + 0x800;
constexpr std::uint8_t kLanguage = 5;
// Eight floats of four bytes each make the 32 bytes that GetConfig must be asked for; 16 is
// refused.
constexpr std::array<float, 8> kBlock00050005 = {62.0f, 289.0f, 76.80f, 46.08f, 10.0f, 5.0f, 55.58f, 21.57f};

// Reads the newest log entry, so it belongs directly after the request being checked and needs at
// least one logged event.
const NativeA32DmrSvcEvent& LastEvent(ServicesHarness& harness) {
    return harness.Services().SvcEvents().back();
}

// Requires the fault and the error prefix together, so a fault for another reason fails the test.
bool Unserved(const NativeA32HostResult& result) {
    return result.Action() == NativeA32HostAction::Fault && result.error.starts_with("KESTROWE_HOST_REQUEST_UNSERVED");
}

// The values the window session gives the services.
void ConsoleConfiguration(NativeA32DmrHostConfig& config) {
    config.cfg_block_00070001 = 1;
    config.cfg_system_language = kLanguage;
    config.cfg_region = 2;
    // Copies the floats in the host's own byte order. The expected bytes are built separately by
    // LittleEndianFloats, which does not depend on that order.
    std::memcpy(config.cfg_block_00050005.data(), kBlock00050005.data(), 32);
}

// The floats as the console stores them: IEEE single precision, little-endian.
std::vector<std::uint8_t> LittleEndianFloats() {
    std::vector<std::uint8_t> bytes;
    for (const float value : kBlock00050005) {
        const auto bits = std::bit_cast<std::uint32_t>(value);
        // Shifts of 0, 8, 16 and 24 emit the lowest byte first: 62.0f has the bits 0x42780000 and
        // gives 00 00 78 42.
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
        }
    }
    return bytes;
}

// The size starts at bit 4 and the low bits are 0xC, so 32 bytes give 0x0000020C. The cases below
// show that 0x8 or 0x4 alone is refused.
constexpr std::uint32_t WritableBuffer(std::uint32_t size) {
    return (size << 4) | 0xC;
}

TEST(CfgServiceTest, GetConfigServesKnownBlocksAtTheirSizes) {
    struct Case {
        std::uint32_t size;
        std::uint32_t block;
        std::uint32_t descriptor;
        bool served;
        std::vector<std::uint8_t> bytes;
    };
    // Block and size must match as a pair. Size 0 is served even for the unknown block 0x12345678
    // and writes nothing, while size 1 for the same block is refused.
    const std::vector<Case> cases = {
        {1, 0x00070001, WritableBuffer(1), true, {1}},
        {1, 0x000A0002, WritableBuffer(1), true, {kLanguage}},
        {32, 0x00050005, WritableBuffer(32), true, LittleEndianFloats()},
        {0, 0x12345678, WritableBuffer(0), true, {}},
        {16, 0x00050005, WritableBuffer(16), false, {}},
        {2, 0x00070001, WritableBuffer(2), false, {}},
        {1, 0x00050005, WritableBuffer(1), false, {}},
        {1, 0x12345678, WritableBuffer(1), false, {}},
        {1, 0x00070001, WritableBuffer(2), false, {}},  // descriptor size differs
        {1, 0x00070001, (1u << 4) | 0x8, false, {}},    // not writable by the service
        {1, 0x00070001, (1u << 4) | 0x4, false, {}},
    };
    for (const Case& c : cases) {
        ServicesHarness harness(ConsoleConfiguration);
        const std::uint32_t cfg = harness.GetServiceHandle(harness.ConnectSrv(), "cfg:u", 5);
        // The pattern covers 40 bytes, eight more than the largest block, so a write past the end
        // shows up.
        ASSERT_TRUE(harness.Memory().Fill(kOutput, 40, 0xEE));
        const NativeA32HostResult result = harness.Request(cfg, {0x00010082, c.size, c.block, c.descriptor, kOutput});
        char name[96];
        // The numbers are printed without leading zeros, so block 0x00050005 at 32 bytes ends in
        // "block=0x50005:size=0x20".
        std::snprintf(name, sizeof(name), "SendSyncRequest:cfg:u:GetConfig:block=0x%x:size=0x%x", c.block, c.size);
        EXPECT_EQ(LastEvent(harness).name, name);
        EXPECT_EQ(LastEvent(harness).detail, c.block) << name;
        std::vector<std::uint8_t> expected = c.bytes;
        // The rest is padded with the fill pattern. The language row expects 5 followed by 39
        // bytes of 0xEE; a refused row has no bytes of its own and expects 0xEE throughout.
        expected.resize(40, 0xEE);
        std::vector<std::uint8_t> output(40);
        ASSERT_TRUE(harness.Memory().ReadBytes(kOutput, output));
        EXPECT_THAT(output, ElementsAreArray(expected)) << name;
        if (c.served) {
            EXPECT_EQ(result.Action(), NativeA32HostAction::Continue) << name;
            EXPECT_EQ(harness.State().r[0], 0u);
            // A served reply hands back the caller's descriptor and address unchanged.
            EXPECT_THAT(harness.CommandBuffer(4), ElementsAre(0x00010042, 0, c.descriptor, kOutput)) << name;
        } else {
            EXPECT_TRUE(Unserved(result)) << name;
            EXPECT_FALSE(LastEvent(harness).handled) << name;
        }
    }
}

TEST(CfgServiceTest, TheBlockFloatsMatchTheirKnownEncodings) {
    // Pins the helper to bytes written out by hand, so a mistake in its byte order cannot slip
    // into the expected block above unnoticed.
    const std::vector<std::uint8_t> bytes = LittleEndianFloats();
    EXPECT_THAT(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 8),
                ElementsAre(0x00, 0x00, 0x78, 0x42, 0x00, 0x80, 0x90, 0x43));  // 62.0, 289.0
}

TEST(CfgServiceTest, GetRegionAndUnknownCommands) {
    ServicesHarness harness(ConsoleConfiguration);
    const std::uint32_t cfg = harness.GetServiceHandle(harness.ConnectSrv(), "cfg:u", 5);
    ASSERT_EQ(harness.Request(cfg, {0x00020000}).Action(), NativeA32HostAction::Continue);
    // The 2 is cfg_region from ConsoleConfiguration; the event name and its detail repeat it.
    EXPECT_THAT(harness.CommandBuffer(3), ElementsAre(0x00020080, 0, 2));
    EXPECT_EQ(LastEvent(harness).name, "SendSyncRequest:cfg:u:GetRegion:2");
    EXPECT_EQ(LastEvent(harness).detail, 2u);

    EXPECT_TRUE(Unserved(harness.Request(cfg, {0x00030040, 0})));
    EXPECT_EQ(LastEvent(harness).name, "SendSyncRequest:cfg:u");
}

TEST(NdmServiceTest, SchedulerRequestsAreRemembered) {
    // One harness for the whole test: each step starts from the flags the previous one left.
    ServicesHarness harness;
    const std::uint32_t ndm = harness.GetServiceHandle(harness.ConnectSrv(), "ndm:u", 5);
    NativeA32DmrHostServices& services = harness.Services();

    // Resuming what was never suspended is served and leaves both flags clear.
    ASSERT_EQ(harness.Request(ndm, {0x00090000}).Action(), NativeA32HostAction::Continue);
    EXPECT_THAT(harness.CommandBuffer(2), ElementsAre(0x00090040, 0));
    EXPECT_EQ(LastEvent(harness).name, "SendSyncRequest:ndm:u:ResumeScheduler");
    EXPECT_EQ(LastEvent(harness).detail, 0x00090000u);
    EXPECT_FALSE(services.NdmSchedulerSuspended());
    EXPECT_FALSE(services.NdmSchedulerRunsInBackground());

    // The last two fields are the flags expected after the step, whether it was served or refused.
    struct Step {
        std::uint32_t flag;
        bool served;
        bool suspended;
        bool background;
    };
    // Flag 1 sets both flags, and 0 then clears background but leaves the scheduler suspended. The
    // refused values 2 and 0xFFFFFFFF each follow a served step, so a change they made would show.
    const std::vector<Step> steps = {
        {1, true, true, true},
        {2, false, true, true},  // refused: nothing changes
        {0, true, true, false},
        {0xFFFFFFFF, false, true, false},
    };
    for (const Step& s : steps) {
        const NativeA32HostResult result = harness.Request(ndm, {0x00080040, s.flag});
        // The flag is printed as unsigned, so the last step ends in "background=4294967295".
        EXPECT_EQ(LastEvent(harness).name,
                  "SendSyncRequest:ndm:u:SuspendScheduler:background=" + std::to_string(s.flag));
        EXPECT_EQ(LastEvent(harness).detail, s.flag);
        if (s.served) {
            EXPECT_EQ(result.Action(), NativeA32HostAction::Continue) << s.flag;
            EXPECT_THAT(harness.CommandBuffer(2), ElementsAre(0x00080040, 0));
        } else {
            EXPECT_TRUE(Unserved(result)) << s.flag;
        }
        EXPECT_EQ(services.NdmSchedulerSuspended(), s.suspended) << s.flag;
        EXPECT_EQ(services.NdmSchedulerRunsInBackground(), s.background) << s.flag;
    }

    // The scheduler is still suspended from the steps above, so this resume has a flag to clear,
    // unlike the first one.
    ASSERT_EQ(harness.Request(ndm, {0x00090000}).Action(), NativeA32HostAction::Continue);
    EXPECT_FALSE(services.NdmSchedulerSuspended());
    EXPECT_FALSE(services.NdmSchedulerRunsInBackground());

    EXPECT_TRUE(Unserved(harness.Request(ndm, {0x00010042, 0})));
    EXPECT_EQ(LastEvent(harness).name, "SendSyncRequest:ndm:u");
}

}  // namespace

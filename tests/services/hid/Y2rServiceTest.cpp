// y2r:u as the guest reaches it: the request cycle and the completion event.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "tests/services/support/ServicesHarness.h"

namespace {

using services_harness::ServicesHarness;
using WexorNativeGame::NativeA32DmrHostServices;
using WexorNativeGame::NativeA32HostAction;

TEST(Y2rServiceTest, RequestCycle) {
    ServicesHarness harness;
    NativeA32DmrHostServices& services = harness.Services();
    const std::uint32_t y2r = harness.GetServiceHandle(harness.ConnectSrv(), "y2r:u", 5);
    const auto available = [&](std::uint32_t handle) { return services.LookupHandle(handle)->object->available_count; };
    const auto word = [&](std::uint32_t address) {
        std::uint32_t value = 0;
        EXPECT_TRUE(harness.Memory().Read32(address, &value));
        return value;
    };

    // A refused setter answers the error alone and keeps the old value.
    ASSERT_EQ(harness.Request(y2r, {0x00010040, 5}).Action(), NativeA32HostAction::Continue);
    EXPECT_EQ(harness.CommandBuffer(2), (std::vector<std::uint32_t>{0x00010040, 0xE0E053FD}));
    EXPECT_EQ(harness.State().r[0], 0u);
    EXPECT_EQ(services.SvcEvents().back().name, "SendSyncRequest:y2r:u");
    EXPECT_EQ(services.Y2rState().input, 0u);

    // Width query: one result, one value.
    ASSERT_EQ(harness.Request(y2r, {0x001B0000}).Action(), NativeA32HostAction::Continue);
    EXPECT_EQ(harness.CommandBuffer(3), (std::vector<std::uint32_t>{0x001B0080, 0, 1024}));

    // The completion event comes back as a copied handle in the translate words.
    ASSERT_EQ(harness.Request(y2r, {0x000F0000}).Action(), NativeA32HostAction::Continue);
    const std::vector<std::uint32_t> event_reply = harness.CommandBuffer(4);
    EXPECT_EQ(event_reply[0], 0x000F0042u);
    EXPECT_EQ(event_reply[1], 0u);
    EXPECT_EQ(event_reply[2], 0u);
    const std::uint32_t completion = event_reply[3];
    EXPECT_EQ(services.LookupHandleType(completion).value_or(""), "event:y2r_completion");

    // An 8×8 frame of packed grey pixels converts into RGB565 and signals completion.
    const std::uint32_t input = services_harness::kScratchAddress + 0x100;
    const std::uint32_t output = services_harness::kScratchAddress + 0x400;
    harness.WriteGuestBytes(input, std::string(128, '\x80'));
    ASSERT_EQ(harness.Request(y2r, {0x002900C0, 0x00000304, (8u << 16) | 8, 0}).Action(),
              NativeA32HostAction::Continue);
    EXPECT_EQ(harness.CommandBuffer(2)[1], 0u);
    ASSERT_EQ(harness.Request(y2r, {0x00130100, input, 128, 128, 0}).Action(), NativeA32HostAction::Continue);
    ASSERT_EQ(harness.Request(y2r, {0x00180100, output, 128, 64, 0}).Action(), NativeA32HostAction::Continue);
    ASSERT_EQ(harness.Request(y2r, {0x00260000}).Action(), NativeA32HostAction::Continue);
    EXPECT_EQ(harness.CommandBuffer(2), (std::vector<std::uint32_t>{0x00260040, 0}));
    EXPECT_EQ(available(completion), 1);
    // R 128, G 129, B 128: (16 << 11) | (32 << 5) | 16
    EXPECT_EQ(word(output) & 0xFFFF, 0x8410u);

    // Reset clears the completion; an unknown command is not served.
    ASSERT_EQ(harness.Request(y2r, {0x002B0000}).Action(), NativeA32HostAction::Continue);
    EXPECT_EQ(available(completion), 0);
    EXPECT_EQ(harness.Request(y2r, {0x002D0000}).Action(), NativeA32HostAction::Fault);
    EXPECT_FALSE(services.SvcEvents().back().handled);
}

}  // namespace

// The primary guest thread: registers, stack and thread-local storage, and refused configurations.

#include <cstdint>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/guest/process/support/ProcessFixture.h"

namespace {

using namespace WexorNativeGame;
using namespace process_fixture;

constexpr std::uint8_t kAbsent = static_cast<std::uint8_t>(NativeA32ThreadStatus::Absent);
constexpr std::uint8_t kReady = static_cast<std::uint8_t>(NativeA32ThreadStatus::Ready);

TEST(NativeA32PrimaryThread, StartsAbsentAndRegionsCloseWhenItIsCreated) {
    auto process = MakeProcess();
    EXPECT_EQ(process->ThreadCount(), 0u);
    EXPECT_EQ(process->ThreadState(0), nullptr);
    EXPECT_EQ(process->PrimaryThreadStatus(), kAbsent);
    EXPECT_EQ(process->ThreadStatus(0), kAbsent);
    EXPECT_FALSE(process->ThreadPriority(0).has_value());
    EXPECT_FALSE(process->ThreadEntryAddress(0).has_value());
    EXPECT_FALSE(process->ThreadArgument(0).has_value());
    EXPECT_EQ(process->CurrentThreadId(), 0u);
    EXPECT_FALSE(process->HasReadyThread());

    NativeA32MemoryRegionConfig extra;
    extra.name = "extra";
    extra.base_address = 0x00300000;
    extra.size = 0x1000;
    std::string error;
    EXPECT_TRUE(process->MapRegion(extra, &error)) << error;

    ASSERT_TRUE(process->CreatePrimaryThread(PrimaryConfig(), &error)) << error;
    EXPECT_EQ(process->ThreadCount(), 1u);
    ASSERT_NE(process->ThreadState(0), nullptr);
    EXPECT_EQ(process->ThreadState(0), &process->PrimaryThreadState());
    EXPECT_EQ(process->PrimaryThreadStatus(), kReady);
    EXPECT_EQ(process->ThreadPriority(0), kPrimaryPriority);
    EXPECT_EQ(process->ThreadEntryAddress(0), kCodeBase);
    EXPECT_EQ(process->ThreadArgument(0), 0x1234u);

    // A region that would fit is refused all the same.
    extra.name = "late";
    extra.base_address = 0x00400000;
    const std::size_t regions = process->Memory().RegionCount();
    EXPECT_FALSE(process->MapRegion(extra, &error));
    EXPECT_EQ(error, "guest regions cannot change after thread creation");
    EXPECT_EQ(process->Memory().RegionCount(), regions);
    EXPECT_FALSE(process->MapRegion(extra, nullptr));
}

TEST(NativeA32PrimaryThread, SetsUpRegistersStackAndTls) {
    auto process = MakeProcess();
    NativeA32PrimaryThreadConfig config = PrimaryConfig();
    config.stack_size = 0x4005;  // the top is rounded down to 8 bytes
    std::string error;
    ASSERT_TRUE(process->CreatePrimaryThread(config, &error)) << error;

    const auto& state = process->PrimaryThreadState();
    EXPECT_EQ(state.r[0], 0x1234u);
    EXPECT_EQ(state.r[13], (kStackBase + 0x4005) & ~7u);
    EXPECT_EQ(state.r[15], kCodeBase);
    EXPECT_EQ(state.cpsr, 0x10u);
    EXPECT_EQ(state.fpscr, 0x03000000u);
    EXPECT_EQ(state.thread_pointer, kTlsBase) << "thread pointer 0 means the TLS area's start";
    for (std::uint32_t r = 1; r < 13; ++r) {
        EXPECT_EQ(state.r[r], 0u) << r;
    }

    const auto& memory = process->Memory();
    const auto* stack = memory.FindRegion(kStackBase, 0x4005);
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->name, "primary_stack");
    EXPECT_TRUE(stack->writable);
    EXPECT_FALSE(stack->executable);
    const auto* tls = memory.FindRegion(kTlsBase, kTlsSize);
    ASSERT_NE(tls, nullptr);
    EXPECT_EQ(tls->name, "primary_tls");
    EXPECT_TRUE(tls->writable);
    EXPECT_FALSE(tls->executable);
    EXPECT_EQ(process->CurrentThreadId(), 0u);

    // A configured thread pointer is kept.
    auto other = MakeProcess();
    config.thread_pointer = kTlsBase + 0x200;
    ASSERT_TRUE(other->CreatePrimaryThread(config, &error)) << error;
    EXPECT_EQ(other->PrimaryThreadState().thread_pointer, kTlsBase + 0x200);
}

TEST(NativeA32PrimaryThread, RefusesBadConfigurationsAndChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(NativeA32PrimaryThreadConfig&)> change;
        const char* message;
    };
    const Case cases[] = {
        {"entry 0", [](auto& c) { c.entry_address = 0; }, "native A32 entrypoint is not executable"},
        {"entry in data", [](auto& c) { c.entry_address = kDataBase; }, "native A32 entrypoint is not executable"},
        {"entry unmapped", [](auto& c) { c.entry_address = 0x00500000; }, "native A32 entrypoint is not executable"},
        {"stack size 0", [](auto& c) { c.stack_size = 0; }, "native A32 stack or TLS range is invalid"},
        {"stack beyond 2^32",
         [](auto& c) {
             c.stack_base_address = 0xFFFFF000;
             c.stack_size = 0x1001;
         },
         "native A32 stack or TLS range is invalid"},
        {"huge stack size", [](auto& c) { c.stack_size = UINT64_MAX; }, "native A32 stack or TLS range is invalid"},
        {"TLS size 0", [](auto& c) { c.tls_size = 0; }, "native A32 stack or TLS range is invalid"},
        {"TLS beyond 2^32",
         [](auto& c) {
             c.tls_base_address = 0xFFFFFF00;
             c.tls_size = 0x101;
         },
         "native A32 stack or TLS range is invalid"},
        {"overlapping ranges", [](auto& c) { c.tls_base_address = kStackBase + kStackSize - 1; },
         "native A32 stack and TLS ranges overlap"},
        {"TLS containing the stack",
         [](auto& c) {
             c.tls_base_address = kStackBase - 0x100;
             c.tls_size = kStackSize + 0x200;
         },
         "native A32 stack and TLS ranges overlap"},
        {"stack ending at 2^32",
         [](auto& c) {
             c.stack_base_address = 0xFFFFF000;
             c.stack_size = 0x1000;
         },
         "native A32 stack top is not representable"},
        {"stack over mapped data", [](auto& c) { c.stack_base_address = kDataBase; }, "guest memory regions overlap"},
        {"TLS over mapped data", [](auto& c) { c.tls_base_address = kDataBase + 0x100; },
         "guest memory regions overlap"},
    };
    for (const Case& test : cases) {
        auto process = MakeProcess();
        NativeA32PrimaryThreadConfig config = PrimaryConfig();
        test.change(config);
        const std::size_t regions = process->Memory().RegionCount();
        std::string error;
        EXPECT_FALSE(process->CreatePrimaryThread(config, &error)) << test.name;
        EXPECT_EQ(error, test.message) << test.name;
        EXPECT_EQ(process->Memory().RegionCount(), regions) << test.name;
        EXPECT_EQ(process->PrimaryThreadStatus(), kAbsent) << test.name;
        EXPECT_EQ(process->ThreadCount(), 0u) << test.name;
        EXPECT_FALSE(process->CreatePrimaryThread(config, nullptr)) << test.name;
    }
}

TEST(NativeA32PrimaryThread, AcceptsRangesThatTouchAndRefusesASecondPrimary) {
    auto process = MakeProcess();
    NativeA32PrimaryThreadConfig config = PrimaryConfig();
    config.tls_base_address = kStackBase + kStackSize;  // directly behind the stack
    std::string error;
    ASSERT_TRUE(process->CreatePrimaryThread(config, &error)) << error;
    EXPECT_FALSE(process->CreatePrimaryThread(PrimaryConfig(), &error));
    EXPECT_EQ(error, "native A32 primary thread already exists");

    // TLS directly in front of the stack, too.
    auto other = MakeProcess();
    config = PrimaryConfig();
    config.tls_base_address = kStackBase - kTlsSize;
    EXPECT_TRUE(other->CreatePrimaryThread(config, &error)) << error;
}

}  // namespace

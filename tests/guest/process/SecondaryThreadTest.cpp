// Secondary guest threads: registers, thread-local storage entries and growth of the TLS area.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/guest/process/support/ProcessFixture.h"

namespace {

using namespace WexorNativeGame;
using namespace process_fixture;

constexpr std::uint8_t kReady = static_cast<std::uint8_t>(NativeA32ThreadStatus::Ready);

// TLS entries are 512 bytes each and thread 0 takes the first, so the default area of 0x1000 bytes
// has room for seven secondary threads.
std::unique_ptr<NativeA32Process> ProcessWithPrimary(std::uint64_t tls_size = kTlsSize) {
    auto process = MakeProcess();
    NativeA32PrimaryThreadConfig config = PrimaryConfig();
    config.tls_size = tls_size;
    std::string error;
    EXPECT_TRUE(process->CreatePrimaryThread(config, &error)) << error;
    return process;
}

TEST(NativeA32SecondaryThread, NeedsThePrimaryThread) {
    auto process = MakeProcess();
    std::string error;
    EXPECT_FALSE(process->CreateThread(ThreadConfig(0x20), &error).has_value());
    EXPECT_EQ(error, "native A32 primary thread does not exist");
}

TEST(NativeA32SecondaryThread, SetsUpRegistersAndTakesTheNextTlsEntry) {
    auto process = ProcessWithPrimary();
    // Dirty the entry the thread will take: creation clears it.
    const std::vector<std::uint8_t> dirt(512, 0xCC);
    // Thread 1 will get the second entry, at kTlsBase + 512. This write has to follow the creation
    // of the primary thread, which brings the TLS area with it.
    ASSERT_TRUE(process->Memory().WriteBytes(kTlsBase + 512, dirt));

    NativeA32ThreadConfig config = ThreadConfig(0x20);
    config.stack_top = kDataBase + 0x1007;  // rounded down to 8 bytes
    std::string error;
    const auto id = process->CreateThread(config, &error);
    ASSERT_TRUE(id.has_value()) << error;
    EXPECT_EQ(*id, 1u);
    EXPECT_EQ(process->ThreadCount(), 2u);
    EXPECT_EQ(process->ThreadStatus(1), kReady);
    EXPECT_EQ(process->ThreadPriority(1), 0x20u);
    EXPECT_EQ(process->ThreadEntryAddress(1), kCodeBase + 0x40);
    EXPECT_EQ(process->ThreadArgument(1), 0xA0u + 0x20u);

    const auto* state = process->ThreadState(1);
    ASSERT_NE(state, nullptr);
    // The argument arrives in r0. ThreadConfig derives it from the priority: 0xA0 + 0x20 is 0xC0.
    EXPECT_EQ(state->r[0], 0xA0u + 0x20u);
    // 0x1007 with its low three bits cleared is 0x1000.
    EXPECT_EQ(state->r[13], kDataBase + 0x1000);
    EXPECT_EQ(state->r[15], kCodeBase + 0x40);
    EXPECT_EQ(state->cpsr, 0x10u);
    EXPECT_EQ(state->thread_pointer, kTlsBase + 512);
    // Filled with 0xFF first, so a read that left the buffer alone could not pass for a cleared
    // entry.
    std::vector<std::uint8_t> entry(512, 0xFF);
    ASSERT_TRUE(process->Memory().ReadBytes(kTlsBase + 512, entry));
    EXPECT_EQ(entry, std::vector<std::uint8_t>(512, 0));

    // Queries for an id that does not exist answer with null, 0 or an empty optional instead of
    // failing.
    EXPECT_EQ(process->ThreadState(2), nullptr);
    EXPECT_EQ(process->ThreadStatus(2), 0u);
    EXPECT_FALSE(process->ThreadPriority(2).has_value());
}

// The entry must lie in executable memory, and the 8 bytes below the rounded stack top must be
// writable. A top of 7 rounds down to 0 and has nothing below it. kDataBase + 4 rounds down to
// kDataBase, so the bytes below it fall outside the data region.
TEST(NativeA32SecondaryThread, RefusesBadEntriesAndStacks) {
    struct Case {
        const char* name;
        std::uint32_t entry;
        std::uint32_t stack_top;
        const char* message;
    };
    const Case cases[] = {
        {"entry 0", 0, kDataBase + 0x100, "native A32 thread entrypoint is not executable"},
        {"entry in data", kDataBase, kDataBase + 0x100, "native A32 thread entrypoint is not executable"},
        {"stack top below 8", kCodeBase, 7, "native A32 thread stack top is not writable"},
        {"stack in code", kCodeBase, kCodeBase + 0x100, "native A32 thread stack top is not writable"},
        {"stack top at the data start", kCodeBase, kDataBase + 4, "native A32 thread stack top is not writable"},
        {"stack unmapped", kCodeBase, 0x00600000, "native A32 thread stack top is not writable"},
    };
    for (const Case& test : cases) {
        // Each case gets a new process, so the thread count of 1 afterwards shows that this
        // refusal added no thread.
        auto process = ProcessWithPrimary();
        NativeA32ThreadConfig config = ThreadConfig(0x20);
        config.entry_address = test.entry;
        config.stack_top = test.stack_top;
        std::string error;
        EXPECT_FALSE(process->CreateThread(config, &error).has_value()) << test.name;
        EXPECT_EQ(error, test.message) << test.name;
        EXPECT_EQ(process->ThreadCount(), 1u) << test.name;
    }
    // The lowest stack top that leaves 8 writable bytes.
    auto process = ProcessWithPrimary();
    NativeA32ThreadConfig config = ThreadConfig(0x20);
    // The 8 bytes from kDataBase to kDataBase + 7 are just enough.
    config.stack_top = kDataBase + 8;
    EXPECT_TRUE(process->CreateThread(config).has_value());
}

TEST(NativeA32SecondaryThread, GrowsTheTlsAreaByAPageWhenItIsFull) {
    auto process = ProcessWithPrimary(0x1000);
    std::string error;
    // An area of 0x1000 bytes holds 0x1000 / 512 = 8 entries. Thread 0 has the first, so threads 1
    // to 7 fill it without any new mapping.
    for (std::uint32_t i = 1; i <= 7; ++i) {
        const auto id = process->CreateThread(ThreadConfig(0x20), &error);
        ASSERT_TRUE(id.has_value()) << error;
        EXPECT_EQ(process->ThreadState(*id)->thread_pointer, kTlsBase + 512 * i);
    }
    // Counted once the area is full, so later differences come from growth alone.
    const std::size_t regions = process->Memory().RegionCount();
    EXPECT_EQ(process->Memory().FindRegion(kTlsBase + 0x1000, 1), nullptr);

    const auto eighth = process->CreateThread(ThreadConfig(0x20), &error);
    ASSERT_TRUE(eighth.has_value()) << error;
    EXPECT_EQ(*eighth, 8u);
    // Entry 8 starts at 8 * 512 = 0x1000, so the new page continues the area directly and thread
    // pointers stay evenly spaced.
    EXPECT_EQ(process->ThreadState(8)->thread_pointer, kTlsBase + 0x1000);
    EXPECT_EQ(process->Memory().RegionCount(), regions + 1);
    const auto* page = process->Memory().FindRegion(kTlsBase + 0x1000, 0x1000);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->name, "thread_tls");
    EXPECT_EQ(page->base_address, kTlsBase + 0x1000);
    EXPECT_TRUE(page->writable);
    EXPECT_FALSE(page->executable);

    // The new page holds eight entries (threads 8 to 15) before the next one is mapped.
    for (std::uint32_t i = 9; i <= 15; ++i) {
        ASSERT_TRUE(process->CreateThread(ThreadConfig(0x20), &error).has_value()) << error;
    }
    EXPECT_EQ(process->Memory().RegionCount(), regions + 1);
    ASSERT_TRUE(process->CreateThread(ThreadConfig(0x20), &error).has_value()) << error;
    // Thread 16 needs offset 16 * 512 = 0x2000, the start of a third page, and this adds the
    // second extra region.
    EXPECT_EQ(process->ThreadState(16)->thread_pointer, kTlsBase + 0x2000);
    EXPECT_EQ(process->Memory().RegionCount(), regions + 2);
}

TEST(NativeA32SecondaryThread, CannotGrowTheTlsAreaAgainstItsRules) {
    std::string error;
    // Not a page multiple: six entries fit in 4000 bytes after thread 0's, then no room is left.
    auto uneven = ProcessWithPrimary(4000);
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(uneven->CreateThread(ThreadConfig(0x20), &error).has_value()) << error;
    }
    const std::size_t regions = uneven->Memory().RegionCount();
    // 4000 bytes hold seven whole entries, 3584 bytes, and the remaining 416 are too few for
    // another. The area ends off a page boundary, so no page is added behind it.
    EXPECT_FALSE(uneven->CreateThread(ThreadConfig(0x20), &error).has_value());
    EXPECT_EQ(error, "native A32 process cannot allocate another TLS page");
    // Seven is thread 0 plus the six created above. The failed call leaves both the threads and
    // the memory regions as they were.
    EXPECT_EQ(uneven->ThreadCount(), 7u);
    EXPECT_EQ(uneven->Memory().RegionCount(), regions);

    // The page behind the area is taken by another region: the mapping's own message is replaced.
    auto blocked = MakeProcess();
    NativeA32MemoryRegionConfig behind;
    behind.name = "behind";
    behind.base_address = kTlsBase + 0x1000;
    // Sixteen bytes at the start of the next page are enough to block it, since the growth needs
    // the whole page.
    behind.size = 0x10;
    ASSERT_TRUE(blocked->MapRegion(behind, &error)) << error;
    ASSERT_TRUE(blocked->CreatePrimaryThread(PrimaryConfig(), &error)) << error;
    // Seven secondary threads use up the first page, so the next one is the first to need the
    // blocked page.
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(blocked->CreateThread(ThreadConfig(0x20), &error).has_value()) << error;
    }
    EXPECT_FALSE(blocked->CreateThread(ThreadConfig(0x20), &error).has_value());
    EXPECT_EQ(error, "native A32 process cannot allocate another TLS page");

    // An area ending at the top page of the address space cannot grow past it.
    auto top = MakeProcess();
    NativeA32PrimaryThreadConfig config = PrimaryConfig();
    // 0xFFFFE000 + 0x2000 is exactly 2^32, so the end of the area no longer fits in 32 bits. The
    // two pages hold 16 entries: thread 0 and the 15 created below.
    config.tls_base_address = 0xFFFFE000;
    config.tls_size = 0x2000;
    ASSERT_TRUE(top->CreatePrimaryThread(config, &error)) << error;
    for (int i = 0; i < 15; ++i) {
        ASSERT_TRUE(top->CreateThread(ThreadConfig(0x20), &error).has_value()) << error;
    }
    // 15 * 512 is 0x1E00, which puts the last entry at 0xFFFFFE00, the final 512 bytes of the
    // address space.
    EXPECT_EQ(top->ThreadState(15)->thread_pointer, 0xFFFFFE00u);
    EXPECT_FALSE(top->CreateThread(ThreadConfig(0x20), &error).has_value());
    EXPECT_EQ(error, "native A32 process cannot allocate another TLS page");
}

}  // namespace

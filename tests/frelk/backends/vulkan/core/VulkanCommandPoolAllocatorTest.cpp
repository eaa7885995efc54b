/*
 * Exercises a command pool allocator purely through the Vulkan allocation callbacks it hands out,
 * as a driver would. Each test takes the callbacks of a fresh allocator, wraps them in Driver, and
 * judges the results by pointer alignment and by the bytes behind the pointers. Fill writes a
 * pattern derived from a seed and Holds recomputes it later, so overlapping blocks or bytes lost
 * in a move show up as a mismatch. Blocks are held together, resized, refused and freed in
 * shuffled order to cover the different paths through the callbacks.
 */
#include "frelk/backends/vulkan/core/VulkanCommandPoolAllocator.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace Frelk {
namespace {

// The driver's view: everything goes through the callbacks the pool is created with.
struct Driver {
    // Held by reference, so the structure behind Callbacks() must outlive the Driver; each test
    // therefore declares its allocator first.
    const VkAllocationCallbacks& callbacks;

    void* Allocate(std::size_t size, std::size_t alignment) const {
        return callbacks.pfnAllocation(callbacks.pUserData, size, alignment, VK_SYSTEM_ALLOCATION_SCOPE_OBJECT);
    }
    // Vulkan requires the alignment here to equal the one the original block was allocated with,
    // so the tests pass the same value to both calls.
    void* Reallocate(void* original, std::size_t size, std::size_t alignment) const {
        return callbacks.pfnReallocation(callbacks.pUserData, original, size, alignment,
                                         VK_SYSTEM_ALLOCATION_SCOPE_OBJECT);
    }
    void Free(void* memory) const { callbacks.pfnFree(callbacks.pUserData, memory); }
};

bool Aligned(const void* memory, std::size_t alignment) {
    return reinterpret_cast<std::uintptr_t>(memory) % alignment == 0;
}

// Byte i becomes seed + 31 * i modulo 256, so seed 7 gives 7, 38, 69 and so on. Because 31 is odd,
// the pattern repeats only after 256 bytes, and two different seeds differ at every index. Size 0
// writes nothing.
void Fill(void* memory, std::size_t size, std::uint8_t seed) {
    auto* bytes = static_cast<std::uint8_t*>(memory);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + i * 31);
    }
}

// Must use the same formula as Fill. A size of 0 holds trivially, without reading memory.
bool Holds(const void* memory, std::size_t size, std::uint8_t seed) {
    const auto* bytes = static_cast<const std::uint8_t*>(memory);
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != static_cast<std::uint8_t>(seed + i * 31)) {
            return false;
        }
    }
    return true;
}

// Many sizes sit on or next to a power of two, such as 15, 16, 17 and 255, 256, where rounding
// mistakes show. Size 0 is included and must still give a block that can be freed.
constexpr std::size_t kSizes[] = {0,  1,   7,   8,   15,  16,  17,  24,   40,   63,
                                  64, 100, 120, 128, 200, 255, 256, 1000, 4096, 70000};
constexpr std::size_t kAlignments[] = {1, 2, 4, 8, 16, 32, 64, 128, 256};

TEST(VulkanCommandPoolAllocatorTest, EveryBlockIsAlignedWritableAndApartFromTheOthers) {
    VulkanCommandPoolAllocator allocator;
    const Driver driver{*allocator.Callbacks()};
    struct Block {
        std::uint8_t* memory;
        std::size_t size;
        std::uint8_t seed;
    };
    // All blocks stay allocated until every one has been written; freeing earlier would hide an
    // overlap.
    std::vector<Block> blocks;
    std::uint8_t seed = 0;
    for (const std::size_t alignment : kAlignments) {
        for (const std::size_t size : kSizes) {
            void* const memory = driver.Allocate(size, alignment);
            ASSERT_NE(memory, nullptr) << size << " at " << alignment;
            EXPECT_TRUE(Aligned(memory, alignment)) << size << " at " << alignment;
            // 9 alignments times 20 sizes make 180 blocks, so the seeds run from 1 to 180 without
            // wrapping and no two blocks share a pattern.
            Fill(memory, size, ++seed);
            blocks.push_back({static_cast<std::uint8_t*>(memory), size, seed});
        }
    }
    // Each block still holds what was written into it, so none overlaps another or its bookkeeping.
    for (const Block& block : blocks) {
        EXPECT_TRUE(Holds(block.memory, block.size, block.seed)) << block.size;
    }
    for (const Block& block : blocks) {
        driver.Free(block.memory);
    }
}

TEST(VulkanCommandPoolAllocatorTest, ReallocationKeepsTheContentsUpToTheSmallerSize) {
    VulkanCommandPoolAllocator allocator;
    const Driver driver{*allocator.Callbacks()};
    struct Case {
        std::size_t from;
        std::size_t to;
        std::size_t alignment;
    };
    // The pairs grow, shrink and keep the size, from a single extra byte (256 to 257) to large
    // jumps both ways (17 and 70000).
    const Case cases[] = {
        {8, 64, 8},     {64, 8, 8},     {1, 1, 1},       {100, 120, 16},  {120, 4096, 32},
        {4096, 24, 64}, {24, 256, 256}, {256, 257, 128}, {70000, 17, 16}, {17, 70000, 256},
    };
    for (const Case& c : cases) {
        void* const original = driver.Allocate(c.from, c.alignment);
        ASSERT_NE(original, nullptr);
        Fill(original, c.from, 7);
        void* const grown = driver.Reallocate(original, c.to, c.alignment);
        ASSERT_NE(grown, nullptr) << c.from << " to " << c.to;
        EXPECT_TRUE(Aligned(grown, c.alignment)) << c.from << " to " << c.to;
        // Only the common prefix is defined: for 100 to 120 the first 100 bytes must survive,
        // while the last 20 may hold anything.
        EXPECT_TRUE(Holds(grown, std::min(c.from, c.to), 7)) << c.from << " to " << c.to;
        Fill(grown, c.to, 9);  // all of the new size is the caller's
        EXPECT_TRUE(Holds(grown, c.to, 9));
        // Only the new pointer is freed, since a successful reallocation has already given up the
        // original.
        driver.Free(grown);
    }
}

TEST(VulkanCommandPoolAllocatorTest, NullAndZeroFollowTheCallbackRules) {
    VulkanCommandPoolAllocator allocator;
    const Driver driver{*allocator.Callbacks()};
    driver.Free(nullptr);  // ignored
    // A null original allocates.
    void* const fresh = driver.Reallocate(nullptr, 48, 16);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(Aligned(fresh, 16));
    Fill(fresh, 48, 3);
    // Size 0 frees and gives null.
    EXPECT_EQ(driver.Reallocate(fresh, 0, 16), nullptr);
}

TEST(VulkanCommandPoolAllocatorTest, ImpossibleRequestsGiveNullInsteadOfThrowing) {
    VulkanCommandPoolAllocator allocator;
    const Driver driver{*allocator.Callbacks()};
    // Sizes this close to the limit wrap once padding or bookkeeping is added: SIZE_MAX - 8 plus
    // 16 comes out as 7, which would look like a tiny request.
    EXPECT_EQ(driver.Allocate(SIZE_MAX, 8), nullptr);
    EXPECT_EQ(driver.Allocate(SIZE_MAX - 8, 16), nullptr);
    EXPECT_EQ(driver.Allocate(16, 24), nullptr);  // not a power of two
    void* const kept = driver.Allocate(32, 8);
    ASSERT_NE(kept, nullptr);
    Fill(kept, 32, 5);
    // A failed reallocation leaves the original as it was.
    EXPECT_EQ(driver.Reallocate(kept, SIZE_MAX, 8), nullptr);
    EXPECT_TRUE(Holds(kept, 32, 5));
    driver.Free(kept);
}

TEST(VulkanCommandPoolAllocatorTest, ManyBlocksFreedOutOfOrderAreReusedIntact) {
    VulkanCommandPoolAllocator allocator;
    const Driver driver{*allocator.Callbacks()};
    std::mt19937 random(302);
    struct Block {
        void* memory;
        std::size_t size;
        std::uint8_t seed;
    };
    std::vector<Block> live;
    // Rounds like a command buffer's: many small records, then all of them given back in some order.
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 2000; ++i) {
            const std::size_t size = 1 + random() % 300;
            // The shift is 0 to 8, which gives alignments from 1 to 256, the same range as
            // kAlignments.
            const std::size_t alignment = std::size_t{1} << (random() % 9);
            void* const memory = driver.Allocate(size, alignment);
            ASSERT_NE(memory, nullptr);
            ASSERT_TRUE(Aligned(memory, alignment));
            const auto seed = static_cast<std::uint8_t>(random());
            Fill(memory, size, seed);
            live.push_back({memory, size, seed});
        }
        std::shuffle(live.begin(), live.end(), random);
        // Half go now, the rest after the next round's allocations, so freed blocks are reused while
        // others are still held.
        const std::size_t keep = round % 2 == 0 ? live.size() / 2 : 0;
        // Takes blocks from the back of the shuffled list. Round 0 stops with 1000 of its 2000
        // blocks left; round 1 adds 2000 to those and releases all 3000.
        while (live.size() > keep) {
            const Block block = live.back();
            live.pop_back();
            // Checked just before the release, so a block held over from the previous round also
            // proves that this round's allocations did not write into it.
            ASSERT_TRUE(Holds(block.memory, block.size, block.seed)) << "round " << round;
            driver.Free(block.memory);
        }
    }
    for (const Block& block : live) {
        EXPECT_TRUE(Holds(block.memory, block.size, block.seed));
        driver.Free(block.memory);
    }
}

}  // namespace
}  // namespace Frelk

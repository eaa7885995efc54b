// Registry lookups of blocks and functions, with a per-thread direct-mapped cache of block answers.

#include "runtime/guest/module/Registry.h"

#include <algorithm>
#include <array>
#include <memory>

namespace wexor::recomp::a32 {
namespace {

// Finds the block that starts at a PC with two binary searches, first over the address ranges and
// then over the chosen range's blocks, and keeps the answer in a cache slot picked by the PC. A
// slot answers only if range array, count and PC all match, so several registries can share one
// thread's cache. The key holds the array's address, not its contents, so the tables must stay
// unchanged. Function lookups search their own table and bypass the cache.
struct BlockCacheEntry {
    const BlockRange* ranges = nullptr;
    std::uint32_t range_count = 0;
    std::uint32_t pc = 0;
    const Block* block = nullptr;
    // Needed because a null block is itself a cacheable answer.
    bool valid = false;
};

// Must stay a power of two: the slot mask is this count minus one.
constexpr std::size_t kBlockCacheEntries = 16384;

// Direct-mapped by bits 2..15 of the PC; allocated per thread on first use so idle threads pay nothing.
BlockCacheEntry& CacheEntryFor(std::uint32_t pc) {
    thread_local std::unique_ptr<std::array<BlockCacheEntry, kBlockCacheEntries>> cache;
    if (!cache) {
        cache = std::make_unique<std::array<BlockCacheEntry, kBlockCacheEntries>>();
    }
    // PCs 64 KiB apart share a slot: 0x8000 and 0x18000 both give 0x2000, and the later one evicts
    // the earlier.
    return (*cache)[(pc >> 2) & (kBlockCacheEntries - 1)];
}

}  // namespace

const Block* FindBlock(const Registry& registry, std::uint32_t pc) {
    if (registry.ranges == nullptr || registry.range_count == 0) {
        return nullptr;
    }
    BlockCacheEntry& entry = CacheEntryFor(pc);
    if (entry.valid && entry.ranges == registry.ranges && entry.range_count == registry.range_count && entry.pc == pc) {
        return entry.block;
    }

    const BlockRange* first = registry.ranges;
    const BlockRange* last = registry.ranges + registry.range_count;
    // The first range starting above pc, so the one before it is the only candidate.
    const BlockRange* after = std::upper_bound(
        first, last, pc, [](std::uint32_t value, const BlockRange& range) { return value < range.first_pc; });
    if (after == first) {
        return nullptr;
    }
    const BlockRange& range = *(after - 1);
    if (pc < range.first_pc || pc > range.last_pc || range.blocks == nullptr || range.block_count == 0) {
        return nullptr;
    }

    const Block* blocks_end = range.blocks + range.block_count;
    const Block* candidate = std::lower_bound(
        range.blocks, blocks_end, pc, [](const Block& block, std::uint32_t value) { return block.start_pc < value; });
    // Only an exact start counts: with a block at 0x1000, PC 0x1004 inside it gives null.
    const Block* found = (candidate != blocks_end && candidate->start_pc == pc) ? candidate : nullptr;

    entry.ranges = registry.ranges;
    entry.range_count = registry.range_count;
    entry.pc = pc;
    entry.block = found;
    entry.valid = true;
    return found;
}

const FunctionRange* FindFunction(const Registry& registry, std::uint32_t pc) {
    if (registry.functions == nullptr || registry.function_count == 0) {
        return nullptr;
    }
    const FunctionRange* first = registry.functions;
    const FunctionRange* last = registry.functions + registry.function_count;
    const FunctionRange* after = std::upper_bound(
        first, last, pc, [](std::uint32_t value, const FunctionRange& range) { return value < range.start; });
    // Ranges may overlap: walk back from the last one starting at or below pc.
    for (const FunctionRange* it = after; it != first;) {
        --it;
        // With ranges 0x100-0x400 and 0x200-0x240, PC 0x300 fails the second and is found in the
        // first.
        if (it->start <= pc && pc < it->end) {
            return it;
        }
    }
    return nullptr;
}

}  // namespace wexor::recomp::a32

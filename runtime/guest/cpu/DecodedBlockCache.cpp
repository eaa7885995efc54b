// The per-thread cache of decoded blocks.

#include "runtime/guest/cpu/DecodedBlockCache.h"

#include <cstring>

namespace wexor::recomp::a32 {
namespace {

// Past this many blocks the cache starts again (only between outermost runs, when no entry is in use).
constexpr std::size_t kMaxEntries = 1u << 16;

bool SameOperations(const DecodedBlockCache::Entry& entry, const Block& block) {
    return entry.shape.start_pc == block.start_pc && entry.shape.ops == block.ops &&
           entry.shape.op_count == block.op_count &&
           (block.op_count == 0 ||
            std::memcmp(entry.operations.data(), block.ops, sizeof(PackedOp) * block.op_count) == 0);
}

}  // namespace

DecodedBlockCache& DecodedBlockCache::ForThisThread() {
    thread_local DecodedBlockCache cache;
    return cache;
}

std::uint64_t DecodedBlockCache::BeginRun() {
    if (depth_ == 0 && entries_.size() + operation_entries_.size() > kMaxEntries) {
        entries_.clear();
        operation_entries_.clear();
        recent_operations_.fill(nullptr);
    }
    ++depth_;
    return ++last_run_;
}

void DecodedBlockCache::EndRun() {
    --depth_;
}

DecodedBlockCache::Entry& DecodedBlockCache::Find(const Block& block, std::uint64_t run) {
    return Refresh(entries_[&block], block, &block, run);
}

DecodedBlockCache::Entry& DecodedBlockCache::FindOperations(const Block& block, std::uint64_t run) {
    // The same operations may be handed over with another start or length, even within one run.
    const auto same_shape = [&](const Entry& entry) {
        return entry.checked_run == run && entry.shape.ops == block.ops && entry.shape.start_pc == block.start_pc &&
               entry.shape.op_count == block.op_count;
    };
    Entry*& recent = recent_operations_[(reinterpret_cast<std::uintptr_t>(block.ops) >> 3) % kRecentSlots];
    if (recent != nullptr && same_shape(*recent)) {
        return *recent;
    }
    std::unique_ptr<Entry>& slot = operation_entries_[block.ops];
    if (slot != nullptr && slot->checked_run == run && !same_shape(*slot)) {
        slot->checked_run = 0;  // checked for another shape: decoded again below
    }
    recent = &Refresh(slot, block, nullptr, run);
    return *recent;
}

DecodedBlockCache::Entry& DecodedBlockCache::Refresh(std::unique_ptr<Entry>& slot, const Block& block,
                                                     const Block* source, std::uint64_t run) {
    if (slot == nullptr) {
        slot = std::make_unique<Entry>();
    } else if (slot->checked_run == run) {
        return *slot;
    } else if (SameOperations(*slot, block)) {
        slot->checked_run = run;
        return *slot;
    }
    Entry& entry = *slot;
    entry.source = source;
    entry.shape = block;
    entry.operations.assign(block.ops, block.ops + block.op_count);
    entry.decoded = DecodeBlock(block);
    entry.checked_run = run;
    entry.links[0] = Link{};
    entry.links[1] = Link{};
    return entry;
}

void DecodedBlockCache::Remember(Entry& from, std::uint32_t pc, std::uint64_t run, Entry& to) {
    from.links[from.next_link] = Link{pc, run, &to};
    from.next_link ^= 1u;
}

}  // namespace wexor::recomp::a32

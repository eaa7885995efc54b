#pragma once

// The decoded form of each block a thread has run, kept per thread and keyed by the registry's block
// (or, for blocks handed over as bare operations, by their operations). A registry is read-only for its
// whole life but a later one may reuse the same addresses, so an entry is checked against its block's
// operations once in every run before it serves. Links from one
// entry to the entry of a block it went on to let a run skip the registry lookup; they hold only within
// the run that made them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "runtime/guest/cpu/DecodedBlock.h"

namespace wexor::recomp::a32 {

class DecodedBlockCache {
public:
    struct Entry;
    struct Link {
        std::uint32_t pc = 0;
        std::uint64_t run = 0;
        Entry* entry = nullptr;
    };
    struct Entry {
        const Block* source = nullptr;
        Block shape{};                     // the block as decoded
        std::vector<PackedOp> operations;  // a copy of its operations, for the check
        DecodedBlock decoded;
        std::uint64_t checked_run = 0;
        Link links[2];
        std::uint8_t next_link = 0;
    };

    // The calling thread's cache.
    static DecodedBlockCache& ForThisThread();

    // A run lasts one Dispatch call (or one call of a title module's code); runs may nest (a callback that
    // dispatches again).
    std::uint64_t BeginRun();
    void EndRun();

    // One run of the calling thread's cache, ended however its scope is left.
    class Run {
    public:
        Run() : cache_(ForThisThread()), id_(cache_.BeginRun()) {}
        ~Run() { cache_.EndRun(); }
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;

        DecodedBlockCache& Cache() const { return cache_; }
        std::uint64_t Id() const { return id_; }

    private:
        DecodedBlockCache& cache_;
        std::uint64_t id_;
    };

    // The innermost run in progress on this cache, or 0.
    std::uint64_t CurrentRun() const { return depth_ != 0 ? last_run_ : 0; }

    // The decoded entry of `block` (whose ops are present), decoding it when absent or changed.
    Entry& Find(const Block& block, std::uint64_t run);
    // The same for a block known only by its operations (non-null); its entry has no source.
    Entry& FindOperations(const Block& block, std::uint64_t run);

    // The entry `from` went on to at pc in this run, or null.
    static Entry* Successor(const Entry& from, std::uint32_t pc, std::uint64_t run) {
        for (const Link& link : from.links) {
            if (link.run == run && link.pc == pc) {
                return link.entry;
            }
        }
        return nullptr;
    }
    static void Remember(Entry& from, std::uint32_t pc, std::uint64_t run, Entry& to);

private:
    Entry& Refresh(std::unique_ptr<Entry>& slot, const Block& block, const Block* source, std::uint64_t run);

    std::unordered_map<const Block*, std::unique_ptr<Entry>> entries_;
    std::unordered_map<const PackedOp*, std::unique_ptr<Entry>> operation_entries_;
    // The entries last found by their operations, by address: most lookups end here, without hashing.
    static constexpr std::size_t kRecentSlots = 1024;
    std::array<Entry*, kRecentSlots> recent_operations_{};
    std::uint64_t last_run_ = 0;
    std::uint32_t depth_ = 0;
};

}  // namespace wexor::recomp::a32

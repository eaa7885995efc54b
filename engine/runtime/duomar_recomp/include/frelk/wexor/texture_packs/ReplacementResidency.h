#pragma once
// The replacement bytes a renderer holds on the GPU, in total and per pack hash, kept up to date where
// records enter and leave its texture cache and its retired lists. An admission attempt may repeat at
// every lookup while the budget refuses, so it reads these sums instead of walking a cache of thousands
// of entries; the per-hash tally gives the interface textures' share from the interface list alone,
// whatever list the front end publishes at the time.
//
// All arithmetic is unsigned 64-bit, as the walk over the records sums, so both give the same figures.
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace SolvaneFrontend {

class ReplacementResidency {
public:
    void Add(std::uint64_t hash, std::uint64_t bytes) {
        if (bytes == 0) {
            return;
        }
        total_ += bytes;
        byHash_[hash] += bytes;
    }

    // Takes back what an Add of the same hash and bytes gave.
    void Remove(std::uint64_t hash, std::uint64_t bytes) {
        if (bytes == 0) {
            return;
        }
        total_ -= bytes;
        const auto found = byHash_.find(hash);
        if (found != byHash_.end() && (found->second -= bytes) == 0) {
            byHash_.erase(found);
        }
    }

    void Clear() {
        total_ = 0;
        byHash_.clear();
    }

    std::uint64_t Total() const { return total_; }

    std::uint64_t BytesOf(std::uint64_t hash) const {
        const auto found = byHash_.find(hash);
        return found == byHash_.end() ? 0 : found->second;
    }

    // The total less the bytes of the given hashes, which are sorted; a hash listed twice counts once.
    std::uint64_t BytesOutside(const std::vector<std::uint64_t>& sortedHashes) const {
        std::uint64_t outside = total_;
        for (std::size_t i = 0; i < sortedHashes.size(); ++i) {
            if (i == 0 || sortedHashes[i] != sortedHashes[i - 1]) {
                outside -= BytesOf(sortedHashes[i]);
            }
        }
        return outside;
    }

private:
    std::uint64_t total_ = 0;
    std::unordered_map<std::uint64_t, std::uint64_t> byHash_;
};

}  // namespace SolvaneFrontend

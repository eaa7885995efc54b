#pragma once
// Whether one more texture-pack replacement may go on the GPU now. Replacement images are often far larger
// than the guest textures they replace, so every replacement must leave 128 MiB of system memory free
// beyond itself and fit the process-wide replacement budget, and ordinary replacements must leave the last
// 64 MiB of that budget to interface (HUD and menu) textures. Retired records still hold their GPU memory
// until their frame slot's fence has passed, so they count as resident.
//
// Templates over the renderer's texture cache (an ordered map of key to record) and its frame-slot
// resources (a range of records each holding `deferredTextures`); a record needs `width`, `height`,
// `isReplacement` and `replacementHash`. The interface list is copied once per call, so a call over a
// large cache takes the interface mutex once. The renderer itself asks the form over a
// ReplacementResidency, which gives the walk's answers without the walk.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "frelk/wexor/texture_packs/ReplacementResidency.h"
#include "frelk/wexor/texture_packs/TextureBudget.h"

namespace SolvaneFrontend {

inline constexpr std::uint64_t kReplacementFreeMemory = std::uint64_t{128} << 20;
inline constexpr std::uint64_t kInterfaceTextureReserve = std::uint64_t{64} << 20;
// Replacement and material texels a frame uploads at most, beyond its first replacement.
inline constexpr std::uint64_t kReplacementUploadsPerFrame = std::uint64_t{32} << 20;

// Whether an image of `bytes` must wait for the next frame after `uploadedThisFrame` bytes: large
// replacements arriving together would stall one frame on their uploads, but a frame always takes its
// first one, whatever its size, so no image waits forever.
inline bool ReplacementWaitsForNextFrame(std::uint64_t uploadedThisFrame, std::uint64_t bytes) {
    return uploadedThisFrame != 0 && (uploadedThisFrame >= kReplacementUploadsPerFrame ||
                                      bytes > kReplacementUploadsPerFrame - uploadedThisFrame);
}

// The bytes a replacement record holds on the GPU: one RGBA8 level.
template <typename Record>
std::uint64_t ReplacementRecordBytes(const Record& record) {
    return record.isReplacement ? std::uint64_t{record.width} * record.height * 4 : 0;
}

// The sum of width x height x 4 over the cache entries the predicate counts.
template <typename Cache, typename Predicate>
std::uint64_t CacheBytes(const Cache& cache, Predicate counts) {
    std::uint64_t total = 0;
    for (const auto& entry : cache) {
        if (counts(entry.second)) {
            total += std::uint64_t{entry.second.width} * entry.second.height * 4;
        }
    }
    return total;
}

// Whether `bytes` more leave 128 MiB of the last figure of available memory free.
inline bool LeavesReplacementFreeMemory(const TextureBudgetState& state, std::uint64_t bytes) {
    const std::uint64_t available = state.available.load();
    return available >= kReplacementFreeMemory && bytes <= available - kReplacementFreeMemory;
}

// The budget's rule over the residency sums: `resident` is every replacement byte held, `ordinary()` gives
// those whose pack hash is no interface one (asked only when the candidate is not an interface texture).
template <typename Ordinary>
bool FitsReplacementShares(const TextureBudgetState& state, std::uint64_t resident, Ordinary ordinary, bool interface,
                           std::uint64_t bytes) {
    const std::uint64_t cap = state.gpuBudget.load();
    if (cap < bytes || resident > cap - bytes) {
        return false;
    }
    if (interface) {
        return true;
    }
    return cap >= kInterfaceTextureReserve + bytes && ordinary() <= cap - kInterfaceTextureReserve - bytes;
}

// Whether a replacement of `bytes` bytes with pack hash `hash` fits: 128 MiB of available memory beyond
// it, the replacement budget for everything resident, and, unless it is an interface texture, the budget
// less the interface reserve for the ordinary replacements. This form walks the cache and the retired
// lists; the renderer keeps the same sums as it goes and asks the form below.
template <typename Cache, typename FrameResources>
bool FitsReplacementBudget(const Cache& cache, const FrameResources& frameResources, std::uint64_t bytes,
                           std::uint64_t hash) {
    TextureBudgetState& state = TextureBudgetConfiguration();
    if (!LeavesReplacementFreeMemory(state, bytes)) {
        return false;
    }
    const std::vector<std::uint64_t> interfaceHashes = SortedInterfaceTextureHashes();
    const auto isInterface = [&](std::uint64_t candidate) {
        return std::binary_search(interfaceHashes.begin(), interfaceHashes.end(), candidate);
    };
    // One walk of the cache and the retired lists gives both sums: every replacement for the cap, the
    // ordinary ones (what CacheBytes counts with the not-interface predicate) for the reserve.
    std::uint64_t resident = 0;
    std::uint64_t ordinary = 0;
    const auto count = [&](const auto& record) {
        const std::uint64_t held = ReplacementRecordBytes(record);
        if (held != 0) {
            resident += held;
            ordinary += isInterface(record.replacementHash) ? 0 : held;
        }
    };
    for (const auto& entry : cache) {
        count(entry.second);
    }
    for (const auto& slot : frameResources) {
        for (const auto& record : slot.deferredTextures) {
            count(record);
        }
    }
    return FitsReplacementShares(
        state, resident, [&] { return ordinary; }, isInterface(hash), bytes);
}

// The same answer from sums kept as records come and go: the cost is one search per interface hash,
// whatever the size of the cache.
inline bool FitsReplacementBudget(const ReplacementResidency& residency, std::uint64_t bytes, std::uint64_t hash) {
    TextureBudgetState& state = TextureBudgetConfiguration();
    if (!LeavesReplacementFreeMemory(state, bytes)) {
        return false;
    }
    const std::vector<std::uint64_t> interfaceHashes = SortedInterfaceTextureHashes();
    const bool interface = std::binary_search(interfaceHashes.begin(), interfaceHashes.end(), hash);
    return FitsReplacementShares(
        state, residency.Total(), [&] { return residency.BytesOutside(interfaceHashes); }, interface, bytes);
}

}  // namespace SolvaneFrontend

/*
 * Sets the memory limits for textures and chooses which ones to evict when they are exceeded. A
 * memory snapshot can lower the shared atomic budgets, EffectiveTextureBudget narrows the GPU
 * budget once a replacement has been refused, and the planner picks the least recently used
 * textures. The planner returns indices and frees nothing itself.
 */
#include "frelk/backends/vulkan/TextureMemoryBudget.h"

#include <algorithm>

namespace Frelk {
namespace {

constexpr std::uint64_t kMiB = 1ull << 20;
constexpr std::uint64_t kGiB = 1ull << 30;
constexpr std::uint64_t kLowMemoryBudget = 256 * kMiB;

void LowerTo(std::atomic<std::uint64_t>& value, std::uint64_t limit) {
    if (value.load(std::memory_order_acquire) > limit) {
        value.store(limit, std::memory_order_release);
    }
}

}  // namespace

std::uint64_t TextureBudgetEntry::Bytes() const {
    // Widening before the multiplication keeps large sizes from overflowing 32 bits. Each pixel
    // counts as 4 bytes.
    return resident ? std::uint64_t{width} * height * 4 : 0;
}

std::uint64_t LowMemoryThreshold(std::uint64_t physicalBytes) {
    // The two cases meet at 3 GiB, where a sixteenth is also 192 MiB. The cap of 512 MiB is
    // reached at 8 GiB.
    return physicalBytes < 3 * kGiB ? 192 * kMiB : std::min(physicalBytes / 16, 512 * kMiB);
}

void ApplyTextureMemorySnapshot(SolvaneFrontend::TextureBudgetState& budget,
                                const SolvaneFrontend::TextureMemorySnapshot& snapshot) {
    budget.available.store(snapshot.availableBytes, std::memory_order_release);
    if (snapshot.availableBytes < LowMemoryThreshold(snapshot.physicalBytes)) {
        // Budgets are only ever lowered here; a later snapshot with more free memory does not
        // raise them.
        LowerTo(budget.decodedBudget, kLowMemoryBudget);
        LowerTo(budget.gpuBudget, kLowMemoryBudget);
    }
}

std::uint64_t EffectiveTextureBudget(std::uint64_t gpuBudget, bool replacementRefused, std::uint64_t interfaceBytes) {
    if (!replacementRefused) {
        return gpuBudget;
    }
    // Under 64 MiB the reserve would be negative: the budget then stays whole rather than leaving room for
    // interface textures only.
    const std::uint64_t threeBudgets = gpuBudget > UINT64_MAX / 3 ? UINT64_MAX : 3 * gpuBudget;
    if (threeBudgets < 192 * kMiB) {
        return gpuBudget;
    }
    // A budget of 256 MiB gives (768 - 192) / 4 = 144 MiB. With 40 MiB of interface textures the
    // result is then 184 MiB.
    const std::uint64_t reserve = (threeBudgets - 192 * kMiB) / 4;
    return std::min(gpuBudget, interfaceBytes + reserve);
}

TextureEvictionPlan PlanTextureEvictions(std::span<const TextureBudgetEntry> entries, std::uint64_t frame,
                                         std::uint64_t budget) {
    TextureEvictionPlan plan;
    for (const TextureBudgetEntry& entry : entries) {
        plan.usedBytes += entry.Bytes();
    }
    if (plan.usedBytes <= budget) {
        return plan;
    }
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TextureBudgetEntry& entry = entries[i];
        // Interface textures and those used in the current frame are never chosen, so the plan may
        // still end above the budget.
        if (entry.resident && !entry.interfaceTexture && entry.lastUsedFrame < frame) {
            candidates.push_back(i);
        }
    }
    // One stable sort gives the order repeated scans for the oldest would: ties keep cache order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](std::size_t a, std::size_t b) { return entries[a].lastUsedFrame < entries[b].lastUsedFrame; });
    for (const std::size_t index : candidates) {
        // Eviction stops as soon as the total fits. With 300 MiB used, a budget of 200 and
        // candidates of 60, 50 and 40, the first two go and 190 remain.
        if (plan.usedBytes <= budget) {
            break;
        }
        plan.evict.push_back(index);
        plan.usedBytes -= entries[index].Bytes();
    }
    return plan;
}

}  // namespace Frelk

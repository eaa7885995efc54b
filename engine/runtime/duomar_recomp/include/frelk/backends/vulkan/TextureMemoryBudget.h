#pragma once
// The renderer's texture memory policy at each frame start. Every 120 frames it samples the machine's
// memory and, when memory runs short, lowers both halves of the process-wide budget to at most 256 MiB
// (never raises them). Every frame it evicts the least recently used texture-pack replacements while the
// bytes they occupy exceed the budget: decoded guest textures neither count nor go, interface
// replacements are never evicted but count, replacements used by the current frame are never evicted,
// and the budget step never fails (with nothing left to evict it stops above the budget). Pure functions
// over plain values; the backend applies the result.
#include <cstdint>
#include <span>
#include <vector>

#include "frelk/wexor/texture_packs/TextureBudget.h"

namespace Frelk {

// One cached texture as the budget sees it; only resident replacements hold bytes.
struct TextureBudgetEntry {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool resident = false;
    bool interfaceTexture = false;
    std::uint64_t lastUsedFrame = 0;

    // Width x height x 4 when resident, else 0.
    std::uint64_t Bytes() const;
};

// Below this much available memory the budgets are lowered: 192 MiB on machines under 3 GiB, else
// physical / 16 capped at 512 MiB.
std::uint64_t LowMemoryThreshold(std::uint64_t physicalBytes);

// Stores the snapshot's available memory and lowers both budgets when it is below the threshold.
void ApplyTextureMemorySnapshot(SolvaneFrontend::TextureBudgetState& budget,
                                const SolvaneFrontend::TextureMemorySnapshot& snapshot);

// The GPU budget; after a refused texture-pack replacement, the smaller of it and the resident interface
// bytes plus (3 x GPU budget - 192 MiB) / 4, or the whole budget when 3 x GPU budget is under 192 MiB.
std::uint64_t EffectiveTextureBudget(std::uint64_t gpuBudget, bool replacementRefused, std::uint64_t interfaceBytes);

struct TextureEvictionPlan {
    std::vector<std::size_t> evict;  // indices into the entries, in eviction order
    std::uint64_t usedBytes = 0;     // after the evictions
};

// Oldest last use first, the earlier entry first on ties, until the used bytes fit the budget.
TextureEvictionPlan PlanTextureEvictions(std::span<const TextureBudgetEntry> entries, std::uint64_t frame,
                                         std::uint64_t budget);

}  // namespace Frelk

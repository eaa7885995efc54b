#include "frelk/wexor/effects/EffectTransientAllocationPlan.h"

#include <algorithm>

namespace Frelk::Wexor {
namespace {

bool SameDescription(const EffectTransientResourceEntry& a, const EffectTransientResourceEntry& b) {
    return a.format == b.format && a.width == b.width && a.height == b.height && a.mipLevels == b.mipLevels &&
           a.arrayLayers == b.arrayLayers && a.samples == b.samples && a.usage == b.usage &&
           a.storageClass == b.storageClass;
}

}  // namespace

const EffectTransientResourceEntry* EffectTransientAllocationPlan::Find(EffectResource resource) const {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(resourceCount, resources.size()));
    for (std::size_t i = 0; i < count; ++i) {
        if (resources[i].resource == resource) {
            return &resources[i];
        }
    }
    return nullptr;
}

bool SameEffectTransientAllocation(const EffectTransientAllocationPlan& a, const EffectTransientAllocationPlan& b) {
    if (a.slotCount != b.slotCount || a.resourceCount != b.resourceCount || a.slotCount > a.slots.size() ||
        a.resourceCount > a.resources.size()) {
        return false;
    }
    return std::equal(a.slots.begin(), a.slots.begin() + a.slotCount, b.slots.begin()) &&
           std::equal(a.resources.begin(), a.resources.begin() + a.resourceCount, b.resources.begin());
}

bool EffectTransientAllocationCovers(const EffectTransientAllocationPlan& cached,
                                     const EffectTransientAllocationPlan& wanted) {
    if (!cached.Complete() || !wanted.Complete() || wanted.resourceCount == 0 ||
        wanted.resourceCount > wanted.resources.size()) {
        return false;
    }
    for (std::size_t i = 0; i < wanted.resourceCount; ++i) {
        const EffectTransientResourceEntry& entry = wanted.resources[i];
        const EffectTransientResourceEntry* held = cached.Find(entry.resource);
        if (held == nullptr || !SameDescription(*held, entry)) {
            return false;
        }
        for (std::size_t earlier = 0; earlier < i; ++earlier) {
            const EffectTransientResourceEntry& other = wanted.resources[earlier];
            const EffectTransientResourceEntry* otherHeld = cached.Find(other.resource);
            if (other.slot != entry.slot && otherHeld != nullptr && otherHeld->slot == held->slot) {
                return false;
            }
        }
    }
    return true;
}

EffectTransientAllocationPlan BuildEffectTransientAllocationPlan(
    const CompiledEffectGraph&, const std::vector<EffectTransientResourceEntry>& requirements) {
    EffectTransientAllocationPlan plan;
    std::uint64_t seen = 0;
    for (const EffectTransientResourceEntry& wanted : requirements) {
        ++plan.summary.requested;
        const auto resource = static_cast<std::uint32_t>(wanted.resource);
        const bool duplicate = resource < 64 && (seen & (std::uint64_t{1} << resource)) != 0;
        if (resource >= kEffectResourceCount || wanted.width == 0 || wanted.height == 0 || duplicate ||
            plan.resourceCount >= plan.resources.size()) {
            ++plan.summary.rejected;
            plan.summary.rejectedMask |= resource < 32 ? 1u << resource : 0u;
            continue;
        }
        seen |= std::uint64_t{1} << resource;
        const auto slot = static_cast<std::uint8_t>(plan.slotCount);
        EffectTransientResourceEntry& entry = plan.resources[plan.resourceCount++];
        entry = wanted;
        entry.slot = slot;
        EffectTransientSlotEntry& physical = plan.slots[plan.slotCount++];
        physical.storageClass = wanted.storageClass;
        physical.format = wanted.format;
        physical.width = wanted.width;
        physical.height = wanted.height;
        physical.mipLevels = wanted.mipLevels;
        physical.arrayLayers = wanted.arrayLayers;
        physical.samples = wanted.samples;
        physical.usage = wanted.usage;
        physical.firstPass = wanted.firstPass;
        physical.lastPass = wanted.lastPass;
        physical.resourceMask = std::uint64_t{1} << resource;
        physical.resourceCount = 1;
        ++plan.summary.placed;
    }
    plan.summary.physicalSlots = static_cast<std::uint32_t>(plan.slotCount);
    plan.summary.peakLive = plan.summary.placed;
    return plan;
}

}  // namespace Frelk::Wexor

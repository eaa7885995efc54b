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

}  // namespace Frelk::Wexor

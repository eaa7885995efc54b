#include "frelk/wexor/effects/EffectTransientAllocationPlan.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "frelk/wexor/effects/EffectGraph.h"
#include "frelk/wexor/effects/EffectResourceClassification.h"

namespace Frelk::Wexor {
namespace {

bool SameDescription(const EffectTransientResourceEntry& a, const EffectTransientResourceEntry& b) {
    return a.format == b.format && a.width == b.width && a.height == b.height && a.mipLevels == b.mipLevels &&
           a.arrayLayers == b.arrayLayers && a.samples == b.samples && a.usage == b.usage &&
           a.storageClass == b.storageClass;
}

// Bit r for each identity that resolves to an EffectResource r below 32.
std::uint32_t Bit32(EffectResource resource) {
    const auto bit = static_cast<unsigned>(resource);
    return bit < 32 ? 1u << bit : 0u;
}

std::uint32_t MaskOf(const std::vector<Renderer::ExtensionResourceIdentity>& identities) {
    std::uint32_t mask = 0;
    for (const Renderer::ExtensionResourceIdentity& identity : identities) {
        if (const std::optional<EffectResource> resource = ResolveWexorEffectResourceIdentity(identity)) {
            mask |= Bit32(*resource);
        }
    }
    return mask;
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

EffectTransientAllocationPlan TranslateExtensionTransientAllocation(
    const Renderer::ExtensionTransientAllocation& allocation) {
    EffectTransientAllocationPlan plan;
    EffectTransientAllocationSummary& summary = plan.summary;
    const Renderer::ExtensionTransientAllocationSummary& from = allocation.summary;
    summary.requested = from.requested;
    summary.placed = from.placed;
    summary.physicalSlots = from.slots;
    summary.aliasOpportunities = from.aliasOpportunities;
    summary.nonTransient = from.nonTransient;
    summary.rejected = from.rejected;
    summary.peakLive = from.peakLive;
    summary.nonTransientMask = MaskOf(allocation.nonTransient);
    summary.rejectedMask = MaskOf(allocation.rejected);
    for (const Renderer::ExtensionTransientPlacement& placement : allocation.placements) {
        const std::optional<EffectResource> resource = ResolveWexorEffectResourceIdentity(placement.identity);
        const Renderer::ExtensionTransientStorage& storage = placement.storage;
        if (!resource || !IsWexorEffectStorage(storage.storageTag, storage.storageClass, storage.hasStorage) ||
            placement.slot >= kEffectTransientNoSlot || plan.resourceCount >= plan.resources.size()) {
            ++summary.rejected;
            summary.placed -= summary.placed > 0 ? 1 : 0;
            summary.rejectedMask |= resource ? Bit32(*resource) : 0u;
            continue;
        }
        plan.resources[plan.resourceCount++] = {
            *resource,           storage.format,     storage.width,
            storage.height,      storage.mipLevels,  storage.arrayLayers,
            storage.samples,     placement.usage,    storage.storageClass,
            placement.firstPass, placement.lastPass, static_cast<std::uint8_t>(placement.slot)};
    }
    for (const Renderer::ExtensionTransientSlot& slot : allocation.slots) {
        const Renderer::ExtensionTransientStorage& storage = slot.storage;
        if (!IsWexorEffectStorage(storage.storageTag, storage.storageClass, storage.hasStorage) ||
            plan.slotCount >= plan.slots.size()) {
            ++summary.rejected;
            continue;
        }
        EffectTransientSlotEntry& entry = plan.slots[plan.slotCount++];
        entry = {storage.storageClass,
                 storage.format,
                 storage.width,
                 storage.height,
                 storage.mipLevels,
                 storage.arrayLayers,
                 storage.samples,
                 slot.usage,
                 slot.firstPass,
                 slot.lastPass,
                 0,
                 0};
        for (const Renderer::ExtensionResourceIdentity& member : slot.members) {
            const std::optional<EffectResource> resource = ResolveWexorEffectResourceIdentity(member);
            if (!resource) {
                ++summary.rejected;
                continue;
            }
            entry.resourceMask |= std::uint64_t{1} << static_cast<unsigned>(*resource);
            ++entry.resourceCount;
        }
    }
    return plan;
}

EffectTransientAllocationPlan BuildEffectTransientAllocationPlan(
    const CompiledEffectGraph& graph, std::span<const EffectTransientImageRequirement> requirements) {
    if (!graph.error.empty()) {
        EffectTransientAllocationPlan plan;
        const auto count = static_cast<std::uint32_t>(
            std::min<std::size_t>(requirements.size(), std::numeric_limits<std::uint32_t>::max()));
        plan.summary.requested = plan.summary.rejected = count;
        return plan;
    }
    std::vector<Renderer::ExtensionTransientRequest> requests;
    requests.reserve(requirements.size());
    for (const EffectTransientImageRequirement& wanted : requirements) {
        const bool known = static_cast<std::size_t>(wanted.resource) < kEffectResourceCount;
        const EffectStorageTag tag = known ? EffectResourceStorageTag(wanted.resource) : EffectStorageTag{};
        const auto residency = known ? static_cast<std::uint8_t>(ClassifyEffectResourceResidency(wanted.resource)) : 0;
        requests.push_back({BuildWexorEffectResourceIdentity(wanted.resource),
                            static_cast<std::uint8_t>(residency),
                            {tag.tag, tag.storageClass, tag.hasStorage, wanted.format, wanted.width, wanted.height,
                             wanted.mipLevels, wanted.arrayLayers, wanted.samples},
                            wanted.usage});
    }
    return TranslateExtensionTransientAllocation(
        Renderer::CompileExtensionTransientAllocation(graph.portable, requests));
}

}  // namespace Frelk::Wexor

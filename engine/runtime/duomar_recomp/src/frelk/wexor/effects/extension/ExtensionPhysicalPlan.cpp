#include "frelk/wexor/effects/extension/ExtensionPhysicalPlan.h"

#include <algorithm>
#include <array>

#include "frelk/wexor/effects/extension/ExtensionTransientAllocation.h"

namespace Frelk::Renderer {
namespace {

const ExtensionResourceLifetime* FindLifetime(const CompiledExtensionResourceGraph& graph,
                                              const ExtensionResourceIdentity& identity) {
    for (const ExtensionResourceLifetime& lifetime : graph.lifetimes) {
        if (lifetime.identity == identity) {
            return &lifetime;
        }
    }
    return nullptr;
}

bool PoliciesUsable(const CompiledExtensionResourceGraph& graph, std::span<const ExtensionPhysicalPolicy> policies,
                    std::size_t room) {
    if (policies.size() > room) {
        return false;
    }
    for (std::size_t i = 0; i < policies.size(); ++i) {
        const ExtensionResourceIdentity& identity = policies[i].identity;
        if (!identity.Valid() || FindLifetime(graph, identity) == nullptr) {
            return false;
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (policies[j].identity == identity) {
                return false;
            }
        }
    }
    return true;
}

void CountResidency(ExtensionPhysicalPlanSummary& summary, std::uint8_t residency) {
    switch (residency) {
        case 0:
            ++summary.semantic;
            break;
        case 1:
            ++summary.externalImages;
            break;
        case 2:
            ++summary.nativeAttachments;
            break;
        case kExtensionResidencyTransientImage:
            ++summary.transientImages;
            break;
        case 4:
            ++summary.temporalHistories;
            break;
        default:
            break;
    }
}

bool AliasEligible(const ExtensionPhysicalResource& resource) {
    const ExtensionPhysicalPolicy& p = resource.policy;
    return resource.bound && p.residency == kExtensionResidencyTransientImage && p.storageTag != 0 &&
           p.hasStorage != 0 && p.storageClass != 0;
}

// Bound transient images in order of first use (ties by policy order), each into the first slot of equal
// storage and image shape whose last pass ends strictly before its first pass. Past the 64th eligible
// resource, or once the output holds no further slot, a resource keeps no alias slot.
std::size_t GroupAliasSlots(std::span<ExtensionPhysicalResource> resources, std::size_t count,
                            const ExtensionResourceBindingTableView& table,
                            std::span<ExtensionPhysicalAliasSlot> slots) {
    std::array<std::size_t, 64> order{};
    std::size_t eligible = 0;
    for (std::size_t i = 0; i < count && eligible < order.size(); ++i) {
        if (AliasEligible(resources[i])) {
            order[eligible++] = i;
        }
    }
    std::stable_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(eligible),
                     [&](std::size_t a, std::size_t b) { return resources[a].firstPass < resources[b].firstPass; });
    std::size_t slotCount = 0;
    for (std::size_t k = 0; k < eligible; ++k) {
        ExtensionPhysicalResource& resource = resources[order[k]];
        const ExtensionResourceBinding* binding = table.Find(resource.policy.identity);
        const ExtensionPhysicalPolicy& p = resource.policy;
        std::size_t slot = 0;
        for (; slot < slotCount; ++slot) {
            const ExtensionPhysicalAliasSlot& s = slots[slot];
            if (s.storageTag == p.storageTag && s.storageClass == p.storageClass && s.hasStorage == p.hasStorage &&
                s.format == binding->format && s.width == binding->width && s.height == binding->height &&
                s.lastPass < resource.firstPass) {
                break;
            }
        }
        if (slot == slotCount) {
            if (slotCount == slots.size()) {
                continue;  // no room: the resource keeps no alias slot
            }
            slots[slotCount++] = {p.storageTag,       p.storageClass,    p.hasStorage,
                                  binding->format,    binding->width,    binding->height,
                                  resource.firstPass, resource.lastPass, 0};
        }
        slots[slot].lastPass = std::max(slots[slot].lastPass, resource.lastPass);
        ++slots[slot].memberCount;
        resource.aliasSlot = static_cast<std::uint32_t>(slot);
    }
    return slotCount;
}

std::uint32_t DistinctImages(std::span<const ExtensionPhysicalResource> resources,
                             const ExtensionResourceBindingTableView& table) {
    std::array<std::uint64_t, 64> handles{};
    std::size_t count = 0;
    for (const ExtensionPhysicalResource& resource : resources) {
        const ExtensionResourceBinding* binding = resource.bound ? table.Find(resource.policy.identity) : nullptr;
        if (binding == nullptr || binding->kind != kExtensionBindingImage || count == handles.size()) {
            continue;
        }
        if (std::find(handles.begin(), handles.begin() + static_cast<std::ptrdiff_t>(count), binding->handle) ==
            handles.begin() + static_cast<std::ptrdiff_t>(count)) {
            handles[count++] = binding->handle;
        }
    }
    return static_cast<std::uint32_t>(count);
}

std::uint32_t PeakLiveTransient(std::span<const ExtensionPhysicalResource> resources) {
    std::uint32_t peak = 0;
    for (const ExtensionPhysicalResource& at : resources) {
        if (at.policy.residency != kExtensionResidencyTransientImage) {
            continue;
        }
        std::uint32_t live = 0;
        for (const ExtensionPhysicalResource& other : resources) {
            live += other.policy.residency == kExtensionResidencyTransientImage && other.firstPass <= at.firstPass &&
                            at.firstPass <= other.lastPass
                        ? 1
                        : 0;
        }
        peak = std::max(peak, live);
    }
    return peak;
}

}  // namespace

ExtensionPhysicalPlanResult CompileExtensionPhysicalPlan(const CompiledExtensionResourceGraph& graph,
                                                         std::span<const ExtensionPhysicalPolicy> policies,
                                                         std::span<const ExtensionResourceBinding> bindings,
                                                         std::span<ExtensionPhysicalResource> resources,
                                                         std::span<ExtensionPhysicalAliasSlot> aliasSlots) {
    ExtensionPhysicalPlanResult result;
    if (!graph.message.empty()) {
        result.status = kExtensionPhysicalGraphError;
        return result;
    }
    const ExtensionResourceBindingTableView table(bindings);
    if (!table.Valid() || !PoliciesUsable(graph, policies, resources.size())) {
        result.status = kExtensionPhysicalUnusableInputs;
        return result;
    }
    ExtensionPhysicalPlanSummary& summary = result.summary;
    for (std::size_t i = 0; i < policies.size(); ++i) {
        const ExtensionResourceLifetime& lifetime = *FindLifetime(graph, policies[i].identity);
        ExtensionPhysicalResource& resource = resources[i];
        resource = {policies[i],          lifetime.firstPass,  lifetime.lastPass,
                    lifetime.readCount,   lifetime.writeCount, table.Find(policies[i].identity) != nullptr,
                    kExtensionNoAliasSlot};
        ++summary.declared;
        ++(resource.bound ? summary.bound : summary.unbound);
        CountResidency(summary, resource.policy.residency);
    }
    result.resourceCount = policies.size();
    const std::span<const ExtensionPhysicalResource> filled = resources.first(result.resourceCount);
    result.aliasSlotCount = GroupAliasSlots(resources, result.resourceCount, table, aliasSlots);
    summary.images = DistinctImages(filled, table);
    summary.aliasEligible = static_cast<std::uint32_t>(std::count_if(
        filled.begin(), filled.end(), [](const ExtensionPhysicalResource& r) { return AliasEligible(r); }));
    summary.aliasSlots = static_cast<std::uint32_t>(result.aliasSlotCount);
    summary.aliasOpportunities = summary.aliasEligible - summary.aliasSlots;
    summary.peakLiveTransient = PeakLiveTransient(filled);
    return result;
}

}  // namespace Frelk::Renderer

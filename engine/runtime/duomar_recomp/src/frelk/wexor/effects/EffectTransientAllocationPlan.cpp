/*
 * Works out which transient images can share physical slots for a compiled effect graph, and
 * compares such plans with each other. BuildEffectTransientAllocationPlan rewrites the
 * requirements in portable form, has the renderer's allocator place them, and passes the answer to
 * TranslateExtensionTransientAllocation, which copies it into the fixed-capacity arrays of a plan.
 * Whatever cannot be translated is counted in the summary instead of failing the whole plan.
 * SameEffectTransientAllocation and EffectTransientAllocationCovers then tell whether an existing
 * plan can serve in place of a new one.
 */
#include "frelk/wexor/effects/EffectTransientAllocationPlan.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "frelk/wexor/effects/EffectGraph.h"
#include "frelk/wexor/effects/EffectResourceClassification.h"

namespace Frelk::Wexor {
namespace {

// Compares only what shapes the image. The resource, its first and last pass and its slot are left
// out, because EffectTransientAllocationCovers matches resources by Find and judges slots
// separately.
bool SameDescription(const EffectTransientResourceEntry& a, const EffectTransientResourceEntry& b) {
    return a.format == b.format && a.width == b.width && a.height == b.height && a.mipLevels == b.mipLevels &&
           a.arrayLayers == b.arrayLayers && a.samples == b.samples && a.usage == b.usage &&
           a.storageClass == b.storageClass;
}

// Bit r for each identity that resolves to an EffectResource r below 32.
std::uint32_t Bit32(EffectResource resource) {
    const auto bit = static_cast<unsigned>(resource);
    // Shifting a 32-bit value by 32 or more is undefined, so higher resources contribute no bit:
    // resource 5 gives 0x20, resource 35 gives 0. A summary mask can therefore show fewer bits
    // than its matching count.
    return bit < 32 ? 1u << bit : 0u;
}

// Identities that do not resolve are skipped and repeated ones merge into one bit, so the mask
// tells which resources are involved, not how many entries there were.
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
    // Entries past resourceCount are unused array space and must not match. The minimum also keeps
    // the scan inside the array if the count is too large. The pointer returned points into this
    // plan and lives no longer than it.
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(resourceCount, resources.size()));
    for (std::size_t i = 0; i < count; ++i) {
        if (resources[i].resource == resource) {
            return &resources[i];
        }
    }
    return nullptr;
}

bool SameEffectTransientAllocation(const EffectTransientAllocationPlan& a, const EffectTransientAllocationPlan& b) {
    // The counts are checked before they are used to form end iterators. Testing those of a is
    // enough, since b has equal counts and arrays of the same type. The summary is not compared,
    // so plans with different rejections can still be the same allocation.
    if (a.slotCount != b.slotCount || a.resourceCount != b.resourceCount || a.slotCount > a.slots.size() ||
        a.resourceCount > a.resources.size()) {
        return false;
    }
    return std::equal(a.slots.begin(), a.slots.begin() + a.slotCount, b.slots.begin()) &&
           std::equal(a.resources.begin(), a.resources.begin() + a.resourceCount, b.resources.begin());
}

// Checks that cached holds each wanted resource with an equal description and keeps apart what
// wanted keeps apart. Extra resources in cached do no harm. A wanted plan without resources is
// never covered.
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
            // Resources in different wanted slots may be live at the same time, so one shared
            // image could overwrite the other's contents. With A in slot 0 and B in slot 1 wanted,
            // a cached plan holding both in slot 0 fails. The reverse passes: sharing is optional,
            // so cached may separate what wanted aliases.
            if (other.slot != entry.slot && otherHeld != nullptr && otherHeld->slot == held->slot) {
                return false;
            }
        }
    }
    return true;
}

EffectTransientAllocationPlan TranslateExtensionTransientAllocation(
    const Renderer::CompiledExtensionTransientAllocation& allocation) {
    EffectTransientAllocationPlan plan;
    EffectTransientAllocationSummary& summary = plan.summary;
    summary.requested = allocation.requestedCount;
    summary.placed = allocation.placedCount;
    summary.physicalSlots = allocation.slotCount;
    summary.aliasOpportunities = allocation.aliasedCount;
    summary.nonTransient = allocation.unproducedCount;
    summary.rejected = allocation.rejectedCount;
    summary.peakLive = allocation.peakLiveCount;
    summary.nonTransientMask = MaskOf(allocation.unproduced);
    summary.rejectedMask = MaskOf(allocation.rejected);
    // The plan lists its entries in placement order (first pass, then identity); the portable answer keeps the
    // requirements' order.
    std::vector<const Renderer::ExtensionTransientAllocationResource*> placed;
    // Sorting pointers leaves the allocation untouched and avoids copying its entries. They stay
    // valid because the allocation outlives this call.
    placed.reserve(allocation.resources.size());
    for (const Renderer::ExtensionTransientAllocationResource& resource : allocation.resources) {
        placed.push_back(&resource);
    }
    std::stable_sort(placed.begin(), placed.end(), [](const auto* a, const auto* b) {
        if (a->firstPass != b->firstPass) {
            return a->firstPass < b->firstPass;
        }
        return Renderer::ExtensionIdentityLess(a->resource, b->resource);
    });
    for (const Renderer::ExtensionTransientAllocationResource* placement : placed) {
        const std::optional<EffectResource> resource = ResolveWexorEffectResourceIdentity(placement->resource);
        const std::uint8_t storageClass = WexorEffectStorageClassOf(placement->aliasClass);
        // An entry is kept only if its identity resolves, its alias class is one of ours, its slot
        // number is below the no-slot marker and the array has room. The slot test must precede
        // the cast to eight bits further down.
        if (!resource || storageClass == 0 || placement->slot >= kEffectTransientNoSlot ||
            plan.resourceCount >= plan.resources.size()) {
            ++summary.rejected;
            // The entry moves from placed to rejected, so 3 placed and 0 rejected become 2 and 1.
            // The guard stops the unsigned count from wrapping below zero.
            summary.placed -= summary.placed > 0 ? 1 : 0;
            summary.rejectedMask |= resource ? Bit32(*resource) : 0u;
            continue;
        }
        plan.resources[plan.resourceCount++] = {*resource,
                                                placement->format,
                                                placement->width,
                                                placement->height,
                                                placement->mipLevels,
                                                placement->arrayLayers,
                                                placement->samples,
                                                placement->usage,
                                                storageClass,
                                                placement->firstPass,
                                                placement->lastPass,
                                                static_cast<std::uint8_t>(placement->slot)};
    }
    for (const Renderer::ExtensionTransientAllocationSlot& slot : allocation.slots) {
        const std::uint8_t storageClass = WexorEffectStorageClassOf(slot.aliasClass);
        if (storageClass == 0 || plan.slotCount >= plan.slots.size()) {
            // Skipped slots and unresolved residents also raise this count, so rejected is not
            // purely a number of requirements.
            ++summary.rejected;
            continue;
        }
        EffectTransientSlotEntry& entry = plan.slots[plan.slotCount++];
        entry = {storageClass,
                 slot.format,
                 slot.width,
                 slot.height,
                 slot.mipLevels,
                 slot.arrayLayers,
                 slot.samples,
                 slot.usage,
                 slot.firstPass,
                 slot.lastPass,
                 0,
                 0};
        for (const Renderer::ExtensionResourceIdentity& member : slot.residents) {
            const std::optional<EffectResource> resource = ResolveWexorEffectResourceIdentity(member);
            if (!resource) {
                ++summary.rejected;
                continue;
            }
            // The one is widened to 64 bits before the shift, so resource 35 gets its bit here
            // although Bit32 drops it from the summary masks.
            entry.resourceMask |= std::uint64_t{1} << static_cast<unsigned>(*resource);
            ++entry.resourceCount;
        }
    }
    return plan;
}

EffectTransientAllocationPlan BuildEffectTransientAllocationPlan(
    const CompiledEffectGraph& graph, std::span<const EffectTransientImageRequirement> requirements) {
    // A graph that failed to compile has no usable pass order, so nothing is placed and each
    // requirement is reported as rejected. The count is clamped to fit its 32-bit field.
    if (!graph.error.empty()) {
        EffectTransientAllocationPlan plan;
        const auto count = static_cast<std::uint32_t>(
            std::min<std::size_t>(requirements.size(), std::numeric_limits<std::uint32_t>::max()));
        plan.summary.requested = plan.summary.rejected = count;
        return plan;
    }
    std::vector<Renderer::ExtensionTransientImageRequirement> portable;
    portable.reserve(requirements.size());
    for (const EffectTransientImageRequirement& wanted : requirements) {
        // An out-of-range resource is still passed on, with class 0 and an empty alias class, so
        // the allocator sees as many requirements as the caller supplied. Without this check the
        // residency lookup would report it as Semantic.
        const bool known = static_cast<std::size_t>(wanted.resource) < kEffectResourceCount;
        const auto physicalClass =
            known ? static_cast<std::uint8_t>(ClassifyEffectResourceResidency(wanted.resource)) : std::uint8_t{0};
        portable.push_back({BuildWexorEffectResourceIdentity(wanted.resource), physicalClass,
                            known ? EffectResourceAliasClass(wanted.resource) : Renderer::ExtensionAliasClass{},
                            wanted.format, wanted.width, wanted.height, wanted.mipLevels, wanted.arrayLayers,
                            wanted.samples, wanted.usage});
    }
    // The temporary allocation lives until the end of this full expression, which covers the
    // translation and the pointers it keeps into it.
    return TranslateExtensionTransientAllocation(
        Renderer::CompileExtensionTransientAllocation(graph.portable, portable));
}

}  // namespace Frelk::Wexor

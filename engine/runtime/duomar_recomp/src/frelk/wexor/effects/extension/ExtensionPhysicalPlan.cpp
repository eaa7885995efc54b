/*
 * Turns the resource lifetimes of a compiled graph into physical entries, and packs aliasable
 * images whose passes do not overlap into shared slots. CompileExtensionPhysicalPlan checks its
 * inputs, joins each lifetime with its policy and binding, and then lets PlaceAliasSlots assign
 * slots across the finished entries. Entry j belongs to lifetime j. Results go into the caller's
 * two spans, which need room for one element per lifetime, and the summary carries the status and
 * the counts.
 */
#include "frelk/wexor/effects/extension/ExtensionPhysicalPlan.h"

#include <algorithm>
#include <limits>

#include "frelk/wexor/effects/extension/ExtensionSaturatingCount.h"

namespace Frelk::Renderer {
namespace {

using Status = ExtensionPhysicalPlanStatus;

// Rejects two policies for one resource, since the later lookup would silently take the first.
// Policies for resources that the graph does not use are allowed.
bool PoliciesValid(std::span<const ExtensionPhysicalResourcePolicy> policies) {
    for (std::size_t i = 0; i < policies.size(); ++i) {
        if (!policies[i].Valid()) {
            return false;
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (policies[j].resource == policies[i].resource) {
                return false;
            }
        }
    }
    return true;
}

std::uint32_t& ClassCount(ExtensionPhysicalPlanSummary& summary, std::uint8_t physicalClass) {
    switch (physicalClass) {
        case 0:
            return summary.class0;
        case 1:
            return summary.class1;
        case 2:
            return summary.class2;
        case 3:
            return summary.class3;
        default:
            return summary.class4;  // policies are valid, so 4
    }
}

// Class 0 is backed by a semantic object, the others by an image. A binding of the wrong kind is
// treated as none.
bool WantsKind(std::uint8_t physicalClass, ExtensionResourceBindingKind kind) {
    return physicalClass == 0 ? kind == ExtensionResourceBindingKind::SemanticObject
                              : kind == ExtensionResourceBindingKind::Image;
}

// The slot test drops an entry once it is placed, which is what ends the loop in PlaceAliasSlots.
bool AliasCandidate(const ExtensionPhysicalResource& r) {
    return r.bound && r.physicalClass == kExtensionAliasableTransientClass && r.aliasClass.Complete() &&
           r.aliasSlot == kExtensionNoAliasSlot;
}

// Repeatedly the unplaced candidate with the smallest first pass, ties by the smaller identity value alone
// (the earlier entry on a full tie, so plans are deterministic); each into the first slot of equal class,
// format and extent that ends strictly before it starts, else a new slot. Returns the number of slots.
std::uint64_t PlaceAliasSlots(std::span<ExtensionPhysicalResource> resources,
                              std::span<ExtensionPhysicalAliasSlot> slots, ExtensionPhysicalPlanSummary& summary) {
    // For example, take A in passes 0 to 2, B in 1 to 3 and C in 3 to 4, all of equal class,
    // format and extent. A opens slot 0. B overlaps it and opens slot 1. C starts after A's last
    // pass and reuses slot 0, so three resources need two slots.
    std::uint64_t slotCount = 0;
    for (;;) {
        ExtensionPhysicalResource* next = nullptr;
        for (ExtensionPhysicalResource& r : resources) {
            if (AliasCandidate(r) && (next == nullptr || r.firstPass < next->firstPass ||
                                      (r.firstPass == next->firstPass && r.resource.value < next->resource.value))) {
                next = &r;
            }
        }
        if (next == nullptr) {
            return slotCount;
        }
        std::uint64_t slot = 0;
        for (; slot < slotCount; ++slot) {
            const ExtensionPhysicalAliasSlot& s = slots[slot];
            // The pass comparison is strict because two resources that meet in the same pass are
            // both live there.
            if (s.aliasClass == next->aliasClass && s.format == next->binding.format &&
                s.width == next->binding.width && s.height == next->binding.height && s.lastPass < next->firstPass) {
                break;
            }
        }
        if (slot == slotCount) {
            // Every placed resource owns at most one slot and the span holds one entry per lifetime.
            slots[slotCount++] = {next->aliasClass,
                                  next->binding.format,
                                  next->binding.width,
                                  next->binding.height,
                                  next->firstPass,
                                  next->lastPass,
                                  0};
        } else {
            // Candidates come in order of first pass, so this end only moves forward, and
            // comparing with it alone covers every earlier resident.
            slots[slot].lastPass = next->lastPass;
        }
        AddSaturating(slots[slot].residentCount);
        next->aliasSlot = static_cast<std::uint32_t>(slot);
        AddSaturating(summary.aliasedResources);
    }
}

// Counts by class and lifetime, so unbound aliasable entries are included although they get no
// slot. The peak can therefore exceed the number of slots.
std::uint32_t PeakLiveAliased(std::span<const ExtensionPhysicalResource> resources, std::uint64_t passCount) {
    std::uint32_t peak = 0;
    for (std::uint64_t pass = 0; pass < passCount; ++pass) {
        std::uint32_t live = 0;
        for (const ExtensionPhysicalResource& r : resources) {
            if (r.physicalClass == kExtensionAliasableTransientClass && r.firstPass <= pass && pass <= r.lastPass) {
                AddSaturating(live);
            }
        }
        peak = std::max(peak, live);
    }
    return peak;
}

}  // namespace

// An alias class is required only for the aliasable class; other policies may leave it incomplete.
bool ExtensionPhysicalResourcePolicy::Valid() const {
    return resource.Complete() && physicalClass <= 4 &&
           (physicalClass != kExtensionAliasableTransientClass || aliasClass.Complete());
}

ExtensionPhysicalPlanSummary CompileExtensionPhysicalPlan(const CompiledExtensionResourceGraph& graph,
                                                          std::span<const ExtensionPhysicalResourcePolicy> policies,
                                                          ExtensionResourceBindingTableView bindings,
                                                          std::span<ExtensionPhysicalResource> resources,
                                                          std::span<ExtensionPhysicalAliasSlot> aliasSlots) {
    ExtensionPhysicalPlanSummary summary;
    // A graph that failed to compile yields the default summary, with both output spans untouched.
    if (!graph.error.empty()) {
        return summary;
    }
    if (!bindings.Valid()) {
        summary.status = Status::InvalidBindings;
        return summary;
    }
    if (!PoliciesValid(policies)) {
        summary.status = Status::InvalidPolicy;
        return summary;
    }
    const std::size_t count = graph.lifetimes.size();
    if (resources.size() < count || aliasSlots.size() < count) {
        summary.status = Status::OutputTooSmall;
        return summary;
    }
    // Clears the whole spans, not just the first count elements, so nothing of an earlier plan
    // remains behind the used part.
    std::fill(resources.begin(), resources.end(), ExtensionPhysicalResource{});
    std::fill(aliasSlots.begin(), aliasSlots.end(), ExtensionPhysicalAliasSlot{});
    summary.status = Status::Compiled;
    for (std::size_t j = 0; j < count; ++j) {
        const ExtensionResourceLifetime& lifetime = graph.lifetimes[j];
        const auto policy =
            std::find_if(policies.begin(), policies.end(),
                         [&](const ExtensionPhysicalResourcePolicy& p) { return p.resource == lifetime.resource; });
        // Every lifetime needs a policy. The summary is reset so that no partial counts are
        // reported, but entries already written stay, so the spans hold a plan only when the
        // status is Compiled.
        if (policy == policies.end()) {
            summary = {};
            summary.status = Status::InvalidPolicy;
            return summary;
        }
        ExtensionPhysicalResource& entry = resources[j];
        entry.resource = lifetime.resource;
        entry.physicalClass = policy->physicalClass;
        entry.aliasClass = policy->aliasClass;
        entry.firstPass = lifetime.firstPass;
        entry.lastPass = lifetime.lastPass;
        entry.readCount = lifetime.readCount;
        entry.writeCount = lifetime.writeCount;
        // The entry count keeps its full width, while the 32-bit count beside it stops at its
        // maximum.
        summary.resourceEntries = j + 1;
        summary.resources = Saturate32(j + 1);
        AddSaturating(ClassCount(summary, entry.physicalClass));
        const ExtensionResourceBinding* binding = bindings.Find(lifetime.resource);
        // An unbound resource is not an error. Its entry keeps the class and lifetime but stays
        // out of aliasing and of the image count.
        if (binding == nullptr || !WantsKind(entry.physicalClass, binding->kind)) {
            AddSaturating(summary.unbound);
            continue;
        }
        entry.binding = *binding;
        entry.bound = true;
        AddSaturating(summary.bound);
        if (binding->kind == ExtensionResourceBindingKind::Image) {
            // Only earlier entries are searched, so an image is counted where it first appears:
            // objects 7, 9 and 7 count as two.
            const bool seen = std::any_of(resources.begin(), resources.begin() + static_cast<std::ptrdiff_t>(j),
                                          [&](const ExtensionPhysicalResource& earlier) {
                                              return earlier.bound &&
                                                     earlier.binding.kind == ExtensionResourceBindingKind::Image &&
                                                     earlier.binding.object == binding->object;
                                          });
            if (!seen) {
                AddSaturating(summary.distinctBoundImages);
            }
        }
    }
    const std::span<ExtensionPhysicalResource> filled = resources.first(count);
    // Has to wait until all entries are filled, because it picks the smallest first pass among
    // them.
    summary.aliasSlotEntries = PlaceAliasSlots(filled, aliasSlots, summary);
    summary.aliasSlots = Saturate32(summary.aliasSlotEntries);
    // Cannot go below zero, as each slot was opened for at least one placed resource. Three
    // resources in two slots save one.
    summary.aliasSavings = summary.aliasedResources - summary.aliasSlots;
    summary.peakLiveAliased = PeakLiveAliased(filled, graph.passCount);
    return summary;
}

}  // namespace Frelk::Renderer

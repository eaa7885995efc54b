/*
 * Assigns transient images to shared slots, so that images with the same description and disjoint
 * pass ranges can use one slot. CompileExtensionTransientAllocation sorts each requirement into
 * rejected, unproduced or placed, taking pass ranges from the compiled graph. It then visits the
 * placed images by first pass and gives each the first slot that fits, opening a new one if none
 * does.
 */
#include "frelk/wexor/effects/extension/ExtensionTransientAllocation.h"

#include <algorithm>
#include <limits>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "frelk/wexor/effects/extension/ExtensionSaturatingCount.h"

namespace Frelk::Renderer {
namespace {

// Only the aliasable class is accepted, and a zero in any of the other fields tested makes the
// requirement malformed.
bool WellFormed(const ExtensionTransientImageRequirement& r) {
    return r.physicalClass == kExtensionAliasableTransientClass && r.aliasClass.namespaceTag != 0 &&
           r.aliasClass.value != 0 && r.aliasClass.version != 0 && r.format != 0 && r.width != 0 && r.height != 0 &&
           r.mipLevels != 0 && r.arrayLayers != 0 && r.samples != 0 && r.usage != 0;
}

// Leaves out usage, because a slot collects the usage bits of all its residents. The physical
// class needs no comparison, since WellFormed admits a single one.
bool SameDescription(const ExtensionTransientAllocationSlot& slot, const ExtensionTransientAllocationResource& r) {
    return slot.aliasClass == r.aliasClass && slot.format == r.format && slot.width == r.width &&
           slot.height == r.height && slot.mipLevels == r.mipLevels && slot.arrayLayers == r.arrayLayers &&
           slot.samples == r.samples;
}

// Counts the live ranges at each pass, with both ends included. Ranges 0 to 2, 1 to 3 and 3 to 4
// over five passes peak at 2. The cost is passes times resources.
std::uint32_t PeakLive(const std::vector<ExtensionTransientAllocationResource>& resources, std::uint64_t passCount) {
    std::uint32_t peak = 0;
    for (std::uint64_t pass = 0; pass < passCount; ++pass) {
        std::uint32_t live = 0;
        for (const ExtensionTransientAllocationResource& resource : resources) {
            if (resource.firstPass <= pass && pass <= resource.lastPass) {
                AddSaturating(live);
            }
        }
        peak = std::max(peak, live);
    }
    return peak;
}

}  // namespace

// Lexicographic by namespace tag, value and version, which gives the strict ordering that
// std::sort requires.
bool ExtensionIdentityLess(const ExtensionResourceIdentity& a, const ExtensionResourceIdentity& b) {
    return std::tie(a.namespaceTag, a.value, a.version) < std::tie(b.namespaceTag, b.value, b.version);
}

CompiledExtensionTransientAllocation CompileExtensionTransientAllocation(
    const CompiledExtensionResourceGraph& graph, std::span<const ExtensionTransientImageRequirement> requirements) {
    CompiledExtensionTransientAllocation result;
    result.requestedCount = Saturate32(requirements.size());
    // A failed graph may hold only part of its lifetimes, so nothing is placed from it.
    if (!graph.error.empty()) {
        result.rejectedCount = result.requestedCount;
        return result;
    }
    std::unordered_map<ExtensionResourceIdentity, const ExtensionResourceLifetime*, ExtensionResourceIdentityHash>
        lifetimes;
    for (const ExtensionResourceLifetime& lifetime : graph.lifetimes) {
        lifetimes.emplace(lifetime.resource, &lifetime);
    }
    std::unordered_set<ExtensionResourceIdentity, ExtensionResourceIdentityHash> accepted;
    for (const ExtensionTransientImageRequirement& r : requirements) {
        // An incomplete identity is counted but not listed, so rejectedCount can exceed the size
        // of rejected.
        if (!r.resource.Complete()) {
            AddSaturating(result.rejectedCount);
            continue;
        }
        // A malformed requirement never reaches the insert, so a later well-formed one for the
        // same resource can still be accepted.
        if (!WellFormed(r) || !accepted.insert(r.resource).second) {
            AddSaturating(result.rejectedCount);
            result.rejected.push_back(r.resource);
            continue;
        }
        const auto lifetime = lifetimes.find(r.resource);
        // A resource that passes only read has a lifetime but no writer in the graph, and counts
        // as unproduced.
        if (lifetime == lifetimes.end() || lifetime->second->writeCount == 0) {
            AddSaturating(result.unproducedCount);
            result.unproduced.push_back(r.resource);
            continue;
        }
        result.resources.push_back({r.resource, r.physicalClass, r.aliasClass, r.format, r.width, r.height, r.mipLevels,
                                    r.arrayLayers, r.samples, r.usage, lifetime->second->firstPass,
                                    lifetime->second->lastPass, kExtensionUnplacedSlot});
        AddSaturating(result.placedCount);
    }
    // Placement order: ascending first pass, ties by identity; the resources keep their input order.
    std::vector<std::size_t> order(result.resources.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // Accepted identities are unique, so no two entries tie and the slots do not depend on the
    // input order.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const ExtensionTransientAllocationResource& ra = result.resources[a];
        const ExtensionTransientAllocationResource& rb = result.resources[b];
        if (ra.firstPass != rb.firstPass) {
            return ra.firstPass < rb.firstPass;
        }
        return ExtensionIdentityLess(ra.resource, rb.resource);
    });
    for (const std::size_t index : order) {
        ExtensionTransientAllocationResource& resource = result.resources[index];
        // The comparison is strict, since two images used in the same pass cannot share a slot.
        // With equal descriptions and ranges 0 to 1, 1 to 2 and 2 to 3, the images get slots 0, 1
        // and 0, which gives slotCount 2 and aliasedCount 1.
        auto slot = std::find_if(result.slots.begin(), result.slots.end(), [&](const auto& s) {
            return SameDescription(s, resource) && s.lastPass < resource.firstPass;
        });
        if (slot == result.slots.end()) {
            result.slots.push_back({resource.aliasClass,
                                    resource.format,
                                    resource.width,
                                    resource.height,
                                    resource.mipLevels,
                                    resource.arrayLayers,
                                    resource.samples,
                                    0,
                                    resource.firstPass,
                                    resource.lastPass,
                                    {}});
            // push_back may reallocate the vector, so the iterator is taken anew.
            slot = result.slots.end() - 1;
        }
        slot->usage |= resource.usage;
        // The resident starts after the slot's previous last pass, so this assignment never moves
        // the end backwards.
        slot->lastPass = resource.lastPass;
        slot->residents.push_back(resource.resource);
        resource.slot = static_cast<std::uint32_t>(slot - result.slots.begin());
    }
    result.slotCount = Saturate32(result.slots.size());
    // Each placed image opens at most one slot, so the difference cannot go below zero.
    result.aliasedCount = result.placedCount - result.slotCount;
    result.peakLiveCount = PeakLive(result.resources, graph.passCount);
    return result;
}

}  // namespace Frelk::Renderer

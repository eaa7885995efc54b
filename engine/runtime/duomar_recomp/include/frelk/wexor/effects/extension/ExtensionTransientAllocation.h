#pragma once
// Places the short-lived images a client asks of a compiled extension resource graph into slots: images
// whose lifetimes do not overlap and whose descriptions match share one slot, so one real image serves
// several graph resources in turn. The client classifies its own resources (physical class, alias class);
// this compiler only compares what it is given. Pure values; nothing throws, and a requirement that is not
// placed is listed as unproduced or rejected (or, without a complete identity, counted), never dropped.
#include <cstdint>
#include <span>
#include <vector>

#include "frelk/wexor/effects/extension/ExtensionResourceGraph.h"

namespace Frelk::Renderer {

// The only physical class the transient allocation places: an aliasable image living within the graph.
inline constexpr std::uint8_t kExtensionAliasableTransientClass = 3;

// A memory-compatibility class: only images of equal alias class share memory.
using ExtensionAliasClass = ExtensionResourceIdentity;

struct ExtensionTransientImageRequirement {
    ExtensionResourceIdentity resource;
    std::uint8_t physicalClass = 0;
    ExtensionAliasClass aliasClass;
    std::uint32_t format = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mipLevels = 0;
    std::uint32_t arrayLayers = 0;
    std::uint32_t samples = 0;
    std::uint32_t usage = 0;
};

inline constexpr std::uint32_t kExtensionUnplacedSlot = 0xFFFFFFFFu;

// A placed requirement with its lifetime's passes and its slot index.
struct ExtensionTransientAllocationResource {
    ExtensionResourceIdentity resource;
    std::uint8_t physicalClass = 0;
    ExtensionAliasClass aliasClass;
    std::uint32_t format = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mipLevels = 0;
    std::uint32_t arrayLayers = 0;
    std::uint32_t samples = 0;
    std::uint32_t usage = 0;
    std::uint64_t firstPass = 0;
    std::uint64_t lastPass = 0;
    std::uint32_t slot = kExtensionUnplacedSlot;
};

// One shared image: usage is the union of its residents'; the passes run from the first resident's first to
// the most recent resident's last.
struct ExtensionTransientAllocationSlot {
    ExtensionAliasClass aliasClass;
    std::uint32_t format = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mipLevels = 0;
    std::uint32_t arrayLayers = 0;
    std::uint32_t samples = 0;
    std::uint32_t usage = 0;
    std::uint64_t firstPass = 0;
    std::uint64_t lastPass = 0;
    std::vector<ExtensionResourceIdentity> residents;
};

// Counts saturate at 0xFFFFFFFF.
struct CompiledExtensionTransientAllocation {
    std::vector<ExtensionTransientAllocationResource> resources;  // accepted requirements, input order
    std::vector<ExtensionTransientAllocationSlot> slots;          // creation order
    std::vector<ExtensionResourceIdentity> unproduced;            // well formed, never written by the graph
    std::vector<ExtensionResourceIdentity> rejected;              // complete identity, malformed or repeated
    std::uint32_t requestedCount = 0;
    std::uint32_t placedCount = 0;
    std::uint32_t slotCount = 0;
    std::uint32_t aliasedCount = 0;  // placedCount - slotCount
    std::uint32_t unproducedCount = 0;
    std::uint32_t rejectedCount = 0;  // also requirements with an incomplete identity, which are not listed
    std::uint32_t peakLiveCount = 0;  // the most placed images alive at one pass index
};

// Identities order by namespace tag, then value, then version.
bool ExtensionIdentityLess(const ExtensionResourceIdentity& a, const ExtensionResourceIdentity& b);

// Sorts the requirements out in order, then places them in ascending first pass (ties by identity), each into
// the first slot of equal description whose last pass ends strictly before its first pass, else into a new
// slot. A graph with an error rejects every requirement.
CompiledExtensionTransientAllocation CompileExtensionTransientAllocation(
    const CompiledExtensionResourceGraph& graph, std::span<const ExtensionTransientImageRequirement> requirements);

}  // namespace Frelk::Renderer

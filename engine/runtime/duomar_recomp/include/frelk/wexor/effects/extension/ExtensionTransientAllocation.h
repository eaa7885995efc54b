#pragma once
// Places the short-lived images a renderer asks of a compiled extension resource graph into physical
// slots: every valid request the graph writes gets a slot, and requests whose lifetimes do not overlap and
// whose descriptions are equal share one. The renderer classifies its own resources (residency, storage
// class); this compiler only compares what it is given. Pure values; nothing throws, and every request
// that is not placed is listed as non-transient or rejected, never dropped.
#include <cstdint>
#include <span>
#include <vector>

#include "frelk/wexor/effects/extension/ExtensionResourceGraph.h"

namespace Frelk::Renderer {

// The only residency class this compiler places: an image that lives within one graph execution.
inline constexpr std::uint8_t kExtensionResidencyTransientImage = 3;

// The storage description slots compare: a namespaced storage class and the image's shape.
struct ExtensionTransientStorage {
    std::uint64_t storageTag = 0;
    std::uint8_t storageClass = 0;
    std::uint8_t hasStorage = 0;
    std::uint32_t format = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mipLevels = 0;
    std::uint32_t arrayLayers = 0;
    std::uint32_t samples = 0;

    friend bool operator==(const ExtensionTransientStorage&, const ExtensionTransientStorage&) = default;
};

// Valid with a valid identity, residency 3 and every other field non-zero.
struct ExtensionTransientRequest {
    ExtensionResourceIdentity identity;
    std::uint8_t residency = 0;
    ExtensionTransientStorage storage;
    std::uint32_t usage = 0;
};

struct ExtensionTransientPlacement {
    ExtensionResourceIdentity identity;
    ExtensionTransientStorage storage;
    std::uint32_t usage = 0;
    std::uint64_t firstPass = 0;
    std::uint64_t lastPass = 0;
    std::uint32_t slot = 0;
};

// usage is the union of the members' usage; the passes run from the first occupant's first to the last
// occupant's last.
struct ExtensionTransientSlot {
    ExtensionTransientStorage storage;
    std::uint32_t usage = 0;
    std::uint64_t firstPass = 0;
    std::uint64_t lastPass = 0;
    std::vector<ExtensionResourceIdentity> members;
};

struct ExtensionTransientAllocationSummary {
    std::uint32_t requested = 0;  // clamped to 32 bits
    std::uint32_t placed = 0;
    std::uint32_t slots = 0;
    std::uint32_t aliasOpportunities = 0;  // placed - slots
    std::uint32_t nonTransient = 0;        // valid requests the graph does not write
    std::uint32_t rejected = 0;            // invalid or repeated requests, or every request of a faulty graph
    std::uint32_t peakLive = 0;            // the most placements alive at one pass index
};

struct ExtensionTransientAllocation {
    std::vector<ExtensionTransientPlacement> placements;  // by first pass, ties by identity
    std::vector<ExtensionTransientSlot> slots;
    std::vector<ExtensionResourceIdentity> nonTransient;
    std::vector<ExtensionResourceIdentity> rejected;
    ExtensionTransientAllocationSummary summary;
};

// Identities order by tag, then value, then validity word.
bool ExtensionIdentityLess(const ExtensionResourceIdentity& a, const ExtensionResourceIdentity& b);

// Validates the requests in order (invalid ones and later repeats of an identity are rejected), counts a
// valid request without a written lifetime as non-transient, and places the rest in ascending first pass
// (ties by identity), each into the first slot of equal storage whose last pass ends strictly before the
// placement's first pass, else into a new slot. A graph with a message rejects every request.
ExtensionTransientAllocation CompileExtensionTransientAllocation(const CompiledExtensionResourceGraph& graph,
                                                                 std::span<const ExtensionTransientRequest> requests);

}  // namespace Frelk::Renderer
